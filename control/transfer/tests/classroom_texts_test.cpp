// Texts between classroom stations: sent as open, lines and close, put
// together in a slot per sender and text, shown once complete and answered.
#include "control/transfer/classroom_texts.h"

#include "control/transfer/tests/classroom_fixture.h"

namespace classroom_test {
namespace {

// Language texts are their numbers, so captions can be told apart.
i32 NumberText(u32 number, char* buffer, i32 size) {
  return std::snprintf(buffer, size_t(size), "<%u>", number);
}

Bytes Open(u32 id, const char* sender) { return Cmd(NET_CMD_TEXT_OPEN, U32(id) + Text(sender)); }
Bytes Line(u32 id, u32 serial, const char* sender, const std::string& line) {
  return Cmd(NET_CMD_TEXT_LINE, U32(id) + U32(serial) + Text(sender) + Text(line));
}
Bytes Close(u32 id, const char* sender) { return Cmd(NET_CMD_TEXT_CLOSE, U32(id) + Text(sender)); }

struct Shown {
  std::string caption, text;
  bool operator==(const Shown&) const = default;
};

class ClassroomTexts : public ClassroomFixture {
 protected:
  void SetUp() override { g_textLanguage = NumberText; }
  void TearDown() override {
    g_textLanguage = nullptr;
    ClassroomFixture::TearDown();
  }
  // The operator closes every text shown; the texts are collected.
  void closeEach() {
    plat::SetTextBoxHook([this](plat::TextBoxSpec& box) {
      shown.push_back({box.caption, box.text});
      return plat::IDOK;
    });
  }
  std::vector<Shown> shown;
};

TEST_F(ClassroomTexts, ATextGoesToAStudentWhoAnswersTheTeacher) {
  startTeacherWithStudents();
  net_HandleTeacherCommand(PANEL_TEXT_MODE);
  plat::SetTextBoxHook([](plat::TextBoxSpec& box) {
    EXPECT_EQ(box.caption, "<26>ST3");
    EXPECT_EQ(box.limit, 1000u);
    box.text = "Stop the spindle\nthen the feed\r\nand wait";
    return plat::IDOK;
  });
  net_HandleTeacherCommand(1);
  const Messages text = peer("ST3").received();
  EXPECT_EQ(text, (Messages{Open(1, "ST1"), Line(1, 1, "ST1", "Stop the spindle"), Line(1, 2, "ST1", "then the feed"),
                            Line(1, 3, "ST1", "and wait"), Close(1, "ST1")}));
  EXPECT_TRUE(peer("ST2").received().empty());

  startAcceptedStudent();
  for (const Bytes& m : text) peer("ST1").send("ST2", m);
  net_Poll();  // received
  std::vector<Shown> seen;
  plat::SetTextBoxHook([&seen](plat::TextBoxSpec& box) {
    seen.push_back({box.caption, box.text});
    if (box.readOnly) return 101;  // answer
    box.text = "Done";
    return plat::IDOK;
  });
  net_Poll();  // shown and answered
  EXPECT_EQ(seen, (std::vector<Shown>{{"<83>", "Stop the spindlethen the feedand wait"}, {"<86>", ""}}));
  EXPECT_EQ(peer("ST1").received(), (Messages{Open(1, "ST2"), Line(1, 1, "ST2", "Done"), Close(1, "ST2")}));
  EXPECT_EQ(net_FindTextSlot(TEXT_COMPLETE, -1, nullptr), -1);
  EXPECT_EQ(g_netDialogDepth, 0);
}

// Texts of the same number from two students are kept apart; the teacher's
// text to all comes back to it and is not shown there.
TEST_F(ClassroomTexts, TextsAreKeptApartBySenderAndTheTeachersOwnAreNotShown) {
  startTeacherWithStudents();
  peer("ST2").send("ST1", Open(7, "ST2"));
  peer("ST3").send("ST1", Open(7, "ST3"));
  peer("ST3").send("ST1", Line(7, 1, "ST3", "from three"));
  peer("ST2").send("ST1", Line(7, 1, "ST2", "from two"));
  peer("ST2").send("ST1", Line(7, 1, "ST2", "from two"));  // the same line again
  peer("ST2").send("ST1", Close(7, "ST2"));
  peer("ST3").send("ST1", Close(7, "ST3"));
  g_netTextToAll = 1;
  net_SendText("to everybody");
  EXPECT_EQ(peer("ST4").received(), (Messages{Open(1, "ST1"), Line(1, 1, "ST1", "to everybody"), Close(1, "ST1")}));
  net_Poll();
  closeEach();
  net_Poll();
  net_Poll();
  net_Poll();
  EXPECT_EQ(shown, (std::vector<Shown>{{"<28>ST2", "from two"}, {"<28>ST3", "from three"}}));
  EXPECT_EQ(g_netTextToAll, 0);  // a close message ends "to all"
}

// Answering a text keeps the teacher in text mode; sending from text mode
// afterwards ends it.
TEST_F(ClassroomTexts, AnAnswerKeepsTheTeacherInTextMode) {
  startTeacherWithStudents();
  net_HandleTeacherCommand(PANEL_TEXT_MODE);
  for (const Bytes& m : {Open(4, "ST2"), Line(4, 9, "ST2", "ready?"), Close(4, "ST2")}) peer("ST2").send("ST1", m);
  net_Poll();
  plat::SetTextBoxHook([](plat::TextBoxSpec& box) {
    if (box.readOnly) return 101;
    box.text = "yes";
    return plat::IDOK;
  });
  net_Poll();
  EXPECT_EQ(peer("ST2").received(), (Messages{Open(1, "ST1"), Line(1, 1, "ST1", "yes"), Close(1, "ST1")}));
  EXPECT_EQ(g_netTextMode, 1);
  net_HandleTeacherCommand(1);  // ST3
  EXPECT_EQ(peer("ST3").received().size(), 3u);
  EXPECT_EQ(g_netTextMode, 0);
}

// A slot takes 2999 characters; a line beyond is dropped, a text without
// its opening is lost, one whose name is not its sender's is not taken.
TEST_F(ClassroomTexts, ReceivedTextsAreBoundedAndTakenOnlyFromTheirSender) {
  startTeacherWithStudents();
  const std::string k(199, 'k'), last(14, 'l');
  std::string whole;
  peer("ST2").send("ST1", Open(1, "ST2"));
  for (u32 serial = 1; serial <= 15; ++serial, whole += k) peer("ST2").send("ST1", Line(1, serial, "ST2", k));
  peer("ST2").send("ST1", Line(1, 16, "ST2", last));  // 2999 characters and the NUL
  peer("ST2").send("ST1", Line(1, 17, "ST2", "z"));   // one too many: dropped
  peer("ST2").send("ST1", Close(1, "ST2"));
  peer("ST3").send("ST1", Line(2, 1, "ST3", "no opening"));
  peer("ST3").send("ST1", Close(2, "ST3"));
  peer("ST4").send("ST1", Open(3, "ST3"));  // under another station's name
  peer("ST4").send("ST1", Close(3, "ST3"));
  const u32 dropped = g_netDroppedCount;
  net_Poll();
  EXPECT_EQ(g_netDroppedCount - dropped, 2u);
  closeEach();
  for (int i = 0; i < 3; ++i) net_Poll();
  EXPECT_EQ(shown, (std::vector<Shown>{{"<28>ST2", whole + last}}));
}

// A typed line longer than a line message goes in pieces and arrives whole.
TEST_F(ClassroomTexts, ALongLineArrivesWhole) {
  startTeacherWithStudents();
  std::string typed;
  for (int i = 0; i < 1000; ++i) typed += char('a' + i % 26);
  std::snprintf(g_netTargetStation, sizeof g_netTargetStation, "ST2");
  net_SendText(typed.c_str());
  const Messages sent = peer("ST2").received();
  ASSERT_EQ(sent.size(), 2u + 6u);  // 5 x 199 + 5
  std::string joined;
  for (size_t i = 1; i + 1 < sent.size(); ++i) joined += sent[i].substr(14, sent[i].size() - 15);
  EXPECT_EQ(joined, typed);
}

TEST_F(ClassroomTexts, WithoutDialogsATextIsDiscardedUnread) {
  startAcceptedStudent();
  g_netNoDialogs = 1;
  closeEach();
  for (const Bytes& m : {Open(1, "ST1"), Line(1, 1, "ST1", "hello"), Close(1, "ST1")}) peer("ST1").send("ST2", m);
  net_Poll();
  net_Poll();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(net_FindTextSlot(TEXT_COMPLETE, -1, nullptr), -1);
  EXPECT_STREQ(g_netTextSender, "ST1");
}

// The control cycle polls on while a text is shown: the next text waits
// for the dialog to close.
TEST_F(ClassroomTexts, OneTextIsShownAtATime) {
  startAcceptedStudent();
  for (u32 id : {1u, 2u})
    for (const Bytes& m : {Open(id, "ST1"), Line(id, id, "ST1", "text " + std::to_string(id)), Close(id, "ST1")})
      peer("ST1").send("ST2", m);
  net_Poll();
  u32 depth = 0;
  plat::SetTextBoxHook([&](plat::TextBoxSpec& box) {
    shown.push_back({box.caption, box.text});
    depth = g_netDialogDepth;
    net_Poll();  // from inside the dialog
    return plat::IDOK;
  });
  net_Poll();
  EXPECT_EQ(shown, (std::vector<Shown>{{"<83>", "text 1"}}));
  EXPECT_EQ(depth, 1u);
  net_Poll();
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(g_netDialogDepth, 0);
}

}  // namespace
}  // namespace classroom_test
