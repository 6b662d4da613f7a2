/*
 * Reads the screen definition file (the project folder's "0.INI") into the screen globals: font
 * records and font objects, palette and colour roles, special characters and mouse areas.
 * scr_LoadScreenDefinition checks that the file exists, clears the fonts and runs the four loaders
 * in order, stopping at the first one that returns 0. Each loader returns 0 only after Fail has
 * put a language text with the file's path into g_msgBuffer. Fonts may name TrueType files;
 * scr_AddPrivateFont copies each one into the setting folder and registers the copy, and
 * scr_FreeFonts later removes and deletes those copies.
 */
#include "control/screen/screen_definition.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/screen/drawing_layer.h"
#include "control/shell/app_globals.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"

using namespace plat;

// Font records as loaded, one per slot. A slot that is never loaded stays cleared, and
// scr_FreeFonts uses the face names to find the copied font files.
LOGFONT g_fontDefs[16];
// Special character codes from the SpecialCharacters section; a key that is absent leaves its code
// 0.
u8 g_recallChar = 0;
u8 g_etceteraChar = 0;
u8 g_helpChar = 0;
u8 g_moreAlarmsChar = 0;
u8 g_lineFeedChar = 0;
u8 g_inputCursorChar = 0;
u8 g_fileEndChar = 0;
// Cleared before every load. An area whose key is absent stays zeroed, and scr_FindMouseArea can
// never match it because left < x < right cannot hold when both bounds are 0.
MouseArea g_mouseAreas[kMouseAreaCount];

namespace {

constexpr u32 kValueSize = 81;  // values of at most 80 characters
// Size of every path buffer here; snprintf cuts longer paths short rather than overflowing.
constexpr u32 kPathSize = 300;

// One word of the file and the number it stands for.
struct Word {
  const char* word;
  i32 value;
};

constexpr Word kWeights[] = {
    {"FW_DONTCARE", 0},   {"FW_THIN", 100},      {"FW_EXTRALIGHT", 200}, {"FW_ULTRALIGHT", 200},
    {"FW_LIGHT", 300},    {"FW_NORMAL", 400},    {"FW_REGULAR", 400},    {"FW_MEDIUM", 500},
    {"FW_SEMIBOLD", 600}, {"FW_DEMIBOLD", 600},  {"FW_BOLD", 700},       {"FW_EXTRABOLD", 800},
    {"FW_ULTRABOLD", 800}, {"FW_HEAVY", 900},    {"FW_BLACK", 900}};
constexpr Word kYesNo[] = {{"YES", 1}, {"NO", 0}};
constexpr Word kCharSets[] = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SYMBOL_CHARSET", 2},
                              {"SHIFTJIS_CHARSET", 128}, {"OEM_CHARSET", 255}};
constexpr Word kOutPrecisions[] = {{"OUT_DEFAULT_PRECIS", 0}, {"OUT_STRING_PRECIS", 1},
                                   {"OUT_CHARACTER_PRECIS", 2}, {"OUT_STROKE_PRECIS", 3},
                                   {"OUT_TT_PRECIS", 4}, {"OUT_RASTER_PRECIS", 6},
                                   {"OUT_TT_ONLY_PRECIS", 7}};
constexpr Word kClipPrecisions[] = {{"CLIP_DEFAULT_PRECIS", 0}, {"CLIP_CHARACTER_PRECIS", 1},
                                    {"CLIP_STROKE_PRECIS", 2}, {"CLIP_MASK", 15},
                                    {"CLIP_LH_ANGLES", 16}, {"CLIP_TT_ALWAYS", 32}};
// "DRAFT QUALITY" is written with a blank in the files this format knows.
constexpr Word kQualities[] = {{"DEFAULT_QUALITY", 0}, {"DRAFT QUALITY", 1}, {"PROOF_QUALITY", 2}};
constexpr Word kPitches[] = {{"DEFAULT_PITCH", 0}, {"FIXED_PITCH", 1}, {"VARIABLE_PITCH", 2}};
constexpr Word kFamilies[] = {{"FF_DONTCARE", 0}, {"FF_ROMAN", 16}, {"FF_SWISS", 32},
                              {"FF_MODERN", 48}, {"FF_SCRIPT", 64}, {"FF_DECORATIVE", 80}};

