// Shared by the editor's tests: a program folder of its own, the language
// library, the application object, and message boxes answered and recorded.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config_editor/app/path_dialog.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/profile/profile.h"
#include "platform/gui/gui.h"
#include "platform/sys/paths.h"
#include "platform/sys/tests/tempdir.h"

namespace srnq_test {

// Never destroyed: Qt's input devices, made by the first synthetic mouse
// event, must not outlive the application at exit.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "SRNQ";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

class SrnqTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    plat::SetProgramFolder(tmp.path());
    CProfile::ResetControlSystemForTest();
    std::filesystem::create_symlink(std::string(std::getenv("KMX_BIN_DIR")) + "/libSRNQEN.so",
                                    tmp / "libSRNQEN.so");
    app = std::make_unique<CVardoApp>();
    app->languageCode = "EN";
    ASSERT_TRUE(app->LoadLanguageLibrary("EN"));
    plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
      boxes.push_back(text);
      return answer;
    });
  }
  // The settings file and data folder as installed beside the program.
  void CopyInstalledSample() {
    namespace fs = std::filesystem;
    std::string bin = std::getenv("KMX_BIN_DIR");
    fs::copy_file(bin + "/SRNQ.INI", tmp / "SRNQ.INI");
    fs::copy(bin + "/SRNQDATA", tmp / "SRNQDATA", fs::copy_options::recursive);
  }
  void TearDown() override {
    plat::SetMessageBoxHook(nullptr);
    CPathDialog::SetAnswerForTest(nullptr);
    app.reset();
    CProfile::ResetControlSystemForTest();
    plat::SetProgramFolder("");
  }

  // A file of the program folder, given by its name relative to it.
  void Write(const std::string& rel, const std::string& content) {
    std::filesystem::path p(tmp / rel);
    std::filesystem::create_directories(p.parent_path());
    tmp.Write(rel, content);
  }
  // The program folder's path of `rel` as the editor writes paths.
  std::string Path(const std::string& rel) const { return tmp / rel; }

  plat_test::TempDir tmp;
  std::unique_ptr<CVardoApp> app;
  std::vector<std::string> boxes;  // texts of every message box, in order
  int answer = plat::IDOK;
};

}  // namespace srnq_test
