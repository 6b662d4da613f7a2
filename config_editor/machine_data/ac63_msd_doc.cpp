/*
 * Edits the AC63 machine file (path_, the project's first file) through a WRK working copy, and
 * sends values named by a struct to side data in CMsdAC63Data. Opening checks the file's
 * CheckChange checksum, then copies the file to its BAK backup and to the working copy. Saving
 * copies the working copy into the file, refreshes the checksum and side files, and may copy the
 * result to a diskette on drive A or B. When that diskette copy fails, the backup is restored.
 * CAKZMsdDoc adds delta files that fall back to their base file, and a variant file that replaces
 * the base at each save.
 */
#include "config_editor/machine_data/ac63_msd_doc.h"

#include "config_editor/machine_data/diskette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_file.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/profile.h"

namespace {

// The checksum's configuration: accepted texts in place of a checksum (the
// first stays on saving, the second is replaced), the start value, the
// shift of each position modulo 8, and the value without a checksum line.
constexpr const char* kFirstAccepted = "UNCHECKD";
constexpr const char* kSecondAccepted = "NEWCHECK";
constexpr u32 kChecksumStart = 0x4B4D5833u;
constexpr int kChecksumShifts[8] = {0, 3, 6, 9, 12, 15, 18, 21};
constexpr u32 kNoChecksum = 0xFFFFFFFFu;
// The longest piece the checksum adds in one go; the shift position restarts with each piece.
constexpr size_t kChecksumPiece = 254;
constexpr const char* kPlcMsd = "PLC-MSD";
// Together with the section kPlcMsd, this is the key whose value picks the variant file in
// CAKZMsdDoc::SetValue.
constexpr const char* kVariantKey = "B100";
// An empty marker file, opened for appending on a diskette after each successful copy there.
constexpr const char* kDiskMarker = "MSD.DSK";

// Upper-cases ASCII letters only; other bytes, including accented letters, stay as they are.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

// Only the first _AKZ.MSD found counts, and it must not start the path: "P\M1_akz.msd" is a delta
// file, but "_AKZ.MSD" alone is not.
bool IsDeltaFile(const std::string& path) {
  size_t at = Upper(path).find("_AKZ.MSD");
  return at != std::string::npos && at > 0;
}

// A line whose first token holds the key CheckChange and its equals sign.
bool IsCheckChangeLine(const u8* begin, const u8* end) {
  std::string token;
  // The token stops at the first blank or tab. "CheckChange=1a2b3c4d" matches, but "CheckChange =
  // 1a2b3c4d" does not, and neither does a line that starts with a blank.
  for (const u8* p = begin; p < end && *p != ' ' && *p != '\t'; ++p) token += static_cast<char>(*p);
  token = Upper(token);
  return token.find("CHECKCHANGE") != std::string::npos && token.find('=') != std::string::npos;
}

// A NUL-separated list of the profile layer, read whole however long.
template <typename Read>
std::vector<std::string> ReadList(Read read) {
  // Doubles the buffer from 4096 bytes until the answer leaves at least 2 bytes unused, since a
  // full buffer may mean a cut list. For example, n = 4094 with a size of 4096 retries with 8192.
  // Past 2^28 bytes the list is taken as it is.
  for (u32 size = 4096;; size *= 2) {
    std::vector<char> buffer(size);
    u32 n = read(buffer.data(), size);
    if (n + 2 < size || size > (1u << 28)) {
      std::vector<std::string> items;
      // Each item ends at its NUL, and an empty item (two NULs in a row) ends the list.
      for (const char* p = buffer.data(); *p != '\0'; p += std::strlen(p) + 1) items.emplace_back(p);
      return items;
    }
  }
}

}  // namespace

// ---- AC63 ------------------------------------------------------------------

CAC63MsdDoc::CAC63MsdDoc() {
  // With no application or an empty file list, path_ stays empty, and so does working_, because
  // ChangeExtension finds no point in it.
  if (CVardoApp* app = CVardoApp::Current(); app != nullptr && app->project.FileList().First() == 0)
    path_ = app->project.FileList().GetCurrentPath();
  working_ = ChangeExtension(path_, "WRK");
  // The side data is created even when path_ is empty.
  side_ = std::make_unique<CMsdAC63Data>(path_);
}

CAC63MsdDoc::~CAC63MsdDoc() {
  // The working copy never outlives the document, just as in OnCloseDocument.
  if (!working_.empty()) plat::DeleteFile(working_.c_str());
}