template <size_t N>
bool LookUp(const Word (&table)[N], const char* word, i32* value) {
  for (const Word& w : table) {
    if (std::strcmp(w.word, word) == 0) {
      *value = w.value;
      return true;
    }
  }
  return false;
}

// The whole text is one decimal number with an optional minus, within i32.
bool ParseDecimal(const char* s, i32* out) {
  // Skips one leading minus, so "-" alone leaves nothing to read and fails, as does an empty text.
  const char* p = s + (*s == '-');
  if (!*p) return false;
  i64 v = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // The magnitude may reach INT32_MAX + 1 so that "-2147483648" fits; "2147483648" passes here
    // but fails the check after the sign is applied.
    if (v > i64(INT32_MAX) + 1) return false;
  }
  v = *s == '-' ? -v : v;
  if (v > INT32_MAX) return false;
  *out = i32(v);
  return true;
}

// Hex with an optional 0x or 0X prefix and at least one digit, up to 0xFFFF; "0x" alone or "10000"
// fails.
bool ParseHex16(const char* s, u16* out) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  if (!*s) return false;
  u32 v = 0;
  for (; *s; ++s) {
    const char c = *s;
    u32 d;
    if (c >= '0' && c <= '9') d = u32(c - '0');
    else if (c >= 'a' && c <= 'f') d = u32(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = u32(c - 'A' + 10);
    else return false;
    v = v * 16 + d;
    if (v > 0xFFFF) return false;
  }
  *out = u16(v);
  return true;
}

// Splits `text` in place at the separators; returns the number of parts.
u32 Split(char* text, char** parts, u32 max, const char* separators = ", \t") {
  u32 n = 0;
  // strtok writes terminators into text and keeps hidden state between calls, so parts point into
  // text and two splits must not interleave. Tokens beyond max are dropped.
  for (char* tok = std::strtok(text, separators); tok && n < max; tok = std::strtok(nullptr, separators)) {
    parts[n++] = tok;
  }
  return n;
}

// Returns the number of characters copied; 0 means the key is missing or its value is empty.
// Longer values are cut to 80 characters.
u32 Read(const char* path, const char* section, const char* key, char* value) {
  return GetProfileString(section, key, "", value, kValueSize, path);
}

// Text n with the file's path, a blank after every backslash so that the
// message can wrap, into the message buffer. Always 0.
i32 Fail(u32 text, const char* path) {
  char wrapped[kPathSize];
  u32 n = 0;
  // Stops two bytes short so that a backslash and its added blank both fit, with room for the
  // terminator.
  for (const char* p = path; *p && n + 2 < sizeof wrapped; ++p) {
    wrapped[n++] = *p;
    if (*p == '\\') wrapped[n++] = ' ';
  }
  wrapped[n] = 0;
  txt_FormatLibraryText(g_textLanguage, text, MSG_BUFFER_SIZE, g_msgBuffer, MSG_BUFFER_SIZE, {wrapped});
  return 0;
}

// With face "Panel", gives the project folder followed by "Panel.TTF" as the source and the
// setting folder followed by "Panel.FOT" as the private copy. A null folder becomes an empty
// prefix.
void FontFilePaths(const char* face, char* source, char* target) {
  std::snprintf(source, kPathSize, "%s%s.TTF", g_projectDir ? g_projectDir : "", face);
  std::snprintf(target, kPathSize, "%s%s.FOT", g_settingDir ? g_settingDir : "", face);
}

// Error: text 91; Failed: the message is already set.
enum class FontResult { Loaded, Empty, EndOfFonts, Error, Failed };

