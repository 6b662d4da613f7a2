/*
 * Builds and shows the program directory. dir_ReadProgramList picks a folder and name pattern
 * through SearchFor and filters each listed file through Listed. It then sorts the matches and
 * keeps up to kDirEntries of them as fixed records in g_programList, each holding a name, a size
 * and, on some controls, a first-line comment. dir_ShowProgramList pages through that list and has
 * dir_FormatRow lay out each row of the directory field. The g_dir globals remember the folder,
 * letter, first shown position and count, so a later read with folder "?" repeats the last search.
 */
#include "control/operator/program_directory.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/shell/util.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

// Replaced only when dir_ReadProgramList gets a folder other than "?".
char g_dirFolder[260];
u8 g_dirLetter = '?';
u16 g_dirFirstShown = 1;
u32 g_dirCount = 0;

namespace {

constexpr u32 kFirstLineMax = 256;
constexpr u32 kNameColumn = 9;  // sizes and comments stand behind the name
constexpr u32 kSizeInBytesBelow = 100000;
constexpr u32 kAsetDevice = 220, kAsetDevice2 = 222;
constexpr u32 kModeBitDevice = 243, kModeBitToolFiles = 245;
constexpr u32 kSubFolderMax = 81;
constexpr u8 kInputBadName = 9;

// Family10 tests bit 0x10 of g_controlFlags; Family28 needs both bits 0x08 and 0x02.
bool Family10() { return g_controlFlags & 0x10; }
bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }
// Reads 0 without g_aset, so DeviceIsSecondAlternative then compares 0 with 0 and returns true.
u8 Aset(u32 at) { return g_aset ? g_aset->bytes[at] : 0; }
bool DeviceIsSecondAlternative() { return Aset(kAsetDevice) == Aset(kAsetDevice2); }

// Each record is kDirEntrySize bytes wide; callers keep i below kDirEntries.
u8* Entry(u32 i) { return g_programList + i * kDirEntrySize; }
const char* EntryName(const u8* e) { return reinterpret_cast<const char*>(e); }

std::string ProgramFolder() {
  char dir[260];
  return prg_GetProgramDir(dir, sizeof dir);
}

std::string WithSeparator(std::string folder) {
  // An empty folder stays empty, so the pattern is then used on its own; a folder ending in ':' is
  // already complete.
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':') folder += '\\';
  return folder;
}

struct Search {
  std::string folder;   // ends with a separator
  std::string pattern;  // the name part
  bool device = false;  // the data device of family 0x10: exactly 4 digits
  bool otherDrive = false;  // a drive other than C: names with an extension are dropped
};

// Only family 0x10 with a one-letter folder becomes the data device. "C" with letter 'P' searches
// the program folder for "P*.PRG", and 'T' searches for "T*.". "D" with 'P' searches "D:\" for
// "P*." and drops names with extensions. Any other folder is searched for "*.".
Search SearchFor(const char* folder, u8 letter) {
  const bool oneLetter = folder[0] && !folder[1];
  if (!Family10() || !oneLetter) return {WithSeparator(folder), "*.", false, false};
  char pattern[16];
  if (std::toupper(u8(folder[0])) == 'C') {
    std::snprintf(pattern, sizeof pattern, letter == 'T' ? "T*." : "%c*.PRG", letter);
    return {ProgramFolder(), pattern, true, false};
  }
  std::snprintf(pattern, sizeof pattern, "%c*.", letter);
  return {std::string(1, char(std::toupper(u8(folder[0])))) + ":\\", pattern, true, true};
}

bool AllDigits(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(u8(s[i]))) return false;
  return true;
}

// The name as listed, or "" when the file is not taken.
std::string Listed(std::string name, u8 letter, const Search& s) {
  for (char& c : name) c = char(std::toupper(u8(c)));
  const size_t dot = name.find('.');
  // On the device, "P0012.PRG" on C loses its extension and is kept as "P0012"; "P12" is refused,
  // because only a letter followed by exactly four digits is taken.
  if (s.device) {
    if (dot != std::string::npos) {
      if (s.otherDrive) return "";
      name.resize(dot);
    }
    if (name.size() != 5 || !AllDigits(name.c_str() + 1, 4)) return "";
  } else if (dot != std::string::npos) {
    return "";
  }
  // Names must fit kDirNameSize including the terminator, so 11 characters at most.
  if (name.size() >= kDirNameSize) return "";
  // With a letter set, "P5" is taken for 'P' but "PX5" and "Q5" are not.
  if (letter != '?' && (name.size() < 2 || name[0] != char(letter) || !std::isdigit(u8(name[1])))) return "";
  return name;
}

