/*
 * Carries out CMD_KEYPARAM. CCmdKeyParam reads a key's value from an INI file. When the key is
 * given as "", it first has CCmdKeyParamListbox collect the key names of the section, with
 * ReadSectionKeys parsing the file text, and then lets the user pick one. A file path containing
 * ProjectList instead gathers keys from each project's file and returns the chosen key itself. A
 * refusal or Cancel ends in CUserException, which unwinds the whole command.
 */
#include "config_editor/commands/key_param.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_file.h"
#include "config_editor/profile/profile.h"
#include "config_editor/project/vardo_project.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/paths.h"

namespace {

constexpr const char* kQuotedEmpty = "\"\"";
constexpr const char* kProjectList = "ProjectList";
constexpr char kEndOfFile = 0x1A;

bool SameText(const std::string& a, const std::string& b) {
  // Both texts are decoded from code page 1252 first, so accented letters also match regardless of
  // case.
  return QString::compare(plat::Cp1252ToQString(a), plat::Cp1252ToQString(b), Qt::CaseInsensitive) == 0;
}

// The next line: up to a line feed, the character before it dropped when it
// is a carriage return.
bool NextLine(std::istringstream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Shows no warning itself; callers show one first where needed.
[[noreturn]] void Abort() { throw CUserException{}; }

// Shows the values and returns the chosen one; Cancel aborts.
std::string RunChooser(const std::string& title, const std::vector<std::string>& values, QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("118");
  dialog.setWindowTitle(plat::Cp1252ToQString(title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("1022");
  for (const std::string& value : values) list->addItem(plat::Cp1252ToQString(value));
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(plat::Cp1252ToQString(LoadResourceString(kStrOkButton)), QDialogButtonBox::AcceptRole);
  buttons->addButton(plat::Cp1252ToQString(LoadResourceString(kStrCancelButton)), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  std::string chosen;
  auto take = [&](QListWidgetItem* item) {
    // Nothing is taken while the list has no current item, so OK then leaves the dialog open.
    if (item == nullptr) return;
    chosen = plat::QStringToCp1252(item->text());
    dialog.accept();
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] { take(list->currentItem()); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, take);
  // Cancel or closing the window aborts the command instead of returning an empty key.
  if (dialog.exec() != QDialog::Accepted) Abort();
  return chosen;
}

}  // namespace

bool ReadSectionKeys(const std::string& text, const std::string& section, std::vector<std::string>& keys) {
  std::istringstream in(text);
  std::string line;
  // The section header.
  bool found = false;
  while (!found && NextLine(in, line)) {
    std::string trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed[0] != '[') continue;
    size_t close = trimmed.find(']');
    // The name is what lies between '[' and the first ']', or the rest of the line when there is
    // no ']'; inner blanks count, so "[ Axes ]" does not match Axes.
    found = SameText(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1), section);
  }
  if (!found) return false;
  // Its keys.
  while (NextLine(in, line)) {
    // Everything from the end-of-file character on is ignored, and the loop stops after this line.
    size_t eof = line.find(kEndOfFile);
    if (eof != std::string::npos) line.resize(eof);
    std::string trimmed = TrimBlanks(line);
    if (!trimmed.empty() && trimmed[0] == '[') break;
    if (!trimmed.empty() && trimmed[0] != ';') {
      size_t equals = trimmed.find('=');
      if (equals != std::string::npos) {
        std::string key = TrimBlanks(trimmed.substr(0, equals));
        // Any quote in the name drops its first and last characters, e.g. "Axis 1" in quotes
        // becomes Axis 1; a lone quote becomes empty.
        if (key.find('"') != std::string::npos) key = key.size() >= 2 ? key.substr(1, key.size() - 2) : "";
        keys.push_back(key);
      }
    }
    if (eof != std::string::npos) break;
  }
  return true;
}

bool CCmdKeyParamListbox::LoadKeys(const std::string& file, bool report) {
  // Read in binary so line ends reach NextLine unchanged; it drops the carriage returns itself.
  std::ifstream in(plat::HostPath(file), std::ios::binary);
  if (!in) {
    if (report) CVardoError::ShowWarning(kStrCannotOpen, plat::HostPath(file));
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (ReadSectionKeys(text.str(), section_, values_)) return true;
  if (report) CVardoError::ShowWarning(kStrSectionNotFound, section_, file);
  return false;
}

std::string CCmdKeyParamListbox::ChooseValue(const std::string& file) {
  if (file.find(kProjectList) == std::string::npos) {
    // 1.
    if (!LoadKeys(file, true)) Abort();
  } else {
    // 2.
    std::string list = CProfile::ReadConfigValue("Project", kProjectList);
    if (list.empty()) {
      CVardoError::ShowWarning(kStrNothingToChoose, kProjectList, CProfile::ProgramIniName());
      Abort();
    }
    // Each project's file name from the config is placed in the folder of `file`. Projects without
    // a value, and files or sections that are missing, are skipped without a warning, so the keys
    // of all found files add up in values_.
    size_t backslash = file.find_last_of("\\/");
    for (const std::string& name : SplitProjectList(list)) {
      std::string value = CProfile::ReadConfigValue("Project", name);
      if (value.empty()) continue;
      LoadKeys(backslash == std::string::npos ? file : file.substr(0, backslash + 1) + value, false);
    }
  }
  // 3.
  if (values_.empty()) {
    // value_ still holds the key text given to the constructor, two quotes when Execute built this
    // chooser.
    CVardoError::ShowWarning(kStrNothingToChoose, value_, file);
    Abort();
  }
  // A single key is taken without showing the dialog.
  if (values_.size() == 1) return values_[0];
  return value_ = RunChooser(section_, values_, parent_);
}

std::string CCmdKeyParam::Execute() {
  // 1.
  if (key_ == kQuotedEmpty) {
    // The chooser gets no parent widget.
    CCmdKeyParamListbox chooser(section_, key_);
    // The chosen name replaces the key, so the lookup below uses it.
    key_ = chooser.ChooseValue(file_);
  }
  // 2.
  if (file_.find(kProjectList) != std::string::npos) return result_ = key_;
  // 3.
  result_ = CProfile::ReadIniValue(section_, key_, file_);
  // A missing key also gives an empty text, so a key without quotes is tried once more in quotes,
  // e.g. Axes, then "Axes".
  if (result_.empty() && key_.find('"') == std::string::npos)
    result_ = CProfile::ReadIniValue(section_, "\"" + key_ + "\"", file_);
  return result_;
}
