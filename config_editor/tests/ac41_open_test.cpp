// Opening AC41 machine data through the program's commands, and what may
// be written from a document whose file was not read whole.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "config_editor/app/main_frame.h"
#include "config_editor/documents/listing.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/project_fixture.h"
#include "platform/sys/files.h"

namespace {

using srnq_test::ProjectTest;

constexpr const char* kMachineFile = "PROJ/MACHINE/_MSD1_41.DAT";

// A program with a project whose machine data live in PROJ/MACHINE, a
// diskette folder, and an operator of the level that may export.
class Ac41OpenTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    Write("SRNQ.INI", "[Options]\r\nLanguage=EN\r\n[ControlSystems]\r\nSystem P=CS.INI\r\n[Diskette]\r\nA=" +
                          Path("FLOPPY_A") + "\r\n");
    std::filesystem::create_directories(tmp / "FLOPPY_A");
    ASSERT_TRUE(CPassword::StorePassword(3, "MACHINE", Path("SRNQ.INI"), 10));
    CProfile::WriteConfigValue("Mill", "MsdFile", "_MSD1_41.DAT");
    CProfile::WriteConfigValue("Mill", "_MSD1_41.DAT", "MACHINE");
    CProfile::WriteConfigValue("ConfigFiles", "_MSD1_41.DAT", "MSD.*");
    Write("MSD.MEN", "[Menu]\r\nTitleText=Machine data\r\nParam=Rapid\r\n"
                     "[Rapid]\r\nTitleText=Rapid X\r\nProtection=0\r\nShowType=EDITFIELD\r\nEditType=NUMBER\r\n"
                     "Section=$KMSD\r\nKeyword=L12\r\n");
    Write("PROJ/MILL.MRK", "");
    SetExportAnswerForTest([this](const std::string&, const std::string&) { return Path("OUT.IDC"); });
  }
  void TearDown() override {
    SetExportAnswerForTest(nullptr);
    ProjectTest::TearDown();
  }
  void Start() {
    ASSERT_TRUE(app->InitInstance({}));
    app->password.LoadLevelWords(Path("SRNQ.INI"));
    app->password.CheckPassword("MACHINE");
    ASSERT_EQ(app->password.GetAccessLevel(), 3);
  }
  CVardoDoc* OpenDocument() {
    CVardoFrameWnd* window = app->MainFrame()->ActiveDocumentWindow();
    return window != nullptr ? window->Document() : nullptr;
  }
  // Save, the diskette copy and the export, each after the open command.
  void SaveCopyAndExport() {
    app->OnCommand(ID_OPEN_MACHINE_DATA);
    app->OnCommand(ID_FILE_SAVE);
    app->CloseActiveDocument();
    QApplication::processEvents();
    app->OnCommand(ID_MACHINE_DATA_TO_DISK);
    app->OnCommand(ID_MACHINE_DATA_EXPORT);
  }
  bool Exists(const char* rel) { return plat::FileExists(Path(rel).c_str()); }
};

// A file the parser stops in: shown as far as it was read, never written.
TEST_F(Ac41OpenTest, AFileReadUpToAnErrorIsShownButNeverWritten) {
  const struct {
    const char* damage;
    const char* error;
  } cases[] = {
      {"BX 3\r\n", "An address without its number. Line 5"},
      {"$KMSD1\r\n", "Unknown group. Line 5"},
  };
  Start();
  for (const auto& c : cases) {
    const std::string text = std::string("#MaschinenNummer M12-1\r\n$AMSD\r\nB0 1\r\n$KMSD0\r\n") + c.damage +
                             "L12 500\r\n$KSET0\r\nL0 5\r\n";
    Write(kMachineFile, text);
    boxes.clear();
    app->OnCommand(ID_OPEN_MACHINE_DATA);
    ASSERT_TRUE(app->project.IsMsdMode()) << c.damage;
    CVardoDoc* doc = OpenDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetValue("", "$AMSD", "B0", 0, "", "", nullptr), "1");
    ASSERT_EQ(boxes.size(), 1u) << boxes[1];
    EXPECT_NE(boxes[0].find(c.error), std::string::npos) << boxes[0];
    // Edits are refused with the reason.
    EXPECT_EQ(doc->SetValue("", "$KMSD", "L12", "7", 0, "", "", 1), -1);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("error in line 5"), std::string::npos) << boxes[1];
    EXPECT_NE(boxes[1].find("the file stays unchanged"), std::string::npos) << boxes[1];
    EXPECT_FALSE(doc->IsModified());
    app->CloseActiveDocument();
    QApplication::processEvents();

    boxes.clear();
    SaveCopyAndExport();
    EXPECT_EQ(tmp.Read(kMachineFile), text) << c.damage;
    EXPECT_FALSE(Exists("FLOPPY_A/_MSD1_41.DAT"));
    EXPECT_FALSE(Exists("OUT.IDC"));
    // The parse error and the refusal, for each of the three commands.
    ASSERT_EQ(boxes.size(), 6u);
    for (size_t i = 1; i < 6; i += 2) EXPECT_EQ(boxes[i], boxes[1]);
  }
}

// A socket stands for a file that exists but cannot be read.
bool MakeUnreadable(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return bound;
}

TEST_F(Ac41OpenTest, CancelAtAnUnreadableFileEndsTheCommand) {
  Start();
  ASSERT_TRUE(MakeUnreadable(Path(kMachineFile)));
  answer = plat::IDCANCEL;
  SaveCopyAndExport();
  EXPECT_FALSE(app->project.IsMsdMode());
  EXPECT_EQ(OpenDocument(), nullptr);
  EXPECT_FALSE(Exists("FLOPPY_A/_MSD1_41.DAT"));
  EXPECT_FALSE(Exists("OUT.IDC"));
  EXPECT_TRUE(std::filesystem::is_socket(Path(kMachineFile)));
  // One question for each of the three commands, nothing else.
  ASSERT_EQ(boxes.size(), 3u);
  for (const std::string& box : boxes) {
    EXPECT_NE(box.find(tmp / "PROJ/MACHINE/_MSD1_41.DAT cannot be opened"), std::string::npos) << box;
  }
}

// Without a diskette folder the copy said the diskette could not be
// written, and Retry asked again.
TEST_F(Ac41OpenTest, CopyWithoutADisketteFolderSaysWhatToSetUp) {
  Write(kMachineFile, "$AMSD\r\nB0 1\r\n");
  Start();
  CProfile::WriteIniValue("Diskette", "A", "", Path("SRNQ.INI"));
  plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
    boxes.push_back(text);
    return boxes.size() < 3 ? plat::IDRETRY : plat::IDCANCEL;
  });
  app->OnCommand(ID_MACHINE_DATA_TO_DISK);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("No diskette folder is set up"), std::string::npos) << boxes[0];
  EXPECT_FALSE(app->project.IsMsdMode());
}

}  // namespace
