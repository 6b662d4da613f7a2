/*
 * Loads a control system's definition files into process-wide buffers and open file handles, then
 * sets the operator state that depends on them. sk_LoadControlDefinitions resets the start state
 * and calls sk_LoadDefinitionFiles, which loads menus, fixed screen, soft-key texts, page file,
 * message-text head, PLC texts and key table in that order and returns at the first failing step.
 * The PLC texts never fail the load. The soft-key texts need the label width that the fixed screen
 * header has just set. Each open records its path in s_definitionFile so that the failure text can
 * name the file; sk_FreeControlDefinitions releases the buffers and closes the handles.
 */
#include "control/operator/control_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/screen_mask.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/bytes.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/files.h"

using namespace plat;

u8* g_menuTable = nullptr;
u32 g_menuTableSize = 0;
u8 g_menuCount = 0;
u8 g_fixedScreenHeader[kFixedScreenHeaderSize];
u8* g_fixedScreenBody = nullptr;
u32 g_fixedScreenBodySize = 0;
u8 g_controlFlags = 0;
char* g_softkeyTexts = nullptr;
int g_hSoftkeyTextFile = -1;
int g_hTextFile = -1;
int g_hPlcTextFile = -1;
u32 g_textKindTable[kTextKinds];
char g_modeNames[16][16];
char g_functionWords[16][16];
char g_stateWords[3][16];
char g_channelStateTexts[6][32];
u8* g_keyTable1 = nullptr;
u32 g_keyTable1Size = 0;
u8* g_keyTable2 = nullptr;
u32 g_keyTable2Size = 0;
u8* g_programList = nullptr;
u8 g_listSlots[kListSlots * kListSlotSize];
u8 g_menuToggles[9];
u8 g_softkeyTextNo = 0;

