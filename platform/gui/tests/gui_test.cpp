/*
 * Starts the GUI once for the whole test program and gives each test a fresh recording class
 * "Rec". Its procedure appends every message to a global log, runs the optional reaction and then
 * the default handling. TearDown clears the reaction and message-box hook, destroys all windows,
 * and stops and restarts the queue so that nothing reaches the next test.
 */
#include "platform/gui/tests/gui_test.h"

#include <chrono>

#include "platform/gui/gui_qt.h"

namespace plat::test {
namespace {

std::vector<Received> g_log;
Reaction g_reaction;

LRESULT RecordingProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  g_log.push_back({hwnd, msg, wParam, lParam});
  if (g_reaction) g_reaction(hwnd, msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// One application object for the whole test program.
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, so the name and argument array outlive SetUp.
    static char name[] = "plat_gui_tests";
    static char* argv[] = {name, nullptr};
    InitGui(1, argv);
  }
  void TearDown() override { ExitGui(); }
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

std::vector<Received>& Log() { return g_log; }
void SetReaction(Reaction reaction) { g_reaction = std::move(reaction); }

void GuiTest::SetUp() {
  g_log.clear();
  g_reaction = nullptr;
  WNDCLASS cls;
  cls.className = "Rec";
  cls.wndProc = RecordingProc;
  cls.background = GetStockObject(BLACK_BRUSH);
  ASSERT_TRUE(RegisterClass(cls));
}

void GuiTest::TearDown() {
  SetReaction(nullptr);
  SetMessageBoxHook(nullptr);
  DestroyAllWindows();
  StopQueue();
  StartQueue();
}

HWND GuiTest::MakeWindow(i32 cx, i32 cy, u32 style) {
  return CreateWindow("Rec", "test", style, 10, 10, cx, cy, nullptr, nullptr);
}

// Checks done before each dispatch, handles at most one message per pass, and returns false once
// the deadline passes.
bool GuiTest::PumpUntil(const std::function<bool()>& done, u32 ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  return true;
}

std::vector<Received> GuiTest::Only(u32 msg) const {
  std::vector<Received> out;
  for (const Received& r : g_log)
    if (r.msg == msg) out.push_back(r);
  return out;
}

}  // namespace plat::test
