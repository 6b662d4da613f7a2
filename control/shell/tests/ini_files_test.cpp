#include "control/shell/ini_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/shell/tests/shell_test_env.h"
#include "platform/sys/serial.h"
#include "platform/sys/tests/tempdir.h"

namespace {

// Puts a space after each '/' or '\\', so "/tmp/a/K.INI" becomes "/ tmp/ a/ K.INI", the form of
// the path the tests expect in the reader's message.
std::string Spaced(const std::string& path) {
  std::string s;
  for (char c : path) {
    s += c;
    if (c == '/' || c == '\\') s += ' ';
  }
  return s;
}

// Formats library text number `text` in the current language, with the spaced path as its only
// argument.
std::string Expected(u32 text, const std::string& path) {
  char out[256];
  txt_FormatLibraryText(g_textLanguage, text, 256, out, sizeof out, {Spaced(path).c_str()});
  return out;
}

class IniFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ResetGlobalsForTest();
    LoadStandInTexts();
    ASSERT_TRUE(app_AllocFolderBlock());
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    app_UnloadLibraries();
    app_ResetGlobalsForTest();
  }
  // The temporary folder becomes the program folder, so app_ReadMainIni finds the file beside the
  // program; the tests read 1 as success and 0 as failure.
  i32 ReadMain(const std::string& content) {
    dir_.Write("KAMEX32.INI", content);
    plat::SetProgramFolder(dir_.path());
    return app_ReadMainIni();
  }
  // Reads PROJECT.INI of the project folder, then of the setting folder.
  i32 ReadProject(const std::string& project, const std::string& setting = "") {
    dir_.MakeDir("proj");
    dir_.MakeDir("set");
    dir_.Write("proj/PROJECT.INI", project);
    if (!setting.empty()) dir_.Write("set/PROJECT.INI", setting);
    // g_programFolder is the temporary folder, so relative paths such as GlobalSettingPath=set are
    // joined to it, while the platform's program folder is set to BinDir() separately.
    EXPECT_TRUE(app_SetFolder(g_programFolder, dir_.path().c_str()));
    // Clears the values of any earlier ReadProject so that only this call's files count.
    app_ResetProjectSettings();
    plat::SetProgramFolder(BinDir());
    i32 r = app_ReadProjectIni((dir_ / "proj/").c_str());
    // The setting file is read only when it was given and the project file succeeded; its result
    // is then returned.
    return r && !setting.empty() ? app_ReadProjectIni((dir_ / "set/").c_str()) : r;
  }
  plat_test::TempDir dir_;
};

TEST_F(IniFilesTest, MainIniFoundBesideTheProgramSetsEveryFolder) {
  ASSERT_EQ(ReadMain("[Presentation]\r\nWindow=fullscreen\r\n"), 1);
  EXPECT_EQ(g_fullScreen, 1);
  EXPECT_STREQ(g_programFolder, dir_.path().c_str());
  EXPECT_STREQ(g_projectDir, dir_.path().c_str());
  EXPECT_STREQ(g_view3dDir, dir_.path().c_str());
}

TEST_F(IniFilesTest, MainIniMapsComNamesToDevicePaths) {
  // Spaces around '=' are dropped; an empty COM4 keeps its default, the PC port numbered one
  // lower.
  ASSERT_EQ(ReadMain("[Devices]\r\nCOM2 = /dev/ttyUSB0\r\nCOM4=\r\n"), 1);
  EXPECT_EQ(plat::ComPortPath(2), "/dev/ttyUSB0");
  EXPECT_EQ(plat::ComPortPath(1), "/dev/ttyS0") << "not configured: the PC's own port";
  EXPECT_EQ(plat::ComPortPath(4), "/dev/ttyS3");
  // A file without [Devices] resets COM2 to its default.
  ASSERT_EQ(ReadMain("[Presentation]\r\n"), 1);
  EXPECT_EQ(plat::ComPortPath(2), "/dev/ttyS1") << "a new read forgets the old mapping";
}

TEST_F(IniFilesTest, MainIniMissingEndsWithoutMessage) {
  // Neither the missing program folder nor the empty working folder holds KAMEX32.INI, so the read
  // fails silently; the old working folder is restored afterwards.
  plat::SetProgramFolder("/nonexistent-kmx/");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  EXPECT_EQ(app_ReadMainIni(), 0);
  EXPECT_STREQ(g_msgBuffer, "");
  ASSERT_EQ(chdir(cwd), 0);
}

struct InvalidCase {
  const char* ini;
  u32 text;
};

