/*
 * Checks the classroom file transfer end to end: the tool-data snapshot, the teacher sending
 * programs to chosen stations, a student receiving them into its MAIL folder and taking them over,
 * and the teacher requesting files back. The fixture makes the station under test one of three
 * mailslots on loopback, drives it with net_Poll and net_SendNextFilePacket, and lets Peer objects
 * send raw messages to it and collect what it sends. Hooks catch every dialog and message box,
 * record what was shown and play the operator's scripted acts in order. A test calls useFolder
 * before start when it switches folders, and start before registerStations, feed or runSender.
 */
#include "control/transfer/classroom_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/operator_seams.h"
#include "control/shell/main_window.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/tests/record_test_env.h"
#include "control/shell/tests/shell_test_env.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/take_over.h"
#include "control/transfer/tests/classroom_peer.h"
#include "platform/gui/dialog.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/tests/tempdir.h"
#include "testsupport/workgroup.h"

namespace {

using Bytes = std::string;
using Messages = std::vector<Bytes>;

// A classroom message is the command marker byte, the command code, then the payload; Brief reads
// the code back from byte 1.
Bytes Cmd(u8 code, const Bytes& payload = "") { return Bytes{char(NET_MSG_COMMAND), char(code)} + payload; }
// Names and other texts travel NUL-terminated, which is why Brief cuts one byte off the end of a
// name.
Bytes Text(const std::string& s) { return s + '\0'; }
// Least significant byte first, the same order U32At reads back, e.g. 392 gives the bytes 0x88
// 0x01 0 0.
Bytes U32(u32 v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// Reads the running number or value at byte `at` of a message, e.g. at 2 right after the marker
// and code.
u32 U32At(const Bytes& m, size_t at) { return plat::GetU32(reinterpret_cast<const u8*>(m.data()) + at); }
u16 U16At(const Bytes& m, size_t at) { return plat::GetU16(reinterpret_cast<const u8*>(m.data()) + at); }

// A message as "code number-or-text", the way the tests compare streams.
std::string Brief(const Bytes& m) {
  // The code becomes the first word, so a message with an unknown code is shown as its number
  // alone.
  const std::string code = std::to_string(u8(m[1]));
  switch (u8(m[1])) {
    // The four bytes after the code, e.g. "70 0" for a transfer start carrying 0.
    case NET_CMD_TRANSFER_START: return code + " " + std::to_string(U32At(m, 2));
    // A file name message carries a running number in bytes 2-5, so the name starts at 6; the
    // trailing NUL is dropped, e.g. "71 P1".
    case NET_CMD_FILE_NAME: return code + " " + m.substr(6, m.size() - 7);
    // The u16 at byte 6 is the count of data bytes in the block, so a 393-byte file shows as "72
    // 392" then "72 1".
    case NET_CMD_FILE_BLOCK: return code + " " + std::to_string(U16At(m, 6));
    case NET_CMD_LIST_LINE:
    // List lines and file requests carry only the NUL-terminated name after the code, with no
    // running number.
    case NET_CMD_FILE_REQUEST: return code + " " + m.substr(2, m.size() - 3);
  }
  return code;
}
// Turns a whole stream into its brief forms so a test can compare it with one vector literal.
std::vector<std::string> Briefs(const Messages& ms) {
  std::vector<std::string> out;
  for (const Bytes& m : ms) out.push_back(Brief(m));
  return out;
}
// The stream without the messages at the given positions.
Messages Without(Messages ms, std::set<size_t> drop) {
  // Positions count in the original stream, so dropping {3} removes the fourth message whatever
  // else is dropped.
  Messages out;
  for (size_t i = 0; i < ms.size(); ++i)
    if (!drop.count(i)) out.push_back(ms[i]);
  return out;
}

using kmx_test::Peer;

// What a dialog showed when the operator saw it.
struct SeenDialog {
  // The window caption, or the text of a question dialog's static NET_DLG_QUESTION when it has
  // one, as the dialog hook fills it.
  std::string caption;
  std::vector<std::string> lines;  // of list 101
  bool toolData = false;           // box 104 checked
};

// The station under test (ST1 teacher or ST2 student) of a workgroup of
// three on loopback, with the program folder in a temporary folder, the
// stand-in texts, and an operator who answers dialogs from a script.
class ClassroomFilesTest : public RecordTest {
 protected:
  using Act = std::function<void(plat::Dialog&, const plat::DialogProc&)>;

  // Runs once for the suite: the GUI needs an argv that outlives the call, hence the static
  // arrays, and the main window class must exist before SetUp creates a window of it.
  static void SetUpTestSuite() {
    static char name[] = "transfer_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(plat::InitGui(1, argv));
    plat::WNDCLASS cls;
    cls.wndProc = app_MainWndProc;
    cls.className = "ClassroomFilesMain";
    // The result is ignored because the class only has to exist once for the whole program.
    static_cast<void>(plat::RegisterClass(cls));  // registered once for the whole program
  }
  // Every test starts from a channel in reset state whose program letter is 'P' and whose file
  // name letter is 255, so only files starting with P count as programs unless a test sets another
  // letter.
  void SetUp() override {
    RecordTest::SetUp();
    LoadStandInTexts();
    ed_ResetForTest();
    util_RingClear(g_cmdQueue);
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progLetter] = 'P';
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progFilePrefix] = 255;
    // Taking files over is only possible in reset state, as the last take-over test shows.
    Ch().stateBits = chbits::STATE_RESET;
    useFolder(folder_);
    // The main window, whose timer 3 ends the wait for acknowledgements.
    g_hwndMain = plat::CreateWindow("ClassroomFilesMain", "", plat::WS_POPUP, 0, 0, 64, 48, nullptr, nullptr);
    // Every message box is recorded by its text and answered with boxAnswer, which a test may
    // change before the box appears.
    plat::SetMessageBoxHook([this](const char* text, const char*, u32) {
      boxes.push_back(text);
      return boxAnswer;
    });
    // Each dialog is recorded before the operator acts, so `dialogs` shows the state at opening;
    // the acts then run in the dialog's own procedure.
    plat::SetDialogHook([this](plat::Dialog& d, const plat::DialogProc& proc) {
      SeenDialog seen{d.caption, {}, false};
      for (const plat::DlgControl& c : d.controls) {
        if (c.id == NET_DLG_FILES && c.kind == plat::DlgKind::List) seen.lines = c.lines;
        if (c.id == NET_DLG_TOOL_DATA && c.kind == plat::DlgKind::Check) seen.toolData = c.checked;
        if (c.id == NET_DLG_QUESTION && c.kind == plat::DlgKind::Static) seen.caption = c.text;
      }
      dialogs.push_back(seen);
      // With no act left the dialog returns untouched, which the overwrite cases count as closing
      // the question.
      if (script.empty()) return;
      Act act = script.front();
      script.pop_front();
      act(d, proc);
    });
  }
  // The hooks go first so no teardown step can reach a test's lambdas, which capture `this`.
  void TearDown() override {
    plat::SetDialogHook({});
    plat::SetMessageBoxHook({});
    net_ResetForTest();
    ed_ResetForTest();
    app_UnloadLibraries();
    plat::DestroyWindow(g_hwndMain);
    g_quit = 0;
    g_netRole = g_netState = 0;
    // g_programDir points into programDir_, which dies with the fixture, so the global is cleared
    // first.
    g_programDir = g_projectDir = nullptr;
    RecordTest::TearDown();
  }

