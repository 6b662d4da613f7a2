// A hidden 640 x 480 window that g_hdc draws into, for the tests of what the
// operator's parts draw; the drawing calls can be traced into calls_.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "control/screen/drawing_layer.h"
#include "platform/gui/gui.h"

class HiddenWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static char name[] = "operator_tests";
    static char* argv[] = {name, nullptr};
    plat::InitGui(1, argv);
    static bool registered = false;
    if (registered) return;
    plat::WNDCLASS cls;
    cls.wndProc = [](plat::HWND h, u32 msg, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, msg, w, l); };
    cls.className = kClass;
    ASSERT_TRUE(plat::RegisterClass(cls));
    registered = true;
  }
  void OpenWindow() {
    window_ = plat::CreateWindow(kClass, "", plat::WS_POPUP, 0, 0, 640, 480, nullptr, nullptr);
    g_hdc = plat::GetDC(window_);
    g_windowWidth = g_clientWidth = 640;
    g_windowHeight = g_clientHeight = 480;
  }
  // Ends the tracing and closes the window.
  void CloseWindow() {
    scr_TraceCallsForTest(nullptr);
    plat::ReleaseDC(window_, g_hdc);
    plat::DestroyWindow(window_);
    g_hdc = nullptr;
  }

  static constexpr const char* kClass = "OperatorTestWindow";
  plat::HWND window_ = nullptr;
  std::vector<TracedCall> calls_;
};