TEST_F(IniFilesTest, InvalidMainValuesNameTheFile) {
  const InvalidCase cases[] = {
      {"[Presentation]\nWindow=MAXIMIZED\n", 113},
      {"[Presentation]\nScreen=GREY\n", 113},
      {"[Options]\nNotebook=MAYBE\n", 115},
      {"[Options]\nDNC=COM5\n", 98},
      {"[Net]\nNLV=on\nKeyFifoSize=20x\n", 99},
      {"[Net]\nNLV=ON\nKeyFifoSize=0\n", 99},
      {"[Net]\nNLV=ON\nKeyFifoSize=100000\n", 99},
  };
  for (const InvalidCase& c : cases) {
    // Cleared so that each case's message is checked on its own.
    g_msgBuffer[0] = 0;
    EXPECT_EQ(ReadMain(c.ini), 0) << c.ini;
    EXPECT_EQ(g_msgBuffer, Expected(c.text, dir_ / "KAMEX32.INI")) << c.ini;
  }
}

TEST_F(IniFilesTest, MainIniValues) {
  // DNC and NLV values are read case-insensitively, the mailslot name is upper-cased, and the
  // space before 20 is accepted.
  ASSERT_EQ(ReadMain("[Options]\nDNC=com2\nDncFormat=REDUCEDASCII\nScanKeyboard=OFF\nSave_at_Enter=on\n"
                     "[Net]\nNLV=ON\nMailslot=room1\nKeyFifoSize= 20\n"
                     "[Debug]\nStgSetting=-3\n3DViewSetting=7x\nCommunication=AC\nErrors=ON\nNLV=ON\n"),
            1);
  EXPECT_EQ(g_dncPort, 2);
  EXPECT_EQ(g_dncReducedAscii, 0);  // compared exactly
  EXPECT_EQ(g_scanKeyboard, 0);
  EXPECT_EQ(g_saveAtEnter, 1);
  EXPECT_EQ(g_netState, 2);
  EXPECT_STREQ(g_mailslotName, "ROOM1");
  EXPECT_EQ(g_keyFifoSize, 20);
  EXPECT_EQ(g_stgSetting, -3);
  // A malformed "7x" in [Debug] gives 0 and does not fail the read.
  EXPECT_EQ(g_view3dSetting, 0);
  EXPECT_EQ(g_acTraceOn, 1);
  EXPECT_EQ(g_errorLogState, 2);
  EXPECT_EQ(g_netTraceOn, 1);

  ASSERT_EQ(ReadMain("[Options]\nDNC=COM1\nDncFormat=ReducedASCII\n"), 1);
  EXPECT_EQ(g_dncReducedAscii, 1);
}

TEST_F(IniFilesTest, InvalidProjectValuesNameTheFile) {
  const InvalidCase cases[] = {
      {"[Keyboard]\nControlKeyboard=COM2\nDigitizer=COM1\n", 106},
      {"[Keyboard]\nDigitizer=TABLET\n", 106},
      {"[Keyboard]\nControlKeyboard=PS2\n", 105},
      {"[Options]\nNotebook=2\n", 115},
      {"[Presentation]\nWindow=MAXIMIZED\n", 113},
  };
  for (const InvalidCase& c : cases) {
    g_msgBuffer[0] = 0;
    EXPECT_EQ(ReadProject(c.ini), 0) << c.ini;
    EXPECT_EQ(g_msgBuffer, Expected(c.text, dir_ / "proj/PROJECT.INI")) << c.ini;
  }
  // Status is checked only while g_netState is 2, and OBSERVER is then refused.
  g_netState = 2;
  EXPECT_EQ(ReadProject("[Net]\nStatus=OBSERVER\n"), 0);
  EXPECT_EQ(g_msgBuffer, Expected(96, dir_ / "proj/PROJECT.INI"));
}

TEST_F(IniFilesTest, ProjectIniMissingChangesNothing) {
  // A missing project file still returns 1 and leaves the settings as they were.
  g_inch = 1;
  EXPECT_EQ(app_ReadProjectIni("/nonexistent-kmx/"), 1);
  EXPECT_EQ(g_inch, 1);
}

TEST_F(IniFilesTest, AlwaysKeysAreDecidedByTheLastFile) {
  // The setting file names neither Inch nor Digitizer, yet both are reset: these keys take their
  // default before each file is read, so the last file decides them.
  ASSERT_EQ(ReadProject("[Options]\nInch=ON\n[Keyboard]\nDigitizer=COM1\n", "[Options]\nNotebook=YES\n"), 1);
  EXPECT_EQ(g_inch, 0);
  EXPECT_EQ(g_notebook, 1);
  EXPECT_EQ(g_inputDeviceType, 255);  // set to none before each file's keyboard keys
  ASSERT_EQ(ReadProject("[Keyboard]\nDigitizer=COM1\n"), 1);
  EXPECT_EQ(g_inputDeviceType, 6);
}