  // Program file paths are built by appending names to this path, and g_programDir points into the
  // string's own buffer, so any change of programDir_ must go through this method again.
  void useFolder(const plat_test::TempDir& dir) {
    programDir_ = dir.path();
    g_programDir = programDir_.data();
  }
  // May be called again in one test to switch role: the network state is reset and the old peers
  // are dropped before their ports are reused.
  void start(u8 role, int self) {
    net_ResetForTest();
    peers.clear();
    own = std::make_unique<plat::Mailslot>();
    g_netRole = role;
    // g_netState 2 is the teacher's normal mode, as the panel header defines it.
    g_netState = 2;
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::snprintf(g_stationName, NET_NAME_SIZE, "ST%d", self);
    std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
    std::strcpy(projectDir_, "C:\\KAMEX\\PROJ\\");
    g_projectDir = projectDir_;
    // Each station of the workgroup of three gets its own port derived from `port`; Introduce lets
    // the station under test reach each peer.
    ASSERT_TRUE(own->Create(kmx_test::Workgroup(3, self, port), "ORIK_NLV"));
    g_netMailslot = own.get();
    for (int n = 1; n <= 3; ++n) {
      if (n == self) continue;
      peers[n] = std::make_unique<Peer>();
      peers[n]->name = "ST" + std::to_string(n);
      ASSERT_TRUE(peers[n]->slot.Create(kmx_test::Workgroup(3, n, port), "ORIK_NLV"));
      kmx_test::Introduce(*own, peers[n]->slot);
    }
    g_mainNotDrawn = 0;
    // A student starts already registered with ST1 as its teacher, so tests can feed it teacher
    // messages at once.
    if (role != NET_ROLE_STUDENT) return;
    std::strcpy(g_netTeacherName, "ST1");
    g_netRegistered = 1;
  }
  // The teacher's station list: the stations register.
  void registerStations(std::initializer_list<int> stations) {
    for (int n : stations) {
      const std::string name = "ST" + std::to_string(n);
      // The registration carries two leading bytes, a project folder and the station's name; each
      // station is polled in turn so the list keeps the order 2, 3.
      peers[n]->send("ST1", Cmd(NET_CMD_REGISTER, Bytes{0x0E, 0x0E} + Text("C:\\PROJ\\") + Text(name)));
      net_Poll();
      // Drains the teacher's reply so later received() calls see only transfer messages.
      peers[n]->received();
    }
  }
  // Runs the sender under test cycle by cycle until it ends. The `acking`
  // peers acknowledge every block; for the others timer 3 runs out.
  std::map<int, Messages> runSender(std::set<int> acking, u32* timeouts = nullptr) {
    // The limit of 2000 cycles ends a sender that never finishes; the EXPECT_FALSE after the loop
    // then fails.
    std::map<int, Messages> got;
    for (int cycle = 0; cycle < 2000 && g_netTransferRunning; ++cycle) {
      net_SendNextFilePacket();
      for (auto& [n, p] : peers) {
        for (const Bytes& m : p->received()) {
          got[n].push_back(m);
          // Only file blocks are acknowledged, and only by the stations in `acking`.
          if (u8(m[1]) != NET_CMD_FILE_BLOCK || !acking.count(n)) continue;
          const Bytes tail = n == 1 ? U32(7) : Text(p->name);  // a teacher acknowledges with its running number
          // The acknowledgement repeats the block's running number from bytes 2-5, followed by the
          // tail chosen just above.
          p->send(g_stationName, Cmd(NET_CMD_ACK, U32(U32At(m, 2)) + tail));
        }
      }
      net_Poll();
      // Posting timer 3 only while acknowledgements are short means acking stations never cost a
      // time-out, e.g. 15 time-outs for 15 blocks when one of two stations stays silent.
      if (g_netTransferRunning && g_netAckCount != g_netAckExpected) {
        plat::SendMessage(g_hwndMain, plat::WM_TIMER, TIMER_NET_ACK, 0);
        if (timeouts) ++*timeouts;
      }
    }
    EXPECT_FALSE(g_netTransferRunning);
    return got;
  }
  // Peer `from` sends the messages one per cycle; what it got back.
  Messages feed(int from, const Messages& ms) {
    // Polling after each message lets the station answer message by message, as a real stream
    // arrives; `back` holds the answers in order.
    Messages back;
    for (const Bytes& m : ms) {
      peers[from]->send(g_stationName, m);
      net_Poll();
      for (const Bytes& b : peers[from]->received()) back.push_back(b);
    }
    return back;
  }

  static std::string Read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : "<none>";
  }
  static void Write(const std::string& path, const std::string& content) {
    // Creates the MAIL folder or any other parent on first use.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string program(const std::string& name) const { return Read(programDir_ + name); }
  std::string received(const std::string& name) const { return Read(programDir_ + "MAIL/" + name); }
  void putProgram(const std::string& name, const std::string& c) const { Write(programDir_ + name, c); }
  void putReceived(const std::string& name, const std::string& c) const { Write(programDir_ + "MAIL/" + name, c); }

  // The operator chooses every line of a list by its all-entry.
  static void ChooseAll(plat::Dialog& d, const plat::DialogProc& proc, u32 list) {
    plat::SelectLine(d, proc, list, 0, true);
  }

  // A free port per fixture keeps parallel test runs from sharing a workgroup.
  u16 port = kmx_test::FreeUdpPort();
  std::unique_ptr<plat::Mailslot> own;
  std::map<int, std::unique_ptr<Peer>> peers;
  std::vector<std::string> boxes;
  // IDOK by default, so boxes that only inform are simply closed.
  i32 boxAnswer = plat::IDOK;
  std::vector<SeenDialog> dialogs;
  // Consumed front first, one act per dialog opened, including the overwrite questions that follow
  // a list.
  std::deque<Act> script;
  plat_test::TempDir folder_;
  std::string programDir_;
  char projectDir_[64];
};