// The text between the first "(" and the next ")" of the program's first
// line, when that line begins with the program letter.
void ReadComment(const std::string& path, u8 letter, char* comment) {
  // The file is closed right after reading at most kFirstLineMax bytes, and only the first line is
  // kept.
  std::FILE* f = plat::fopen(path.c_str(), "rb");
  if (!f) return;
  char line[kFirstLineMax + 1] = {};
  const size_t n = std::fread(line, 1, kFirstLineMax, f);
  std::fclose(f);
  line[n] = 0;
  line[std::strcspn(line, "\r\n")] = 0;
  if (letter != '?' && std::toupper(u8(line[0])) != letter) return;
  const char* open = std::strchr(line, '(');
  if (!open) return;
  // Without a closing ")" the rest of the line is taken. "P12 (  ROUGH  )" gives "ROUGH", and an
  // all-blank comment leaves the entry's comment empty.
  std::string text(open + 1, std::strcspn(open + 1, ")"));
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string::npos) return;
  text = text.substr(from, text.find_last_not_of(' ') + 1 - from);
  util_CopyCut(comment, text.c_str(), kDirCommentMax);
}

void Store(u32 at, const std::string& name, u32 size) {
  u8* e = Entry(at);
  // Copies the terminator too, which Listed's length check leaves room for; the size goes at
  // kDirSizeOffset as 32 bits.
  std::memcpy(e, name.c_str(), name.size() + 1);
  plat::PutU32(e + kDirSizeOffset, size);
}

void Put(char* line, u32 width, u32 at, const char* text) {
  // Clips at the row's width and writes no terminator; dir_FormatRow ends the line itself.
  for (; *text && at < width; ++at, ++text) line[at] = *text;
}

void FormatSize(char* out, size_t n, u32 size) {
  // Examples: 99999 gives "99999 CH"; 150000 gives "146.5 kB"; 2000000 gives 1953.1 k, which is at
  // least 1000, so "  1.9 MB".
  if (size < kSizeInBytesBelow) {
    std::snprintf(out, n, "%5lu CH", static_cast<unsigned long>(size));
    return;
  }
  f64 value = size / 1024.0;
  char unit = 'k';
  if (value >= 1000.0) {
    value /= 1024.0;
    unit = 'M';
  }
  std::snprintf(out, n, "%5.1f %cB", value, unit);
}

}  // namespace

int dir_CompareEntries(const void* a, const void* b) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  const size_t lx = strnlen(x, kDirNameSize), ly = strnlen(y, kDirNameSize);
  // With equal first letters, the shorter name sorts first, so "P9" comes before "P10" and
  // undecorated numbers sort by value. Names of equal length then compare byte by byte over at
  // most 8 bytes.
  if (x[0] == y[0] && lx != ly) return lx < ly ? -1 : 1;
  for (u32 i = 0; i < 8; ++i) {
    if (x[i] != y[i]) return u8(x[i]) < u8(y[i]) ? -1 : 1;
    if (!x[i]) break;
  }
  return 0;
}

// Insertion sort: stable, and the list never holds more than 400 entries.
void dir_SortEntries(u8* entries, u32 count, u32 entrySize, int (*compare)(const void*, const void*)) {
  std::vector<u8> held(entrySize);
  for (u32 i = 1; i < count; ++i) {
    u32 j = i;
    // An entry already in order is skipped without copying it out.
    if (compare(entries + j * entrySize, entries + (j - 1) * entrySize) >= 0) continue;
    std::memcpy(held.data(), entries + i * entrySize, entrySize);
    for (; j > 0 && compare(held.data(), entries + (j - 1) * entrySize) < 0; --j)
      std::memcpy(entries + j * entrySize, entries + (j - 1) * entrySize, entrySize);
    std::memcpy(entries + j * entrySize, held.data(), entrySize);
  }
}