// Reads the numbers of a font section into the record. A missing width,
// escapement or orientation ends the font loading.
FontResult ReadFontNumbers(const char* path, const char* section, LOGFONT* lf) {
  i32* fields[] = {&lf->lfHeight, &lf->lfWidth, &lf->lfEscapement, &lf->lfOrientation};
  const char* keys[] = {"lfHeight", "lfWidth", "lfEscapement", "lfOrientation"};
  char value[kValueSize];
  for (u32 i = 0; i < 4; ++i) {
    // A missing lfHeight marks the section as absent (Empty), so scr_LoadFonts skips that slot. A
    // section that has lfHeight but lacks a later number ends all font loading, and the slot is
    // not stored.
    if (Read(path, section, keys[i], value) == 0) return i == 0 ? FontResult::Empty : FontResult::EndOfFonts;
    if (!ParseDecimal(value, fields[i])) return FontResult::Error;
  }
  if (Read(path, section, "lfWeight", value) == 0) return FontResult::EndOfFonts;
  // The weight may be a named word or a plain number: "FW_BOLD" gives 700 and "650" gives 650.
  if (!LookUp(kWeights, value, &lf->lfWeight) && !ParseDecimal(value, &lf->lfWeight)) {
    return FontResult::Error;
  }
  return FontResult::Loaded;
}

// The byte fields and the pitch and family.
bool ReadFontWords(const char* path, const char* section, LOGFONT* lf) {
  struct ByteKey {
    const char* key;
    const Word* table;
    size_t count;
    u8* field;
  };
  const ByteKey keys[] = {
      {"lfItalic", kYesNo, std::size(kYesNo), &lf->lfItalic},
      {"lfUnderLine", kYesNo, std::size(kYesNo), &lf->lfUnderline},
      {"lfStrikeOut", kYesNo, std::size(kYesNo), &lf->lfStrikeOut},
      {"lfCharSet", kCharSets, std::size(kCharSets), &lf->lfCharSet},
      {"lfOutPrecision", kOutPrecisions, std::size(kOutPrecisions), &lf->lfOutPrecision},
      {"lfClipPrecision", kClipPrecisions, std::size(kClipPrecisions), &lf->lfClipPrecision},
      {"lfQuality", kQualities, std::size(kQualities), &lf->lfQuality},
  };
  char value[kValueSize];
  for (const ByteKey& k : keys) {
    Read(path, section, k.key, value);
    bool found = false;
    // A value that is missing from the key's table fails the whole font, which scr_LoadFonts
    // reports as a bad font.
    for (size_t i = 0; i < k.count && !found; ++i) {
      if (std::strcmp(k.table[i].word, value) == 0) {
        *k.field = u8(k.table[i].value);
        found = true;
      }
    }
    if (!found) return false;
  }
  Read(path, section, "lfPitchAndFamily", value);
  char* parts[2];
  i32 pitch = 0, family = 0;
  // The value is split at '|', blanks and tabs: "VARIABLE_PITCH | FF_SWISS" gives 2 + 32 = 34. The
  // pitch word must be known, while an unknown family word adds 0.
  if (Split(value, parts, 2, "| \t") < 2 || !LookUp(kPitches, parts[0], &pitch)) return false;
  LookUp(kFamilies, parts[1], &family);
  lf->lfPitchAndFamily = u8(pitch + family);
  return true;
}

bool FaceUsedBefore(u32 slot, const char* face) {
  // An empty face counts as used, so no font file is looked for. A face already loaded by an
  // earlier slot, compared without regard to case, is copied and registered only once.
  if (!*face) return true;
  for (u32 i = 0; i < slot; ++i) {
    if (strcasecmp(g_fontDefs[i].lfFaceName, face) == 0) return true;
  }
  return false;
}

FontResult LoadFont(const char* path, u32 slot) {
  char section[16];
  // Slot n reads section "Font<n>", from Font0 upward.
  std::snprintf(section, sizeof section, "Font%u", slot);
  LOGFONT lf;
  const FontResult numbers = ReadFontNumbers(path, section, &lf);
  if (numbers != FontResult::Loaded) return numbers;
  if (!ReadFontWords(path, section, &lf)) return FontResult::Error;
  char face[kValueSize];
  Read(path, section, "lfFaceName", face);
  // The face must fit lfFaceName together with its terminator.
  if (std::strlen(face) >= sizeof lf.lfFaceName) return FontResult::Error;
  // The private font is registered before the record is stored, so a failed copy or registration
  // leaves this slot cleared, and Fail has already set the message.
  if (!FaceUsedBefore(slot, face) && !scr_AddPrivateFont(face)) return FontResult::Failed;
  std::strcpy(lf.lfFaceName, face);
  g_fontDefs[slot] = lf;
  // Font object for the drawing code; scr_FreeFonts deletes it.
  g_screenFonts[slot] = CreateFontIndirect(&lf);
  return FontResult::Loaded;
}

