// The machine-data documents of the AC63 (controller type 2) and AKZ
// (type 3) generations: INI-style machine files edited key by key, with a
// machine number, a checksum that shows changes made outside the editor,
// the binary side files and a diskette copy. AKZ adds PLC machine-data
// variants chosen by [PLC-MSD] B100 and machine files kept as a delta over
// a base file.
//
// Edits go to a working copy next to the machine file (its name with the
// extension "WRK") and reach the machine file only when it is saved, so
// that a document closed without saving leaves the file and its checksum
// as they were.
#pragma once
#include <fstream>
#include <memory>
#include <string>

#include "config_editor/documents/vardo_doc.h"
#include "config_editor/machine_data/msd_ac63_data.h"
#include "platform/sys/types.h"

class CAC63MsdDoc : public CMsdDoc {
 public:
  CAC63MsdDoc();  // for the project's current file
  ~CAC63MsdDoc() override;

  std::string GetValue(const std::string& file, const std::string& section, const std::string& keyword,
                       int spsParam, const std::string& memoryType, const std::string& structName,
                       int* differs) override;
  int SetValue(const std::string& file, const std::string& section, const std::string& keyword,
               const std::string& value, int spsParam, const std::string& memoryType,
               const std::string& structName, int confirm) override;
  std::string GetMachineNumber(const std::string& path) override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  void OnCloseDocument() override;
  int CopyToDisk() override;
  // The machine-data file, page by page; the file stays open between pages.
  int PrintData(CListingDC& dc, CPrintInfo& info) override;
  bool IsPrintDone() override;
  int Export() override;

  // P up to and including its last "." followed by `extension`; empty
  // without a ".".
  static std::string ChangeExtension(const std::string& path, const std::string& extension);
  static u32 ComputeFileChecksum(const std::string& path);
  static std::string ChecksumText(u32 checksum);
  // [Info] CheckChange cut at the first blank, ";" or "/".
  static std::string ReadCheckChange(const std::string& path);
  // Rewrites the 8 characters of the CheckChange value; 1 when the line was
  // found, else 0. The file is replaced through a temporary file.
  static int WriteCheckChangeInPlace(const std::string& path, const std::string& text);
  bool CheckFileChecksum() const;
  void UpdateFileChecksum(const std::string& path) const;
  // Delta files: only the keys that differ from the base file stay, and
  // every key of PLC, PLC-MSD and INFO.
  static int MergeTemplate(const std::string& path);

  // Diskette steps: -1 give up the save, 0 no copy, 1 copy to `target`.
  int PrepareDiskCopy(std::string& target);
  // 1 done (or skipped from level 2), 0 the user gave up.
  int WriteToDisk(const std::string& target, const std::string& path);
  int TouchDiskMarker();

  const std::string& MachineFile() const { return path_; }
  // The file that holds the edits: the working copy while there is one.
  std::string EditedFile() const;
  const std::string& WorkingCopy() const { return working_; }
  CMsdAC63Data& Side() { return *side_; }
  bool ChecksumValid() const { return checksumValid_; }
  bool Changed() const { return changed_; }

 protected:
  void Serialize(bool storing) override;
  // The file a value is read from or written to: the working copy for the
  // machine file.
  std::string Place(const std::string& file) const;
  // Steps of the store shared with the AKZ document.
  void StoreWithDiskCopy(bool merge);

  std::string path_;
  std::string working_;
  std::unique_ptr<CMsdAC63Data> side_;
  bool checksumValid_ = false;
  bool changed_ = false;
  bool givenUp_ = false;
  std::unique_ptr<std::ifstream> listing_;
  int lineStep_ = 0;
  int linesPerPage_ = 0;
  int margin_ = 0;
};

class CAKZMsdDoc : public CAC63MsdDoc {
 public:
  std::string GetValue(const std::string& file, const std::string& section, const std::string& keyword,
                       int spsParam, const std::string& memoryType, const std::string& structName,
                       int* differs) override;
  int SetValue(const std::string& file, const std::string& section, const std::string& keyword,
               const std::string& value, int spsParam, const std::string& memoryType,
               const std::string& structName, int confirm) override;

  // "C:\M\M1_AKZ.MSD" -> "C:\M\M1.MSD"; other paths unchanged.
  static std::string GetBaseMsdPath(const std::string& path);
  // "C:\M\m1_akz.msd" -> "C:\M\M1".
  static std::string GetVariantBase(const std::string& path);
  // The variant file of a B100 value; empty for a value that names none.
  static std::string VariantFile(const std::string& path, long b100);
  static bool IsKeptSection(const std::string& section);
  const std::string& Variant() const { return variant_; }

 protected:
  void Serialize(bool storing) override;

 private:
  std::string variant_;
};