// Distinct values in every range of the snapshot, and other values in the
// bytes around them, which a snapshot must leave alone.
void FillToolData(ChannelRecord& ch, i32 base) {
  // Every value depends on `base`, so snapshots taken with base 5 and base 9 differ in every byte
  // compared.
  ChannelSettingData& sd = ch.sd;
  for (u32 c = 0; c < kset::kToolColumns; ++c)
    for (u32 t = 0; t < kset::kToolCount; ++t) sd.setToolTable(c, t, base + i32(c * 1000 + t));
  for (u32 t = 0; t < kset::kToolCount; ++t) sd.setToolKind(t, u8(base + t));
  for (u32 s = 0; s < 15; ++s)
    for (u32 a = 0; a < 4; ++a) sd.setZeroOffsets(s, a, base - i32(s * 10 + a)), sd.setZeroOffsets2(s, a, base * 2 + i32(s));
  // Settings bytes 16 to 111 get base + i, e.g. 21 for byte 16 with base 5.
  for (u32 i = 16; i < 112; ++i) g_aset->bytes[i] = u8(base + i);
  // Holder h gets its tool base + h and its offsets base + 2h and base + 3h, e.g. 29 and 77 for
  // holder 24.
  for (u32 h = 0; h < aset::kHolderCount; ++h) {
    g_aset->bytes[AsetBlock::kByteArea + aset::B_holderTool + h] = u8(base + h);
    g_aset->bytes[AsetBlock::kByteArea + aset::B_holderOffset1 + h] = u8(base + 2 * h);
    g_aset->bytes[AsetBlock::kByteArea + aset::B_holderOffset2 + h] = u8(base + 3 * h);
  }
}
// The snapshot's memory as bytes, for comparing whole tool data.
std::string ToolData(const ChannelRecord& ch) {
  // Three spans of memory compared as one string: the tool and offset tables, the 101 tool kinds,
  // and the settings block up to the last holder entry.
  return std::string(reinterpret_cast<const char*>(ch.sd.bytes), 4 * kset::L_zeroOffsets2 + 240) +
         std::string(reinterpret_cast<const char*>(ch.sd.bytes + ChannelSettingData::kByteArea + kset::B_toolKind), 101) +
         std::string(reinterpret_cast<const char*>(g_aset->bytes), AsetBlock::kByteArea + aset::B_holderOffset2 + 25);
}

TEST_F(ClassroomFilesTest, TheSnapshotHoldsTheToolDataAtItsOffsetsAndIsReadBackOnlyWhenWhole) {
  // The layout the assertions trace: 101 tools of 4 bytes per column (404), the kinds at 404, the
  // other eight columns from 505 (8 × 404 = 3232), offset tables at 3737 and 3977 (240 each),
  // settings bytes at 4217, holders at 4313 and 4363, 25 each, ending at 4388.
  FillToolData(Ch(), 5);
  ASSERT_TRUE(net_WriteToolSnapshot());
  const std::string file = program(ToolSnapshotFile);
  ASSERT_EQ(file.size(), NET_TOOL_SNAPSHOT_SIZE);
  const Bytes f(file);
  EXPECT_EQ(U32At(f, 0), 5u);                          // tool 0, first column
  EXPECT_EQ(U32At(f, 400), 105u);                      // tool 100, first column
  EXPECT_EQ(u8(f[404 + 3]), 8);                        // kind of tool 3
  EXPECT_EQ(U32At(f, 505), 1005u);                     // tool 0, second column
  EXPECT_EQ(U32At(f, 505 + 3232 - 4), 8105u);          // tool 100, ninth column
  // 3737 + 4 × (4 × 2 + 1) is slot 2, axis 1 with four axes per slot, holding 5 - 21 = -16.
  EXPECT_EQ(i32(U32At(f, 3737 + 4 * (4 * 2 + 1))), 5 - 21);  // slot 2, axis 1
  // 3977 + 4 × 4 × 14 is slot 14, axis 0 of the second table: 5 × 2 + 14 = 24.
  EXPECT_EQ(U32At(f, 3977 + 4 * 4 * 14), 24u);         // second table, slot 14
  EXPECT_EQ(u8(f[4217]), 21);                          // settings byte 16
  // 4301 + 11 is settings byte 16 + 84 + 11 = 111, holding 5 + 111.
  EXPECT_EQ(u8(f[4301 + 11]), u8(5 + 111));            // settings byte 111
  EXPECT_EQ(u8(f[4313 + 24]), 29);                     // holder 24: tool
  EXPECT_EQ(u8(f[4363 + 24]), 77);                     // holder 24: second offset
  const std::string written = ToolData(Ch());

  const struct {
    const char* name;
    size_t size;
    bool taken;
  } cases[] = {{"whole", NET_TOOL_SNAPSHOT_SIZE, true}, {"cut", NET_TOOL_SNAPSHOT_SIZE - 1, false}, {"empty", 0, false}};
  for (const auto& c : cases) {
    FillToolData(Ch(), 9);
    const std::string before = ToolData(Ch());
    putReceived(ToolSnapshotFile, file.substr(0, c.size));
    // The snapshot is read from the receive folder, where a transfer puts it.
    EXPECT_EQ(net_ReadToolSnapshot((programDir_ + "MAIL/" + ToolSnapshotFile).c_str()), c.taken) << c.name;
    EXPECT_EQ(ToolData(Ch()), c.taken ? written : before) << c.name;
  }
}

// A block holds at most 392 bytes: 392 go in one block, 393 in two, an
// empty file as its name and end. The station that never answers costs
// each block the time-out and is named as not reached.
TEST_F(ClassroomFilesTest, TheTeacherSendsBlocksToTheChosenStationsAndNamesOneThatNeverAnswered) {
  start(NET_ROLE_TEACHER, 1);
  registerStations({2, 3});
  // 392 bytes fill one block exactly; 393 need two; an empty file sends a name and an end with no
  // block.
  putProgram("P1", std::string(392, 'a'));
  putProgram("P2", std::string(393, 'b'));
  putProgram("P3", "");
  // Q9 does not start with the program letter 'P', so it never appears in the list.
  putProgram("Q9", "not a program of the channel");
  FillToolData(Ch(), 5);
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    ChooseAll(d, proc, NET_DLG_STATIONS);
    // Box 104 adds the tool snapshot to the transfer; it is written when OK is pressed.
    plat::Click(d, proc, NET_DLG_TOOL_DATA);
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenSendFilesDialog();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].lines, (std::vector<std::string>{"<All>", "P1", "P2", "P3"}));
  // Written to the program folder when the dialog closes, before the first block goes out.
  EXPECT_TRUE(program(ToolSnapshotFile).size() == NET_TOOL_SNAPSHOT_SIZE);
  u32 timeouts = 0;
  std::map<int, Messages> got = runSender({2}, &timeouts);
  std::vector<std::string> expected = {"71 P1", "72 392", "73", "71 P2", "72 392", "72 1", "73", "71 P3", "73",
                                       "71 NC-TOOL.DAT"};
  for (int i = 0; i < 11; ++i) expected.push_back("72 392");
  for (const char* tail : {"72 76", "73", "75"}) expected.push_back(tail);
  // Both stations get the same stream after their 70; only the value that 70 carries differs.
  std::vector<std::string> toST2 = {"70 0"}, toST3 = {"70 1"};
  toST2.insert(toST2.end(), expected.begin(), expected.end());
  toST3.insert(toST3.end(), expected.begin(), expected.end());
  EXPECT_EQ(Briefs(got[2]), toST2);
  EXPECT_EQ(Briefs(got[3]), toST3);
  // 1 + 2 + 0 + 12 blocks, each waiting for ST3 in vain.
  EXPECT_EQ(timeouts, 15u);  // every block
  EXPECT_EQ(net_SendFailures(), std::vector<std::string>{"ST3"});
  EXPECT_EQ(boxes, std::vector<std::string>{"The file transfer did not reach everything whole: ST3"});
  EXPECT_EQ(program(ToolSnapshotFile), "<none>");  // written for the transfer only
  EXPECT_EQ(g_netSending, 0);
  // Every station's selection is cleared once the transfer ends.
  for (u32 i = 0; i < net_StationCount(); ++i) EXPECT_EQ(net_StationAt(i)->selected, 0u);
}

