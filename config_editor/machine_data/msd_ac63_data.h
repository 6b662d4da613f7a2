// The binary side files next to an AC63 or AKZ machine-data file: "ACS" and
// "ACT" with axis-controller data, "PLS" with PLC data. Descriptions reach
// single values in them by name (StructName); changed files are written back
// when the document saves. Side files are never created here.
#pragma once
#include <array>
#include <string>

#include "platform/sys/types.h"

inline constexpr size_t kAcsSize = 608;
inline constexpr size_t kActSize = 1184;
inline constexpr size_t kPlcDataSize = 1024;
inline constexpr size_t kPlsSize = 4 + kPlcDataSize;

class CMsdAC63Data {
 public:
  // The side-file base from the machine-data file's path.
  explicit CMsdAC63Data(const std::string& msdPath) : base_(MakeSideFileBase(msdPath)) {}

  // "C:\M\m1_akz.msd" -> "C:\M\M1." ; a path without a point after its
  // first character is used unchanged.
  static std::string MakeSideFileBase(const std::string& path);

  void Load();
  void ReadSideFiles();
  void ReadPlsFile();
  // Empty when the name is unknown, its file not loaded or the index out of
  // range.
  std::string GetNamedValue(const std::string& structName, const std::string& memoryType) const;
  // 0 not stored, 1 stored, 2 stored and the machine data count as changed.
  int SetNamedValue(const std::string& structName, const std::string& memoryType, const std::string& value);
  // False after a warning (32824 ACS/ACT, 32805 PLS).
  bool SaveSideFiles();
  void DeleteSideFiles();

  std::string SideFile(const char* extension) const { return base_ + extension; }
  bool AcsLoaded() const { return acsLoaded_; }
  bool PlsLoaded() const { return plsLoaded_; }
  const std::array<u8, kActSize>& Act() const { return act_; }

 private:
  struct Place;
  bool Find(const std::string& structName, const std::string& memoryType, Place& place) const;
  bool WriteAcsActFiles();
  bool WritePlsFile();

  std::array<u8, kAcsSize> acs_{};
  std::array<u8, kActSize> act_{};
  std::array<u8, kPlsSize> pls_{};
  std::string base_;
  bool acsLoaded_ = false;
  bool plsLoaded_ = false;
  bool acsChanged_ = false;
  bool plsChanged_ = false;
};
