#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <thread>

#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

class Timers : public GuiTest {};

TEST_F(Timers, FireAsWmTimerAndCoalesceWhileNobodyReads) {
  HWND w = MakeWindow();
  ASSERT_EQ(SetTimer(w, 7, 50), 7u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  MSG msg;
  int timers = 0;
  for (int i = 0; i < 3; ++i)
    timers += PeekMessage(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE) ? 1 : 0;
  // Six periods passed unread: one message, not six.
  EXPECT_GE(timers, 1);
  EXPECT_LE(timers, 2);
  SetTimer(w, 7, 1);  // a new period for the same timer
  EXPECT_TRUE(PumpUntil([&] { return Only(WM_TIMER).size() >= 3; }));
  EXPECT_EQ(Only(WM_TIMER)[0].wParam, 7u);
  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  EXPECT_EQ(SetTimer(w, 0, 5), 0u);
  EXPECT_EQ(SetTimer(nullptr, 1, 5), 0u);
}

// The control cycle keeps running under a message box through its 1 ms
// timer; the box is answered by the timer handler after a few ticks.
TEST_F(Timers, KeepFiringInsideAMessageBoxOpenedAtTopLevel) {
  HWND w = MakeWindow();
  int ticks = 0;
  SetReaction([&](HWND, u32 msg, WPARAM, LPARAM) {
    if (msg == WM_TIMER && ++ticks == 5) EndMessageBox(IDNO);
  });
  SetTimer(w, 1, 1);
  PostMessage(w, WM_USER, 0, 0);
  EXPECT_EQ(MessageBox(w, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(Only(WM_USER).size(), 1u);  // posted messages arrive too
}

// Qt does not re-enter a timer from inside its own handler; ours must still
// fire when the box is opened from a WM_TIMER handler, nested twice.
TEST_F(Timers, KeepFiringInsideBoxesOpenedFromTheirOwnHandler) {
  HWND w = MakeWindow();
  int depth = 0, ticks = 0;
  std::vector<i32> answers;
  SetReaction([&](HWND h, u32 msg, WPARAM, LPARAM) {
    if (msg != WM_TIMER) return;
    ++ticks;
    if (depth < 2) {
      ++depth;
      answers.push_back(MessageBox(h, "Fehler", "", MB_OKCANCEL));
    } else if (ticks > 10) {
      EndMessageBox(IDCANCEL);
    }
  });
  SetTimer(w, 1, 1);
  EXPECT_TRUE(PumpUntil([&] { return answers.size() == 2; }, 5000));
  EXPECT_EQ(answers, (std::vector<i32>{IDCANCEL, IDCANCEL}));
  KillTimer(w, 1);
}

// The shape of the program: its main loop runs inside a WM_COMMAND handler
// and calls the control cycle itself between messages. A handler that looked
// ahead in the queue, and later a box opened by the cycle (not by a handler):
// the timer must still run under it.
TEST_F(Timers, KeepFiringUnderABoxThatTheMainLoopsCycleOpens) {
  HWND w = MakeWindow();
  int ticksInBox = 0;
  bool inBox = false;
  i32 answer = 0;
  QTimer::singleShot(4000, [] { EndMessageBox(IDABORT); });  // no hang on failure
  SetReaction([&](HWND h, u32 msg, WPARAM wp, LPARAM) {
    if (msg == WM_KEYDOWN) {
      MSG next;
      PeekMessage(&next, h, WM_CHAR, WM_CHAR, PM_NOREMOVE);
    }
    if (msg == WM_TIMER && inBox && ++ticksInBox == 5) EndMessageBox(IDOK);
    if (msg != WM_COMMAND || wp != 40001) return;
    SetTimer(h, 1, 1);
    for (int pass = 0; !answer; ++pass) {
      MSG m{};
      if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      if (pass == 3) PostMessage(h, WM_KEYDOWN, 'A', 0);
      if (m.message == WM_KEYDOWN) {  // the cycle right after that handler
        inBox = true;
        answer = MessageBox(h, "Zyklus", "", MB_OK);
      }
    }
  });
  PostMessage(w, WM_COMMAND, 40001, 0);
  EXPECT_TRUE(PumpUntil([&] { return answer != 0; }, 5000));
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(ticksInBox, 5);
  EXPECT_EQ(Only(WM_KEYDOWN).size(), 1u);
}

TEST_F(Timers, HookAnswersWithoutABox) {
  std::string seen;
  SetMessageBoxHook([&](const char* text, const char* caption, u32 type) {
    seen = std::string(caption) + ":" + text + ":" + std::to_string(type);
    return IDRETRY;
  });
  EXPECT_EQ(MessageBox(nullptr, "Band", "DNC", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(seen, "DNC:Band:5");
  EXPECT_FALSE(EndMessageBox(IDOK));  // no box open
}

// A person answering: a button click or Escape maps to the classic result.
TEST_F(Timers, ButtonsAndEscapeGiveTheClassicResults) {
  struct Case {
    u32 type;
    const char* click;  // button text, or null for Escape
    i32 expected;
  } cases[] = {
      {MB_YESNO, "&No", IDNO},
      {MB_YESNOCANCEL, "&Yes", IDYES},
      {MB_ABORTRETRYIGNORE, "Ignore", IDIGNORE},
      {MB_OKCANCEL, nullptr, IDCANCEL},
      {MB_OK, nullptr, IDOK},
  };
  HWND w = MakeWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SetReaction([&](HWND, u32 msg, WPARAM, LPARAM) {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (msg != WM_TIMER || !box) return;
      if (!c.click) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
        return;
      }
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QLatin1String(c.click)) b->click();
    });
    SetTimer(w, 1, 5);
    EXPECT_EQ(MessageBox(w, "?", "", c.type), c.expected);
    KillTimer(w, 1);
  }
}

}  // namespace
}  // namespace plat::test