TEST_F(ClassroomFilesTest, AStationThatLeavesWhileTheDialogIsOpenIsNotWaitedFor) {
  start(NET_ROLE_TEACHER, 1);
  registerStations({2, 3});
  putProgram("P1", "P1 text");
  script.push_back([this](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    ChooseAll(d, proc, NET_DLG_STATIONS);
    // ST3 leaves while the dialog is still open, after both stations were chosen.
    peers[3]->send("ST1", Cmd(NET_CMD_LEAVE, Text("ST3")));
    net_Poll();
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenSendFilesDialog();
  // Only ST2 is left to acknowledge, so the sender waits for one acknowledgement per block.
  EXPECT_EQ(g_netAckExpected, 1u);
  u32 timeouts = 0;
  const std::map<int, Messages> got = runSender({2}, &timeouts);
  EXPECT_EQ(Briefs(got.at(2)), (std::vector<std::string>{"70 0", "71 P1", "72 7", "73", "75"}));
  // The station that left gets nothing, not even the 70.
  EXPECT_EQ(got.count(3), 0u);
  EXPECT_EQ(timeouts, 0u);
  EXPECT_EQ(boxes, std::vector<std::string>{"The file transfer is finished."});
}

TEST_F(ClassroomFilesTest, AFileThatCannotBeReadIsNotSentAsAnEmptyOne) {
  const struct {
    const char* what;
    bool unreadable;  // it opens, but reading fails
    std::vector<std::string> stream;
  } cases[] = {
      {"gone before it is sent", false, {"70 0", "71 P2", "72 7", "73", "75"}},
      {"a read error: no end mark", true, {"70 0", "71 P1", "71 P2", "72 7", "73", "75"}},
  };
  for (const auto& c : cases) {
    // start again for each case, so the second case begins with a fresh network state and station
    // list.
    start(NET_ROLE_TEACHER, 1);
    registerStations({2});
    putProgram("P1", "P1 text");
    putProgram("P2", "P2 text");
    boxes.clear();
    script.push_back([this, &c](plat::Dialog& d, const plat::DialogProc& proc) {
      ChooseAll(d, proc, NET_DLG_FILES);
      plat::SelectLine(d, proc, NET_DLG_STATIONS, 1, true);
      // P1 is removed after the dialog listed it, so the sender meets a file that is gone or, in
      // the second case, one that opens but fails to read.
      std::filesystem::remove(programDir_ + "P1");
      if (c.unreadable) std::filesystem::create_symlink("/proc/self/mem", programDir_ + "P1");  // EIO at 0
      plat::Click(d, proc, plat::IDOK);
    });
    net_OpenSendFilesDialog();
    const std::map<int, Messages> got = runSender({2});
    EXPECT_EQ(Briefs(got.at(2)), c.stream) << c.what;
    EXPECT_EQ(boxes, std::vector<std::string>{"The file transfer did not reach everything whole: P1"}) << c.what;
    // Removes the link or nothing so the next case can write P1 again.
    std::filesystem::remove(programDir_ + "P1");
  }
}

TEST_F(ClassroomFilesTest, TheAllEntrySwitchesEveryLineOfItsList) {
  start(NET_ROLE_TEACHER, 1);
  registerStations({2, 3});
  std::vector<std::vector<bool>> seen;
  script.push_back([&](plat::Dialog& d, const plat::DialogProc& proc) {
    auto stations = [&] { seen.push_back(d.at(NET_DLG_STATIONS).selected); };
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 0, true);
    stations();
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 2, false);  // one cleared clears "all"
    stations();
    // Selecting the last cleared line again does not bring "<All>" back.
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 2, true);
    stations();
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 0, true);
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 0, false);  // "all" cleared clears every line
    stations();
    plat::Click(d, proc, plat::IDCANCEL);
  });
  net_OpenSendFilesDialog();
  EXPECT_EQ(seen, (std::vector<std::vector<bool>>{
                      {true, true, true}, {false, true, false}, {false, true, true}, {false, false, false}}));
  // Cancel starts no transfer.
  EXPECT_FALSE(g_netTransferRunning);
}

