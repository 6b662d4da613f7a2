/*
 * Brings up the Qt-backed GUI once for the whole test program, then gives each DrawingTest a popup
 * window of the "ScreenTest" class that the drawing layer paints into through g_hdc. At, Snapshot
 * and SaveImage read that window's backing image. ScratchDir and SampleDir build folder paths
 * under the KMX_BIN_DIR environment variable.
 */
#include "control/screen/tests/screen_test_env.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "control/operator/control_definitions.h"
#include "platform/gui/gui_qt.h"

namespace screen_test {
namespace {

// Every message goes to the default handler; the tests need only the window's image.
plat::LRESULT Proc(plat::HWND h, u32 msg, plat::WPARAM w, plat::LPARAM l) { return plat::DefWindowProc(h, msg, w, l); }

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static storage keeps the argument array alive for the whole run rather than only during
    // SetUp.
    static char name[] = "screen_tests";
    static char* argv[] = {name, nullptr};
    plat::InitGui(1, argv);
    plat::WNDCLASS cls;
    cls.wndProc = Proc;
    cls.className = "ScreenTest";
    ASSERT_TRUE(plat::RegisterClass(cls));
  }
  void TearDown() override { plat::ExitGui(); }
};

// Registering at static initialisation makes gtest run this environment's SetUp before any test
// and TearDown after all of them.
[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

void DrawingTest::SetUp() {
  scr_ResetDrawingForTest();
  g_controlFlags = 0;  // the control family changes how text is drawn
  SetTestPalette();
  MakeWindow(640, 480);
}

void DrawingTest::TearDown() {
  // A clip region left selected by a test is deselected before the context is released.
  if (g_clipRegion) plat::SelectClipRgn(g_hdc, nullptr);
  plat::ReleaseDC(window_, g_hdc);
  plat::DestroyWindow(window_);
  scr_ResetDrawingForTest();
}

void DrawingTest::MakeWindow(i32 width, i32 height) {
  // An earlier window and its context are released first, so a second MakeWindow call replaces the
  // window rather than leaking it.
  if (window_) {
    plat::ReleaseDC(window_, g_hdc);
    plat::DestroyWindow(window_);
  }
  window_ = plat::CreateWindow("ScreenTest", "", plat::WS_POPUP, 0, 0, width, height, nullptr, nullptr);
  g_hdc = plat::GetDC(window_);
  // Window and client sizes are set equal, which is the size the drawing layer scales to.
  g_windowWidth = g_clientWidth = width;
  g_windowHeight = g_clientHeight = height;
}

plat::COLORREF DrawingTest::At(i32 x, i32 y) const {
  const QRgb p = plat::FindWindowRec(window_)->image.pixel(x, y);
  return plat::RGB(u8(qRed(p)), u8(qGreen(p)), u8(qBlue(p)));
}

std::string DrawingTest::Snapshot() const {
  const QImage& img = plat::FindWindowRec(window_)->image;
  // The raw image bytes, including any row padding, so two snapshots compare byte for byte.
  return std::string(reinterpret_cast<const char*>(img.constBits()), size_t(img.sizeInBytes()));
}

bool DrawingTest::SaveImage(const std::string& path) const {
  return plat::FindWindowRec(window_)->image.save(QString::fromStdString(path));
}

std::string SampleDir() { return std::string(std::getenv("KMX_BIN_DIR")) + "/SAMPLE/"; }

// The process id suffix keeps concurrent runs apart, and remove_all makes every call start from an
// empty folder.
std::string ScratchDir(const std::string& name) {
  const std::filesystem::path dir = std::filesystem::path(std::getenv("KMX_BIN_DIR")) / ".." / "tests" / "screen_scratch" /
                                          (name + "." + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

void SetTestPalette() {
  for (u32 i = 0; i < kPaletteSize; ++i) {
    // Entry 1 is (16, 239, 1) and entry 2 is (32, 223, 2), so neighbouring entries differ in every
    // channel.
    g_palette[i][0] = u8(i * 16);
    g_palette[i][1] = u8(255 - i * 16);
    g_palette[i][2] = u8(i);
  }
}

}  // namespace screen_test