// A missing key is not an error: *out is set to 0 and true is returned. Only a value that is
// present but not decimal fails.
bool ReadNumberKey(const char* path, const char* section, const char* key, i32* out) {
  char value[kValueSize];
  *out = 0;
  if (Read(path, section, key, value) == 0) return true;
  return ParseDecimal(value, out);
}

}  // namespace

i32 scr_AddPrivateFont(const char* face) {
  char source[kPathSize], target[kPathSize];
  FontFilePaths(face, source, target);
  // Removes any copy left from an earlier run before the new copy is made.
  DeleteFile(target);
  // The private copy in the setting folder stands for the scalable font
  // resource file; only the copy is registered, so the source stays free.
  if (!CopyFile(source, target, false)) return Fail(TEXT_FONT_FILE, source);
  // Returns 1 on success; on either failure Fail sets the message for the path concerned and
  // returns 0.
  if (AddFontResource(target) == 0) return Fail(TEXT_FONT_NOT_ADDED, target);
  return 1;
}

i32 scr_LoadFonts(const char* path) {
  for (u32 slot = 0; slot < kScreenFontCount; ++slot) {
    const FontResult r = LoadFont(path, slot);
    // Error becomes text 91 naming the definition file. Failed already carries its own message.
    // EndOfFonts ends loading with success, leaving later slots as cleared. Empty skips only this
    // slot.
    if (r == FontResult::Error) return Fail(TEXT_BAD_FONT, path);
    if (r == FontResult::Failed) return 0;
    if (r == FontResult::EndOfFonts) return 1;
  }
  return 1;
}

i32 scr_LoadColors(const char* path) {
  // Both tables are cleared first, so any entry that a failed load did not reach stays 0.
  std::memset(g_palette, 0, sizeof g_palette);
  std::memset(g_logicalColors, 0, sizeof g_logicalColors);
  // The colour mode picks which palette section is read.
  const char* section = g_screenColorMode ? "ColorDefinitions" : "MonochromeDefinitions";
  for (u32 n = 0; n < kPaletteSize; ++n) {
    char key[8], value[kValueSize], *parts[3];
    std::snprintf(key, sizeof key, "%u", n);
    Read(path, section, key, value);
    // Key "n" holds three numbers separated by commas, blanks or tabs: "255, 128, 0" sets
    // g_palette[n] to {255, 128, 0}. Fewer than three numbers fails, and any extra numbers are
    // ignored.
    if (Split(value, parts, 3) < 3) return Fail(TEXT_BAD_COLOUR, path);
    for (u32 c = 0; c < 3; ++c) {
      i32 v;
      if (!ParseDecimal(parts[c], &v)) return Fail(TEXT_BAD_COLOUR, path);
      g_palette[n][c] = u8(v);
    }
  }
  for (u32 n = 0; n < kPaletteSize; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "Color%u", n);
    i32 v;
    // The roles "Color0" onward are optional; a missing role maps to palette entry 0.
    if (!ReadNumberKey(path, "Colors", key, &v)) return Fail(TEXT_BAD_COLOUR_ROLE, path);
    g_logicalColors[n] = u8(v);
  }
  return 1;
}

i32 scr_LoadSpecialChars(const char* path) {
  struct Special {
    const char* key;
    u8* global;
  };
  const Special specials[] = {{"Recall", &g_recallChar},         {"Etcetera", &g_etceteraChar},
                              {"Help", &g_helpChar},             {"More_Alarms", &g_moreAlarmsChar},
                              {"LineFeed", &g_lineFeedChar},     {"Input_Cursor", &g_inputCursorChar},
                              {"File_End", &g_fileEndChar}};
  for (const Special& s : specials) {
    i32 v;
    // Each character is optional, but a value that is present must be decimal.
    if (!ReadNumberKey(path, "SpecialCharacters", s.key, &v)) return Fail(TEXT_BAD_SPECIAL_CHAR, path);
    *s.global = u8(v);
  }
  return 1;
}

