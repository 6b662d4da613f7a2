// AC41 machine data in memory: the four groups of the control's machine-data
// text file, laid out as the control's reader lays them out, with a
// "defined" bit for every address. Only defined addresses are written back,
// so a file keeps exactly the addresses it had plus those the user added.
//
// The areas are the control's own (every address the control accepts is
// held, and the writer writes nothing else), and the parser reads what the
// control reads: runs of data that fill the following addresses, lines of
// data alone that go on at the next address, and size patterns.
#pragma once
#include <array>
#include <iosfwd>
#include <string>
#include <vector>

#include "config_editor/documents/listing.h"
#include "platform/sys/types.h"

struct MsdGroupLayout {
  const char* name;  // "$AMSD"
  u32 longs, words, bytes;
  constexpr u32 WordArea() const { return 4 * longs; }
  constexpr u32 ByteArea() const { return WordArea() + 2 * words; }
  constexpr u32 End() const { return ByteArea() + bytes; }
};

enum MsdGroup : int { kAmsd = 0, kAset = 1, kKmsd = 2, kKset = 3, kNoGroup = -1 };

inline constexpr std::array<MsdGroupLayout, 4> kMsdGroups{{
    {"$AMSD", 1, 1, 116},
    {"$ASET", 29, 7, 235},
    {"$KMSD", 44, 108, 6901},
    {"$KSET", 1076, 1, 277},
}};

// The saved setting data beside the machine-data text file.
inline constexpr const char* kSpsFileName = "$SPS$.DAT";
inline constexpr const char* kSpsLockName = "$SPS$.LCK";  // held by the running control
inline constexpr u32 kSpsCounterOffset = 4;
inline constexpr u32 kSpsRetainOffset = 1028;     // $KSET B74-B137 of channel 0
inline constexpr u32 kSpsReferenceOffset = 2052;  // $KSET L0-L3 of channel 0
inline constexpr u32 kSpsRetainSize = 64;
inline constexpr u32 kSpsReferenceSize = 16;
inline constexpr u16 kSpsRecordMark = 64;
inline constexpr u16 kSpsUpgradeVersion = 799;

// The running control's lock on the saved setting data of a folder, tried
// once; held while the object lives.
class SpsLock {
 public:
  explicit SpsLock(const std::string& folder);
  ~SpsLock();
  SpsLock(const SpsLock&) = delete;
  SpsLock& operator=(const SpsLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

class CMsdData {
 public:
  CMsdData();

  std::string GetValue(const std::string& section, const std::string& keyword, int spsParam,
                       const std::string& memoryType) const;
  // 0 stored, 1 not stored, -1 refused (the reason was shown).
  int SetValue(const std::string& section, const std::string& keyword, const std::string& value,
               int spsParam, const std::string& memoryType, int confirm);

  // Loads the project's machine-data file and then "$SPS$.DAT" beside it:
  // 0, -2 parsing stopped at an error, -1 no file.
  int ReadMsd();
  // Parses a whole text; 0, or -2 when parsing stopped.
  int ParseMsdText(const std::string& text);
  std::string WriteMsdText() const;
  // Mode 1 writes an existing file, 2 also creates it, 3 compares machine
  // numbers (0 same, 1 different); -1 no such file or not readable.
  int OpenMsdFile(const std::string& path, int mode);
  int CompareMachineNumber(const std::string& text) const;
  void ReportError(const std::string& text, bool withLine) const;
  static int MemoryTypeSize(const std::string& memoryType);

  // The AC41 save: the diskette checks, the project's machine file and
  // "$SPS$.DAT", then the diskette file. 0, or -1 when the user gave up.
  int SaveMsd();
  // The copy command's diskette file (created, made read-only); 0 or -1.
  int SaveMsdToDisk(const std::string& name);
  static void SetReadOnly(const std::string& path);

  // Saved setting data, channel 0.
  void ReadSpsFile(const std::string& folder);
  // A value kept in "$SPS$.DAT" differs from the one read from it.
  bool SpsChanged() const;
  // 0 written or nothing to do, -1 a write failed, -3 the file cannot be
  // written (the control holds it).
  int WriteSpsFile(const std::string& folder);
  // The same with the lock already held by the caller.
  int WriteSpsLocked(const std::string& folder);

  // The listing of every defined address: the table lines, and one page of
  // them under the page header from line `next` on, as many as fit above
  // the bottom of the drawing rectangle. True while lines are left.
  std::vector<std::string> ListingLines() const;
  bool PrintPage(CListingDC& dc, const CPrintInfo& info, size_t& next) const;
  // The ".idc" export: its text (CR LF lines), the dialog and the write.
  std::string IdcText() const;
  int ExportIdc() const;
  // False when the user gave up after a failed write.
  bool WriteIdcFile(std::ofstream& out, const std::string& path) const;

  const std::string& MachineNumber() const { return machineNumber_; }
  const std::string& MachineType() const { return machineType_; }
  bool SettingDataLoaded() const { return spsLoaded_; }
  bool IsDefined(int group, char kind, u32 number) const;
  int LineCounter() const { return lineCounter_; }

 private:
  struct Place {
    int group = kNoGroup;
    char kind = 0;      // 'B', 'W', 'L'
    u32 size = 0;       // 1, 2, 4
    i64 number = 0;
  };
  static Place PlaceOf(const std::string& section, const std::string& keyword);
  // Byte range of a kind's area within its group.
  static void AreaOf(int group, char kind, u32& start, u32& end);
  void MarkDefined(int group, char kind, i64 firstByte, u32 count, bool defined);
  void Store(int group, u32 offset, u64 value, u32 count, bool bigEndian);

  // -1 give up, 0 no diskette, 1 write `target` (empty: a new file whose
  // drive is still to be found).
  int FindDisketteFile(const std::string& name, std::string& target, bool& newFile);
  // 0 written, 1 skipped from level 2, -1 given up.
  int WriteDisketteFile(const std::string& name, const std::string& target, bool newFile);

  struct Listing;
  void PrintLine(Listing& listing, const std::string& text) const;
  // The header; the y of the first table line.
  int PrintPageHeader(CListingDC& dc, const CPrintInfo& info) const;
  void PrintGroupHeader(Listing& listing, int group) const;
  void PrintEntry(Listing& listing, char kind, u32 number, const std::string& value) const;
  void FlushPrintLine(Listing& listing) const;

  struct ParseState;
  bool ParseLine(std::string line, ParseState& state);
  bool ParseGroup(const std::string& rest, ParseState& state);
  static size_t ParsePattern(const std::string& line, size_t i, ParseState& state);
  size_t ParseDatum(const std::string& line, size_t i, u32 size, ParseState& state);
  void ParseComment(const std::string& rest);

  std::array<std::vector<u8>, 4> blocks_;
  std::array<std::array<std::vector<bool>, 3>, 4> defined_;  // [group][L, W, B]
  std::string machineNumber_;
  std::string machineType_;
  u8 channelDigit_ = 0;
  int lineCounter_ = 0;
  bool parsing_ = false;
  bool spsLoaded_ = false;
  std::array<u8, 4 + kSpsRetainSize + kSpsReferenceSize> spsAtLoad_{};  // as read, to keep what nobody changed
};