// Replaces everything after the last point: "C:\P\M1.MSD" with "WRK" gives "C:\P\M1.WRK". A path
// without a point gives an empty result.
std::string CAC63MsdDoc::ChangeExtension(const std::string& path, const std::string& extension) {
  size_t point = path.rfind('.');
  return point == std::string::npos ? "" : path.substr(0, point + 1) + extension;
}

// The file that holds the edits: the working copy once it exists on disk, otherwise the machine
// file itself.
std::string CAC63MsdDoc::EditedFile() const {
  return !working_.empty() && plat::FileExists(working_.c_str()) ? working_ : path_;
}

// A file named like the machine file (compared without case) is redirected to the working copy, so
// edits never touch path_ before a save; any other file is used as named.
std::string CAC63MsdDoc::Place(const std::string& file) const {
  return !working_.empty() && SameText(file, path_) ? working_ : file;
}

std::string CAC63MsdDoc::GetValue(const std::string& file, const std::string& section, const std::string& keyword,
                                  int, const std::string& memoryType, const std::string& structName, int* differs) {
  // Cleared first, so a caller always gets 0 unless a difference is found below.
  if (differs != nullptr) *differs = 0;
  std::string value = CProfile::ReadIniValue(section, keyword, Place(file));
  if (structName.empty()) return value;
  // With a struct name, a non-empty side value wins. differs becomes 1 when the INI value is also
  // non-empty and not equal to it: INI "10" and side "12" return "12" with differs 1.
  std::string side = side_->GetNamedValue(structName, memoryType);
  if (side.empty()) return value;
  if (!value.empty() && value != side && differs != nullptr) *differs = 1;
  return side;
}

// The document is marked modified before anything is checked, so even a refused value leaves it
// modified. The return codes follow the base: 0 stored, -1 refused after a shown warning.
int CAC63MsdDoc::SetValue(const std::string& file, const std::string& section, const std::string& keyword,
                          const std::string& value, int, const std::string& memoryType,
                          const std::string& structName, int) {
  // 1.
  SetModifiedFlag(true);
  // 2.-3.
  if (!structName.empty()) {
    // 0 refuses the value, and 2 also counts it as a change for the diskette; any other result
    // stores it without that.
    int stored = side_->SetNamedValue(structName, memoryType, value);
    if (stored == 0) {
      CVardoError::ShowWarning(kStrSideValueRefused);
      return -1;
    }
    // changed_ decides in PrepareDiskCopy whether a diskette copy is offered at the next save.
    if (stored == 2) changed_ = true;
    // A value with no section or key lives only in the side data.
    if (section.empty() || keyword.empty()) return 0;
  } else {
    // Every value written without a struct name counts as a change for the diskette.
    changed_ = true;
  }
  // 4.
  if (CProfile::WriteIniValue(section, keyword, value, Place(file)) != 0) {
    // A failed INI write is refused, but the document stays modified because the flag was already
    // set.
    CVardoError::ShowWarning(kStrMsdKeyNotWritten);
    return -1;
  }
  return 0;
}

std::string CAC63MsdDoc::GetMachineNumber(const std::string& path) {
  // Read from [Info] MachineNumber of the given file, so the number of a diskette file can be
  // compared with that of the edited file.
  return CProfile::ReadIniValue("Info", "MachineNumber", path);
}

bool CAC63MsdDoc::OnOpenDocument(const std::string& path) {
  // Checked on the file on disk before the load, and kept for every later save of this document.
  checksumValid_ = CheckFileChecksum();
  // Only edits made after opening lead to a diskette copy.
  changed_ = false;
  return CVardoDoc::OnOpenDocument(path);
}

bool CAC63MsdDoc::OnSaveDocument(const std::string& path) {
  // A file whose checksum did not match is never saved. Returning before RunSerialize also skips
  // the flag reset, so the document stays modified.
  if (!checksumValid_) {
    CVardoError::ShowWarning(kStrChecksumRefused);
    return true;  // stays modified
  }
  // Cleared so that only the outcome of this save counts.
  givenUp_ = false;
  bool saved = CVardoDoc::OnSaveDocument(path);
  // A save the user gave up leaves the document modified.
  if (givenUp_) SetModifiedFlag(true);
  return saved;
}

void CAC63MsdDoc::OnCloseDocument() {
  // The working copy is deleted before the base class ends the project mode.
  if (!working_.empty()) plat::DeleteFile(working_.c_str());
  CMsdDoc::OnCloseDocument();
}