void dir_ReadProgramList(const char* folder, u8 letter) {
  // Any other folder starts a new search and shows the list from its first entry again.
  if (std::strcmp(folder, "?") != 0) {
    util_CopyCut(g_dirFolder, folder, sizeof g_dirFolder - 1);
    g_dirLetter = letter;
    g_dirFirstShown = 1;
  }
  g_dirCount = 0;
  if (!g_programList) return;
  // Zeroing the whole list leaves unused records with an empty name, which dir_FormatRow treats as
  // empty.
  std::memset(g_programList, 0, kProgramListSize);
  const Search s = SearchFor(g_dirFolder, g_dirLetter);
  if (!plat::DirectoryExists(s.folder.c_str())) {
    g_inputError = kInputFolderNotFound;
    return;
  }
  if (s.device && g_dirLetter == 'T') {
    // The T device list starts with a T0000 entry whose size is that of offsets.dat, when that
    // file exists.
    const i64 offsets = plat::FileSize((s.folder + "offsets.dat").c_str());
    if (offsets >= 0) Store(g_dirCount++, "T0000", u32(offsets));
  }
  // Every match is sorted before the first 400 are kept, so that the list
  // does not depend on the order in which the file system hands them out.
  struct Found {
    std::string name, file;
    u32 size;
  };
  std::vector<Found> found;
  for (const plat::DirEntry& e : plat::ListDirectory((s.folder + s.pattern).c_str())) {
    if (e.isDirectory) continue;
    std::string name = Listed(e.name, g_dirLetter, s);
    if (!name.empty()) found.push_back({std::move(name), e.name, e.size});
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    // Names are copied into zero-filled buffers of kDirNameSize bytes because dir_CompareEntries
    // may read past a short name's terminator.
    char x[kDirNameSize] = {}, y[kDirNameSize] = {};
    std::memcpy(x, a.name.c_str(), a.name.size());
    std::memcpy(y, b.name.c_str(), b.name.size());
    return dir_CompareEntries(x, y) < 0;
  });
  // Comments are read only on family 0x28 and never from the data device.
  const bool comments = Family28() && !s.device;
  for (const Found& f : found) {
    // Matches beyond kDirEntries, less any T0000 entry, are left out.
    if (g_dirCount >= kDirEntries) break;
    Store(g_dirCount, f.name, f.size);
    if (comments) ReadComment(s.folder + f.file, g_dirLetter, reinterpret_cast<char*>(Entry(g_dirCount) + kDirCommentOffset));
    ++g_dirCount;
  }
  // Sorting again puts the T0000 entry in its place among the others.
  dir_SortEntries(g_programList, g_dirCount, kDirEntrySize, dir_CompareEntries);
}

void dir_FormatRow(char* line, u32 width, u32 columns, u8 flags, u32 entry) {
  std::memset(line, ' ', width);
  line[width] = 0;
  // Width 40 with 4 columns gives columns 11 apart, starting at 0, 11, 22 and 33.
  const u32 columnWidth = width / columns + 1;
  i32 lastComma = -1;
  for (u32 c = 0; c < columns; ++c, ++entry) {
    const u8* e = entry < kDirEntries && g_programList ? Entry(entry) : nullptr;
    const bool empty = !e || !e[0];
    // In numbers-only mode the first empty entry ends the row, and the comma already written after
    // the previous number is blanked.
    if ((flags & DIR_NUMBERS_ONLY) && empty) {
      if (lastComma >= 0) line[lastComma] = ' ';
      break;
    }
    if (empty) continue;
    const char* name = EntryName(e);
    char text[24];
    const size_t digits = std::strlen(name + 1);
    const char pad = (flags & DIR_PAD_BLANKS) ? ' ' : '0';
    // The digits after the letter are padded to four: "P12" gives "0012", or "  12" with
    // DIR_PAD_BLANKS.
    const std::string number = std::string(digits < 4 ? 4 - digits : 0, pad) + (name + 1);
    if (flags & DIR_NUMBERS_ONLY)
      std::snprintf(text, sizeof text, "%s%s", number.c_str(), c + 1 < columns ? "," : "");
    else
      std::snprintf(text, sizeof text, "%c%s", name[0], number.c_str());
    const u32 at = c * columnWidth;
    Put(line, width, at, text);
    // Records where the comma of this column went, clipped to the last character of the line.
    if ((flags & DIR_NUMBERS_ONLY) && c + 1 < columns) lastComma = i32(std::min(width - 1, at + u32(number.size())));
    const char* comment = EntryName(e + kDirCommentOffset);
    const bool showComment = (flags & DIR_COMMENTS) && comment[0];
    // A comment, when shown, takes the place of the size in the same column.
    if ((flags & DIR_SIZES) && !showComment) {
      FormatSize(text, sizeof text, plat::GetU32(e + kDirSizeOffset));
      Put(line, width, at + kNameColumn, text);
    }
    if (showComment) {
      char shown[kDirCommentMax + 3];
      std::snprintf(shown, sizeof shown, "(%s)", comment);
      Put(line, width, at + kNameColumn, shown);
    }
  }
}

