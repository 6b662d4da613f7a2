/*
 * Builds the list of a project's files for editing. Load reads the file names listed in the chosen
 * project entry and gets each file's folder from its value in the control-system INI. That value
 * is either a plain folder or "<expr>+<expr>" segments, each answered by the command interpreter
 * or read from the machine file's common section. Template names are turned into real file names,
 * and each CProjectFileElement looks up its description file from [ConfigFiles] or, for machine
 * data, from the machine number. First and Next copy elements into current_ one by one. Malformed
 * values show a warning and throw CUserException.
 */
#include <cctype>

#include "config_editor/app/string_ids.h"
#include "config_editor/commands/cmd_interpreter.h"
#include "config_editor/description/description_file.h"
#include "config_editor/machine_data/msd_machine_number.h"
#include "config_editor/profile/profile.h"
#include "config_editor/project/vardo_project.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/sys/paths.h"

namespace {

bool IsSep(char c) { return plat::IsPathSeparator(c); }

// Strings of different lengths never match; otherwise each byte is compared after std::tolower.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Upper-cases ASCII a to z only.
std::string ToUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// "C:\A\M1234\" -> "M1234".
std::string LastComponent(std::string folder) {
  while (!folder.empty() && IsSep(folder.back())) folder.pop_back();
  size_t sep = folder.find_last_of("\\/");
  // A folder without any separator is returned whole, and "" stays "".
  return sep == std::string::npos ? folder : folder.substr(sep + 1);
}

// The machine type's description value: [Machines] by the first three
// characters of the machine number, else the MachineType command.
std::string MachineTypeValue(const std::string& machineNumber) {
  // The key is the first three characters of the number, so "M1234" looks up "M12". An empty
  // number gives key "", which reads as "" and falls through to the MachineType command.
  std::string value = CProfile::ReadConfigValue("Machines", machineNumber.substr(0, 3));
  if (!value.empty()) return value;
  std::string command = CProfile::ReadConfigValue("Machines", "MachineType");
  // A missing command, or one not starting with '<', gives an empty description value.
  if (command.empty() || command[0] != '<') return "";
  size_t close = command.find('>');
  if (close == std::string::npos) {
    CVardoError::ShowWarning(kStrDescriptionError);
    throw CUserException{};
  }
  CCmdInterpreter interpreter;
  // Only the text between '<' and the first '>' runs, with an empty choice and machine file;
  // anything after '>' is ignored.
  return interpreter.Execute(command.substr(1, close - 1), "", "");
}

}  // namespace

CProjectFileElement::CProjectFileElement(std::string name_, std::string folder_)
    : name(std::move(name_)), folder(std::move(folder_)) {
  // The description is looked up in [ConfigFiles] under the name as listed and resolved against
  // the element's folder.
  description = DescriptionFilePath(CProfile::ReadConfigValue("ConfigFiles", name), folder);
}

CProjectFileElement CProjectFileElement::ForMachineData(const std::string& name,
                                                        const std::string& folder) {
  CProjectFileElement element;
  // The name is upper-cased, so "$msd$.dat" also selects the machine-number branch below.
  element.name = ToUpper(name);
  element.folder = folder;
  // $MSD$.DAT takes its number from ReadMsdMachineNumber; any other file's number is read from
  // [Info] MachineNumber inside that file at element.Path().
  std::string number = element.name == "$MSD$.DAT"
                           ? ReadMsdMachineNumber(folder)
                           : CProfile::ReadIniValue("Info", "MachineNumber", element.Path());
  element.description = DescriptionFilePath(MachineTypeValue(number), folder);
  return element;
}

void CProjectFileData::Clear() {
  elements_.clear();
  next_ = 0;
}

// Always returns 0; an empty list leaves no elements, and First then returns -1 unseen.
int CProjectFileData::Load(const std::string& entry, const std::string& fileList,
                           const std::string& mode, const std::string& choice,
                           const std::string& machineFile) {
  entry_ = entry;
  choice_ = choice;
  Clear();
  std::string previousValue, folder, name;
  bool resolved = false;
  for (const std::string& listed : SplitProjectList(fileList)) {
    // Each file's folder value is read from the entry's section of the control-system INI, keyed
    // by the name as listed.
    std::string value = CProfile::ReadConfigValue(entry, listed);
    // A run of files with one folder value runs its commands once.
    if (!resolved || value != previousValue) {
      folder = ResolveFolderSpec(value, listed, choice, machineFile);
      previousValue = value;
      resolved = true;
    }
    // Template names are resolved separately for each file, against the folder just found.
    name = ResolveTemplateName(listed, folder);
    elements_.emplace_back(name, folder);
  }
  // In MSD mode one more element is added for machine data. It reuses the last listed name,
  // upper-cased, and that name's folder, so an empty list gives an element with an empty name and
  // folder.
  if (mode == "MSD") elements_.push_back(CProjectFileElement::ForMachineData(name, folder));
  First();
  return 0;
}

