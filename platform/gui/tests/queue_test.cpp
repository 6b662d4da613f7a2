/*
 * Checks the message queue that the Qt backend provides. Sent messages reach the procedure at
 * once, while posted ones wait for PeekMessage or GetMessage. The tests also cover filtering by
 * window and range, paint coming after posted messages, messages for destroyed windows, waking
 * from another thread, quitting, create and destroy notifications, and closing through the queue.
 * Each test makes windows through the GuiTest fixture and checks the fixture's log of received
 * messages.
 */
#include <thread>

#include "platform/gui/gui_qt.h"
#include "platform/gui/tests/gui_test.h"

namespace plat::test {
namespace {

class Queue : public GuiTest {};

// Keeps only the codes at or above from, in log order, so that lower-numbered messages the fixture
// also logs, such as WM_CREATE, do not disturb the WM_USER checks.
std::vector<u32> Codes(const std::vector<Received>& log, u32 from) {
  std::vector<u32> out;
  for (const Received& r : log)
    if (r.msg >= from) out.push_back(r.msg);
  return out;
}

TEST_F(Queue, SendRunsAtOnceWhilePostedMessagesWaitInOrder) {
  HWND w = MakeWindow();
  PostMessage(w, WM_USER + 1, 0, 0);
  // SendMessage calls the procedure directly, so WM_USER+2 is logged while both posted messages
  // still sit unread in the queue.
  EXPECT_EQ(SendMessage(w, WM_USER + 2, 0, 0), 0);
  PostMessage(w, WM_USER + 3, 0, 0);
  EXPECT_EQ(Codes(Log(), WM_USER), (std::vector<u32>{WM_USER + 2}));

  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_USER, WM_USER + 10, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(Codes(Log(), WM_USER), (std::vector<u32>{WM_USER + 2, WM_USER + 1, WM_USER + 3}));
}

TEST_F(Queue, PeekFiltersByRangeAndWindowAndCanLeaveTheMessage) {
  HWND a = MakeWindow();
  HWND b = MakeWindow();
  PostMessage(a, WM_USER + 1, 11, 0);
  PostMessage(b, WM_CHAR, 'x', 0);
  MSG msg;
  // The WM_CHAR..WM_CHAR range skips a's older WM_USER+1 and finds b's character; PM_NOREMOVE
  // leaves it queued.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  EXPECT_EQ(msg.hwnd, b);
  // A 0,0 range takes any message; the window filter alone limits it to b.
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_CHAR);  // still there after the look
  EXPECT_FALSE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 11u);
}

TEST_F(Queue, PostedMessagesComeBeforePaintAndPaintStaysUntilValidated) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOW);  // invalidates
  PostMessage(w, WM_USER, 0, 0);
  MSG msg;
  // The posted WM_USER comes out first, although the window was invalidated before it was posted.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER);
  // Removing WM_PAINT through PeekMessage does not clear the pending paint, so the same window
  // yields it again.
  ASSERT_TRUE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));  // not validated yet
  DispatchMessage(&msg);  // the default handling validates
  EXPECT_FALSE(PeekMessage(&msg, w, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(Queue, MessagesForADestroyedWindowAreDropped) {
  HWND w = MakeWindow();
  PostMessage(w, WM_USER, 0, 0);
  DestroyWindow(w);
  // The post stays queued after the destruction; clearing the log leaves only what the dispatch
  // below does.
  Log().clear();
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE));
  // Dispatch finds no window for the handle, returns 0 and calls no procedure.
  EXPECT_EQ(DispatchMessage(&msg), 0);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(SendMessage(w, WM_USER, 0, 0), 0);
}

TEST_F(Queue, PostFromAnotherThreadWakesGetMessage) {
  HWND w = MakeWindow();
  std::thread poster([w] {
    // The delay lets the main thread block in GetMessage before the post arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    PostMessage(w, WM_COMMAND, 40001, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, WM_COMMAND, WM_COMMAND));
  poster.join();
  EXPECT_EQ(msg.hwnd, w);
  EXPECT_EQ(msg.wParam, 40001u);
}

TEST_F(Queue, QuitEndsGetMessage) {
  PostQuitMessage(3);
  MSG msg;
  // GetMessage returns false for WM_QUIT but still fills msg, with the exit code from
  // PostQuitMessage in wParam.
  EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Queue, CreateAndDestroyTellTheProcedures) {
  HWND parent = MakeWindow();
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0].msg, WM_CREATE);
  EXPECT_TRUE(Only(WM_SIZE).empty());  // until the first show
  ShowWindow(parent, SW_SHOW);
  EXPECT_EQ(Only(WM_SIZE).size(), 1u);
  // The child records parent as its parent, so DestroyWindow(parent) finds it in its scan of
  // children.
  HWND child = CreateWindow("Rec", "", WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, parent, nullptr);
  ASSERT_TRUE(child);
  Log().clear();
  DestroyWindow(parent);
  // Exactly two WM_DESTROY: DestroyWindow tells the window itself before it recurses into the
  // children.
  ASSERT_EQ(Only(WM_DESTROY).size(), 2u);
  EXPECT_EQ(Only(WM_DESTROY)[0].hwnd, parent);  // the parent hears first
  EXPECT_EQ(Only(WM_DESTROY)[1].hwnd, child);
  EXPECT_FALSE(IsWindow(child));
}

TEST_F(Queue, CreateFailsWhenWmCreateRefuses) {
  WNDCLASS cls;
  cls.className = "Refuser";
  cls.wndProc = [](HWND h, u32 m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(h, m, w, l);
  };
  ASSERT_TRUE(RegisterClass(cls));
  EXPECT_EQ(CreateWindow("Refuser", "", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr),
            nullptr);
  // An unregistered class name fails before any window record is made.
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 50, 50, nullptr, nullptr), nullptr);
  EXPECT_FALSE(RegisterClass(cls));  // twice
  // Class names compare without case, so the lower-case name finds "Refuser".
  EXPECT_TRUE(UnregisterClass("refuser"));
}

TEST_F(Queue, CloseFromTheWindowSystemGoesThroughTheQueue) {
  HWND w = MakeWindow();
  ShowWindow(w, SW_SHOW);
  // close() returns false because closeEvent ignores the event and posts WM_CLOSE instead.
  ASSERT_FALSE(FindWindowRec(w)->widget->close());  // refused by Qt, posted to us
  EXPECT_TRUE(IsWindow(w));
  // Pumping dispatches WM_CLOSE to DefWindowProc, which calls DestroyWindow.
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(w); }));  // the default handling destroys
  EXPECT_EQ(Only(WM_CLOSE).size(), 1u);
}

}  // namespace
}  // namespace plat::test
