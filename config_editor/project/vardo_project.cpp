/*
 * Decides which project entry of the control-system INI fits a folder, then opens its file lists.
 * Select takes the folder from the command line, the saved setting or a dialog. It tests each
 * entry of [Project] ProjectList against the folder's files, and when several match it runs the
 * CommonProject command and looks the answer up in each entry's machine file. SelectProject wraps
 * Select so that a failure restores the earlier state but keeps the failure for ReportFailure.
 * OpenFileList then loads fileList_ from the chosen entry, choice and matched machine file, and
 * CheckFilesExist expects that load to have happened.
 */
#include "config_editor/project/vardo_project.h"

#include "config_editor/app/path_dialog.h"
#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/commands/cmd_interpreter.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/profile.h"

namespace {

// Byte sizes of the buffers that key-name lists are read into.
constexpr unsigned kConfigKeysBuffer = 1024;
constexpr unsigned kCommonKeysBuffer = 1000;

// The names of a NUL-separated list as the profile layer returns it.
std::vector<std::string> KeyNames(const std::string& section, const std::string& file, unsigned size) {
  std::string buffer(size, '\0');
  plat::GetProfileString(section.c_str(), nullptr, "", buffer.data(), size, file.c_str());
  std::vector<std::string> names;
  // Each name runs up to its NUL and the scan resumes after it. An empty name ends the list, so a
  // buffer still zero-filled gives no names.
  for (size_t pos = 0; pos < buffer.size() && buffer[pos] != '\0';) {
    names.emplace_back(buffer.c_str() + pos);
    pos += names.back().size() + 1;
  }
  return names;
}

// A template entry matches when a machine file named by a [ConfigFiles] key
// of the program INI lies in the folder.
bool TemplateMatches(const std::string& folder) {
  std::string programIni = CProfile::LocateProgramFile(CProfile::ProgramIniName());
  std::string found;
  for (const std::string& key : KeyNames("ConfigFiles", programIni, kConfigKeysBuffer)) {
    // Keys without ".MSD" are skipped, and the key is cut after its first ".MSD", so "M*.MSD.OLD"
    // is searched as "M*.MSD". The comparison is case-sensitive.
    size_t msd = key.find(".MSD");
    if (msd != std::string::npos && FindFirstMatch(folder + key.substr(0, msd + 4), found)) return true;
  }
  return false;
}

bool EntryMatches(const std::string& value, const std::string& folder) {
  // Only these exact spellings are treated as templates; any other value is a file pattern looked
  // up in the folder.
  if (value == "AC63X.MSD" || value == "AKZX.MSD") return TemplateMatches(folder);
  std::string found;
  return FindFirstMatch(folder + value, found) != 0;
}

}  // namespace

// Spaces and tabs are removed everywhere before splitting on commas, so "a, b,,c" gives "a", "b",
// "", "c". Blank text gives no items, and a trailing comma gives a trailing empty item.
std::vector<std::string> SplitProjectList(const std::string& text) {
  std::string compact;
  for (char c : text)
    if (c != ' ' && c != '\t') compact += c;
  std::vector<std::string> items;
  if (compact.empty()) return items;
  size_t start = 0;
  for (size_t comma; (comma = compact.find(',', start)) != std::string::npos; start = comma + 1)
    items.push_back(compact.substr(start, comma - start));
  items.push_back(compact.substr(start));
  return items;
}

// Returns the third comma-separated field, so "<X>,1,Sec,2" gives "Sec". The third comma must
// exist: "<X>,1,Sec" gives "".
std::string CommonProjectSection() {
  std::string common = CProfile::ReadConfigValue("Project", "CommonProject");
  size_t first = common.find(',');
  size_t second = first == std::string::npos ? first : common.find(',', first + 1);
  size_t third = second == std::string::npos ? second : common.find(',', second + 1);
  if (third == std::string::npos) return "";
  return common.substr(second + 1, third - second - 1);
}

// failure_ and fileList_'s elements are left as they are; only fileList_'s project folder is
// cleared.
void CVardoProject::Reset() {
  folder_.clear();
  entry_.clear();
  matchedMachineFile_.clear();
  choice_.clear();
  mode_.clear();
  hasIniFiles_ = hasMachineData_ = false;
  fileList_.SetProjectFolder("");
}

void CVardoProject::SetEntry(const std::string& entry) {
  entry_ = entry;
  // The flags only record whether the entry names any INI files or machine-data files.
  hasIniFiles_ = !CProfile::ReadConfigValue(entry, "IniFile").empty();
  hasMachineData_ = !CProfile::ReadConfigValue(entry, "MsdFile").empty();
}

// chosen is filled only when the dialog ran, so only a folder picked there is saved as
// ProjectPath.
int CVardoProject::SelectProject(int ask) {
  // A failed selection keeps the project chosen before it, and the setting
  // keeps naming that project's folder, so the next start opens it again.
  CVardoProject before = *this;
  std::string chosen;
  const int result = Select(ask, chosen);
  if (result != 0) {
    // The failure is saved before the restore and put back after it, so ReportFailure still shows
    // this attempt's message.
    Failure failure = failure_;
    *this = std::move(before);
    failure_ = std::move(failure);
    return result;
  }
  if (!chosen.empty()) CProfile::WriteConfigValue("Project", "ProjectPath", chosen);
  return 0;
}

void CVardoProject::ReportFailure() const {
  // A text id of 0 means no failure was recorded.
  if (failure_.text == 0) return;
  CVardoError::ShowWarning(failure_.text, plat::HostPath(failure_.insert), failure_.entry);
}