// ---- Checksum --------------------------------------------------------------

u32 CAC63MsdDoc::ComputeFileChecksum(const std::string& path) {
  // The file is split into pieces of at most 254 bytes, each ending after a line feed. Summing
  // starts with the piece after the first CheckChange line and runs to the end of the file, so
  // that line and everything before it never count. For example, the piece "AB\n" adds 65<<0 +
  // 66<<3 + 10<<6 = 1233, and every addition wraps modulo 2^32. An unreadable file, or one without
  // a CheckChange line, gives kNoChecksum.
  std::vector<u8> data;
  if (!plat::ReadWholeFile(path.c_str(), data)) return kNoChecksum;
  bool counting = false;
  u32 sum = kNoChecksum;
  // Pieces of at most 254 characters, each ending after a line feed.
  for (size_t pos = 0; pos < data.size();) {
    size_t end = pos;
    // A 300-byte line is counted as pieces of 254 and 46 bytes, each starting again at shift 0.
    while (end < data.size() && end - pos < kChecksumPiece)
      if (data[end++] == '\n') break;
    if (counting) {
      // Each byte is sign-extended first, so a byte of 0xE4 adds -28 (0xFFFFFFE4) before its
      // shift.
      for (size_t i = pos; i < end; ++i)
        sum += static_cast<u32>(static_cast<i32>(static_cast<i8>(data[i]))) << kChecksumShifts[(i - pos) % 8];
    } else if (IsCheckChangeLine(data.data() + pos, data.data() + end)) {
      counting = true;
      // The sum starts from kChecksumStart only here; whatever it held before is dropped.
      sum = kChecksumStart;
    }
    pos = end;
  }
  return counting ? sum : kNoChecksum;
}

std::string CAC63MsdDoc::ChecksumText(u32 checksum) {
  char text[16];
  // Eight lower-case hex digits with leading zeros: 0x00ABC123 gives "00abc123".
  std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(checksum));
  return text;
}

std::string CAC63MsdDoc::ReadCheckChange(const std::string& path) {
  std::string text = CProfile::ReadIniValue("Info", "CheckChange", path);
  // The value is cut at the first blank, ';' or '/', so "1a2b3c4d ; note" gives "1a2b3c4d".
  return text.substr(0, text.find_first_of(" ;/"));
}

// Rewrites only the value of the first CheckChange line and keeps every other byte. Returns 1 when
// the file was replaced, and 0 when it could not be read, has no such line, or could not be
// replaced.
int CAC63MsdDoc::WriteCheckChangeInPlace(const std::string& path, const std::string& text) {
  std::vector<u8> data;
  if (!plat::ReadWholeFile(path.c_str(), data)) return 0;
  for (size_t pos = 0; pos < data.size();) {
    size_t end = pos;
    while (end < data.size() && data[end] != '\n') ++end;
    if (IsCheckChangeLine(data.data() + pos, data.data() + end)) {
      // This scan cannot pass the line end, because IsCheckChangeLine found an '=' in the first
      // token.
      size_t value = pos;
      while (data[value] != '=') ++value;
      ++value;
      while (value < end && (data[value] == ' ' || data[value] == '\t')) ++value;
      // The value runs up to a carriage return or the line end.
      size_t valueEnd = value;
      while (valueEnd < end && data[valueEnd] != '\r') ++valueEnd;
      // The value's 8 characters; a shorter one is replaced whole.
      size_t replaced = std::min<size_t>(valueEnd - value, text.size());
      // Only as many bytes as the new text holds are removed before it is inserted. "1a2b3c4d ;
      // note" keeps " ; note", and a value of "0" becomes the full 8 characters.
      data.erase(data.begin() + static_cast<long>(value), data.begin() + static_cast<long>(value + replaced));
      data.insert(data.begin() + static_cast<long>(value), text.begin(), text.end());
      return plat::ReplaceFile(path.c_str(), data.data(), data.size()) ? 1 : 0;
    }
    // The next line starts after the line feed.
    pos = end + 1;
  }
  return 0;
}

// The checks run in order: no path fails, and a delta file passes unchecked. A missing CheckChange
// value fails, and either accepted text passes. Any other value must equal the computed checksum.
bool CAC63MsdDoc::CheckFileChecksum() const {
  // 1.-2.
  if (path_.empty()) return false;
  if (IsDeltaFile(path_)) return true;
  // 3.-5.
  std::string text = ReadCheckChange(path_);
  if (text.empty()) return false;
  if (SameText(text, kFirstAccepted) || SameText(text, kSecondAccepted)) return true;
  // Parsed as hex, so "1A2B3C4D" and "1a2b3c4d" both match a sum of 0x1A2B3C4D.
  return static_cast<u32>(std::strtoul(text.c_str(), nullptr, 16)) == ComputeFileChecksum(path_);
}

