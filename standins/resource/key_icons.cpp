// The key icons of the classroom key history in KMXRES.DLL: a picture of
// each key of the PC keyboard and of the machine keyboard's rows. A soft
// key is 80 wide (the history writes its labels on it), every other key 40;
// a letter or digit key shows its character.
#include <cctype>
#include <map>
#include <vector>

#include "standins/resource/resource_table.h"

namespace {

constexpr u16 kEmptySlot = 1;
constexpr u16 kSoftKey = 2;
constexpr u16 kPlainKey = 3;
constexpr u16 kCharacterKey = 0x100;  // + the character shown

// PC scan codes of the letters a-z and the digits 0-9 (US layout).
constexpr u8 kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
constexpr u8 kDigitScan[10] = {0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
// Other PC keys: Esc, Backspace, Tab, Enter, space, the soft keys F1-F10
// and the navigation block.
constexpr u16 kPlainKeys[] = {0x011B, 0x0E08, 0x0F09, 0x1C0D, 0x3920, 0x4700, 0x4800, 0x4900,
                              0x4B00, 0x4D00, 0x4F00, 0x5000, 0x5100, 0x5200, 0x5300};

std::vector<u16> buildTable() {
  std::vector<u16> t;
  auto add = [&](u16 event, u16 bitmap) { t.insert(t.end(), {event, bitmap}); };
  // A typed character comes with its scan code from the key queue and
  // without it from the PC keyboard.
  for (u16 scan : {0, 1})
    for (u8 i = 0; i < 26; ++i) {
      add(u16((scan ? kLetterScan[i] << 8 : 0) | ('a' + i)), u16(kCharacterKey + 'A' + i));
      add(u16((scan ? kLetterScan[i] << 8 : 0) | ('A' + i)), u16(kCharacterKey + 'A' + i));
      if (i < 10) add(u16((scan ? kDigitScan[i] << 8 : 0) | ('0' + i)), u16(kCharacterKey + '0' + i));
    }
  for (u16 c = 0x20; c < 0x7F; ++c)
    if (!std::isalnum(c)) add(c, kPlainKey);
  for (u16 f = 0x3B; f <= 0x44; ++f) add(u16(f << 8), kSoftKey);
  for (u16 e : kPlainKeys) add(e, kPlainKey);
  // Machine keyboard: panel keys, machine soft keys and the multi-code keys.
  for (u16 scan = 1; scan < 0x80; ++scan) {
    add(u16(scan << 8 | 0xFF), kPlainKey);
    add(u16(scan << 8 | 0xFE), kPlainKey);
  }
  for (u16 scan = 0x80; scan < 0x100; ++scan) add(u16(scan << 8 | 0xE0), kPlainKey);
  add(0, kEmptySlot);
  return t;
}

// 5 x 7 glyphs of the digits and letters, a row per byte (bit 4 leftmost).
constexpr u8 kGlyphs[36][7] = {
    {14, 17, 19, 21, 25, 17, 14}, {4, 12, 4, 4, 4, 4, 14},     {14, 17, 1, 2, 4, 8, 31},    {31, 2, 4, 2, 1, 17, 14},
    {2, 6, 10, 18, 31, 2, 2},     {31, 16, 30, 1, 1, 17, 14},  {6, 8, 16, 30, 17, 17, 14},  {31, 1, 2, 4, 8, 8, 8},
    {14, 17, 17, 14, 17, 17, 14}, {14, 17, 17, 15, 1, 2, 12},  {14, 17, 17, 31, 17, 17, 17}, {30, 17, 17, 30, 17, 17, 30},
    {14, 17, 16, 16, 16, 17, 14}, {28, 18, 17, 17, 17, 18, 28}, {31, 16, 16, 30, 16, 16, 31}, {31, 16, 16, 30, 16, 16, 16},
    {14, 17, 16, 23, 17, 17, 15}, {17, 17, 17, 31, 17, 17, 17}, {14, 4, 4, 4, 4, 4, 14},      {7, 2, 2, 2, 2, 18, 12},
    {17, 18, 20, 24, 20, 18, 17}, {16, 16, 16, 16, 16, 16, 31}, {17, 27, 21, 21, 17, 17, 17}, {17, 17, 25, 21, 19, 17, 17},
    {14, 17, 17, 17, 17, 17, 14}, {30, 17, 17, 30, 16, 16, 16}, {14, 17, 17, 17, 21, 18, 13}, {30, 17, 17, 30, 20, 18, 17},
    {15, 16, 16, 14, 1, 1, 30},   {31, 4, 4, 4, 4, 4, 4},       {17, 17, 17, 17, 17, 17, 14}, {17, 17, 17, 17, 17, 10, 4},
    {17, 17, 17, 21, 21, 21, 10}, {17, 17, 10, 4, 10, 17, 17},  {17, 17, 10, 4, 4, 4, 4},     {31, 1, 2, 4, 8, 16, 31},
};

// A soft key is dark, so that the labels written on it in the screen's
// text colour stand out.
constexpr u32 kFace = 0xD8D8D8, kSoftFace = 0x704828, kEdgeLight = 0xFFFFFF, kEdgeDark = 0x606060, kInk = 0x000000,
              kSlot = 0xF4F4F4;

// [u16 width][u16 height][pixels 0x00BBGGRR, rows from the top]
std::vector<u8> picture(u16 number) {
  const u16 w = number == kEmptySlot || number == kSoftKey ? 80 : 40, h = 40;
  std::vector<u32> px(size_t(w) * h, number == kEmptySlot ? kSlot : number == kSoftKey ? kSoftFace : kFace);
  auto at = [&](i32 x, i32 y) -> u32& { return px[size_t(y) * w + size_t(x)]; };
  if (number != kEmptySlot) {
    for (i32 i = 0; i < w; ++i) at(i, 0) = at(i, 1) = kEdgeLight, at(i, h - 1) = at(i, h - 2) = kEdgeDark;
    for (i32 i = 0; i < h; ++i) at(0, i) = at(1, i) = kEdgeLight, at(w - 1, i) = at(w - 2, i) = kEdgeDark;
  }
  const char c = char(number - kCharacterKey);
  const int glyph = number < kCharacterKey ? -1 : std::isdigit(u8(c)) ? c - '0' : 10 + (c - 'A');
  if (glyph >= 0 && glyph < 36) {
    for (i32 row = 0; row < 7; ++row)
      for (i32 col = 0; col < 5; ++col)
        if (kGlyphs[glyph][row] & (16 >> col))
          for (i32 d = 0; d < 4; ++d) at(12 + 3 * col + d / 2, 9 + 3 * row + d % 2) = kInk;
  }
  std::vector<u8> out{u8(w), u8(w >> 8), u8(h), 0};
  for (u32 p : px) out.insert(out.end(), {u8(p), u8(p >> 8), u8(p >> 16), 0});
  return out;
}

}  // namespace

const u16* StandinKeyIcons() {
  static const std::vector<u16> table = buildTable();
  return table.data();
}

const void* KeyIconBitmap(u32 number) {
  static std::map<u32, std::vector<u8>> made;
  const bool known = number == kEmptySlot || number == kSoftKey || number == kPlainKey ||
                     (number >= kCharacterKey + '0' && number <= kCharacterKey + 'Z');
  if (!known) return nullptr;
  auto it = made.find(number);
  if (it == made.end()) it = made.emplace(number, picture(u16(number))).first;
  return it->second.data();
}