i32 scr_LoadMouseAreas(const char* path) {
  std::memset(g_mouseAreas, 0, sizeof g_mouseAreas);
  for (u32 n = 0; n < kMouseAreaCount; ++n) {
    static const char* const kNamed[] = {"RCL", "MORE", "AREA", "MODE"};
    char key[8], value[kValueSize], *parts[6];
    // Areas 0-7 use keys SK1-SK8, and areas 8-11 use the four named keys.
    if (n < 8) std::snprintf(key, sizeof key, "SK%u", n + 1);
    else std::snprintf(key, sizeof key, "%s", kNamed[n - 8]);
    if (Read(path, "MouseAreas", key, value) == 0) continue;
    // Six parts: left, top, right and bottom in decimal, the key code in hex and the button in
    // decimal, for example "10 400 90 440 0x1C0D 0".
    if (Split(value, parts, 6) < 6) return Fail(TEXT_BAD_COLOUR, path);
    MouseArea& a = g_mouseAreas[n];
    i32 button;
    if (!ParseDecimal(parts[0], &a.left) || !ParseDecimal(parts[1], &a.top) ||
        !ParseDecimal(parts[2], &a.right) || !ParseDecimal(parts[3], &a.bottom) ||
        !ParseHex16(parts[4], &a.keyCode) || !ParseDecimal(parts[5], &button)) {
      // A partly parsed area is reset so that it cannot match a click.
      a = MouseArea{};
      return Fail(TEXT_BAD_COLOUR, path);
    }
    a.button = u8(button);
  }
  return 1;
}

i32 scr_FindMouseArea(i32 x, i32 y, u8 button) {
  for (u32 n = 0; n < kMouseAreaCount; ++n) {
    const MouseArea& a = g_mouseAreas[n];
    // Bounds are strict, so a point on an edge misses. Areas are tested in index order and the
    // first match wins.
    if (a.left < x && x < a.right && a.top < y && y < a.bottom && a.button == button) return i32(n);
  }
  return -1;
}

i32 scr_LoadScreenDefinition() {
  char path[kPathSize];
  std::snprintf(path, sizeof path, "%s0.INI", g_projectDir ? g_projectDir : "");
  // Cleared so that a message left here afterwards comes only from this load.
  g_msgBuffer[0] = 0;
  // 1. The file must exist.
  const int h = lopen(path, OF_READ);
  if (h < 0) return Fail(TEXT_SCREEN_DEFINITION_MISSING, path);
  lclose(h);
  // 2.-5. Fonts, colours, special characters, mouse areas.
  for (LOGFONT& lf : g_fontDefs) lf = LOGFONT{};
  std::memset(g_screenFonts, 0, sizeof g_screenFonts);
  // The && chain stops at the first loader that returns 0, so later sections are not read and the
  // first failure's message stays in g_msgBuffer.
  return scr_LoadFonts(path) && scr_LoadColors(path) && scr_LoadSpecialChars(path) &&
         scr_LoadMouseAreas(path);
}

void scr_FreeFonts() {
  for (u32 slot = 0; slot < kScreenFontCount; ++slot) {
    // Font objects are deleted whether or not the slot had a face; only slots with a face have a
    // file copy to remove.
    if (g_screenFonts[slot]) DeleteObject(g_screenFonts[slot]);
    g_screenFonts[slot] = nullptr;
    if (!g_fontDefs[slot].lfFaceName[0]) continue;
    char source[kPathSize], target[kPathSize];
    FontFilePaths(g_fontDefs[slot].lfFaceName, source, target);
    // A face shared by several slots was added once; later removals fail harmlessly.
    RemoveFontResource(target);
    DeleteFile(target);
    // Clearing the face makes a second call skip this slot's file work.
    g_fontDefs[slot].lfFaceName[0] = 0;
  }
}