namespace {

constexpr u32 kPathSize = 300;
constexpr u32 kMaxDefinitionFile = 65535;  // sized through 16 bits
constexpr u32 kPlcKinds[2] = {2, 5};       // table positions the .PTB replaces
constexpr u32 kTextFileDamaged = 201;      // "The file %s is damaged."

// The definition file last opened: a failure names it.
std::string s_definitionFile;

// Language code of the setting block (the start-up copy before it exists);
// without one, that of the language library in use, so that a control system
// without PROJECT.INI finds its files.
const char* Language() {
  // The result lives in a static buffer, so each call overwrites the previous one; it holds at
  // most two characters, and src[1] is not read when even the library code is empty.
  static char code[3];
  const char* src = g_aset ? g_aset->languageCode() : g_language;
  if (!src[0]) src = app_LanguageLibraryCode();
  code[0] = src[0];
  code[1] = src[0] ? src[1] : 0;
  code[2] = 0;
  return code;
}

std::string DefinitionPath(const char* dir, const char* suffix) {
  char path[kPathSize];
  // The path is the folder, a literal 0, then the suffix: folder "D/" with ".MBB" gives "D/0.MBB".
  // Anything past 299 characters is cut off.
  std::snprintf(path, sizeof path, "%s0%s", dir, suffix);
  return path;
}

std::string LanguagePath(const char* dir, const char* extension) {
  return DefinitionPath(dir, (std::string(Language()) + extension).c_str());
}

// Grows a buffer to `size` bytes (never shrinks it); false when memory runs out.
template <typename T>
bool Grow(T*& buffer, u32& capacity, u32 size) {
  // A buffer that is already large enough is kept as it is. Size 0 still allocates one byte. When
  // realloc fails, the old buffer and its capacity stay unchanged.
  if (buffer && capacity >= size) return true;
  void* grown = std::realloc(buffer, std::max<u32>(size, 1));
  if (!grown) return false;
  buffer = static_cast<T*>(grown);
  capacity = size;
  return true;
}

void Close(int& handle) {
  // Setting -1 makes a second Close on the same handle do nothing.
  if (handle >= 0) lclose(handle);
  handle = -1;
}

// Any other count, a short read included, counts as a failure.
bool ReadExactly(int file, void* buffer, u32 count) { return lread(file, buffer, count) == i32(count); }

int OpenDefinition(const std::string& path) {
  // The path is recorded before the open, so a missing file is named too.
  s_definitionFile = path;
  return lopen(path.c_str(), OF_READ);
}

// Opens a definition file and tells its size; -1 when it is missing.
int OpenSized(const std::string& path, u32* size) {
  const int h = OpenDefinition(path);
  if (h < 0) return -1;
  // Seeking to the end gives the size, then the file goes back to its start. A negative end counts
  // as size 0.
  const i32 end = llseek(h, 0, 2);
  llseek(h, 0, 0);
  *size = end < 0 ? 0 : u32(end);
  return h;
}

// 2. and 4. The menu file.
i32 LoadMenus(const char* dir) {
  u32 size;
  int h = OpenSized(DefinitionPath(dir, ".MBB"), &size);
  if (h < 0) return DEF_MENU_MISSING;
  u8 header[kMenuHeaderRead] = {};
  const u32 headerRead = std::min<u32>(size, kMenuHeaderRead);
  // The record count is the size / 31, right only with a header under 31 bytes.
  const bool sound = size <= kMaxDefinitionFile && ReadExactly(h, header, headerRead) && headerRead >= 2 &&
                     header[1] < kMenuRecordSize && header[1] <= size &&
                     (size - header[1]) % kMenuRecordSize == 0 && size / kMenuRecordSize <= 255;
  if (!sound) {
    Close(h);
    return DEF_DAMAGED;
  }
  u32 capacity = g_menuTableSize;
  if (!Grow(g_menuTable, capacity, size)) {
    Close(h);
    return DEF_MEMORY;
  }
  g_menuTableSize = capacity;
  // The menu table and soft-key texts are zeroed before the records are read into them.
  sk_ClearMenuBuffers();
  const u32 records = size - header[1];
  // The first header[1] bytes are skipped, and the rest of the file is read as records.
  const bool read = llseek(h, header[1], 0) >= 0 && ReadExactly(h, g_menuTable, records);
  Close(h);
  if (!read) return DEF_DAMAGED;
  // Worked example: header 10 and four records make 134 bytes, and 134 / 31 gives 4.
  g_menuCount = u8(size / kMenuRecordSize);
  return 0;
}

// 3. and 5. The fixed screen file.
i32 LoadFixedScreen(const char* dir) {
  u32 size;
  int h = OpenSized(LanguagePath(dir, ".FBV"), &size);
  if (h < 0) return DEF_FIXED_SCREEN_MISSING;
  // The file must hold at least the 91-byte header and fit 16 bits. Everything after the header is
  // the body.
  if (size > kMaxDefinitionFile || size < kFixedScreenHeaderSize) {
    Close(h);
    return DEF_DAMAGED;
  }
  const u32 bodySize = size - kFixedScreenHeaderSize;
  u32 capacity = g_fixedScreenBodySize;
  if (!Grow(g_fixedScreenBody, capacity, bodySize)) {
    Close(h);
    return DEF_MEMORY;
  }
  const bool read = ReadExactly(h, g_fixedScreenHeader, kFixedScreenHeaderSize) &&
                    ReadExactly(h, g_fixedScreenBody, bodySize);
  Close(h);
  // After a failed read the body size is 0, but the grown buffer is kept.
  g_fixedScreenBodySize = read ? bodySize : 0;
  if (!read) return DEF_DAMAGED;
  // The start-up settings are ORed in, so the file's own option bits stay set.
  g_fixedScreenHeader[FSH_SETTING_OPTIONS] |= u8(g_stgSetting);
  g_fixedScreenHeader[FSH_VIEW_OPTIONS] |= u8(g_view3dSetting);
  // Label lines hold at most 10 characters.
  g_fixedScreenHeader[FSH_LABEL_WIDTH] = std::min<u8>(g_fixedScreenHeader[FSH_LABEL_WIDTH], kLabelWidthMax);
  // sk_IsFamily reads this copy. It changes only after a successful read.
  g_controlFlags = g_fixedScreenHeader[FSH_CONTROL_FLAGS];
  return 0;
}

// 6. The soft-key texts.
i32 LoadSoftkeyTexts(const char* dir) {
  // The handle stays open after loading. Text number 0 is never loaded, so its 14 lines become
  // blank labels of the header's width, which LoadFixedScreen has already clamped to 10.
  Close(g_hSoftkeyTextFile);
  g_hSoftkeyTextFile = OpenDefinition(LanguagePath(dir, ".MBT"));
  if (g_hSoftkeyTextFile < 0) return DEF_SOFTKEY_TEXTS_MISSING;
  const u32 width = g_fixedScreenHeader[FSH_LABEL_WIDTH];
  for (u32 line = 0; line < kSoftkeys * 2; ++line) {
    char* text = g_softkeyTexts + line * kLabelLineSize;
    std::memset(text, ' ', width);
    text[width] = 0;
  }
  for (u16 n = 1; n < kSoftkeyTexts; ++n) {
    sk_LoadSoftkeyText(n, g_softkeyTexts + n * kSoftkeyEntrySize, g_hSoftkeyTextFile);
  }
  return 0;
}

// 8. The message-text table head.
i32 LoadTextTableHead(const char* dir) {
  // The head is nine u32 table positions, followed by four lists of zero-terminated words read one
  // after another. Each word is limited to its slot size minus one. The handle stays open in
  // g_hTextFile on every path.
  Close(g_hTextFile);
  g_hTextFile = OpenDefinition(LanguagePath(dir, "_41.NTB"));
  if (g_hTextFile < 0) return DEF_TEXT_TABLE_MISSING;
  u8 header[kTextTableHeaderSize];
  if (!ReadExactly(g_hTextFile, header, sizeof header)) return DEF_DAMAGED;
  for (u32 k = 0; k < kTextKinds; ++k) g_textKindTable[k] = GetU32(header + 4 * k);
  struct WordList {
    char* words;
    u32 count;
    u32 slot;
  };
  const WordList lists[] = {{&g_modeNames[0][0], 16, 16},
                            {&g_functionWords[0][0], 16, 16},
                            {&g_stateWords[0][0], 3, 16},
                            {&g_channelStateTexts[0][0], 6, 32}};
  for (const WordList& list : lists) {
    for (u32 i = 0; i < list.count; ++i) {
      if (!sk_ReadFileString(list.words + i * list.slot, list.slot - 1, g_hTextFile)) return DEF_DAMAGED;
    }
  }
  return 0;
}

// 9. The PLC texts: linked from their source, then the two table positions.
void LoadPlcTexts() {
  // Failures here are silent. Without a .PTB the handle stays -1 and the table keeps the .NTB
  // values. Positions 2 and 5 are 1-based and overwrite entries 1 and 4.
  const char* machineDir = g_machineDir ? g_machineDir : "";
  const std::string source = LanguagePath(machineDir, ".PTL");
  const std::string target = LanguagePath(machineDir, ".PTB");
  sk_LinkMessageTexts(source.c_str(), target.c_str());
  Close(g_hPlcTextFile);
  g_hPlcTextFile = lopen(target.c_str(), OF_READ);
  if (g_hPlcTextFile < 0) return;
  u8 words[8];
  if (!ReadExactly(g_hPlcTextFile, words, sizeof words)) return;
  g_textKindTable[kPlcKinds[0] - 1] = GetU32(words);
  g_textKindTable[kPlcKinds[1] - 1] = GetU32(words + 4);
}

// The key table ends with key code 255 on an entry boundary; the multi-key
// table is whole entries.
bool KeyTablesSound() {
  // Only whole 11-byte entries are scanned. With 33 bytes the scan looks at offsets 0, 11 and 22,
  // and without a 255 there the table is damaged.
  if (g_keyTable2Size % kMultiKeyEntrySize != 0) return false;
  for (u32 at = 0; at + kKeyEntrySize <= g_keyTable1Size; at += kKeyEntrySize) {
    if (GetU16(g_keyTable1 + at) == kKeyTableEnd) return true;
  }
  return false;
}

// 10. The key table.
i32 LoadKeyTable(const char* dir) {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s_KEYT_41.DAT", dir);
  int h = OpenDefinition(path);
  if (h < 0) return DEF_KEY_TABLE_MISSING;
  u8 header[kKeyTableHeaderSize];
  if (!ReadExactly(h, header, sizeof header)) {
    Close(h);
    return DEF_DAMAGED;
  }
  // The two table sizes are the first two u16 of the 16-byte header. The tables follow the header
  // back to back.
  const u32 size1 = GetU16(header), size2 = GetU16(header + 2);
  u32 capacity1 = g_keyTable1Size, capacity2 = g_keyTable2Size;
  if (!Grow(g_keyTable1, capacity1, size1) || !Grow(g_keyTable2, capacity2, size2)) {
    Close(h);
    return DEF_MEMORY;
  }
  const bool read = ReadExactly(h, g_keyTable1, size1) && ReadExactly(h, g_keyTable2, size2);
  Close(h);
  // A failed read leaves both sizes at 0, so no scan or lookup uses partly read data.
  g_keyTable1Size = read ? size1 : 0;
  g_keyTable2Size = read ? size2 : 0;
  return read && KeyTablesSound() ? 0 : DEF_DAMAGED;
}


// 6. of the start: the family with both 0x02 and 0x08.
void InitFamily28() {
  static constexpr u8 kRadioGroups[12] = {1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 2, 1};
  static constexpr u8 kAreaMenus[6] = {1, 30, 230, 247, 249, 130};
  std::memcpy(g_radioGroups, kRadioGroups, sizeof g_radioGroups);
  std::memcpy(g_areaMenus, kAreaMenus, sizeof g_areaMenus);
  // The UI slots follow the header's menu offset: offset 40 gives 41, 42 and 44, wrapping within
  // u8.
  const u8 offset = g_fixedScreenHeader[FSH_MENU_OFFSET];
  g_uiState[1] = u8(offset + 1);
  g_uiState[2] = u8(offset + 2);
  g_uiState[4] = u8(offset + 4);
  g_uiState[15] = 30;
  g_displayArea = 0;
  sk_SetModeBit(88, true);
}

// 7. of the start: the start plane of the channel.
void InitPlane() {
  const ChannelRecord* ch = g_channelTable[g_panelChannelIndex];
  if (!ch) return;
  // G17's index gives its group, and the group's default G comes from the setting data. Only 17 to
  // 19 are passed on, as 1 to 3.
  const u8 index = ch->md.gIndexOfNumber(17);
  const u8 group = index < 128 ? ch->md.groupOfG(index) : 255;
  if (group >= kGroupCount) return;
  const u8 plane = ch->sd.defaultG(group);
  if (plane >= 17 && plane <= 19) sk_Execute(20, u8(plane - 16), 0);
}

// The text of a failed load with the file it concerns: a damaged file in a
// text of its own, a missing or too old one behind its text.
void DefinitionErrorMessage(i32 result) {
  // A damaged file gets library text 201 with the file name filled in. Other results put the file
  // name after their text. A memory failure names no file.
  const char* file = s_definitionFile.c_str();
  if (result == DEF_DAMAGED) {
    txt_FormatLibraryText(g_textLanguage, kTextFileDamaged, MSG_BUFFER_SIZE, g_msgBuffer, MSG_BUFFER_SIZE, {file});
    return;
  }
  char text[MSG_BUFFER_SIZE];
  txt_LanguageText(sk_DefinitionErrorText(result), text, sizeof text);
  if (result == DEF_MEMORY) file = "";
  std::snprintf(g_msgBuffer, MSG_BUFFER_SIZE, file[0] ? "%s %s" : "%s", text, file);
}

}  // namespace