int CProjectFileData::First() {
  if (elements_.empty()) return -1;
  // current_ holds a copy, so later changes to elements_ do not reach it.
  current_ = elements_.front();
  next_ = 1;
  return 0;
}

int CProjectFileData::Next() {
  // Past the end, -1 is returned and current_ keeps the last element.
  if (next_ >= elements_.size()) return -1;
  current_ = elements_[next_++];
  return 0;
}

std::string CProjectFileData::GetFolderOf(const std::string& name, const std::string& choice,
                                          const std::string& machineFile) const {
  // The search runs from the back, so the last listed file with that name decides. A name not in
  // the list is resolved again from the INI, and the result is not stored.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it)
    if (SameIgnoringCase(it->name, name)) return it->folder;
  return ResolveFolderSpec(CProfile::ReadConfigValue(entry_, name), name, choice, machineFile);
}

// A folder value "<expr>+<expr>..." is put together from its segments: a
// segment that names the common section gives the common choice's value in
// the matched machine file, any other runs as a command line.
std::string CProjectFileData::ResolveFolderSpec(const std::string& value, const std::string& fileName,
                                                const std::string& choice,
                                                const std::string& machineFile) const {
  // A value without a leading '<' is a plain folder relative to the project folder.
  if (value.empty() || value[0] != '<') return CProfile::ResolveFolder(value, projectFolder_);
  auto malformed = [&] {
    CVardoError::ShowWarning(kStrDescriptionError, entry_, fileName);
    throw CUserException{};
  };
  std::string commonSection = CommonProjectSection();
  std::string result;
  size_t pos = 0;
  while (true) {
    // 1. The segment's expression.
    size_t open = value.find('<', pos);
    size_t close = open == std::string::npos ? open : value.find('>', open + 1);
    if (close == std::string::npos) malformed();
    // Traced for "<A>+<B>": expression "A" closes at 2, pos 3 holds '+', then "B" closes at 6, and
    // pos 7 equals the size, so the loop ends. With no '<' left after a '+', as in "<A>+B", open
    // is npos and the value counts as malformed.
    std::string expression = value.substr(open + 1, close - open - 1);
    // A segment is a common lookup only when a common section and a choice both exist and the
    // expression contains the section name.
    if (!commonSection.empty() && !choice.empty() && expression.find(commonSection) != std::string::npos) {
      // 2. The choice's value in the common section of the machine file.
      result = CProfile::ReadIniValue(commonSection, choice, machineFile);
      // If the plain key finds nothing, the choice is tried once more in double quotes, unless it
      // already contains one: X becomes "\"X\"".
      if (result.empty() && choice.find('"') == std::string::npos)
        result = CProfile::ReadIniValue(commonSection, "\"" + choice + "\"", machineFile);
    } else {
      // 3. A command line.
      CCmdInterpreter interpreter;
      result += interpreter.Execute(expression, choice, machineFile);
    }
    // 4. The next segment follows a "+".
    pos = close + 1;
    if (pos >= value.size()) break;
    if (value[pos] != '+') malformed();
    ++pos;
    // Between segments a backslash is added unless the result is empty or already ends in a
    // separator.
    if (!result.empty() && !IsSep(result.back())) result += '\\';
  }
  // The joined text is resolved against projectFolder_ and ends in a backslash.
  return CProfile::ResolveFolder(result, projectFolder_);
}

// Only AC63X.MSD and AKZX.MSD, in any case, are templates; every other name is returned unchanged.
std::string CProjectFileData::ResolveTemplateName(const std::string& name, const std::string& folder) {
  bool ac63 = SameIgnoringCase(name, "AC63X.MSD");
  if (!ac63 && !SameIgnoringCase(name, "AKZX.MSD")) return name;
  // A folder shorter than four characters, such as "" or "C:\", is searched with a pattern, and
  // the template name is the starting value of found.
  if (folder.size() < 4) {
    std::string found = name;
    FindFirstMatch(folder + (ac63 ? "*.MSD" : "*_AKZ.MSD"), found);
    return found;
  }
  std::string component = LastComponent(folder);
  // Otherwise the folder's last component names the file. With "C:\A\M1234\", AC63X gives
  // "M1234.MSD" and AKZX gives "M1234_AKZ.MSD". A component "M1.X" stays "M1.X" for AC63X and
  // becomes "M1_AKZ.MSD" for AKZX.
  if (ac63) return component.find('.') == std::string::npos ? component + ".MSD" : component;
  size_t dot = component.rfind('.');
  return (dot == std::string::npos ? component : component.substr(0, dot)) + "_AKZ.MSD";
}
