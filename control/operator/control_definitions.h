// The definition files of a control system: menus, fixed screen part,
// soft-key texts, pages, message-text tables and the key table, loaded once
// at start-up from the control-system folder (and the PLC texts from the
// machine folder), with the operator state that depends on them.
#pragma once
#include "platform/sys/types.h"

// ---- MenuRecord (31 bytes) ------------------------------------------------------
constexpr u32 kMenuRecordSize = 31;
constexpr u32 MENU_ID = 0;
constexpr u32 MENU_TEXT_NO = 1;
constexpr u32 MENU_PAGE_NO = 2;
constexpr u32 MENU_SLOTS = 3;        // nine SoftkeyActions of 3 bytes: keys 1-7, recall, help
constexpr u32 MENU_NEXT_MENU = 30;
static_assert(MENU_SLOTS + 9 * 3 == MENU_NEXT_MENU && MENU_NEXT_MENU + 1 == kMenuRecordSize);
constexpr u32 kMenuHeaderRead = 41;

// ---- FixedScreenHeader (91 bytes) -------------------------------------------------
constexpr u32 FSH_LABEL_Y1 = 0;
constexpr u32 FSH_LABEL_Y2 = 2;
constexpr u32 FSH_RECALL_Y = 4;
constexpr u32 FSH_HELP_Y = 6;
constexpr u32 FSH_NEXT_Y = 8;
constexpr u32 FSH_SLOT_X = 10;          // u16[10]
constexpr u32 FSH_LABEL_WIDTH = 30;
constexpr u32 FSH_AREA_MENU = 31;
constexpr u32 FSH_MENU_OFFSET = 32;
constexpr u32 FSH_MENU_SET_SIZE = 33;
constexpr u32 FSH_MODE_KEY_MENU = 34;   // u8[16]
constexpr u32 FSH_MAIN_MENU = 50;       // u8[16]
constexpr u32 FSH_MODE_KEY_MENU2 = 66;
constexpr u32 FSH_CONTROL_FLAGS = 67;
constexpr u32 FSH_SETTING_OPTIONS = 68;
constexpr u32 FSH_VIEW_OPTIONS = 69;
constexpr u32 FSH_VERSION = 70;         // u16
constexpr u32 FSH_LEAVE_FUNCTION = 72;  // u8[8]
constexpr u32 FSH_LEAVE_ARGUMENT = 80;  // u8[8]
constexpr u32 FSH_KEY_ICON_SET = 88;
constexpr u32 FSH_OPTIONS = 89;         // u16
constexpr u32 kFixedScreenHeaderSize = 91;
static_assert(FSH_SLOT_X + 2 * 10 == FSH_LABEL_WIDTH);
static_assert(FSH_MODE_KEY_MENU + 16 == FSH_MAIN_MENU && FSH_MAIN_MENU + 16 == FSH_MODE_KEY_MENU2);
static_assert(FSH_LEAVE_ARGUMENT + 8 == FSH_KEY_ICON_SET && FSH_OPTIONS + 2 == kFixedScreenHeaderSize);
constexpr u16 kMinFixedScreenVersion = 512;
constexpr u32 kLeaveFunctions = 8;

// ---- SoftkeyTextTable ---------------------------------------------------------------
constexpr u32 kSoftkeyTexts = 255;
constexpr u32 kSoftkeys = 7;
constexpr u32 kLabelLineSize = 11;       // 10 characters and a NUL
constexpr u32 kLabelWidthMax = 10;
constexpr u32 kSoftkeyEntrySize = kSoftkeys * 2 * kLabelLineSize;
constexpr u32 kSoftkeyTableSize = kSoftkeyTexts * kSoftkeyEntrySize;
static_assert(kSoftkeyEntrySize == 154 && kSoftkeyTableSize == 39270);
constexpr u32 kMinSoftkeyText = 15;      // shorter texts count as absent

// ---- KeyTableFile ---------------------------------------------------------------------
constexpr u32 kKeyTableHeaderSize = 16;
constexpr u32 kKeyEntrySize = 11;        // u16 key, u8 mode, u16 command, 6 payload bytes
constexpr u32 kMultiKeyEntrySize = 12;   // six u16 key events
constexpr u16 kKeyTableEnd = 255;

// ---- Message-text table head ---------------------------------------------------------
constexpr u32 kTextKinds = 9;
constexpr u32 kTextTableHeaderSize = 4 * kTextKinds;

// ---- Loaded state -----------------------------------------------------------------------
extern u8* g_menuTable;
extern u32 g_menuTableSize;
extern u8 g_menuCount;
extern u8 g_fixedScreenHeader[kFixedScreenHeaderSize];
extern u8* g_fixedScreenBody;
extern u32 g_fixedScreenBodySize;
extern u8 g_controlFlags;
extern char* g_softkeyTexts;           // kSoftkeyTableSize bytes
extern int g_hSoftkeyTextFile;
extern int g_hTextFile;                // .NTB
extern int g_hPlcTextFile;             // .PTB, -1 when absent
extern u32 g_textKindTable[kTextKinds];
extern char g_modeNames[16][16];
extern char g_functionWords[16][16];
extern char g_stateWords[3][16];
extern char g_channelStateTexts[6][32];
extern u8* g_keyTable1;
extern u32 g_keyTable1Size;
extern u8* g_keyTable2;
extern u32 g_keyTable2Size;
extern u8* g_programList;
constexpr u32 kProgramListSize = 24000;
constexpr u32 kListSlots = 32;
constexpr u32 kListSlotSize = 5;
extern u8 g_listSlots[kListSlots * kListSlotSize];
extern u8 g_menuToggles[9];
extern u8 g_softkeyTextNo;

// Results of sk_LoadDefinitionFiles and the texts they give.
constexpr i32 DEF_MENU_MISSING = -1;
constexpr i32 DEF_SOFTKEY_TEXTS_MISSING = -2;
constexpr i32 DEF_FIXED_SCREEN_MISSING = -3;
constexpr i32 DEF_MEMORY = -4;
constexpr i32 DEF_PAGE_FILE_MISSING = -5;
constexpr i32 DEF_TEXT_TABLE_MISSING = -7;
constexpr i32 DEF_KEY_TABLE_MISSING = -8;
constexpr i32 DEF_OLD_VERSION = -9;
constexpr i32 DEF_DAMAGED = -10;  // a file does not hold what its sizes say
u32 sk_DefinitionErrorText(i32 result);

// 1 loaded, 0 failed with the text in g_msgBuffer.
[[nodiscard]] i32 sk_LoadControlDefinitions();
void sk_FreeControlDefinitions();
// 0 or a DEF_ result. `projectDir` ends with a separator.
[[nodiscard]] i32 sk_LoadDefinitionFiles(const char* projectDir);
void sk_ClearMenuBuffers();
void sk_LoadSoftkeyText(u16 number, char* entry, int file);
// Reads n + 1 bytes, copies the string at their start and leaves the file
// just behind its zero; false when there is no zero within them.
[[nodiscard]] bool sk_ReadFileString(char* destination, u32 n, int file);
i32 sk_FindMenuById(u8 id);
// Links a message-text source with msgbind; the source is deleted only
// after a successful link.
void sk_LinkMessageTexts(const char* source, const char* target);
// The menu record at `index`, null outside the table.
const u8* sk_MenuRecord(u32 index);
// True when the control family has all of `flags` (0x0A: the family 2+8).
bool sk_IsFamily(u8 flags);
