// Shared by the GUI tests: the application object and a recording window.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/gdi.h"

namespace plat::test {

// Every message a recording window received, in order.
struct Received {
  HWND hwnd;
  u32 msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Received>& Log();
// What a recording window does with one message before the default handling.
using Reaction = std::function<void(HWND, u32, WPARAM, LPARAM)>;
void SetReaction(Reaction reaction);

// Registers the class "Rec" (black background) once per test; destroys every
// window, timer and queued message afterwards.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A hidden top-level recording window with the given outer rectangle.
  HWND MakeWindow(i32 cx = 200, i32 cy = 150, u32 style = WS_OVERLAPPEDWINDOW);
  // Pumps until `done` is true or `ms` pass; dispatches what it takes.
  bool PumpUntil(const std::function<bool()>& done, u32 ms = 2000);
  // Messages of one kind in the log.
  std::vector<Received> Only(u32 msg) const;
};

}  // namespace plat::test
