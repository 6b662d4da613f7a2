// The PC keyboard and the mouse stand in for the control's keyboard. NumLock
// is left alone: the GUI layer delivers the keypad as its navigation keys
// whatever the NumLock state, which is all that forcing it off achieved.
#include <cstring>

#include "control/link/link_seams.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/screen/drawing_layer.h"
#include "control/screen/screen_definition.h"
#include "control/shell/app_globals.h"
#include "control/shell/main_window.h"
#include "control/transfer/transfer_seams.h"
#include "platform/gui/gui.h"
#include "platform/sys/bytes.h"

using namespace plat;

// Set by a Shift key press and cleared by its release; KeyDown checks it after Ctrl+Alt, so Shift
// wins over Ctrl alone.
u32 g_pcShiftDown = 0;
u32 g_pcCtrlDown = 0;
u32 g_pcAltDown = 0;
// One flag per CtrlDigitIndex slot, set by the press so that the key's own release, or the release
// of Ctrl, can send the matching release event; ReleasePendingDigits clears them all.
u16 g_pcCtrlDigitPending[13];

namespace {

constexpr u8 kNetRoleTeacher = 4;
constexpr u8 kNetRoleStudent = 5;
constexpr u8 kMailKeyMessage = 2;
constexpr u8 kMailKey = 150;
// Added to a kCtrlDigitPress entry to form that key's release event.
constexpr u16 kReleaseOffset = 0x2000;  // Ctrl-digit release events
// Added to a kKeypadNavigation press event to form its release event.
constexpr u16 kKeypadRelease = 0x8000;

struct KeyInfo {
  u8 vk;
  u8 scan;
  bool extended;
  bool first;  // not an auto-repeat
};

struct VkEvent {
  u8 vk;
  u16 event;
};

// Ctrl + top-row key: the pending index in release order (0, 1-9, -, `, =)
// and the press event; -1 for other scan codes.
int CtrlDigitIndex(u8 scan) {
  // Scan codes 0x02 to 0x0A give indexes 1 to 9; for example scan 0x05 gives 4, and
  // kCtrlDigitPress[4] is its press event.
  if (scan >= 0x02 && scan <= 0x0A) return scan - 0x01;
  switch (scan) {
    case 0x0B: return 0;
    case 0x0C: return 10;
    case 0x29: return 11;
    case 0x0D: return 12;
    default: return -1;
  }
}
// Indexed by CtrlDigitIndex; the same index finds the release event through kReleaseOffset.
constexpr u16 kCtrlDigitPress[13] = {0x4BFE, 0x41FE, 0x42FE, 0x43FE, 0x44FE, 0x45FE, 0x46FE,
                                     0x47FE, 0x48FE, 0x49FE, 0x4CFE, 0x40FE, 0x4DFE};

// The numeric pad's navigation keys (not extended) as machine-panel keys.
constexpr VkEvent kKeypadNavigation[] = {
    {VK_PRIOR, 0x49FF}, {VK_NEXT, 0x51FF}, {VK_END, 0x4FFF},   {VK_HOME, 0x47FF},
    {VK_LEFT, 0x4BFF},  {VK_UP, 0x48FF},   {VK_RIGHT, 0x4DFF}, {VK_DOWN, 0x50FF},
};

// Tables named First answer only the first press of a key; tables named Any also answer its
// auto-repeats.
constexpr VkEvent kExtendedFirst[] = {
    {VK_RETURN, 0xE00D}, {VK_END, 0x4FE0},    {VK_HOME, 0x47E0},
    {VK_INSERT, 0x52E0}, {VK_DELETE, 0x53E0}, {VK_DIVIDE, 0xE02F},
};
constexpr VkEvent kExtendedAny[] = {
    {VK_PRIOR, 0x49E0}, {VK_NEXT, 0x51E0}, {VK_LEFT, 0x4BE0},
    {VK_UP, 0x48E0},    {VK_RIGHT, 0x4DE0}, {VK_DOWN, 0x50E0},
};
constexpr VkEvent kPlainFirst[] = {
    {VK_CLEAR, 0x4C00},  {VK_RETURN, 0x1C0D},   {VK_ESCAPE, 0x011B}, {VK_INSERT, 0x5200},
    {VK_DELETE, 0x5300}, {VK_MULTIPLY, 0x372A}, {VK_F11, 0x8500},    {VK_F12, 0x8600},
};
constexpr VkEvent kPlainAny[] = {{VK_BACK, 0x0E08}, {VK_ADD, 0x4E2B}, {VK_SUBTRACT, 0x4A2D}};
constexpr VkEvent kShiftFirst[] = {{VK_RETURN, 0x0D00}, {VK_F1, 0x5400}, {VK_F12, 0x8800}};
constexpr VkEvent kCtrlExtendedFirst[] = {{VK_DELETE, 0x9300}, {VK_DIVIDE, 0x9500}};
constexpr VkEvent kCtrlFirst[] = {{VK_BACK, 0x0E7F}, {VK_RETURN, 0x1C0A}, {VK_MULTIPLY, 0x9600}};
constexpr VkEvent kCtrlAny[] = {{VK_ADD, 0x9000}, {VK_SUBTRACT, 0x8E00}};
constexpr VkEvent kNotebook[] = {{VK_RETURN, 0xE00D}, {VK_INSERT, 0x5200}, {VK_DELETE, 0x5300}, {VK_CLEAR, 0x4C00}};

template <size_t N>
u16 Find(const VkEvent (&table)[N], u8 vk) {
  // Returns 0 for a key missing from the table, and callers read 0 as no event, so no table entry
  // may use event 0.
  for (const VkEvent& e : table)
    if (e.vk == vk) return e.event;
  return 0;
}

// Keypad navigation events are queued only during local work or mirror recording; otherwise they
// are dropped.
bool UsesOwnKeys() { return g_netLocalWork || g_mirrorRecording; }

void QueueKeypadEvent(u16 event) {
  if (UsesOwnKeys()) kbd_QueueKey(event);
}

KeyInfo Info(u32 wParam, u32 lParam) {
  // The scan code is taken from bits 16 to 23 of lParam.
  return KeyInfo{u8(wParam), u8(lParam >> 16), (lParam & KF_EXTENDED_BIT) != 0, (lParam & KF_REPEAT_BIT) == 0};
}

// The event that a plain key gives, the keypad's navigation keys aside.
u16 PlainEvent(const KeyInfo& k) {
  if (k.extended) {
    const u16 first = k.first ? Find(kExtendedFirst, k.vk) : 0;
    return first ? first : Find(kExtendedAny, k.vk);
  }
  u16 event = Find(kPlainAny, k.vk);
  if (event || !k.first) return event;
  // F1 to F9 are computed, not looked up: F3 gives 0x3B00 + (2 << 8) = 0x3D00. F10 to F12 fall
  // through to kPlainFirst, which lists only F11 and F12.
  if (k.vk >= VK_F1 && k.vk <= VK_F1 + 8) return u16(0x3B00 + ((k.vk - VK_F1) << 8));
  return Find(kPlainFirst, k.vk);
}

u16 CtrlEvent(const KeyInfo& k) {
  if (k.extended) return k.first ? Find(kCtrlExtendedFirst, k.vk) : 0;
  const u16 any = Find(kCtrlAny, k.vk);
  if (any || !k.first) return any;
  const int digit = CtrlDigitIndex(k.scan);
  if (digit < 0) return Find(kCtrlFirst, k.vk);
  // Marked pending so that KeyUp and ReleasePendingDigits can send the release for this index.
  g_pcCtrlDigitPending[digit] = 1;
  return kCtrlDigitPress[digit];
}

// A WM_CHAR right behind the key gives its character; a dead key gives
// nothing. Returns the event, 0 for none.
u16 FollowingCharacter() {
  MSG next;
  // PM_NOREMOVE peeks only, so a message that is not WM_CHAR stays queued for normal handling.
  if (!PeekMessage(&next, nullptr, 0, 0, PM_NOREMOVE)) return 0;
  if (next.message != WM_CHAR) return 0;
  // Taking the WM_CHAR off the queue keeps the same character from reaching key_TranslatePcKey a
  // second time.
  PeekMessage(&next, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE);
  return u16(u8(next.wParam));
}

// Step 3; 0 when the key gives no event to pass on.
u16 KeyDown(u32 wParam, u32 lParam) {
  const KeyInfo k = Info(wParam, lParam);
  if (k.vk == VK_SHIFT) return g_pcShiftDown = 1, 0;
  if (k.vk == VK_CONTROL) return g_pcCtrlDown = 1, 0;
  if (k.vk == VK_MENU) return g_pcAltDown = 1, 0;
  u16 event = 0;
  // Combinations are checked in a fixed order: Ctrl+Alt, Shift, Ctrl, keypad navigation, plain.
  // Only the first branch that matches decides the event.
  if (g_pcCtrlDown && g_pcAltDown) {
    if (k.first && g_notebook) event = Find(kNotebook, k.vk);
  } else if (g_pcShiftDown) {
    if (k.first) event = Find(kShiftFirst, k.vk);
  } else if (g_pcCtrlDown) {
    event = CtrlEvent(k);
  } else if (!k.extended && Find(kKeypadNavigation, k.vk)) {
    // Keypad navigation is queued directly rather than returned, and it never falls through to
    // FollowingCharacter.
    if (k.first) QueueKeypadEvent(Find(kKeypadNavigation, k.vk));
    return 0;
  } else {
    event = PlainEvent(k);
  }
  // A first press that no table maps takes its event from the character message that follows it.
  if (!event && k.first) event = FollowingCharacter();
  return event;
}

// The release event of the pending Ctrl-digit keys: the last one in order.
u16 ReleasePendingDigits() {
  u16 event = 0;
  // With pending indexes 3 and 7, both are cleared and the release event of index 7 is returned,
  // because the higher index is visited last.
  for (u32 i = 0; i < 13; ++i) {
    if (g_pcCtrlDigitPending[i]) event = u16(kCtrlDigitPress[i] + kReleaseOffset);
    g_pcCtrlDigitPending[i] = 0;
  }
  return event;
}

// Step 4.
u16 KeyUp(u32 wParam, u32 lParam) {
  const KeyInfo k = Info(wParam, lParam);
  if (k.vk == VK_SHIFT) return g_pcShiftDown = 0, 0;
  if (k.vk == VK_CONTROL) {
    g_pcCtrlDown = 0;
    return ReleasePendingDigits();
  }
  // Releasing Alt also clears the Ctrl flag.
  if (k.vk == VK_MENU) return g_pcAltDown = g_pcCtrlDown = 0, 0;
  const int digit = CtrlDigitIndex(k.scan);
  // Ctrl must still be down; once Ctrl is released, ReleasePendingDigits has already sent the
  // release events.
  if (g_pcCtrlDown && !k.extended && digit >= 0 && g_pcCtrlDigitPending[digit]) {
    g_pcCtrlDigitPending[digit] = 0;
    return u16(kCtrlDigitPress[digit] + kReleaseOffset);
  }
  const u16 press = k.extended ? 0 : Find(kKeypadNavigation, k.vk);
  if (press) QueueKeypadEvent(u16(press + kKeypadRelease));
  return 0;
}

// Step 6.
u16 SysKeyDown(u32 wParam, u32 lParam) {
  const KeyInfo k = Info(wParam, lParam);
  if (k.vk == VK_MENU) return g_pcAltDown = 1, 0;
  if (k.extended) return 0;
  // F10 comes as a system key and gives 0x4400 whatever the modifiers.
  if (k.vk == VK_F10) return 0x4400;
  // Alt+Enter toggles the main window between maximized and restored, but only when not networked
  // and not in full screen. It sends no event.
  if (k.vk == VK_RETURN && g_netState == 0 && !g_fullScreen)
    ShowWindow(g_hwndMain, IsZoomed(g_hwndMain) ? SW_RESTORE : SW_MAXIMIZE);
  return 0;
}

// a * b / c rounded half away from zero.
i32 MulDiv(i32 a, i32 b, i32 c) {
  const i64 p = i64(a) * b;
  // Example: a = -3, b = 1, c = 2 gives p = -3, then (-3 - 1) / 2 = -2. The caller must keep c
  // positive.
  return i32((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

void MouseClick(u32 lParam, u8 button) {
  // Checking the window size first keeps the scaling below from dividing by zero.
  if (g_windowWidth <= 0 || g_windowHeight <= 0) return;
  // Window pixels are scaled to a 640 x 480 screen: with a 1280-pixel-wide window and no offset, x
  // = 640 becomes 320.
  const i32 x = MulDiv(i32(LOWORD(lParam)) - g_viewportOffsetX, 640, g_windowWidth);
  const i32 y = MulDiv(i32(HIWORD(lParam)), 480, g_windowHeight);
  const i32 area = scr_FindMouseArea(x, y, button);
  if (area >= 0) kbd_QueueKey(g_mouseAreas[area].keyCode);
}

// Step 7 on a classroom station.
void PassOnNetworked(u16 event) {
  const bool blank = key_TakeLabels(event);
  const bool focusMain = net_FocusOnMainWindow();
  bool dispatch = false;
  // A teacher dispatches the key locally when it has control and the main window has focus, or,
  // without control, during local work. A student dispatches only during local work and when not
  // key-monitoring.
  if (g_netRole == kNetRoleTeacher) dispatch = g_netControl ? focusMain : g_netLocalWork != 0;
  if (g_netRole == kNetRoleStudent) dispatch = !g_netKeyMonitoring && g_netLocalWork;
  if (dispatch) g_keyState = key_Dispatch(event);
  const bool mirror = g_netKeyForwarding || (g_mirrorRecording && !g_netKeyMonitoring);
  // Keys with blank labels, and keys used by a teacher in control at its own main window, are not
  // mirrored.
  if (!mirror || (g_netControl && focusMain) || blank) return;
  // The mailslot message is: byte 0 the message kind, byte 1 the key mark, bytes 2 and 3 the
  // event, then both labels each with its terminator. Labels "A" and "BC" give 1 + 2 + 6 = 9
  // bytes.
  u8 message[4 + 2 * kKeyLabelSize];
  const size_t n1 = std::strlen(g_keyLabel1), n2 = std::strlen(g_keyLabel2);
  message[0] = kMailKeyMessage;
  message[1] = kMailKey;
  PutU16(message + 2, event);
  std::memcpy(message + 4, g_keyLabel1, n1 + 1);
  std::memcpy(message + 5 + n1, g_keyLabel2, n2 + 1);
  net_WriteMailslot(g_netBroadcastPath, message, u32(n1 + n2 + 6));
}

}  // namespace

void key_TranslatePcKey(u32 message, u32 wParam, u32 lParam) {
  u16 event = 0;
  switch (message) {
    // Mouse clicks queue their area's key code directly and skip the dispatch below.
    case WM_LBUTTONDOWN: MouseClick(lParam, 0); return;
    case WM_RBUTTONDOWN: MouseClick(lParam, 1); return;
    case WM_KEYDOWN: event = KeyDown(wParam, lParam); break;
    case WM_KEYUP: event = KeyUp(wParam, lParam); break;
    // The GUI layer sends a character typed with Alt as WM_SYSCHAR.
    case WM_CHAR:
    // Characters count here only while Alt is held; other characters arrive through
    // FollowingCharacter.
    case WM_SYSCHAR: event = g_pcAltDown ? u16(u8(wParam)) : 0; break;
    case WM_SYSKEYDOWN: event = SysKeyDown(wParam, lParam); break;
    case WM_SYSKEYUP:
      if (u8(wParam) == VK_MENU) g_pcAltDown = 0;
      break;
    default: return;
  }
  // A zero event, or any event while the network is sending, is dropped.
  if (event == 0 || g_netSending) return;
  if (g_netState == 0) {
    g_keyState = key_Dispatch(event);
    return;
  }
  PassOnNetworked(event);
}

void key_ResetForTest() {
  g_keyState = 0;
  g_keyShift = g_keyCharIndex = g_keyCaseSwap = g_keyAltToggle = g_keyPrevLineStart = 0;
  g_keyLabel1[0] = g_keyLabel2[0] = 0;
  // 0xFFFF marks a pending-value slot as empty.
  for (u16& v : g_pendingValues) v = 0xFFFF;
  g_keyTableOverride = 0;
  g_pcShiftDown = g_pcCtrlDown = g_pcAltDown = 0;
  std::memset(g_pcCtrlDigitPending, 0, sizeof g_pcCtrlDigitPending);
}