// Every result not listed here, DEF_DAMAGED included, gets text 54.
u32 sk_DefinitionErrorText(i32 result) {
  switch (result) {
    case DEF_MENU_MISSING: return 47;
    case DEF_SOFTKEY_TEXTS_MISSING: return 48;
    case DEF_FIXED_SCREEN_MISSING: return 49;
    case DEF_MEMORY: return 53;
    case DEF_PAGE_FILE_MISSING: return 50;
    case DEF_TEXT_TABLE_MISSING: return 51;
    case DEF_KEY_TABLE_MISSING: return 52;
    case DEF_OLD_VERSION: return 63;
    default: return 54;
  }
}

// Every requested bit must be set: 0x0A needs both 0x02 and 0x08, and flags 0 is always true.
bool sk_IsFamily(u8 flags) { return (g_controlFlags & flags) == flags; }

const u8* sk_MenuRecord(u32 index) {
  // The record must lie within both the loaded count and the allocated bytes.
  if (!g_menuTable || index >= g_menuCount || (index + 1) * kMenuRecordSize > g_menuTableSize) return nullptr;
  return g_menuTable + index * kMenuRecordSize;
}

i32 sk_FindMenuById(u8 id) {
  // The search is linear and returns the first record with this id, or -1 when none has it.
  for (u32 i = 0; i < g_menuCount; ++i) {
    const u8* menu = sk_MenuRecord(i);
    if (menu && menu[MENU_ID] == id) return i32(i);
  }
  return -1;
}

