// Shared by the screen tests: the application object, a drawing window of a
// given client size whose backing image the tests read, and the sample
// control system of the build.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "control/screen/drawing_layer.h"
#include "platform/gui/gdi.h"

namespace screen_test {

// A hidden window of `width` x `height` pixels that g_hdc draws into; the
// drawing layer scales to it.
class DrawingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void MakeWindow(i32 width, i32 height);
  plat::COLORREF At(i32 x, i32 y) const;
  // The whole image as bytes, to compare two states.
  std::string Snapshot() const;
  bool SaveImage(const std::string& path) const;
  plat::HWND window_ = nullptr;
};

// The generated sample control system folder, ending with "/".
std::string SampleDir();
// A fresh scratch folder under the build's test folder, ending with "/".
std::string ScratchDir(const std::string& name);
// Palette entry i = (i * 16, 255 - i * 16, i) so that colours tell apart.
void SetTestPalette();

}  // namespace screen_test
