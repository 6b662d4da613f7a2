// The project: a folder of configuration data for one machine, the project
// entry that recognises it, and the list of data files of the open document
// with their folders and command-description files.
#pragma once
#include <string>
#include <vector>

#include "platform/sys/types.h"

class CProjectFileElement {
 public:
  CProjectFileElement() = default;
  // A data file of the entry; its description comes from [ConfigFiles].
  CProjectFileElement(std::string name, std::string folder);
  // The machine-data file; its description comes from its machine type.
  static CProjectFileElement ForMachineData(const std::string& name, const std::string& folder);

  std::string name;
  std::string folder;       // ends with a backslash
  std::string description;  // full path; empty when the file has none
  std::string Path() const { return folder + name; }
};

class CProjectFileData {
 public:
  int Load(const std::string& entry, const std::string& fileList, const std::string& mode,
           const std::string& choice, const std::string& machineFile);
  int First();  // 0, or -1 when the list is empty
  int Next();   // 0, or -1 at the end
  std::string GetCurrentPath() const { return current_.Path(); }
  const std::string& GetCurrentFolder() const { return current_.folder; }
  const std::string& GetCurrentDescription() const { return current_.description; }
  const CProjectFileElement& Current() const { return current_; }
  const std::vector<CProjectFileElement>& Elements() const { return elements_; }

  std::string GetFolderOf(const std::string& name, const std::string& choice,
                          const std::string& machineFile) const;
  std::string ResolveFolderSpec(const std::string& value, const std::string& fileName,
                                const std::string& choice, const std::string& machineFile) const;
  static std::string ResolveTemplateName(const std::string& name, const std::string& folder);

  void Clear();
  void SetProjectFolder(const std::string& folder) { projectFolder_ = folder; }

 private:
  std::string entry_;
  std::string choice_;
  std::string projectFolder_;
  std::vector<CProjectFileElement> elements_;
  CProjectFileElement current_;  // a copy of the element last visited
  size_t next_ = 0;
};

class CVardoProject {
 public:
  // 0 done; -1 no project folder; -2 an entry without value in [Project];
  // -3 no entry matches, or several and the common choice does not settle it.
  // A failure keeps the project selected before.
  int SelectProject(int ask);
  // The reason of the last failed selection, with its folder; nothing after
  // a success or a cancelled dialog.
  void ReportFailure() const;
  void Reset();
  void SetEntry(const std::string& entry);
  void SetIniMode() { mode_ = "INI"; }
  void SetMsdMode() { mode_ = "MSD"; }
  void ClearMode() { mode_.clear(); }
  bool IsIniMode() const { return mode_ == "INI"; }
  bool IsMsdMode() const { return mode_ == "MSD"; }
  int OpenFileList(const std::string& mode);
  // Warning 32780 and the abort exception for an empty list or a missing file.
  void CheckFilesExist() const;
  const std::string& GetProjectFolder() const { return folder_; }
  std::string ResolveCommonEntry(const std::string& choice);

  CProjectFileData& FileList() { return fileList_; }
  const std::string& Entry() const { return entry_; }
  const std::string& CommonChoice() const { return choice_; }
  const std::string& MatchedMachineFile() const { return matchedMachineFile_; }
  bool HasIniFiles() const { return hasIniFiles_; }
  bool HasMachineData() const { return hasMachineData_; }

 private:
  struct Failure {
    u32 text = 0;
    std::string insert;  // folder or file
    std::string entry;
  };
  int Select(int ask, std::string& chosen);
  int Fail(int result, u32 text, const std::string& insert, const std::string& entry);
  bool ControlSystemIniExists();

  Failure failure_;
  CProjectFileData fileList_;
  std::string folder_;
  std::string matchedMachineFile_;
  std::string entry_;
  std::string mode_;
  std::string choice_;
  bool hasIniFiles_ = false;
  bool hasMachineData_ = false;
};

// "a, b ,c" -> {"a", "b", "c"}: every blank removed, split at commas.
std::vector<std::string> SplitProjectList(const std::string& text);
// The section named between the second and third comma of [Project]
// CommonProject; empty without three commas.
std::string CommonProjectSection();