// Skips a path without a point and keeps a "UNCHECKD" file unchecked. "NEWCHECK" or an outdated
// value is replaced by the computed text, and the file is written only when the text differs.
void CAC63MsdDoc::UpdateFileChecksum(const std::string& path) const {
  if (path.empty() || path.find('.') == std::string::npos) return;
  std::string text = ReadCheckChange(path);
  if (SameText(text, kFirstAccepted)) return;
  std::string computed = ChecksumText(ComputeFileChecksum(path));
  if (text != computed) WriteCheckChangeInPlace(path, computed);
}

// ---- Load and save ---------------------------------------------------------

void CAC63MsdDoc::Serialize(bool storing) {
  // Without a machine file there is nothing to load or save.
  if (path_.empty()) return;
  if (storing) {
    StoreWithDiskCopy(false);
    return;
  }
  // On load, the BAK file receives the machine file, the state that a failed diskette copy returns
  // to. Then the side data is loaded, and the working copy receives the same text so that all
  // edits start from it.
  CFileExt::CopyFile(ChangeExtension(path_, "BAK"), path_);
  side_->Load();
  CFileExt::CopyFile(working_, path_);
}

// merge is true only for AKZ documents, whose delta file is cut back to its differences from the
// base.
void CAC63MsdDoc::StoreWithDiskCopy(bool merge) {
  // 1.
  std::string target;
  // -1 gives up the whole save before the machine file is touched, leaving the file and the
  // working copy as they were.
  int disk = PrepareDiskCopy(target);
  if (disk < 0) {
    givenUp_ = true;
    return;
  }
  // 2. The edits reach the machine file, then checksum and side files.
  std::string backup = ChangeExtension(path_, "BAK");
  // A path without a point has no backup and no working copy, so the file is not written at all.
  if (!backup.empty()) {
    // The backup receives the file as last saved, then the file receives the edits from the
    // working copy.
    CFileExt::CopyFile(backup, path_);
    CFileExt::CopyFile(path_, working_);
    if (merge) MergeTemplate(path_);
    // The checksum is computed after merging, over the text that is actually kept.
    UpdateFileChecksum(path_);
    side_->SaveSideFiles();
    // The working copy receives the finished file, so further edits start from the saved text and
    // its checksum.
    CFileExt::CopyFile(working_, path_);
  }
  // 3.
  if (disk == 1) {
    // WriteToDisk gives 0 only when a user without level 2 cancels. The file then returns to its
    // backup and the save counts as given up, while the edits stay in the working copy.
    if (WriteToDisk(target, path_) != 0) {
      TouchDiskMarker();
    } else {
      CFileExt::CopyFile(path_, backup);
      givenUp_ = true;
    }
  }
}

// For a delta file, keeps only the entries whose value differs from the base file (compared
// without case), plus every entry of the PLC, PLC-MSD and INFO sections. A path that is its own
// base is left alone. Returns 1 either way.
int CAC63MsdDoc::MergeTemplate(const std::string& path) {
  std::string base = CAKZMsdDoc::GetBaseMsdPath(path);
  if (base == path) return 1;
  // 1.
  std::string temporary = ChangeExtension(path, "TMP");
  // The TMP copy is the only source read below, so it must exist before the file is deleted and
  // written fresh.
  CFileExt::CopyFile(temporary, path);
  plat::DeleteFile(path.c_str());
  // 2. The kept entries, written at once.
  std::string text;
  // A null section asks the profile layer for the names of all sections.
  auto sections = ReadList([&](char* out, u32 size) {
    return plat::GetProfileString(nullptr, nullptr, "", out, size, temporary.c_str());
  });
  for (const std::string& section : sections) {
    auto entries = ReadList([&](char* out, u32 size) {
      return plat::GetProfileSection(section.c_str(), out, size, temporary.c_str());
    });
    std::string kept;
    for (const std::string& entry : entries) {
      size_t equals = entry.find('=', 1);
      // Entries with no '=' after their first character are dropped.
      if (equals == std::string::npos) continue;
      std::string key = TrimBlanks(entry.substr(0, equals)), value = entry.substr(equals + 1);
      // With base [AXIS] Speed=100, a delta Speed=100 is dropped and Speed=120 is kept; entries in
      // INFO are always kept.
      if (SameText(value, CProfile::ReadIniValue(section, key, base)) && !CAKZMsdDoc::IsKeptSection(section)) continue;
      kept += key + "=" + value + "\r\n";
    }
    // A section left with no entries is left out of the file.
    if (!kept.empty()) text += "[" + section + "]\r\n" + kept;
  }
  // The whole file is written at once as CR LF lines.
  plat::ReplaceFile(path.c_str(), text.data(), text.size());
  // 3.
  plat::DeleteFile(temporary.c_str());
  return 1;
}

