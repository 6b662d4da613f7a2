// CMD_KEYPARAM: one value of an INI file, or a key the user chooses from a
// section's keys (or, for the project list, from the keys of each project's
// file).
#pragma once
#include <string>
#include <vector>

class QWidget;

class CCmdKeyParam {
 public:
  CCmdKeyParam(std::string file, std::string section, std::string key)
      : file_(std::move(file)), section_(std::move(section)), key_(std::move(key)) {}
  // Throws CUserException when the choice is refused or cancelled.
  std::string Execute();

 private:
  std::string file_;
  std::string section_;
  std::string key_;
  std::string result_;
};

// Dialog 118: the keys to choose from in list 1022, the section as title.
class CCmdKeyParamListbox {
 public:
  CCmdKeyParamListbox(std::string section, std::string key, QWidget* parent = nullptr)
      : section_(std::move(section)), value_(std::move(key)), parent_(parent) {}

  // The chosen key; throws CUserException (after the warning) when there is
  // nothing to choose or the user cancels.
  std::string ChooseValue(const std::string& file);
  // Appends the key names of the section of `file`; false when the file or
  // the section is missing (with the warning when `report`).
  bool LoadKeys(const std::string& file, bool report);
  const std::vector<std::string>& Values() const { return values_; }

 private:
  std::string section_;
  std::string value_;
  QWidget* parent_;
  std::vector<std::string> values_;
};

// The key names of `section` in an INI text, in file order: comments,
// blank lines and lines without "=" skipped, the quotes of a quoted name
// dropped, the section ended by the next header or the character 0x1A.
// False when no header names the section (case does not count).
bool ReadSectionKeys(const std::string& text, const std::string& section, std::vector<std::string>& keys);