void sk_ClearMenuBuffers() {
  if (g_softkeyTexts) std::memset(g_softkeyTexts, 0, kSoftkeyTableSize);
  if (g_menuTable) std::memset(g_menuTable, 0, g_menuTableSize);
  std::memset(g_listSlots, 0, sizeof g_listSlots);
  // The first byte of each five-byte list slot starts at 1.
  for (u32 i = 0; i < kListSlots; ++i) g_listSlots[i * kListSlotSize] = 1;
}

bool sk_ReadFileString(char* destination, u32 n, int file) {
  std::vector<char> bytes(n + 1);
  // Reads n + 1 bytes and finds the first zero among them. Example: n 15, 16 bytes read, zero at
  // 5. Six bytes are copied, and the file seeks back 10 bytes to just behind the zero. Without a
  // zero the file stays behind the bytes read.
  const i32 got = lread(file, bytes.data(), n + 1);
  const void* zero = got > 0 ? std::memchr(bytes.data(), 0, u32(got)) : nullptr;
  if (!zero) {
    destination[0] = 0;
    return false;
  }
  const u32 length = u32(static_cast<const char*>(zero) - bytes.data());
  std::memcpy(destination, bytes.data(), length + 1);
  llseek(file, i32(length + 1) - got, 1);
  return true;
}