// ---- Diskette --------------------------------------------------------------

int CAC63MsdDoc::PrepareDiskCopy(std::string& target) {
  // 1.
  if (!changed_) return 0;
  // changed_ is used up here, so a second save without new edits offers no diskette.
  changed_ = false;
  // 2. An installation without diskette folders has no diskette to keep.
  if (IsOnDiskette(path_) || !HasDiskettes()) return 0;
  // A user with level 2 may decline the diskette copy; other users are not asked.
  const bool service = UserHasLevel(2);
  if (service && AskDiskette(kStrAlsoDiskette, plat::MB_YESNO) == plat::IDNO) return 0;
  // 3.
  std::string machine = GetMachineNumber(EditedFile());
  // The name searched for in each diskette root.
  std::string name = FileNameOf(path_);
  // 4.
  while (true) {
    std::string found;
    // Drive A is tried before B, and the first file found wins.
    for (char drive : {'A', 'B'}) {
      std::string root = DisketteRoot(drive);
      if (found.empty() && !root.empty() && plat::FileExists((root + name).c_str())) found = root + name;
    }
    if (!found.empty()) {
      // On a machine number mismatch, a user without level 2 may retry with another diskette or
      // cancel the save (-1). A user with level 2 may write anyway or skip the copy.
      if (GetMachineNumber(found) != machine) {
        if (!service) {
          if (AskDiskette(kStrOtherMachine, plat::MB_RETRYCANCEL) == plat::IDRETRY) continue;
          return -1;
        }
        if (AskDiskette(kStrWriteAnyway, plat::MB_YESNO) == plat::IDNO) return 0;
      }
      target = found;
      return 1;
    }
    // With no file found, Retry searches again. Otherwise a user without level 2 saves without a
    // diskette copy, and a user with level 2 may still write to B.
    if (AskDiskette(kStrNoDisketteFile, plat::MB_RETRYCANCEL) == plat::IDRETRY) continue;
    if (!service) return 0;
    if (AskDiskette(kStrWriteAnyway, plat::MB_YESNO) != plat::IDYES) return 0;
    target = "B:\\" + name;
    return 1;
  }
}

// Copies path to the root of A, then B, under the file name of target, so the folder in target is
// not used. The first copy that works returns 1. Cancel returns 1 for a user with level 2, so only
// other users roll the save back.
int CAC63MsdDoc::WriteToDisk(const std::string& target, const std::string& path) {
  while (true) {
    for (char drive : {'A', 'B'}) {
      std::string root = DisketteRoot(drive);
      if (!root.empty() && CFileExt::CopyFile(root + FileNameOf(target), path)) return 1;
    }
    if (AskDiskette(kStrDisketteWriteFailed, plat::MB_RETRYCANCEL) != plat::IDRETRY) return UserHasLevel(2) ? 1 : 0;
  }
}

int CAC63MsdDoc::TouchDiskMarker() {
  for (char drive : {'A', 'B'}) {
    std::string root = DisketteRoot(drive);
    if (root.empty()) continue;
    // "ab" creates the marker when it is missing and leaves any content; only the first drive that
    // opens it is marked.
    if (std::FILE* marker = plat::fopen((root + kDiskMarker).c_str(), "ab")) {
      std::fclose(marker);
      return 1;
    }
  }
  return 0;
}

// Copies the machine file to a diskette without comparing machine numbers. Returns 1 when the file
// already lies on a diskette, TouchDiskMarker's result after a copy, and 0 for an empty path or a
// cancel.
int CAC63MsdDoc::CopyToDisk() {
  if (path_.empty()) return 0;
  if (IsOnDiskette(path_)) return 1;
  std::string name = FileNameOf(path_);
  while (true) {
    for (char drive : {'A', 'B'}) {
      std::string root = DisketteRoot(drive);
      if (!root.empty() && CFileExt::CopyFile(root + name, path_)) return TouchDiskMarker();
    }
    if (AskDiskette(kStrDisketteWriteFailed, plat::MB_RETRYCANCEL) != plat::IDRETRY) return 0;
  }
}