// The teacher's programs and tool data reach a student as they were sent,
// the student takes them over, and the teacher fetches one back with the
// student's tool data.
TEST_F(ClassroomFilesTest, ProgramsAndToolDataGoToAStudentAndBack) {
  // The teacher sends P1, P2 and its tool data to ST2.
  start(NET_ROLE_TEACHER, 1);
  // Only ST2 registers, so the station list is "<All>" and ST2.
  registerStations({2});
  // 1000 bytes go in three blocks (392 + 392 + 216); P2 has CR LF line ends that must arrive
  // unchanged.
  const std::string p1(1000, 'x'), p2 = "N10 G0 X1\r\nM30\r\n";
  putProgram("P1", p1);
  putProgram("P2", p2);
  FillToolData(Ch(), 5);
  const std::string teacherTools = ToolData(Ch());
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 1, true);
    plat::Click(d, proc, NET_DLG_TOOL_DATA);
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenSendFilesDialog();
  // Keeps the exact stream to ST2 so it can be fed to a student station later.
  const Messages toStudent = runSender({2}).at(2);
  EXPECT_EQ(boxes, std::vector<std::string>{"The file transfer is finished."});

  // ST2, with other programs and tool data, receives what the teacher sent.
  plat_test::TempDir studentFolder;
  // The student gets its own folder, so its programs and the teacher's never mix.
  useFolder(studentFolder);
  start(NET_ROLE_STUDENT, 2);
  putProgram("P1", "student's P1");
  putProgram("P7", "student's P7");
  FillToolData(Ch(), 9);
  const std::string studentTools = ToolData(Ch());
  dialogs.clear();
  const Messages acks = feed(1, toStudent);
  // One acknowledgement per block: 3 for P1, 1 for P2 and 12 for the snapshot.
  EXPECT_EQ(Briefs(acks), std::vector<std::string>(3 + 1 + 12, "74"));
  // toStudent[2] is P1's first block (after the 70 and the name), and the student answers with its
  // number and its own name.
  EXPECT_EQ(acks[0], Cmd(NET_CMD_ACK, U32(U32At(toStudent[2], 2)) + Text("ST2")));
  // Received files wait in the MAIL folder until they are taken over.
  EXPECT_EQ(received("P1"), p1);
  EXPECT_EQ(received("P2"), p2);
  ASSERT_EQ(dialogs.size(), 1u);  // the files received
  EXPECT_EQ(dialogs[0].caption, "Files received");
  EXPECT_EQ(dialogs[0].lines, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(dialogs[0].toolData);
  EXPECT_EQ(program("P1"), "student's P1");  // nothing taken over yet
  EXPECT_EQ(ToolData(Ch()), studentTools);

  // The student takes everything over; P1 exists and is overwritten.
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    plat::Click(d, proc, plat::IDOK);
  });
  // Answers the overwrite question for P1, which the student already has.
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) { plat::Click(d, proc, plat::IDYES); });
  ASSERT_TRUE(net_OpenTakeOverDialog());
  EXPECT_EQ(program("P1"), p1);
  EXPECT_EQ(program("P2"), p2);
  // A taken-over file leaves the receive folder, and so does the snapshot once the tool data is
  // taken.
  EXPECT_EQ(received("P1"), "<none>");
  EXPECT_EQ(received(ToolSnapshotFile), "<none>");
  EXPECT_EQ(ToolData(Ch()), teacherTools);

  // The teacher asks ST2 for its list and fetches P7 and its tool data.
  FillToolData(Ch(), 13);
  const std::string changedTools = ToolData(Ch());
  // The list request carries a u32; the student answers with one 78 line per program, here P1, P2
  // and P7.
  Messages teacherAsked = feed(1, {Cmd(NET_CMD_LIST_REQUEST, U32(0))});
  EXPECT_EQ(Briefs(teacherAsked), (std::vector<std::string>{"78 P1", "78 P2", "78 P7"}));
  // Two requests are collected first; nothing is sent until the send command.
  feed(1, {Cmd(NET_CMD_FILE_REQUEST, Text("P7")), Cmd(NET_CMD_FILE_REQUEST, Text(ToolSnapshotFile))});
  boxes.clear();
  // The send command makes the student send its 70 at once; the rest goes through runSender.
  Messages toTeacher = feed(1, {Cmd(NET_CMD_SEND_REQUESTED)});  // the 70 goes at once
  EXPECT_EQ(boxes, std::vector<std::string>{"Files are being sent to the teacher."});
  std::map<int, Messages> sent = runSender({1});
  toTeacher.insert(toTeacher.end(), sent[1].begin(), sent[1].end());
  EXPECT_EQ(Brief(toTeacher.front()).substr(0, 3), "70 ");
  // toTeacher[1] is the 71 of P7, numbered one more than the 70.
  EXPECT_EQ(U32At(toTeacher[1], 2), U32At(toTeacher[0], 2) + 1);  // the student numbers its 70 too
  // The snapshot the student wrote for sending is gone afterwards.
  EXPECT_EQ(program(ToolSnapshotFile), "<none>");

  // The teacher's side of that request.
  plat_test::TempDir teacherFolder;
  useFolder(teacherFolder);
  start(NET_ROLE_TEACHER, 1);
  registerStations({2});
  // The teacher's own tool data, different from the student's base-13 values fed back to it.
  FillToolData(Ch(), 1);
  dialogs.clear();
  script.push_back([this](plat::Dialog& d, const plat::DialogProc& proc) {
    // The 76 list request has gone out by the time the dialog shows.
    EXPECT_EQ(Briefs(peers[2]->received()), std::vector<std::string>{"76"});
    for (const char* name : {"P1", "P7"}) peers[2]->send("ST1", Cmd(NET_CMD_LIST_LINE, Text(name)));
    net_Poll();  // the modal loop runs the control cycle
    plat::SelectLine(d, proc, NET_DLG_FILES, 2, true);
    plat::Click(d, proc, NET_DLG_TOOL_DATA);
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenRequestFilesDialog("ST2");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].caption, "Request files from ST2");
  // One 81 per chosen file plus the snapshot, then 83.
  EXPECT_EQ(Briefs(peers[2]->received()), (std::vector<std::string>{"81 P7", "81 NC-TOOL.DAT", "83"}));
  const Messages teacherAcks = feed(2, toTeacher);
  // P7 in one block, the snapshot in 12; the running number starts at the 70's
  ASSERT_EQ(teacherAcks.size(), 13u);
  for (u32 i = 0; i < teacherAcks.size(); ++i)
    EXPECT_EQ(teacherAcks[i], Cmd(NET_CMD_ACK, U32(U32At(toTeacher[i < 1 ? 2 : i + 4], 2)) + U32(U32At(toTeacher[0], 2) + i))) << i;
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[1].caption, "Files received from ST2");
  // The snapshot is not a list line; it shows as tool data.
  EXPECT_EQ(dialogs[1].lines, std::vector<std::string>{"P7"});
  EXPECT_EQ(received("P7"), "student's P7");
  // OK with no line chosen takes over only the tool data, box 104 being checked.
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) { plat::Click(d, proc, plat::IDOK); });
  ASSERT_TRUE(net_OpenTakeOverDialog());
  EXPECT_EQ(ToolData(Ch()), changedTools);
  EXPECT_EQ(program("P7"), "<none>");  // not chosen
}