void dir_ShowProgramList() {
  const u8* f = g_blockWindowElement;
  if (!f) return;
  const bool key = g_keyState == KEY_ENTER || g_keyState == KEY_PGUP || g_keyState == KEY_PGDN;
  // Redraws only on list-slot activity, Enter, PgUp or PgDn, or a pending input-taken or 0x4000
  // screen update.
  if (!g_uiState[19] && !key && !(g_screenUpdate & (SCRUPD_INPUT_TAKEN | SCRUPD_OTHER_4000))) return;
  scr_ClearScreenUpdate(SCRUPD_OTHER_4000);
  const u8 attribute = f[0];
  const i16 x = plat::GetI16(f + 1), y = plat::GetI16(f + 3);
  // The field element holds, in order: the attribute, x and y as 16-bit values, then the width,
  // rows, flags, row height and columns; 0 columns counts as 1.
  const u32 width = f[5], rows = f[6], flags = f[7], rowHeight = f[8];
  const u32 columns = f[9] ? f[9] : 1;
  if (!width) return;
  // The first shown position is kept 16 bits wide so that paging reaches
  // every one of the 400 entries; the list slot's byte follows its low half.
  if (g_listSlots[0] != u8(g_dirFirstShown)) g_dirFirstShown = 1;
  const u32 page = columns * rows;
  // With 30 entries and a 12-entry page, PgDn goes 1, 13, 25 and then stops, since 25 + 12 > 30.
  // PgUp from 13 or from 5 returns to 1.
  if (g_keyState == KEY_PGUP) g_dirFirstShown = u16(g_dirFirstShown > page ? g_dirFirstShown - page : 1);
  if (g_keyState == KEY_PGDN && g_dirFirstShown + page <= std::min(g_dirCount, kDirEntries))
    g_dirFirstShown = u16(g_dirFirstShown + page);
  g_listSlots[0] = u8(g_dirFirstShown);
  std::vector<char> line(width + 1);
  scr_SetTextAttr(attribute);
  for (u32 r = 0; r < rows; ++r) {
    dir_FormatRow(line.data(), width, columns, u8(flags), g_dirFirstShown - 1 + columns * r);
    scr_DrawText(u16(x), u16(y + rowHeight * r), line.data(), width, 0);
  }
}

u8 sk_Directory(u8 a1, u8 a2) {
  std::string folder = ProgramFolder();
  u8 letter = '?';
  // a1 1 lists the device drive when mode bit 243 is set and both device bytes agree, with letter
  // 'T' when mode bit 245 is set. Without the device it lists the program letter and clears mode
  // bit 245. Any other a1 lists the program folder for any name.
  if (a1 == 1 && sk_ModeBit(kModeBitDevice) && DeviceIsSecondAlternative()) {
    folder = std::string(1, char(Aset(kAsetDevice)));
    if (sk_ModeBit(kModeBitToolFiles)) letter = 'T';
  } else if (a1 == 1) {
    letter = u8(g_programLetter);
    sk_SetModeBit(kModeBitToolFiles, false);
  } else if (a1 == 2) {
    letter = u8(g_programFilePrefix);
  } else if (a1 == 3) {
    letter = u8(g_programFilePrefix);
    folder = g_projectDir ? g_projectDir : "";
  }
  dir_ReadProgramList(folder.c_str(), letter);
  // Flags the field to be redrawn even when no key was pressed.
  g_screenUpdate |= SCRUPD_OTHER_4000;
  return a2;
}

u8 sk_MakeDirectory(u8, u8) {
  if (g_keyState == KEY_ENTER) {
    // A plain folder name only: no separators, "..", drive or wildcard.
    char name[sizeof g_inputLine];
    util_CopyCut(name, g_inputLine, sizeof name - 1);
    // util_CheckFileName with FN_NO_EXTENSION checks the name, which may be at most kSubFolderMax
    // - 1 = 80 characters.
    if (util_CheckFileName(name, FN_NO_EXTENSION) != FN_OK || std::strlen(name) > kSubFolderMax - 1) {
      g_inputError = kInputBadName;
    } else if (plat::CreateDirectory((std::string(g_programDir ? g_programDir : "") + name).c_str())) {
      if (g_aset) util_CopyCut(reinterpret_cast<char*>(g_aset->BPtr(aset::B_programSubFolder)), name, kSubFolderMax - 1);
      g_saveRequest = 1;
      g_inputLine[0] = 0;
      g_screenUpdate |= SCRUPD_INPUT_LINE;
      g_pendingSoftkey = 0;
    }
    // Enter is used up whether or not the folder was made.
    g_keyState = 0;
  }
  if (g_keyState == KEY_BACKSPACE || g_keyState == KEY_ESC) g_pendingSoftkey = 0;
  return sk_CurrentMenuId();
}

void dir_ResetForTest() {
  g_dirFolder[0] = 0;
  g_dirLetter = '?';
  g_dirFirstShown = 1;
  g_dirCount = 0;
}