TEST_F(IniFilesTest, KeyboardAndPortSwitches) {
  ASSERT_EQ(ReadProject("[Keyboard]\nControlKeyboard=usb\nTrace=ON\nDigitizerProtocol=XON/XOFF\n"
                        "NCStartOnlyFromPLC=1\n[PortSettings]\nTransmitControl=on\nDncControl=ON\n"
                        "DigitizerControl=OFF\n"),
            1);
  EXPECT_EQ(g_inputDeviceType, 5);
  EXPECT_EQ(g_keyboardNewGeneration, 1);
  EXPECT_EQ(g_keyboardTraceOn, 1);
  EXPECT_EQ(g_digitizerProtocol, 2);
  EXPECT_EQ(g_ncStartOnlyFromPlc, 1);
  EXPECT_EQ(g_transmitControl, 0);  // "on" is neither ON nor OFF: the NT default
  EXPECT_EQ(g_dncControl, 1);
  EXPECT_EQ(g_digitizerControl, 0);
}

TEST_F(IniFilesTest, NetKeysOnlyInClassroomMode) {
  // With g_netState left at 0 by the reset, the [Net] keys are ignored; with 2, "teacher" is
  // accepted in lower case as role 4.
  ASSERT_EQ(ReadProject("[Net]\nStatus=TEACHER\nMachine=YES\n"), 1);
  EXPECT_EQ(g_netRole, 0);
  EXPECT_EQ(g_machineMode, 0);
  g_netState = 2;
  ASSERT_EQ(ReadProject("[Net]\nStatus=teacher\nMachine=YES\nLoginDelay=5\n"), 1);
  EXPECT_EQ(g_netRole, 4);
  EXPECT_EQ(g_machineMode, 1);
  EXPECT_EQ(g_netLoginDelay, 5);
}

TEST_F(IniFilesTest, PathsJoinedToTheProgramFolder) {
  // GlobalProgramPath gains a trailing backslash and also sets the import folder; the relative
  // setting path is joined to the program folder and upper-cased; AcConfigPath joined with
  // MachineName gives both the machine and the 3D view folder.
  ASSERT_EQ(ReadProject("[Paths]\nGlobalProgramPath=D:\\NC\nGlobalSettingPath=set\n"
                        "[AC]\nAcConfigPath=\\AC\nMachineName=mill1\n"),
            1);
  EXPECT_STREQ(g_programDir, "D:\\NC\\");
  EXPECT_STREQ(g_importDir, "D:\\NC\\");
  EXPECT_EQ(std::string(g_settingDir), dir_.path() + "SET\\");
  EXPECT_STREQ(g_machineDir, "\\AC\\MILL1\\");
  EXPECT_STREQ(g_view3dDir, "\\AC\\MILL1\\");
}

TEST_F(IniFilesTest, PathTooLongIsRefusedNotOverrun) {
  // The joined paths are too long, so the read fails with text 200 instead of writing past its
  // buffers.
  std::string longName(120, 'A');
  EXPECT_EQ(ReadProject("[Paths]\nGlobalProgramPath=" + longName.substr(0, 80) + "\n"
                        "[AC]\nAcConfigPath=C:\\" + longName.substr(0, 76) + "\nMachineName=" + longName.substr(0, 60) + "\n"),
            0);
  EXPECT_EQ(g_msgBuffer, Expected(200, dir_ / "proj/PROJECT.INI"));
}

TEST_F(IniFilesTest, LanguageKeyLoadsItsLibrary) {
  // The language code is upper-cased and its library loaded. An unknown code, even a long one, is
  // named in full in the library's file name.
  ASSERT_EQ(ReadProject("[Options]\nLanguage=dt\n"), 1);
  EXPECT_STREQ(g_language, "DT");
  EXPECT_EQ(LanguageText(58), "FEHLER !");
  EXPECT_EQ(ReadProject("[Options]\nLanguage=XY\n"), 0);
  EXPECT_STREQ(g_msgBuffer, "KMXRESXY.DLL could not be found !");
  EXPECT_EQ(ReadProject("[Options]\nLanguage=ENGLISH\n"), 0);
  EXPECT_STREQ(g_msgBuffer, "KMXRESENGLISH.DLL could not be found !");
}

TEST_F(IniFilesTest, CaptionTitleRoundTrip) {
  // The title goes into KAMEX32.INI and is read back from it; a missing simulate-AC option reads
  // as 0.
  ASSERT_EQ(ReadMain("[Presentation]\r\nWindow=NORMAL\r\n"), 1);
  app_WriteCaptionTitle("KAMEX32 Mill");
  char title[256];
  app_ReadCaptionTitle(title);
  EXPECT_STREQ(title, "KAMEX32 Mill");
  EXPECT_EQ(app_ReadSimulateAcOption(), 0);
}

}  // namespace