int CVardoProject::Fail(int result, u32 text, const std::string& insert, const std::string& entry) {
  failure_ = Failure{text, insert, entry};
  return result;
}

bool CVardoProject::ControlSystemIniExists() {
  const std::string ini = CProfile::GetControlSystemIni();
  // An empty name, or one with wildcards, is not checked and counts as existing.
  // GetControlSystemIni may open the chooser here.
  if (ini.empty() || ini.find_first_of("*?") != std::string::npos) return true;
  const std::string path = CProfile::ResolvePath(ini, CProfile::GetProgramDirectory());
  if (plat::FileExists(path.c_str())) return true;
  Fail(-1, kStrControlIniMissing, path, "");
  return false;
}

int CVardoProject::Select(int ask, std::string& chosen) {
  // Clears any failure from an earlier attempt.
  failure_ = Failure{};
  if (!ControlSystemIniExists()) return -1;
  // 1.
  matchedMachineFile_.clear();
  choice_.clear();
  // 2. The folder: from the command line, else the setting or the dialog.
  CVardoApp* app = CVardoApp::Current();
  // A command-line folder takes priority and skips both the setting and the dialog, even when ask
  // is nonzero.
  std::string folder = app != nullptr ? app->commandLineProjectFolder : std::string();
  if (folder.empty()) {
    folder = CProfile::ReadConfigValue("Project", "ProjectPath");
    if (ask != 0) {
      CPathDialog dialog;
      // Any DoModal result other than 1 counts as cancel and returns -1 without failure text.
      if (dialog.DoModal(folder) != 1) return -1;
      folder = chosen = dialog.GetFolder();
    }
  }
  // 3.
  if (folder.empty()) return -1;
  // A trailing separator makes folder + pattern a valid path in the matching below.
  if (!plat::IsPathSeparator(folder.back())) folder += '\\';
  Reset();
  // 4.-5. Every entry is tried; the last match wins.
  int matches = 0;
  std::string matched;
  for (const std::string& entry : SplitProjectList(CProfile::ReadConfigValue("Project", "ProjectList"))) {
    std::string value = CProfile::ReadConfigValue("Project", entry);
    // One entry with an empty value aborts the whole selection with -2, even when earlier entries
    // have matched.
    if (value.empty()) return Fail(-2, kStrProjectEntryEmpty, folder, entry);
    if (EntryMatches(value, folder)) {
      ++matches;
      matched = entry;
    }
  }
  // 6.
  folder_ = folder;
  // The folder is stored even when no entry matches, so a -3 failure still leaves it set.
  fileList_.SetProjectFolder(folder);
  // 7.
  if (matches == 0) return Fail(-3, kStrNoMatchingProject, folder, "");
  if (matches == 1) {
    SetEntry(matched);
    return 0;
  }
  // 8. Several: the common-project command decides.
  std::string common = CProfile::ReadConfigValue("Project", "CommonProject");
  size_t open = common.find('<');
  size_t close = open == std::string::npos ? open : common.find('>', open + 1);
  // CommonProject must contain "<...>"; without it several matches cannot be settled.
  if (close == std::string::npos) return Fail(-3, kStrNoCommonChoice, folder, "");
  std::string choice;
  try {
    CCmdInterpreter interpreter;
    choice = interpreter.Execute(common.substr(open + 1, close - open - 1), "", "");
  } catch (const CUserException&) {
    choice.clear();
  }
  std::string entry = ResolveCommonEntry(choice);
  if (entry.empty()) return Fail(-3, kStrNoCommonChoice, folder, "");
  choice_ = choice;
  SetEntry(entry);
  return 0;
}

// Entries are tried in list order, and the first whose machine file has a key containing the
// choice wins. The machine file path is the folder plus the entry's [Project] value.
std::string CVardoProject::ResolveCommonEntry(const std::string& choice) {
  std::vector<std::string> entries = SplitProjectList(CProfile::ReadConfigValue("Project", "ProjectList"));
  std::string section = CommonProjectSection();
  if (section.empty()) return "";
  for (const std::string& entry : entries) {
    std::string machineFile = folder_ + CProfile::ReadConfigValue("Project", entry);
    for (const std::string& key : KeyNames(section, machineFile, kCommonKeysBuffer)) {
      // An empty choice is found in every key, so the first entry whose machine file has any key
      // in the section is chosen.
      if (key.find(choice) != std::string::npos) {
        // Remembered so that the folder specs of OpenFileList can read the common section from
        // this file.
        matchedMachineFile_ = machineFile;
        return entry;
      }
    }
  }
  return "";
}

int CVardoProject::OpenFileList(const std::string& mode) {
  // Only "INI" and "MSD" are accepted; any other mode returns -1 without reading.
  if (mode != "INI" && mode != "MSD") return -1;
  std::string list = CProfile::ReadConfigValue(entry_, mode == "INI" ? "IniFile" : "MsdFile");
  return fileList_.Load(entry_, list, mode, choice_, matchedMachineFile_);
}

void CVardoProject::CheckFilesExist() const {
  const std::vector<CProjectFileElement>& files = fileList_.Elements();
  // An empty list warns with an empty insert and throws.
  if (files.empty()) {
    CVardoError::ShowWarning(kStrProjectFileMissing, "");
    throw CUserException{};
  }
  for (const CProjectFileElement& file : files) {
    // The first missing file warns and throws, so files after it are not checked.
    if (!plat::FileExists(file.Path().c_str())) {
      CVardoError::ShowWarning(kStrProjectFileMissing, plat::HostPath(file.Path()));
      throw CUserException{};
    }
  }
}