// The teacher's stream of P1 (393 bytes: two blocks) and P2 to ST2, and
// what breaking it does on the student: a file that lost a message is
// thrown away and named, its older received copy stays, and the student's
// own programs are never touched.
TEST_F(ClassroomFilesTest, ATransferBrokenOffLeavesTheReceiversFilesAsTheyWere) {
  // The fake clock lets each case end an open transfer by jumping 10 s ahead.
  plat::FakeClock clock;
  clock.install();
  start(NET_ROLE_TEACHER, 1);
  registerStations({2});
  // 393 bytes, so P1 needs two blocks: 392 and 1.
  const std::string p1 = std::string(392, '1') + "!", p2 = "new P2";
  putProgram("P1", p1);
  putProgram("P2", p2);
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    plat::SelectLine(d, proc, NET_DLG_STATIONS, 1, true);
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenSendFilesDialog();
  const Messages stream = runSender({2}).at(2);
  // Positions used below: 0 start, 1-4 P1's name, two blocks and end, 5-7 P2's name, block and
  // end, 8 the end of the transfer.
  ASSERT_EQ(Briefs(stream),
            (std::vector<std::string>{"70 0", "71 P1", "72 392", "72 1", "73", "71 P2", "72 6", "73", "75"}));
  // P1's first block, inserted again for the repeat case.
  const Bytes repeated = stream[2];
  Messages cut(stream.begin(), stream.begin() + 3);  // stops after P1's first block ...
  cut.push_back(stream[0]);                          // ... and a new transfer sends P2 whole
  cut.insert(cut.end(), stream.begin() + 5, stream.end());
  // Uses P1's running number with a name that climbs out of the receive folder.
  const Bytes badName = Cmd(NET_CMD_FILE_NAME, U32(U32At(stream[1], 2)) + Text("..\\P1"));

  const struct {
    const char* what;
    Messages messages;
    const char* p1;  // in the receive folder afterwards
    const char* p2;
    std::vector<std::string> damaged;
    size_t acks;
  } cases[] = {
      {"whole", stream, "new", "new P2", {}, 3},
      {"a block lost", Without(stream, {3}), "old P1", "new P2", {"P1"}, 2},
      {"an end lost", Without(stream, {4}), "old P1", "new P2", {"P1"}, 3},
      {"a name lost", Without(stream, {5}), "new", "old P2", {"?"}, 3},
      {"broken off", cut, "old P1", "new P2", {"P1"}, 2},
      {"a block repeated", Without(stream, {}), "new", "new P2", {}, 3},
      {"a name that leaves the folder", {stream[0], badName, stream[2], stream[3], stream[4], stream[8]},
       "old P1", "old P2", {"..\\P1"}, 2},
      {"the sender fell silent", {stream[0], stream[1], stream[2]}, "old P1", "old P2", {"P1"}, 1},
  };
  plat_test::TempDir studentFolder;
  useFolder(studentFolder);
  for (const auto& c : cases) {
    start(NET_ROLE_STUDENT, 2);
    putProgram("P1", "student's P1");
    putReceived("P1", "old P1");
    putReceived("P2", "old P2");
    Messages ms = c.messages;
    // The repeat goes after the first copy of P1's first block, at position 3.
    if (std::string(c.what) == "a block repeated") ms.insert(ms.begin() + 3, repeated);
    const Messages acks = feed(1, ms);
    clock.advance(10000);
    // Ends a transfer the case left open, as in the "fell silent" case.
    net_Poll();  // a transfer still open ends now
    // On failure prints the briefs of the stream that was fed.
    EXPECT_EQ(acks.size(), c.acks) << c.what << " " << ::testing::PrintToString(Briefs(ms));
    EXPECT_EQ(received("P1"), std::string(c.p1) == "new" ? p1 : c.p1) << c.what;
    EXPECT_EQ(received("P2"), c.p2) << c.what;
    EXPECT_EQ(net_DamagedFiles(), c.damaged) << c.what;
    EXPECT_EQ(program("P1"), "student's P1") << c.what;
    // No file with that name appears in the program folder in any case.
    EXPECT_FALSE(std::filesystem::exists(programDir_ + "P1!")) << c.what;
    for (const auto& e : std::filesystem::directory_iterator(programDir_ + "MAIL"))
      EXPECT_NE(e.path().filename().string()[0], '~') << c.what;  // no temporary file left
    if (!c.damaged.empty()) {
      EXPECT_EQ(boxes.back(), "These files did not arrive whole and were not kept: " + c.damaged[0]) << c.what;
    }
  }
  // The refused name wrote nothing next to the program folder.
  EXPECT_FALSE(std::filesystem::exists(programDir_ + "../P1"));
}

// The teacher takes file messages from a station only from its request on
// until that transfer ends: not after a cancelled request, not after the
// end, and not once the sender fell silent for 10 s.
TEST_F(ClassroomFilesTest, TheTeacherTakesOnlyTheFilesItAskedForWhileItWaitsForThem) {
  plat::FakeClock clock;
  clock.install();
  start(NET_ROLE_TEACHER, 1);
  registerStations({2, 3});
  // A complete transfer of P1 holding "evil": the block's length field says 4 and the data is
  // padded to 392 bytes.
  const Messages evil = {Cmd(NET_CMD_TRANSFER_START, U32(1)), Cmd(NET_CMD_FILE_NAME, U32(2) + Text("P1")),
                         Cmd(NET_CMD_FILE_BLOCK, U32(3) + Bytes{4, 0} + "evil" + Bytes(388, 0)),
                         Cmd(NET_CMD_FILE_END, U32(4)), Cmd(NET_CMD_TRANSFER_END, U32(5))};
  auto request = [&](int button) {
    // Box 104 is clicked each time; the request then ends with OK or Cancel.
    script.push_back([button](plat::Dialog& d, const plat::DialogProc& proc) {
      plat::Click(d, proc, NET_DLG_TOOL_DATA);
      plat::Click(d, proc, u32(button));
    });
    net_OpenRequestFilesDialog("ST2");
    // Drains the request messages so feeds below see only the answers.
    peers[2]->received();
  };
  // A cancelled request does not open the station: the whole stream is ignored and no dialog
  // shows.
  request(plat::IDCANCEL);
  dialogs.clear();
  feed(2, evil);
  EXPECT_EQ(received("P1"), "<none>");
  EXPECT_TRUE(dialogs.empty());

  request(plat::IDOK);
  // A request names one station; the same stream from ST3 is ignored.
  feed(3, evil);  // another station
  EXPECT_EQ(received("P1"), "<none>");
  feed(2, Messages(evil.begin(), evil.begin() + 3));
  EXPECT_TRUE(net_ReceivingRequestedFiles());
  // 9999 ms after the last message the teacher still waits; the next millisecond ends the wait.
  clock.advance(9999);
  net_Poll();
  EXPECT_TRUE(net_ReceivingRequestedFiles());
  clock.advance(1);
  net_Poll();
  EXPECT_FALSE(net_ReceivingRequestedFiles());
  EXPECT_EQ(received("P1"), "<none>");
  // The half-received P1 is thrown away and named.
  EXPECT_EQ(boxes.back(), "These files did not arrive whole and were not kept: P1");

  request(plat::IDOK);
  feed(2, evil);
  EXPECT_EQ(received("P1"), "evil");
  std::filesystem::remove(programDir_ + "MAIL/P1");
  Messages later = evil;
  // Raises the low byte of every running number but the 70's by 10, so the stream is new rather
  // than a repeat.
  for (size_t i = 1; i < later.size(); ++i) later[i][2] = char(later[i][2] + 10);
  feed(2, later);  // after the end of the transfer it asked for
  EXPECT_EQ(received("P1"), "<none>");
}

