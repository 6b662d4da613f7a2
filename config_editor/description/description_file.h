// Command-description files: which file describes a data file, and the
// list and text helpers every reader of descriptions uses.
#pragma once
#include <string>
#include <vector>

// The full path of the description file named by a [ConfigFiles] or
// [Machines] value for a data file in `dataFolder`; empty for an empty value.
// A value with ".*" keeps the text up to the point, "<...>" replaced by the
// data folder's last component without points, then the measurement letter
// ("I" for INCH, else "M") and the language code.
std::string DescriptionFilePath(const std::string& value, const std::string& dataFolder);

// Removes characters 1 to 32 from both ends.
std::string TrimBlanks(const std::string& text);

// Items between ";" and ","; empty items are kept. `trim` applies TrimBlanks.
std::vector<std::string> SplitDescriptionList(const std::string& text, bool trim);

// The access level of a "Protection" value: the signed decimal number of its
// leading characters, 0 without one.
int ProtectionLevel(const std::string& value);
