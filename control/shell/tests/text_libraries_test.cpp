/*
 * Tests the common resource library and the language library that LoadStandInTexts binds into
 * g_resourceLibrary and g_languageLibrary. The checks cover the nine functions each library binds
 * and how loadText cuts and reports lengths. They also check that a failed language switch keeps
 * the library already loaded. Finally, each text number listed must accept the arguments its
 * callers pass, in both "EN" and "DT".
 */
#include "control/shell/text_libraries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/shell/tests/shell_test_env.h"

namespace {

class TextLibrariesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    LoadStandInTexts();
  }
  void TearDown() override {
    app_UnloadLibraries();
    plat::SetProgramFolder("");
  }
};

TEST_F(TextLibrariesTest, BothLibrariesBindAllNineFunctions) {
  for (const ResourceLibrary* r : {&g_resourceLibrary, &g_languageLibrary}) {
    EXPECT_NE(r->loadText, nullptr);
    EXPECT_NE(r->loadMenu, nullptr);
    EXPECT_NE(r->loadIcon, nullptr);
    EXPECT_NE(r->loadCursor, nullptr);
    EXPECT_NE(r->loadBitmap, nullptr);
    EXPECT_NE(r->loadResource, nullptr);
    EXPECT_NE(r->dialogBox, nullptr);
    EXPECT_NE(r->createDialog, nullptr);
    EXPECT_NE(r->loadAccelerators, nullptr);
  }
  // The two global text functions are the loadText members of the two libraries, so either can be
  // called without going through the library record.
  EXPECT_EQ(g_textCommon, g_resourceLibrary.loadText);
  EXPECT_EQ(g_textLanguage, g_languageLibrary.loadText);
  EXPECT_NE(g_resourceLibrary.loadResource(0), nullptr);  // the key-icon table
}

TEST_F(TextLibrariesTest, LoadTextCutsToTheBufferAndReportsTheLength) {
  char buf[5] = "????";
  // loadText returns the full length, 7, however small the buffer. A 5-byte buffer keeps 4
  // characters and the NUL. A null buffer of size 0 still reports the length, and an unknown
  // number returns 0 and leaves an empty string.
  EXPECT_EQ(g_textLanguage(58, buf, sizeof buf), 7);  // "ERROR !"
  EXPECT_STREQ(buf, "ERRO");
  EXPECT_EQ(g_textLanguage(58, nullptr, 0), 7);
  EXPECT_EQ(g_textLanguage(9999, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
}

// Once "DT" is loaded, a failed switch to "XX" returns 0 and keeps the "DT" texts. With the second
// argument true the not-found message goes to g_msgBuffer; with false g_msgBuffer is left as it
// was.
TEST_F(TextLibrariesTest, FailedLanguageSwitchKeepsThePreviousLibrary) {
  plat::SetProgramFolder(BinDir());
  ASSERT_EQ(app_LoadLanguageLibrary("DT", true), 1);
  EXPECT_EQ(LanguageText(58), "FEHLER !");
  EXPECT_EQ(app_LoadLanguageLibrary("XX", true), 0);
  EXPECT_STREQ(g_msgBuffer, "KMXRESXX.DLL could not be found !");
  EXPECT_EQ(LanguageText(58), "FEHLER !");
  g_msgBuffer[0] = 0;
  EXPECT_EQ(app_LoadLanguageLibrary("XX", false), 0);
  EXPECT_STREQ(g_msgBuffer, "");
  // A code from PROJECT.INI never leads out of the program folder.
  EXPECT_EQ(app_LoadLanguageLibrary("/../EN", true), 0);
}

// With no resource library reachable in the program folder, the load fails and g_msgBuffer still
// gets the not-found message, so it does not depend on texts from that library.
TEST_F(TextLibrariesTest, MissingResourceLibraryLeavesOwnStringOne) {
  plat::SetProgramFolder("/nonexistent-kmx/");
  EXPECT_FALSE(app_LoadResourceLibrary());
  EXPECT_STREQ(g_msgBuffer, "KMXRES.DLL could not be found !");
}

TEST_F(TextLibrariesTest, WindowNameIsTextOneWithTheControlSystem) {
  std::strcpy(g_controlSystemName, "Mill");
  char name[64];
  app_FormatWindowName(name, sizeof name);
  EXPECT_STREQ(name, "KAMEX32 Mill");
}

// Every text takes exactly the arguments its callers pass, in both languages.
struct TextUse {
  // Selects g_textCommon when true and g_textLanguage when false.
  bool common;
  u32 number;
  std::initializer_list<TextArg> args;
};

// For each language code, every listed text must load with a length above 0 and must format with
// exactly its args. A conversion the args do not match makes txt_Format return false and fails the
// case.
TEST(TextLibraryContents, EveryTextMatchesItsCallersArguments) {
  app_ResetGlobalsForTest();
  const TextUse uses[] = {
      // Fatal errors and invalid INI values: one string.
      {false, 2, {"x"}}, {false, 3, {"x"}}, {false, 4, {"x"}}, {false, 5, {"x"}}, {false, 6, {"x"}},
      {false, 7, {"x"}}, {false, 9, {"x"}}, {false, 32, {"x"}}, {false, 34, {"x"}}, {false, 42, {"x"}},
      {false, 73, {"x"}}, {false, 74, {"x"}}, {false, 75, {"x"}}, {false, 78, {"x"}}, {false, 79, {"x"}},
      {false, 87, {"x"}}, {false, 90, {"x"}}, {false, 91, {"x"}}, {false, 92, {"x"}}, {false, 93, {"x"}},
      {false, 94, {"x"}}, {false, 96, {"x"}}, {false, 98, {"x"}}, {false, 99, {"x"}}, {false, 105, {"x"}},
      {false, 106, {"x"}}, {false, 113, {"x"}}, {false, 115, {"x"}}, {false, 200, {"x"}},
      // Texts taken unformatted.
      {false, 39, {}}, {false, 43, {}}, {false, 53, {}}, {false, 57, {}}, {false, 58, {}}, {false, 77, {}},
      // Common library: window names, error log, receive trace.
      {true, 1, {""}}, {true, 2, {""}}, {true, 4, {1, 2, 3, 4, 5, 6}}, {true, 5, {1, 2, 3, 4, 5, 6, 0}},
      {true, 6, {"N10 G1"}}, {true, 8, {"P1"}}, {true, 9, {10}}, {true, 10, {1}},
      {true, 11, {'X', "1.000", "mm", "2.000", "mm", "3.000", "mm"}}, {true, 51, {7}}, {true, 119, {7}},
      {true, 69, {0x0E0E, "C:\\CS\\", "S1"}}, {true, 77, {1, 2, "S1", "line"}}, {true, 96, {1, 2, 3, 4, 5, "t"}},
      {true, 108, {1, 2, 3, 4, 5, "t"}}, {true, 115, {1, "S1"}}, {true, 117, {1, 2}},
  };
  for (const char* code : {"EN", "DT"}) {
    LoadStandInTexts(code);
    for (const TextUse& u : uses) {
      // Starts empty so that a text that fails to load is formatted as an empty string rather than
      // as leftover bytes.
      char text[256] = "";
      LoadTextFn fn = u.common ? g_textCommon : g_textLanguage;
      EXPECT_GT(fn(u.number, text, sizeof text), 0) << code << " text " << u.number;
      char out[256];
      EXPECT_TRUE(txt_Format(out, sizeof out, text, u.args)) << code << " text " << u.number << ": " << text;
    }
    // Unloads before the next code so that LoadStandInTexts binds that language's libraries from
    // nothing.
    app_UnloadLibraries();
  }
}

}  // namespace