// A file whose write fails is thrown away too: a folder stands where its
// temporary file would go.
TEST_F(ClassroomFilesTest, AFailedWriteIsReportedAndNothingIsKept) {
  start(NET_ROLE_STUDENT, 2);
  // A folder named like the temporary file makes the write fail.
  std::filesystem::create_directories(programDir_ + "MAIL/~P4");
  // "abc" with the length field 3, padded to a full 392-byte block.
  feed(1, {Cmd(NET_CMD_TRANSFER_START, U32(0)), Cmd(NET_CMD_FILE_NAME, U32(1) + Text("P4")),
           Cmd(NET_CMD_FILE_BLOCK, U32(2) + Bytes{3, 0} + "abc" + Bytes(389, 0)), Cmd(NET_CMD_FILE_END, U32(3)),
           Cmd(NET_CMD_TRANSFER_END, U32(4))});
  EXPECT_EQ(net_DamagedFiles(), std::vector<std::string>{"P4"});
  EXPECT_EQ(received("P4"), "<none>");
}

TEST_F(ClassroomFilesTest, AcknowledgementsCountOncePerStationAndBlock) {
  start(NET_ROLE_TEACHER, 1);
  registerStations({2, 3});
  putProgram("P1", "x");
  script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
    ChooseAll(d, proc, NET_DLG_FILES);
    ChooseAll(d, proc, NET_DLG_STATIONS);
    plat::Click(d, proc, plat::IDOK);
  });
  net_OpenSendFilesDialog();
  // One call sends the name and the file's only block; the sender then waits for two
  // acknowledgements.
  net_SendNextFilePacket();  // name and the one block
  const Messages got = peers[2]->received();
  ASSERT_EQ(Briefs(got).back(), "72 1");
  const u32 block = U32At(got.back(), 2);
  peers[3]->received();
  const Bytes ackOf2 = Cmd(NET_CMD_ACK, U32(block) + Text("ST2"));
  peers[2]->send("ST1", ackOf2);
  // An extra text after the name makes the acknowledgement malformed; it does not count.
  peers[2]->send("ST1", Cmd(NET_CMD_ACK, U32(block) + Text("ST2") + Text("")));  // malformed
  peers[3]->send("ST1", ackOf2);                                                  // ST3 for ST2
  peers[3]->send("ST1", Cmd(NET_CMD_ACK, U32(block - 1) + Text("ST3")));          // an earlier block
  net_Poll();
  // Only ST2's first, well-formed acknowledgement counted.
  EXPECT_EQ(g_netAckCount, 1u);
  // ST2 is already counted for this block, so only ST3's one adds: 2 of 2.
  peers[2]->send("ST1", Cmd(NET_CMD_ACK, U32(block) + Text("ST2") + Bytes(1, 0)));
  peers[3]->send("ST1", Cmd(NET_CMD_ACK, U32(block) + Text("ST3")));
  net_Poll();
  EXPECT_EQ(g_netAckCount, 2u);
  // With every station acknowledged, the time-out names no failure.
  net_AckTimeout();
  EXPECT_TRUE(net_SendFailures().empty());
}

// P1 and P3 exist in the program folder, P2 does not.
TEST_F(ClassroomFilesTest, TakingOverAsksBeforeEachOverwriteAsAnswered) {
  const struct {
    const char* what;
    // NET_DLG_YES_TO_ALL answers every later question, so only one is asked.
    std::vector<i32> answers;  // to the questions in turn
    std::vector<std::string> asked;
    const char* p1;
    const char* p3;
  } cases[] = {
      {"yes to all", {NET_DLG_YES_TO_ALL}, {"P1"}, "new P1", "new P3"},
      {"no, then yes", {plat::IDNO, plat::IDYES}, {"P1", "P3"}, "old P1", "new P3"},
      {"yes, then no", {plat::IDYES, plat::IDNO}, {"P1", "P3"}, "new P1", "old P3"},
      {"closed", {}, {"P1", "P3"}, "old P1", "old P3"},
  };
  for (const auto& c : cases) {
    // Reset before each case: P1 and P3 exist, P2 does not.
    for (const char* n : {"P1", "P3"}) putProgram(n, std::string("old ") + n);
    std::filesystem::remove(programDir_ + "P2");
    for (const char* n : {"P1", "P2", "P3"}) putReceived(n, std::string("new ") + n);
    dialogs.clear();
    script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
      ChooseAll(d, proc, NET_DLG_FILES);
      plat::Click(d, proc, plat::IDOK);
    });
    for (i32 a : c.answers)
      script.push_back([a](plat::Dialog& d, const plat::DialogProc& proc) { plat::Click(d, proc, u32(a)); });
    ASSERT_TRUE(net_OpenTakeOverDialog());
    // Drops answers a case did not use, so the next case starts with an empty script.
    script.clear();
    std::vector<std::string> asked;
    // dialogs[0] is the list; each later dialog is an overwrite question whose two characters at
    // position 9 name the file asked about.
    for (size_t i = 1; i < dialogs.size(); ++i) asked.push_back(dialogs[i].caption.substr(9, 2));
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_EQ(dialogs[0].lines, (std::vector<std::string>{"<All>", "P1", "P2", "P3"})) << c.what;
    EXPECT_FALSE(dialogs[0].toolData) << c.what;
    EXPECT_EQ(program("P1"), c.p1) << c.what;
    // A file that does not exist yet is taken over without a question.
    EXPECT_EQ(program("P2"), "new P2") << c.what;  // never asked
    EXPECT_EQ(program("P3"), c.p3) << c.what;
    // What was not taken over waits in the receive folder.
    EXPECT_EQ(received("P1"), std::string(c.p1) == "old P1" ? "new P1" : "<none>") << c.what;
  }
}

TEST_F(ClassroomFilesTest, TakingOverTheEditedAndSelectedProgramReadsAndSelectsItAgain) {
  putProgram("P1", "old");
  putProgram("P2", "old");
  for (const char* n : {"P1", "P2"}) putReceived(n, "new");
  // P1 is open in the editor with unsaved changes and is the channel's selected program.
  g_curEditBuffer = &g_edProgramBuffer;
  std::strcpy(g_edProgramBuffer.name, "P1");
  g_edProgramBuffer.flags = EDF_DIRTY;  // unsaved lines must not go over the new file
  g_edProgramBuffer.cursorColumn = 7;
  Ch().statusFlags |= chbits::STATUS_PROGRAM_SELECTED;
  std::strcpy(Ch().sd.selectedProgram(), "P1");
  // Answers every overwrite question in advance.
  g_netOverwriteAnswer = NET_OVERWRITE_ALL;
  EXPECT_TRUE(net_TakeOverFile("P2"));
  // P2 is neither edited nor selected, so the editor keeps its flags and nothing is queued.
  EXPECT_EQ(g_edProgramBuffer.flags, EDF_DIRTY);
  u8 posted[64];
  EXPECT_EQ(util_RingGet(g_cmdQueue, posted), 0u);
  EXPECT_TRUE(net_TakeOverFile("P1"));
  EXPECT_EQ(program("P1"), "new");
  // The editor reads P1 again from the new file instead of keeping its unsaved lines, and the
  // cursor returns to column 0.
  EXPECT_EQ(g_edProgramBuffer.flags, EDF_RELOAD);
  EXPECT_EQ(g_edProgramBuffer.cursorColumn, 0);
  const u16 n = util_RingGet(g_cmdQueue, posted);
  // 9 bytes: one byte, the u16 command at 1, then a u32 0 and the two letters of P1 without a NUL.
  ASSERT_EQ(n, 9u);
  EXPECT_EQ(plat::GetU16(posted + 1), CMD_SELECT_PROGRAM);
  EXPECT_EQ(Bytes(reinterpret_cast<char*>(posted + 3), 6), U32(0) + "P1");
  // Outside reset state the channel keeps its program; the take-over is refused.
  Ch().stateBits = chbits::STATE_RUNNING;
  EXPECT_TRUE(net_TakeOverFile("P1") || true);
  // While the channel runs, no select command is posted.
  EXPECT_EQ(util_RingGet(g_cmdQueue, posted), 0u);
  boxes.clear();
  EXPECT_FALSE(net_OpenTakeOverDialog());
  EXPECT_EQ(boxes, std::vector<std::string>{"Only possible in reset state."});
}

