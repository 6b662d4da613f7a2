// Qt keys to PC key messages: virtual-key code, scan code (set 1), extended bit.
#include <QGuiApplication>
#include <QKeyEvent>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"

namespace plat {
namespace {

// One row of a lookup table: a Qt key code and the PC key it stands for. Several Qt keys may share
// one PC key, as a digit and its shifted symbol do.
struct KeyRow {
  int qtKey;
  PcKey pc;
};

// Builds an ordinary key that may be followed by WM_CHAR; ext sets the extended bit that the gray
// block and some right-hand keys carry.
constexpr PcKey K(u8 vk, u8 scan, bool ext = false) { return PcKey{vk, scan, ext, false}; }
// Builds a keypad navigation key: noChar is set, so PostKeyEvent posts no WM_CHAR for it even when
// Qt reports digit text with it.
constexpr PcKey Nav(u8 vk, u8 scan) { return PcKey{vk, scan, false, true}; }

// The main keyboard, US positions. Shifted symbols name their unshifted key.
constexpr KeyRow kMainKeys[] = {
    {Qt::Key_Escape, K(VK_ESCAPE, 0x01)},
    {Qt::Key_1, K('1', 0x02)}, {Qt::Key_Exclam, K('1', 0x02)},
    {Qt::Key_2, K('2', 0x03)}, {Qt::Key_At, K('2', 0x03)},
    {Qt::Key_3, K('3', 0x04)}, {Qt::Key_NumberSign, K('3', 0x04)},
    {Qt::Key_4, K('4', 0x05)}, {Qt::Key_Dollar, K('4', 0x05)},
    {Qt::Key_5, K('5', 0x06)}, {Qt::Key_Percent, K('5', 0x06)},
    {Qt::Key_6, K('6', 0x07)}, {Qt::Key_AsciiCircum, K('6', 0x07)},
    {Qt::Key_7, K('7', 0x08)}, {Qt::Key_Ampersand, K('7', 0x08)},
    {Qt::Key_8, K('8', 0x09)}, {Qt::Key_Asterisk, K('8', 0x09)},
    {Qt::Key_9, K('9', 0x0A)}, {Qt::Key_ParenLeft, K('9', 0x0A)},
    {Qt::Key_0, K('0', 0x0B)}, {Qt::Key_ParenRight, K('0', 0x0B)},
    {Qt::Key_Minus, K(VK_OEM_MINUS, 0x0C)}, {Qt::Key_Underscore, K(VK_OEM_MINUS, 0x0C)},
    {Qt::Key_Equal, K(VK_OEM_PLUS, 0x0D)}, {Qt::Key_Plus, K(VK_OEM_PLUS, 0x0D)},
    {Qt::Key_Backspace, K(VK_BACK, 0x0E)},
    {Qt::Key_Tab, K(VK_TAB, 0x0F)}, {Qt::Key_Backtab, K(VK_TAB, 0x0F)},
    {Qt::Key_Q, K('Q', 0x10)}, {Qt::Key_W, K('W', 0x11)}, {Qt::Key_E, K('E', 0x12)},
    {Qt::Key_R, K('R', 0x13)}, {Qt::Key_T, K('T', 0x14)}, {Qt::Key_Y, K('Y', 0x15)},
    {Qt::Key_U, K('U', 0x16)}, {Qt::Key_I, K('I', 0x17)}, {Qt::Key_O, K('O', 0x18)},
    {Qt::Key_P, K('P', 0x19)},
    {Qt::Key_BracketLeft, K(VK_OEM_4, 0x1A)}, {Qt::Key_BraceLeft, K(VK_OEM_4, 0x1A)},
    {Qt::Key_BracketRight, K(VK_OEM_6, 0x1B)}, {Qt::Key_BraceRight, K(VK_OEM_6, 0x1B)},
    {Qt::Key_Return, K(VK_RETURN, 0x1C)},
    {Qt::Key_Control, K(VK_CONTROL, 0x1D)},
    {Qt::Key_A, K('A', 0x1E)}, {Qt::Key_S, K('S', 0x1F)}, {Qt::Key_D, K('D', 0x20)},
    {Qt::Key_F, K('F', 0x21)}, {Qt::Key_G, K('G', 0x22)}, {Qt::Key_H, K('H', 0x23)},
    {Qt::Key_J, K('J', 0x24)}, {Qt::Key_K, K('K', 0x25)}, {Qt::Key_L, K('L', 0x26)},
    {Qt::Key_Semicolon, K(VK_OEM_1, 0x27)}, {Qt::Key_Colon, K(VK_OEM_1, 0x27)},
    {Qt::Key_Apostrophe, K(VK_OEM_7, 0x28)}, {Qt::Key_QuoteDbl, K(VK_OEM_7, 0x28)},
    {Qt::Key_QuoteLeft, K(VK_OEM_3, 0x29)}, {Qt::Key_AsciiTilde, K(VK_OEM_3, 0x29)},
    {Qt::Key_Shift, K(VK_SHIFT, 0x2A)},
    {Qt::Key_Backslash, K(VK_OEM_5, 0x2B)}, {Qt::Key_Bar, K(VK_OEM_5, 0x2B)},
    {Qt::Key_Z, K('Z', 0x2C)}, {Qt::Key_X, K('X', 0x2D)}, {Qt::Key_C, K('C', 0x2E)},
    {Qt::Key_V, K('V', 0x2F)}, {Qt::Key_B, K('B', 0x30)}, {Qt::Key_N, K('N', 0x31)},
    {Qt::Key_M, K('M', 0x32)},
    {Qt::Key_Comma, K(VK_OEM_COMMA, 0x33)}, {Qt::Key_Less, K(VK_OEM_COMMA, 0x33)},
    {Qt::Key_Period, K(VK_OEM_PERIOD, 0x34)}, {Qt::Key_Greater, K(VK_OEM_PERIOD, 0x34)},
    {Qt::Key_Slash, K(VK_OEM_2, 0x35)}, {Qt::Key_Question, K(VK_OEM_2, 0x35)},
    {Qt::Key_Alt, K(VK_MENU, 0x38)}, {Qt::Key_AltGr, K(VK_MENU, 0x38, true)},
    {Qt::Key_Space, K(VK_SPACE, 0x39)},
    {Qt::Key_CapsLock, K(VK_CAPITAL, 0x3A)},
    {Qt::Key_F1, K(VK_F1, 0x3B)}, {Qt::Key_F2, K(VK_F1 + 1, 0x3C)},
    {Qt::Key_F3, K(VK_F1 + 2, 0x3D)}, {Qt::Key_F4, K(VK_F4, 0x3E)},
    {Qt::Key_F5, K(VK_F1 + 4, 0x3F)}, {Qt::Key_F6, K(VK_F1 + 5, 0x40)},
    {Qt::Key_F7, K(VK_F1 + 6, 0x41)}, {Qt::Key_F8, K(VK_F1 + 7, 0x42)},
    {Qt::Key_F9, K(VK_F1 + 8, 0x43)}, {Qt::Key_F10, K(VK_F10, 0x44)},
    {Qt::Key_F11, K(VK_F11, 0x57)}, {Qt::Key_F12, K(VK_F12, 0x58)},
    {Qt::Key_Clear, K(VK_CLEAR, 0x4C)},
    // The gray block: the keypad's scan codes with the extended bit.
    {Qt::Key_Enter, K(VK_RETURN, 0x1C, true)},
    {Qt::Key_Home, K(VK_HOME, 0x47, true)}, {Qt::Key_Up, K(VK_UP, 0x48, true)},
    {Qt::Key_PageUp, K(VK_PRIOR, 0x49, true)}, {Qt::Key_Left, K(VK_LEFT, 0x4B, true)},
    {Qt::Key_Right, K(VK_RIGHT, 0x4D, true)}, {Qt::Key_End, K(VK_END, 0x4F, true)},
    {Qt::Key_Down, K(VK_DOWN, 0x50, true)}, {Qt::Key_PageDown, K(VK_NEXT, 0x51, true)},
    {Qt::Key_Insert, K(VK_INSERT, 0x52, true)}, {Qt::Key_Delete, K(VK_DELETE, 0x53, true)},
};

// The numeric keypad, always as with NumLock off: a digit is its navigation key.
constexpr KeyRow kKeypadKeys[] = {
    {Qt::Key_7, Nav(VK_HOME, 0x47)}, {Qt::Key_Home, Nav(VK_HOME, 0x47)},
    {Qt::Key_8, Nav(VK_UP, 0x48)}, {Qt::Key_Up, Nav(VK_UP, 0x48)},
    {Qt::Key_9, Nav(VK_PRIOR, 0x49)}, {Qt::Key_PageUp, Nav(VK_PRIOR, 0x49)},
    {Qt::Key_4, Nav(VK_LEFT, 0x4B)}, {Qt::Key_Left, Nav(VK_LEFT, 0x4B)},
    {Qt::Key_5, Nav(VK_CLEAR, 0x4C)}, {Qt::Key_Clear, Nav(VK_CLEAR, 0x4C)},
    {Qt::Key_6, Nav(VK_RIGHT, 0x4D)}, {Qt::Key_Right, Nav(VK_RIGHT, 0x4D)},
    {Qt::Key_1, Nav(VK_END, 0x4F)}, {Qt::Key_End, Nav(VK_END, 0x4F)},
    {Qt::Key_2, Nav(VK_DOWN, 0x50)}, {Qt::Key_Down, Nav(VK_DOWN, 0x50)},
    {Qt::Key_3, Nav(VK_NEXT, 0x51)}, {Qt::Key_PageDown, Nav(VK_NEXT, 0x51)},
    {Qt::Key_0, Nav(VK_INSERT, 0x52)}, {Qt::Key_Insert, Nav(VK_INSERT, 0x52)},
    {Qt::Key_Period, Nav(VK_DELETE, 0x53)}, {Qt::Key_Comma, Nav(VK_DELETE, 0x53)},
    {Qt::Key_Delete, Nav(VK_DELETE, 0x53)},
    {Qt::Key_Asterisk, K(VK_MULTIPLY, 0x37)}, {Qt::Key_Minus, K(VK_SUBTRACT, 0x4A)},
    {Qt::Key_Plus, K(VK_ADD, 0x4E)}, {Qt::Key_Slash, K(VK_DIVIDE, 0x35, true)},
    {Qt::Key_Enter, K(VK_RETURN, 0x1C, true)}, {Qt::Key_Return, K(VK_RETURN, 0x1C, true)},
};

// X keysyms of the right-hand modifiers.
constexpr u32 kXkShiftR = 0xFFE2;
// Right Ctrl and right Alt keep the left keys' scan codes and differ only by the extended bit.
// Right Shift instead gets a scan code of its own in PcKeyFromQt.
constexpr u32 kXkControlR = 0xFFE4;
constexpr u32 kXkAltR = 0xFFEA;

// Linear search that returns the PC key of the first row with this Qt key, or null when the table
// has none.
template <size_t N>
const PcKey* Find(const KeyRow (&rows)[N], int qtKey) {
  for (const KeyRow& row : rows)
    if (row.qtKey == qtKey) return &row.pc;
  return nullptr;
}

// Alt and AltGr both map to VK_MENU, so both count here. An Alt modifier held with another key is
// checked separately in PostKeyEvent.
bool IsAltKey(u8 vk) { return vk == VK_MENU; }

}  // namespace

// With the keypad modifier, the keypad table is tried first and the main table is the fallback. A
// key found in neither table gives vk 0, scan 0.
PcKey PcKeyFromQt(int qtKey, bool keypad, u32 nativeVirtualKey, u32 nativeScanCode, bool evdev) {
  const PcKey* found = keypad ? Find(kKeypadKeys, qtKey) : nullptr;
  if (!found) found = Find(kMainKeys, qtKey);
  PcKey key = found ? *found : PcKey{};
  // Right Shift arrives as the same Qt key as left Shift, so only the keysym tells them apart. It
  // gets scan code 0x36 instead of the table's 0x2A.
  if (nativeVirtualKey == kXkShiftR) key.scan = 0x36;
  if (nativeVirtualKey == kXkControlR || nativeVirtualKey == kXkAltR) key.extended = true;
  // This is unsigned, so it wraps for codes of 8 or less, hence the nativeScanCode > 8 test.
  // Example: X keycode 38 gives 30 = 0x1E, the scan code of the A position, whatever that key
  // prints in the current layout. Extended keys and right Shift keep the table's code, and so do
  // keycodes above 0x58 + 8.
  u32 evdevScan = nativeScanCode - 8;
  if (evdev && nativeScanCode > 8 && evdevScan <= 0x58 && !key.extended && nativeVirtualKey != kXkShiftR)
    key.scan = u8(evdevScan);
  return key;
}

// Bit 0 holds a repeat count of 1 and bits 16 and up hold the scan code. A release sets both the
// up bit and the repeat bit, since the key was down before. Example: 'A' pressed gives 1 | 0x1E <<
// 16 = 0x001E0001.
u32 KeyLParam(const PcKey& key, bool up, bool repeat, bool alt) {
  return 1u | u32(key.scan) << 16 | (key.extended ? KF_EXTENDED_BIT : 0) |
         (alt ? KF_ALTDOWN_BIT : 0) | (repeat || up ? KF_REPEAT_BIT : 0) | (up ? KF_UP_BIT : 0);
}

void PostKeyEvent(HWND hwnd, const QKeyEvent& e, bool press) {
  if (!press && e.isAutoRepeat()) return;  // a held key repeats its WM_KEYDOWN only
  // Computed once per process. Only on the xcb platform are native scan codes read as X keycodes.
  static const bool evdev = QGuiApplication::platformName() == QLatin1String("xcb");
  PcKey key = PcKeyFromQt(e.key(), e.modifiers() & Qt::KeypadModifier, e.nativeVirtualKey(),
                          e.nativeScanCode(), evdev);
  // Alt counts when the key is Alt itself, or when Alt is held without Ctrl. With Ctrl also held,
  // the key posts plain WM_KEY and WM_CHAR messages.
  bool alt = IsAltKey(key.vk) || ((e.modifiers() & Qt::AltModifier) &&
                                  !(e.modifiers() & Qt::ControlModifier));
  // F10 on its own also goes out as a WM_SYS message, with the alt bit clear.
  bool sys = alt || key.vk == VK_F10;
  u32 msg = press ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Each byte of this text becomes one character message below.
  std::string text = QStringToCp1252(e.text());
  // A key with no PC code still posts a key message with wParam 0 when its press carries text, so
  // the characters have a key message before them. A release of such a key posts nothing.
  if (key.vk || (press && !text.empty()))
    PostInput(hwnd, msg, key.vk, KeyLParam(key, !press, e.isAutoRepeat(), alt));
  // Releases and keypad navigation keys stop here. Every other press posts one character message
  // per byte, WM_SYSCHAR under Alt.
  if (!press || key.noChar) return;
  for (char c : text) {
    if (u8(c) == 0x7F) continue;  // Delete has no character
    PostInput(hwnd, alt ? WM_SYSCHAR : WM_CHAR, u8(c), KeyLParam(key, false, e.isAutoRepeat(), alt));
  }
}

}  // namespace plat
