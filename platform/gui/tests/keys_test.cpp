/*
 * Checks how Qt keyboard and mouse input becomes PC-style virtual keys, scan codes and window
 * messages. PcKeyFromQt is tested as a table over the Qt key, the keypad flag, the X keysym, the
 * native scan code and a flag that selects position-based scan codes. KeyLParam is checked bit by
 * bit. KeyMessages sends real Qt events synchronously to the recording window's widget, then
 * drains the keyboard and mouse messages this posts to the queue.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/gui/gui_qt.h"
#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

// The keypad rows give the navigation key, are not extended and carry noChar; the gray keys are
// extended; the keysym column alone tells the left and right Control apart; an unknown key gives
// all zeros.
TEST(KeyTable, QtKeysBecomePcKeys) {
  struct Case {
    const char* name;
    int qtKey;
    bool keypad;
    u32 keysym;
    u8 vk, scan;
    bool extended, noChar;
  } cases[] = {
      {"gray left", Qt::Key_Left, false, 0, VK_LEFT, 0x4B, true, false},
      {"gray up", Qt::Key_Up, false, 0, VK_UP, 0x48, true, false},
      {"gray insert", Qt::Key_Insert, false, 0, VK_INSERT, 0x52, true, false},
      {"gray delete", Qt::Key_Delete, false, 0, VK_DELETE, 0x53, true, false},
      {"gray page down", Qt::Key_PageDown, false, 0, VK_NEXT, 0x51, true, false},
      {"keypad 4, NumLock on", Qt::Key_4, true, 0, VK_LEFT, 0x4B, false, true},
      {"keypad left, NumLock off", Qt::Key_Left, true, 0, VK_LEFT, 0x4B, false, true},
      {"keypad 5", Qt::Key_5, true, 0, VK_CLEAR, 0x4C, false, true},
      {"keypad point", Qt::Key_Period, true, 0, VK_DELETE, 0x53, false, true},
      {"keypad enter", Qt::Key_Enter, true, 0, VK_RETURN, 0x1C, true, false},
      {"keypad divide", Qt::Key_Slash, true, 0, VK_DIVIDE, 0x35, true, false},
      {"keypad multiply", Qt::Key_Asterisk, true, 0, VK_MULTIPLY, 0x37, false, false},
      {"keypad add", Qt::Key_Plus, true, 0, VK_ADD, 0x4E, false, false},
      {"return", Qt::Key_Return, false, 0, VK_RETURN, 0x1C, false, false},
      {"left ctrl", Qt::Key_Control, false, 0xFFE3, VK_CONTROL, 0x1D, false, false},
      {"right ctrl", Qt::Key_Control, false, 0xFFE4, VK_CONTROL, 0x1D, true, false},
      {"right alt", Qt::Key_Alt, false, 0xFFEA, VK_MENU, 0x38, true, false},
      {"right shift", Qt::Key_Shift, false, 0xFFE2, VK_SHIFT, 0x36, false, false},
      {"digit 1", Qt::Key_1, false, 0, '1', 0x02, false, false},
      {"shift 1", Qt::Key_Exclam, false, 0, '1', 0x02, false, false},
      {"digit 0", Qt::Key_0, false, 0, '0', 0x0B, false, false},
      {"grave", Qt::Key_QuoteLeft, false, 0, VK_OEM_3, 0x29, false, false},
      {"equals", Qt::Key_Equal, false, 0, VK_OEM_PLUS, 0x0D, false, false},
      {"letter a", Qt::Key_A, false, 0, 'A', 0x1E, false, false},
      {"escape", Qt::Key_Escape, false, 0, VK_ESCAPE, 0x01, false, false},
      {"F1", Qt::Key_F1, false, 0, VK_F1, 0x3B, false, false},
      {"F10", Qt::Key_F10, false, 0, VK_F10, 0x44, false, false},
      {"F12", Qt::Key_F12, false, 0, VK_F12, 0x58, false, false},
      {"unknown", Qt::Key_Adiaeresis, false, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PcKey k = PcKeyFromQt(c.qtKey, c.keypad, c.keysym, 0, false);
    EXPECT_EQ(k.vk, c.vk);
    EXPECT_EQ(k.scan, c.scan);
    EXPECT_EQ(k.extended, c.extended);
    EXPECT_EQ(k.noChar, c.noChar);
  }
}

// On X the key's position decides the scan code: the key Qt calls Z on a
// German layout sits where the US Y is.
TEST(KeyTable, EvdevScanCodeFollowsThePositionButNotForExtendedKeys) {
  // The native code is the position code plus 8, and with the flag set the scan code comes from
  // it; without the flag the table's Z value 0x2C is used; the arrow keeps its table code; a key
  // missing from the table still gets its position.
  EXPECT_EQ(PcKeyFromQt(Qt::Key_Z, false, 0, 0x15 + 8, true).scan, 0x15);
  EXPECT_EQ(PcKeyFromQt(Qt::Key_Z, false, 0, 0x15 + 8, false).scan, 0x2C);
  EXPECT_EQ(PcKeyFromQt(Qt::Key_Left, false, 0, 113, true).scan, 0x4B);  // X's own code
  EXPECT_EQ(PcKeyFromQt(Qt::Key_Adiaeresis, false, 0, 0x28 + 8, true).scan, 0x28);
}

TEST(KeyTable, LParamBits) {
  PcKey left{VK_LEFT, 0x4B, true, false};
  // Bits 0..15 hold repeat 1, bits 16..23 the scan code 0x4B, and bit 24 the extended flag; the
  // first flag sets bits 30 and 31 (release), the second sets bit 30 (repeat), and the third sets
  // bit 29 (Alt).
  EXPECT_EQ(KeyLParam(left, false, false, false), 0x014B0001u);
  EXPECT_EQ(KeyLParam(left, false, true, false), 0x414B0001u);
  EXPECT_EQ(KeyLParam(left, true, false, false), 0xC14B0001u);
  EXPECT_EQ(KeyLParam(PcKey{VK_F4, 0x3E}, false, false, true), 0x203E0001u);
}

class KeyMessages : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    w = MakeWindow();
  }
  // Sends one Qt key event to the window's widget and takes what it posted.
  std::vector<MSG> Key(QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                       const QString& text = {}, bool repeat = false) {
    QKeyEvent e(type, key, mods, text, repeat);
    QApplication::sendEvent(FindWindowRec(w)->widget, &e);
    return Take();
  }
  // Takes only this window's messages from WM_KEYDOWN to WM_MBUTTONUP, which covers the keyboard
  // and mouse messages.
  std::vector<MSG> Take() {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessage(&msg, w, WM_KEYDOWN, WM_MBUTTONUP, PM_REMOVE)) out.push_back(msg);
    return out;
  }
  HWND w = nullptr;
};

TEST_F(KeyMessages, KeyDownIsFollowedByItsCharacter) {
  auto m = Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_KEYDOWN);
  EXPECT_EQ(m[0].wParam, 'A');
  // Repeat count 1 with the scan code 0x1E of A, not extended.
  EXPECT_EQ(u32(m[0].lParam), 0x001E0001u);
  EXPECT_EQ(m[1].message, WM_CHAR);
  EXPECT_EQ(m[1].wParam, 'a');

  m = Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString::fromUtf8("\u00e4"));
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].wParam, 0xE4u);  // CP1252

  m = Key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_KEYUP);
  // A release sets both the previous-state bit and the transition bit.
  EXPECT_EQ(u32(m[0].lParam), 0xC01E0001u);
}

TEST_F(KeyMessages, KeypadDigitsAreNavigationKeysWithoutCharacters) {
  auto m = Key(QEvent::KeyPress, Qt::Key_4, Qt::KeypadModifier, "4");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].wParam, VK_LEFT);
  EXPECT_EQ(u32(m[0].lParam) & KF_EXTENDED_BIT, 0u);
  m = Key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, {}, true);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(u32(m[0].lParam), 0x414B0001u);  // gray, repeated
  // A repeated release posts nothing.
  EXPECT_TRUE(Key(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, {}, true).empty());
}

// Alt alone, Alt with a letter (with bit 29 set and WM_SYSCHAR following) and F10 alone are system
// keys; Control with a digit stays WM_KEYDOWN with no character.
TEST_F(KeyMessages, AltAndF10AreSystemKeys) {
  auto m = Key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  m = Key(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, "x");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  EXPECT_TRUE(u32(m[0].lParam) & KF_ALTDOWN_BIT);
  EXPECT_EQ(m[1].message, WM_SYSCHAR);
  m = Key(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_SYSKEYDOWN);
  m = Key(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_KEYDOWN);
}

TEST_F(KeyMessages, MouseClicksCarryClientCoordinatesAndButtons) {
  QWidget* widget = FindWindowRec(w)->widget;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(12, 34), widget->mapToGlobal(QPointF(12, 34)),
                    Qt::RightButton, Qt::RightButton, Qt::ShiftModifier);
  QApplication::sendEvent(widget, &press);
  auto m = Take();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].message, WM_RBUTTONDOWN);
  EXPECT_EQ(m[0].wParam, u64(MK_RBUTTON | MK_SHIFT));
  // The widget-local point 12,34 is packed as is, and the buttons and Shift become MK_ flags.
  EXPECT_EQ(m[0].lParam, MAKELPARAM(12, 34));
}

}  // namespace
}  // namespace plat::test