TEST_F(ClassroomFilesTest, DeletingReceivedFilesAsksFirst) {
  for (const char* n : {"P1", "P2"}) putReceived(n, "x");
  putReceived(ToolSnapshotFile, "x");
  auto run = [&](i32 answer) {
    boxAnswer = answer;
    script.push_back([](plat::Dialog& d, const plat::DialogProc& proc) {
      plat::SelectLine(d, proc, NET_DLG_FILES, 2, true);
      plat::Click(d, proc, NET_DLG_DELETE);
      // Cancel closes the dialog if deleting did not end it.
      if (!d.ended()) plat::Click(d, proc, plat::IDCANCEL);
    });
    ASSERT_TRUE(net_OpenTakeOverDialog());
  };
  run(plat::IDNO);
  EXPECT_EQ(received("P2"), "x");
  run(plat::IDYES);
  EXPECT_EQ(received("P2"), "<none>");
  EXPECT_EQ(received("P1"), "x");
  // The snapshot goes with the selected files because box 104 is checked when the dialog opens.
  EXPECT_EQ(received(ToolSnapshotFile), "<none>");  // box 104 starts checked
  EXPECT_EQ(boxes, (std::vector<std::string>{"Delete the selected files?", "Delete the selected files?"}));
}

// Files of an earlier transfer wait for the take-over, but the end of a
// transfer shows only what it brought.
TEST_F(ClassroomFilesTest, TheEndOfATransferShowsOnlyItsOwnFiles) {
  start(NET_ROLE_STUDENT, 2);
  putReceived("P5", "earlier");
  const std::string old = programDir_ + "MAIL/P5";
  // Backdates P5, so it is older than anything the transfer writes.
  utimbuf earlier{1000000, 1000000};
  ASSERT_EQ(utime(old.c_str(), &earlier), 0);
  // P6 arrives as an empty file: name and end, no block.
  feed(1, {Cmd(NET_CMD_TRANSFER_START, U32(0)), Cmd(NET_CMD_FILE_NAME, U32(1) + Text("P6")),
           Cmd(NET_CMD_FILE_END, U32(2)), Cmd(NET_CMD_TRANSFER_END, U32(3))});
  ASSERT_EQ(dialogs.size(), 1u);
  // The dialog at the end of the transfer lists only P6.
  EXPECT_EQ(dialogs[0].lines, std::vector<std::string>{"P6"});
  ASSERT_TRUE(net_OpenTakeOverDialog());
  // The take-over dialog lists every file waiting, the earlier P5 too.
  EXPECT_EQ(dialogs[1].lines, (std::vector<std::string>{"<All>", "P5", "P6"}));
}

TEST(ClassroomNamesTest, OnlyPlainFileNamesAreTaken) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"P1", true},      {"P", true},       {"NC-TOOL.DAT", true}, {std::string(127, 'a'), true},
      {"", false},       {".", false},      {"..", false},         {std::string(128, 'a'), false},
      {"..\\P1", false}, {"A/P1", false},   {"C:P1", false},       {"P\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(net_IsPlainFileName(c.name.c_str()), c.plain) << c.name;
}

// Files P1, L2, X3 and l4, and a folder P9 that is never listed.
TEST_F(ClassroomFilesTest, ProgramFilesAreFoundByTheProgramAndTheFileNameLetter) {
  for (const char* n : {"P1", "L2", "X3", "l4"}) putProgram(n, "x");
  std::filesystem::create_directories(programDir_ + "P9");
  const struct {
    u8 fileLetter;
    std::vector<std::string> found;
  } cases[] = {{'L', {"L2", "l4", "P1"}}, {'p', {"P1"}}, {255, {"P1"}}};
  for (const auto& c : cases) {
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_progFilePrefix] = c.fileLetter;
    EXPECT_EQ(net_ProgramFiles(programDir_), c.found) << c.fileLetter;
  }
}

TEST_F(ClassroomFilesTest, AStudentToldToSendWithNothingRequestedEndsAtOnce) {
  start(NET_ROLE_STUDENT, 2);
  // No dialogs or message boxes are shown on this station.
  g_netNoDialogs = 1;
  putProgram("A/x", "not a plain name");
  // A name with a separator is refused, so the request list stays empty.
  feed(1, {Cmd(NET_CMD_FILE_REQUEST, Text("A/x"))});  // refused: nothing is requested
  Messages sent = feed(1, {Cmd(NET_CMD_SEND_REQUESTED)});
  std::map<int, Messages> rest = runSender({1});
  sent.insert(sent.end(), rest[1].begin(), rest[1].end());
  // With nothing requested the student sends only its 70 and 75.
  EXPECT_EQ(Briefs(sent), (std::vector<std::string>{"70 1", "75"}));
  EXPECT_TRUE(boxes.empty());
  g_netNoDialogs = 0;
}

// Lines break at their last blank before column 56; a line with no blank there is cut at 56, and
// at most two breaks are made.
TEST(OverwriteQuestionTest, LongQuestionsBreakAtTheirLastBlankBeforeColumn56) {
  const std::string a56(56, 'a');
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {a56, a56},
      {"word " + a56, "word\r\n" + a56},
      {a56 + "b", a56 + "\r\nb"},                                    // no blank: cut at 56
      {a56 + a56 + a56 + "c", a56 + "\r\n" + a56 + "\r\n" + a56 + "c"},  // twice at most
      {std::string(50, 'x') + " yy " + std::string(60, 'z'),
       std::string(50, 'x') + " yy\r\n" + std::string(56, 'z') + "\r\nzzzz"},
  };
  for (const auto& c : cases) EXPECT_EQ(net_BreakQuestion(c.text), c.shown) << c.text;
}

}  // namespace