void sk_LoadSoftkeyText(u16 n, char* entry, int file) {
  if (n < 1 || n >= kSoftkeyTexts) return;
  // 1. The text's range, checked against the file.
  u8 range[4];
  // Each range is two consecutive u16 at 2 * n, so the end of text n is also the start of text n +
  // 1.
  if (llseek(file, 2 * n, 0) < 0 || !ReadExactly(file, range, sizeof range)) return;
  const u32 start = GetU16(range), end = GetU16(range + 2);
  // A range that is reversed or under 15 bytes leaves the entry as it was.
  if (end < start || end - start < kMinSoftkeyText) return;
  // 2. The strings.
  std::vector<char> text(end - start);
  if (llseek(file, i32(start), 0) < 0 || !ReadExactly(file, text.data(), u32(text.size()))) return;
  // 3. One label line per string, cut or padded to the label width.
  const u32 width = std::min<u32>(g_fixedScreenHeader[FSH_LABEL_WIDTH], kLabelWidthMax);
  u32 at = 0;
  // Zeros split the text into at most 14 lines. Each line is cut or padded with blanks to the
  // width and then terminated: "OPEN" at width 10 becomes "OPEN" followed by six blanks. Lines
  // past the last string keep their old contents.
  for (u32 line = 0; line < kSoftkeys * 2 && at < text.size(); ++line) {
    const char* s = text.data() + at;
    const u32 length = u32(strnlen(s, text.size() - at));
    char* out = entry + line * kLabelLineSize;
    std::memset(out, ' ', width);
    std::memcpy(out, s, std::min(length, width));
    out[width] = 0;
    at += length + 1;
  }
}

void sk_LinkMessageTexts(const char* source, const char* target) {
  // 1. The linker from the program folder.
  const std::string path = std::string(g_programFolder ? g_programFolder : "") + LibraryFileName("MSGBIND.DLL");
  Library linker;
  // When the library or its function is missing, nothing is linked and the source stays.
  if (!linker.Load(path)) return;
  // 2. Link; the source goes only when a table was written from it.
  using LinkFn = int (*)(const char*, const char*);
  const LinkFn link = linker.Function<LinkFn>("TxtLinkText");
  if (link && link(source, target) == 1) DeleteFile(source);
}