// ---- AKZ -------------------------------------------------------------------

std::string CAKZMsdDoc::GetBaseMsdPath(const std::string& path) {
  // "C:\P\M1_akz.msd" gives "C:\P\M1.MSD": the search ignores case, and the kept part keeps its
  // own. A path that is not a delta file is returned unchanged.
  size_t at = Upper(path).find("_AKZ.MSD");
  return at != std::string::npos && at > 0 ? path.substr(0, at) + ".MSD" : path;
}

// Upper case, without the extension and without the _AKZ suffix: "C:\p\m1_akz.msd" gives
// "C:\P\M1".
std::string CAKZMsdDoc::GetVariantBase(const std::string& path) {
  std::string upper = Upper(path);
  size_t point = upper.rfind('.');
  if (point != std::string::npos && point > 0) upper.resize(point);
  size_t akz = upper.find("_AKZ", 1);
  if (akz != std::string::npos) upper.resize(akz);
  return upper;
}

std::string CAKZMsdDoc::VariantFile(const std::string& path, long b100) {
  struct Variant {
    long b100;
    const char* suffix;
  };
  // Only these six B100 values pick a variant: 4 turns "C:\P\M1_AKZ.MSD" into "C:\P\M1b.msd". Any
  // other value gives an empty result.
  static constexpr Variant kVariants[] = {{1, "_.msd"}, {2, "a.msd"},  {4, "b.msd"},
                                          {8, "c.msd"}, {16, "d.msd"}, {32, "e.msd"}};
  for (const Variant& v : kVariants)
    if (v.b100 == b100) return GetVariantBase(path) + v.suffix;
  return "";
}

bool CAKZMsdDoc::IsKeptSection(const std::string& section) {
  // The sections kept whole in a delta file, compared without case.
  return SameText(section, "PLC") || SameText(section, kPlcMsd) || SameText(section, "INFO");
}

std::string CAKZMsdDoc::GetValue(const std::string& file, const std::string& section, const std::string& keyword,
                                 int spsParam, const std::string& memoryType, const std::string& structName,
                                 int* differs) {
  // differs keeps what the AC63 read set; a value taken from the base file never sets it.
  std::string value = CAC63MsdDoc::GetValue(file, section, keyword, spsParam, memoryType, structName, differs);
  if (!value.empty()) return value;
  // A delta file shows its base file's value of a key it does not hold.
  std::string base = GetBaseMsdPath(file);
  return SameText(base, file) ? value : CProfile::ReadIniValue(section, keyword, base);
}

int CAKZMsdDoc::SetValue(const std::string& file, const std::string& section, const std::string& keyword,
                         const std::string& value, int spsParam, const std::string& memoryType,
                         const std::string& structName, int confirm) {
  int result = CAC63MsdDoc::SetValue(file, section, keyword, value, spsParam, memoryType, structName, confirm);
  // Only PLC-MSD B100, compared without case, chooses the variant. Any result other than a refusal
  // counts, including 1.
  if (result >= 0 && SameText(section, kPlcMsd) && SameText(keyword, kVariantKey)) {
    // Read as decimal: "16" picks the d variant, while "abc" gives 0, which picks nothing and
    // keeps the variant chosen before.
    std::string chosen = VariantFile(path_, std::strtol(value.c_str(), nullptr, 10));
    if (!chosen.empty()) variant_ = chosen;
  }
  return result;
}

void CAKZMsdDoc::Serialize(bool storing) {
  // Loading, and anything without a machine file, goes through the AC63 steps unchanged.
  if (path_.empty() || !storing) {
    CAC63MsdDoc::Serialize(storing);
    return;
  }
  // 1. A chosen variant replaces the base file at every save.
  if (!variant_.empty()) {
    std::string base = GetBaseMsdPath(path_);
    // A read-only base file is cleared first so that the variant can replace it.
    if (plat::IsReadOnlyFile(base.c_str())) ClearHiddenReadOnly(base);
    // The base receives the variant only when the variant file exists. The side files are deleted
    // whenever a variant is chosen.
    if (plat::FileExists(variant_.c_str())) CFileExt::CopyFile(base, variant_);
    side_->DeleteSideFiles();
  }
  // 2.-3.
  StoreWithDiskCopy(true);
}
