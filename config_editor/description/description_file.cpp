/*
 * Maps a [ConfigFiles] or [Machines] value to the full path of its description file, and provides
 * the trimming, list splitting and protection parsing that description readers share. A ".*" value
 * is expanded with a tag from the data folder, a measurement letter from the profile and the
 * application's language code.
 */
#include "config_editor/description/description_file.h"

#include <cstdlib>

#include "config_editor/app/vardo_app.h"
#include "config_editor/profile/profile.h"
#include "platform/sys/paths.h"

namespace {

// "C:\P\MILL.01\" -> "MILL01".
std::string FolderTag(std::string folder) {
  while (!folder.empty() && plat::IsPathSeparator(folder.back())) folder.pop_back();
  // Trailing separators are stripped first, so the last component is never empty; without any
  // separator the whole string is the component.
  size_t sep = folder.find_last_of("\\/");
  std::string tag;
  for (char c : sep == std::string::npos ? folder : folder.substr(sep + 1))
    if (c != '.') tag += c;
  return tag;
}

std::string LanguageCode() {
  CVardoApp* app = CVardoApp::Current();
  // Without a running application the code "DT" is used.
  return app != nullptr ? app->languageCode : "DT";
}

}  // namespace

std::string DescriptionFilePath(const std::string& value, const std::string& dataFolder) {
  if (value.empty()) return "";
  std::string name = value;
  size_t wildcard = name.find(".*");
  if (wildcard != std::string::npos) {
    // Keeps the text up to and including the point. Example: value "CMD<M>.*" with data folder
    // "C:\P\MILL.01\", metric, language "DT" gives "CMD<M>.", then "CMDMILL01.", then
    // "CMDMILL01.M", then "CMDMILL01.MDT".
    name.resize(wildcard + 1);
    size_t open = name.find('<');
    size_t close = name.find('>', 1);
    // Only the first '<' and the first later '>' count; with either one missing the brackets stay
    // in the name.
    if (open != std::string::npos && close != std::string::npos && close > open)
      name.replace(open, close - open + 1, FolderTag(dataFolder));
    name += CProfile::ReadConfigValue("Options", "MeasurementSystem") == "INCH" ? "I" : "M";
    name += LanguageCode();
  }
  // A value without ".*" is used as it stands, relative to the program directory.
  return CProfile::GetProgramDirectory() + name;
}

std::string TrimBlanks(const std::string& text) {
  // Plain char may be signed, so bytes above 127 are negative and never count as blank.
  auto blank = [](char c) { return c >= 1 && c <= 32; };
  size_t start = 0, end = text.size();
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::vector<std::string> SplitDescriptionList(const std::string& text, bool trim) {
  std::vector<std::string> items;
  // Empty text yields no items rather than one empty item.
  if (text.empty()) return items;
  size_t start = 0;
  while (true) {
    size_t sep = text.find_first_of(";,", start);
    // With no separator left, substr(start, npos) takes the rest. Example: "a;;b," gives "a", "",
    // "b", "", so a trailing separator adds a final empty item.
    std::string item = text.substr(start, sep == std::string::npos ? sep : sep - start);
    items.push_back(trim ? TrimBlanks(item) : item);
    if (sep == std::string::npos) return items;
    start = sep + 1;
  }
}

// "12abc" gives 12; an empty or missing value gives 0.
int ProtectionLevel(const std::string& value) { return std::atoi(value.c_str()); }