i32 sk_LoadDefinitionFiles(const char* dir) {
  // The soft-key table has a fixed size and is allocated once.
  u32 capacity = g_softkeyTexts ? kSoftkeyTableSize : 0;
  if (!Grow(g_softkeyTexts, capacity, kSoftkeyTableSize)) return DEF_MEMORY;
  if (i32 r = LoadMenus(dir)) return r;
  if (i32 r = LoadFixedScreen(dir)) return r;
  if (i32 r = LoadSoftkeyTexts(dir)) return r;
  // 7. The page file stays open.
  if (g_hPageFile >= 0) lclose(g_hPageFile);
  // The page file stays open for the screen code that reads its pages.
  g_hPageFile = OpenDefinition(LanguagePath(dir, ".BBV"));
  if (g_hPageFile < 0) return DEF_PAGE_FILE_MISSING;
  if (!scr_AllocatePageBuffer()) return DEF_MEMORY;
  if (i32 r = LoadTextTableHead(dir)) return r;
  LoadPlcTexts();
  return LoadKeyTable(dir);
}

i32 sk_LoadControlDefinitions() {
  // 1. Start state.
  g_curMenuIndex = 0;
  std::memset(g_menuToggles, 0, sizeof g_menuToggles);
  // Each pending value starts at 0xFFFF.
  std::fill(std::begin(g_pendingValues), std::end(g_pendingValues), u16(0xFFFF));
  // 2. The program list.
  if (!g_programList) g_programList = static_cast<u8*>(std::calloc(kProgramListSize, 1));
  // 3. The files.
  const char* dir = g_projectDir ? g_projectDir : "";
  i32 result = sk_LoadDefinitionFiles(dir);
  // The version is checked only after every file has loaded. A version under 512 rejects the load
  // and names the .FBV.
  if (result == 0 && GetU16(g_fixedScreenHeader + FSH_VERSION) < kMinFixedScreenVersion) {
    result = DEF_OLD_VERSION;
    s_definitionFile = LanguagePath(dir, ".FBV");
  }
  // A failed program-list allocation is reported only after the files, as a memory failure.
  if (result == 0 && !g_programList) result = DEF_MEMORY;
  // 4. A failure leaves its text, naming the file, for the start-up.
  if (result < 0) {
    DefinitionErrorMessage(result);
    return 0;
  }
  // 5. Operator state.
  g_uiState[18] = 0;
  g_modeBits[0] = 2;
  // A main-menu entry of 0 falls back to menu 1.
  g_returnMenu = g_fixedScreenHeader[FSH_MAIN_MENU] ? g_fixedScreenHeader[FSH_MAIN_MENU] : 1;
  key_ResetInput();
  g_uiState[16] = 0;
  if (const ChannelRecord* ch = g_channelTable[g_panelChannelIndex]) {
    g_programLetter = char(ch->md.progLetter());
    g_programFilePrefix = char(ch->md.progFilePrefix());
  }
  // 6. Family 2+8.
  if ((g_controlFlags & 0x0A) == 0x0A) InitFamily28();
  // 7. The plane.
  InitPlane();
  return 1;
}

// Pointers go to null and sizes to 0, so a later load allocates again through Grow.
void sk_FreeControlDefinitions() {
  std::free(g_menuTable);
  std::free(g_fixedScreenBody);
  std::free(g_softkeyTexts);
  std::free(g_keyTable1);
  std::free(g_keyTable2);
  std::free(g_programList);
  g_menuTable = g_fixedScreenBody = g_keyTable1 = g_keyTable2 = g_programList = nullptr;
  g_softkeyTexts = nullptr;
  g_menuTableSize = g_fixedScreenBodySize = g_keyTable1Size = g_keyTable2Size = 0;
  g_menuCount = 0;
  scr_FreePageBuffer();
  Close(g_hSoftkeyTextFile);
  Close(g_hTextFile);
  Close(g_hPlcTextFile);
  // The saved cycle parameters go back to the channel, if any are held.
  sk_RestoreParameters();
}
