// Keys as the operator presses them, posted to the main window as the
// windowing layer would post them: key down and up with their scan codes,
// and the character of the key between them.
#pragma once
#include <cctype>
#include <string>

#include "control/shell/main_window.h"
#include "platform/gui/gui.h"

namespace window_keys {

inline void Post(u32 msg, u32 wParam, u32 lParam) { plat::PostMessage(g_hwndMain, msg, wParam, lParam); }
inline u32 KeyLParam(u8 scan, bool up = false) {
  return 1u | u32(scan) << 16 | (up ? plat::KF_UP_BIT | plat::KF_REPEAT_BIT : 0);
}
inline void KeyDown(u8 vk, u8 scan) { Post(plat::WM_KEYDOWN, vk, KeyLParam(scan)); }
inline void KeyUp(u8 vk, u8 scan) { Post(plat::WM_KEYUP, vk, KeyLParam(scan, true)); }
// A key without a character (function keys, the keypad's navigation keys).
inline void Press(u8 vk, u8 scan) {
  KeyDown(vk, scan);
  KeyUp(vk, scan);
}
// A key with its character.
inline void PressChar(u8 vk, u8 scan, char c) {
  KeyDown(vk, scan);
  Post(plat::WM_CHAR, u8(c), KeyLParam(scan));
  KeyUp(vk, scan);
}
// Ctrl + a letter: the layer sends the control character as WM_CHAR.
inline void PressCtrl(char letter, u8 scan) {
  KeyDown(plat::VK_CONTROL, 0x1D);
  PressChar(u8(letter), scan, char(letter - 'A' + 1));
  KeyUp(plat::VK_CONTROL, 0x1D);
}
inline void PressKeypadPlus() { PressChar(plat::VK_ADD, 0x4E, '+'); }
inline void PressKeypadMinus() { PressChar(plat::VK_SUBTRACT, 0x4A, '-'); }

// The scan code of a character's key on a PC keyboard, 0 for one not listed.
inline u8 ScanCode(char c) {
  static constexpr const char* kRows[] = {"1234567890-=", "QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM,./"};
  static constexpr u8 kRowStart[] = {0x02, 0x10, 0x1E, 0x2C};
  if (c == ' ') return 0x39;
  const char up = char(std::toupper(u8(c)));
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (kRows[r][i] == up) return u8(kRowStart[r] + i);
  return 0;
}

// Typed text: each character's key with its scan code and WM_CHAR; a
// letter's key is its upper case, the point and the minus are the
// keyboard's own keys (0x2E would be Delete, 0x2D Insert).
inline void TypeText(const std::string& text) {
  constexpr u8 kVkPeriod = 0xBE, kVkMinus = 0xBD;
  for (char c : text) PressChar(c == '.' ? kVkPeriod : c == '-' ? kVkMinus : u8(std::toupper(u8(c))), ScanCode(c), c);
}
inline void PressEnter() { PressChar(plat::VK_RETURN, 0x1C, 13); }
// F1-F12 with their scan codes.
inline void PressFunctionKey(u8 n) {
  constexpr u8 kScan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  Press(u8(plat::VK_F1 + n - 1), kScan[n - 1]);
}

}  // namespace window_keys
