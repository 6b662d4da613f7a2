// The documents of the editor. Views, dialogs, controls and commands reach
// the data only through GetValue and SetValue; every document reads and
// writes its own files from the project's file list.
#pragma once
#include <string>

#include "config_editor/documents/listing.h"

// The framework's Close and Save commands, routed by the INI and
// machine-data documents.
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;

class CVardoDoc {
 public:
  virtual ~CVardoDoc() = default;

  // A place named as a command description names it.
  virtual std::string GetValue(const std::string& file, const std::string& section,
                               const std::string& keyword, int spsParam,
                               const std::string& memoryType, const std::string& structName,
                               int* differs);
  // 0 stored; -1 refused (the reason was shown); 1 nothing stored.
  virtual int SetValue(const std::string& file, const std::string& section,
                       const std::string& keyword, const std::string& value, int spsParam,
                       const std::string& memoryType, const std::string& structName, int confirm);

  // The path is ignored: the document loads and saves the project's files.
  virtual bool OnOpenDocument(const std::string& path);
  virtual bool OnSaveDocument(const std::string& path);
  virtual void OnCloseDocument();
  // False when the user cancels the close.
  virtual bool SaveModified();
  // The framework's commands; false when the document does not route `id`.
  virtual bool OnCommand(int id) { (void)id; return false; }

  bool IsModified() const { return modified_; }
  void SetModifiedFlag(bool modified = true) { modified_ = modified; }
  const std::string& GetPathName() const { return pathName_; }
  void SetPathName(const std::string& path) { pathName_ = path; }
  bool IsClosed() const { return closed_; }

 protected:
  // Loads (storing false) or saves (storing true) the document's files.
  virtual void Serialize(bool storing) { (void)storing; }
  // Close (SaveModified, then OnCloseDocument) and Save without a file dialog.
  bool RouteFileCommand(int id);

 private:
  void RunSerialize(bool storing);

  bool modified_ = false;
  bool closed_ = false;
  std::string pathName_;
};

// The project's INI data files. Values are written at once, so a backup of
// each file (its name with the extension "BAK") keeps the last saved state;
// closing without saving restores it.
class CIniDoc : public CVardoDoc {
 public:
  std::string GetValue(const std::string& file, const std::string& section,
                       const std::string& keyword, int spsParam, const std::string& memoryType,
                       const std::string& structName, int* differs) override;
  int SetValue(const std::string& file, const std::string& section, const std::string& keyword,
               const std::string& value, int spsParam, const std::string& memoryType,
               const std::string& structName, int confirm) override;
  void OnCloseDocument() override;
  bool OnCommand(int id) override { return RouteFileCommand(id); }

  // "C:\P\SETUP.INI" -> "C:\P\SETUP.BAK"; empty when the file name has no ".".
  static std::string BackupPath(const std::string& path);

 protected:
  void Serialize(bool storing) override;
};

// Base of the machine-data documents.
class CMsdDoc : public CVardoDoc {
 public:
  virtual int CopyToDisk() { return 0; }
  virtual int Export() { return 0; }
  // One page of the listing; 1 printed, 0 nothing to print.
  virtual int PrintData(CListingDC& dc, CPrintInfo& info) {
    (void)dc;
    (void)info;
    return 0;
  }
  virtual bool IsPrintDone() { return true; }
  virtual std::string GetMachineNumber(const std::string& path) {
    (void)path;
    return "";
  }
  bool OnCommand(int id) override { return RouteFileCommand(id); }
};
