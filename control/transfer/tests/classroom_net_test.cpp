/*
 * Tests one station's classroom networking over a loopback workgroup of four: registration by
 * project folder name, a second teacher, student login timing, which senders and message shapes
 * are taken, the receive trace, the teacher's farewell, messages that end a poll, dialog alarms
 * and start-up from the platform profile. Each test calls start, which resets the net module, sets
 * role, names and paths, creates the station's own mailslot and one Peer for each other station.
 * Peers send hand-built messages, net_Poll handles what is queued, and the test checks globals,
 * the station list, g_netDroppedCount and what the peers received. Tests that loop over cases
 * close `own` and clear `peers` before the next start, and a FakeClock drives the timed cases.
 */
#include "control/transfer/classroom_net.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/screen_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/text_libraries.h"
#include "platform/gui/gui.h"
#include "platform/sys/clock.h"
#include "platform/sys/paths.h"
#include "testsupport/workgroup.h"

namespace {

using Bytes = std::string;

Bytes Cmd(u8 code, const Bytes& payload = "") { return Bytes{char(NET_MSG_COMMAND), char(code)} + payload; }
Bytes Text(const char* s) { return Bytes(s) + '\0'; }
Bytes U32(u32 v) { return Bytes{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
// `version` defaults to NET_VERSION; a different value triggers the version warning.
Bytes Registration(const char* folder, const char* name, u16 version = NET_VERSION) {
  return Cmd(NET_CMD_REGISTER, Bytes{char(version), char(version >> 8)} + Text(folder) + Text(name));
}

struct Peer {
  plat::Mailslot slot;
  std::string name;
  void send(const char* to, const Bytes& m) {
    slot.Write(std::string("\\\\") + to + "\\MAILSLOT\\ORIK_NLV", reinterpret_cast<const u8*>(m.data()),
               static_cast<u32>(m.size()));
  }
  std::vector<Bytes> received() {
    std::vector<Bytes> out;
    u8 b[NET_MESSAGE_MAX];
    u32 n = 0;
    std::string sender;
    // Each datagram is one entry, in arrival order, read until no message remains or a Read fails.
    while (slot.NextSize() != plat::kMailslotNoMessage && slot.Read(b, sizeof b, n, sender))
      out.emplace_back(reinterpret_cast<char*>(b), n);
    return out;
  }
};

// The station under test is ST1 (teacher) or ST2 (student) of a workgroup
// of four on loopback; the others are peers speaking the messages by hand.
class ClassroomTest : public ::testing::Test {
 protected:
  // start neither closes `own` nor clears `peers`, so a test that calls it again must do both
  // first.
  void start(u8 role, int self) {
    net_ResetForTest();
    g_netRole = role;
    g_netState = 2;
    std::strcpy(g_mailslotName, "ORIK_NLV");
    std::snprintf(g_stationName, NET_NAME_SIZE, "ST%d", self);
    std::strcpy(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
    std::strcpy(projectDir, "C:\\KAMEX\\PROJ\\");
    g_projectDir = projectDir;
    // A refusal answer carries this name, as the first test expects.
    std::strcpy(g_controlSystemName, "MILL");
    ASSERT_TRUE(own.Create(kmx_test::Workgroup(4, self, port), "ORIK_NLV"));
    g_netMailslot = &own;
    for (int n = 1; n <= 4; ++n) {
      if (n == self) continue;
      peers.push_back(std::make_unique<Peer>());
      peers.back()->name = "ST" + std::to_string(n);
      ASSERT_TRUE(peers.back()->slot.Create(kmx_test::Workgroup(4, n, port), "ORIK_NLV"));
      kmx_test::Introduce(own, peers.back()->slot);
    }
    g_mainNotDrawn = 0;
    g_cycleDepth = 1;
    // Records each box type and answers with boxAnswer, so no box waits for a user.
    plat::SetMessageBoxHook([this](const char*, const char*, u32 type) {
      boxes.push_back(type);
      return boxAnswer;
    });
  }
  // Resets g_quit and the flags that tests set directly, so the next test starts from zero.
  void TearDown() override {
    plat::SetMessageBoxHook({});
    net_ResetForTest();
    g_cycleDepth = 0;
    g_quit = 0;
    g_msgBuffer[0] = 0;
    g_netRole = g_netState = 0;
    g_mirrorRecording = g_netRemoteDisplay = g_netKeyForwarding = g_netKeyMonitoring = 0;
    g_repaintRequest = 0;
    g_projectDir = nullptr;
  }
  Peer& peer(const char* name) {
    for (auto& p : peers)
      if (p->name == name) return *p;
    throw std::runtime_error(name);
  }

  u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot own;
  std::vector<std::unique_ptr<Peer>> peers;
  char projectDir[64];
  std::vector<u32> boxes;
  i32 boxAnswer = plat::IDOK;
};

// Returns the names in the station list's own order, which the tests compare as a whole.
std::vector<std::string> Listed() {
  std::vector<std::string> names;
  for (u32 i = 0; i < net_StationCount(); ++i) names.push_back(net_StationAt(i)->name);
  return names;
}

TEST_F(ClassroomTest, StationsRegisterWithTheTeacherWhenTheirProjectFolderNamesMatch) {
  start(NET_ROLE_TEACHER, 1);
  const struct {
    const char* station;
    const char* folder;
    bool accepted;
  } cases[] = {
      {"ST4", "D:\\OTHER\\PARENT\\PROJ\\", true},  // another drive and parent
      {"ST2", "C:\\KAMEX\\PROJ\\", true},
      {"ST3", "C:\\KAMEX\\proj\\", false},  // letter case counts
  };
  // Sends ST4, then ST2, then ST3; one poll handles all three. The list still reads ST2, ST4.
  for (const auto& c : cases) peer(c.station).send("ST1", Registration(c.folder, c.station));
  net_Poll();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ST2", "ST4"}));
  EXPECT_TRUE(net_IsListedStation("ST2"));
  EXPECT_FALSE(net_IsListedStation("ST3"));
  for (const auto& c : cases) {
    // An accepted station gets ACCEPT with the teacher's name. A refused one gets a code byte,
    // then g_controlSystemName and its NUL.
    const Bytes answer = c.accepted ? Cmd(NET_CMD_ACCEPT, Text("ST1")) : Cmd(NET_CMD_REFUSE, "\x3dMILL" + Bytes(1, 0));
    EXPECT_EQ(peer(c.station).received(), std::vector<Bytes>{answer}) << c.station;
  }
  // A listed station registering again (it ended without a farewell) is
  // accepted again and listed once.
  peer("ST2").send("ST1", Registration("C:\\KAMEX\\PROJ\\", "ST2"));
  net_Poll();
  EXPECT_EQ(peer("ST2").received(), std::vector<Bytes>{Cmd(NET_CMD_ACCEPT, Text("ST1"))});
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ST2", "ST4"}));
  // The farewell takes it off the list.
  peer("ST2").send("ST1", Cmd(NET_CMD_LEAVE, Text("ST2")));
  net_Poll();
  EXPECT_EQ(Listed(), std::vector<std::string>{"ST4"});
}

TEST_F(ClassroomTest, ProjectFolderNamesAreTheTextAfterTheLastInnerBackslash) {
  const struct {
    const char* theirs;
    bool accepted;
  } cases[] = {
      {"E:\\PROJ\\", true},
      {"/srv/kamex/PROJ\\", true},  // a host folder as the program writes it
      {"C:\\KAMEX\\PROJ", false},  // without the trailing backslash
      {"PROJ\\", false},           // no backslash before the final character
      {"", false},
  };
  for (const auto& c : cases) {
    // A fresh start for each case keeps the list from one case out of the next.
    start(NET_ROLE_TEACHER, 1);
    peer("ST2").send("ST1", Registration(c.theirs, "ST2"));
    net_Poll();
    EXPECT_EQ(net_StationCount(), c.accepted ? 1u : 0u) << c.theirs;
    own.Close();
    peers.clear();
  }
}

TEST_F(ClassroomTest, AnOtherVersionWarnsAndIsStillAccepted) {
  start(NET_ROLE_TEACHER, 1);
  peer("ST2").send("ST1", Registration("C:\\PROJ\\", "ST2", 0x0E0D));
  net_Poll();
  // The warning box is the only one raised, and the station is listed anyway.
  EXPECT_EQ(boxes, std::vector<u32>{plat::MB_OK | plat::MB_ICONEXCLAMATION});
  EXPECT_EQ(net_StationCount(), 1u);
}

TEST_F(ClassroomTest, ASecondTeacherIsToldAndTheToldOneStops) {
  start(NET_ROLE_TEACHER, 1);
  // A teacher that receives another teacher's HELLO answers it with TEACHER_BUSY and an empty
  // text, and keeps running.
  peer("ST3").send("ST1", Cmd(NET_CMD_TEACHER_HELLO, Text("ST3")));
  net_Poll();
  EXPECT_EQ(peer("ST3").received(), std::vector<Bytes>{Cmd(NET_CMD_TEACHER_BUSY, Text(""))});
  EXPECT_EQ(g_quit, 0);
  net_Init();  // its own announcement, which the 65 answers
  peer("ST3").send("ST1", Cmd(NET_CMD_TEACHER_BUSY, Text("")));
  net_Poll();
  EXPECT_EQ(g_quit, 1);
}

// A teacher ends on 65 only as the answer to its own announcement: in time,
// from a holder of the class key that is not one of its students.
TEST_F(ClassroomTest, OnlyAnotherTeacherAnsweringInTimeEndsATeacher) {
  plat::FakeClock clock;
  // From here on, time moves only through clock.advance.
  clock.install();
  const struct {
    const char* what;
    const char* from;
    bool studentKey, listed;
    u32 after;
    bool ends;
  } cases[] = {
      {"another teacher at once", "ST3", false, false, 0, true},
      {"another teacher just in time", "ST3", false, false, 4999, true},
      {"too late", "ST3", false, false, 5000, false},
      {"a listed station", "ST2", false, true, 0, false},
      {"a student's key", "ST4", true, false, 0, false},
  };
  for (const auto& c : cases) {
    start(NET_ROLE_TEACHER, 1);
    // ST4's slot is created again from a student configuration and introduced again, so its BUSY
    // comes with a student's key.
    if (c.studentKey) {
      peer(c.from).slot.Create(kmx_test::AsStudent(kmx_test::Workgroup(4, 4, port)), "ORIK_NLV");
      kmx_test::Introduce(own, peer(c.from).slot);
    }
    // Registering first makes the sender a listed station by the time the announcement goes out.
    if (c.listed) {
      peer(c.from).send("ST1", Registration("C:\\PROJ\\", c.from));
      net_Poll();
    }
    net_Init();
    // The window is shorter than 5000 ms: a BUSY at 4999 ms ends the teacher, one at 5000 ms does
    // not.
    clock.advance(c.after);
    peer(c.from).send("ST1", Cmd(NET_CMD_TEACHER_BUSY, Text("")));
    net_Poll();
    EXPECT_EQ(g_quit, c.ends ? 1 : 0) << c.what;
    g_quit = 0;
    own.Close();
    peers.clear();
  }
}

TEST_F(ClassroomTest, AStudentRegistersInTheTenthPollAfterItsFirstPageAndTakesItsTeacher) {
  start(NET_ROLE_STUDENT, 2);
  // While the main page is not drawn, 20 polls send nothing.
  g_mainNotDrawn = 1;
  for (int i = 0; i < 20; ++i) net_Poll();
  EXPECT_TRUE(peer("ST1").received().empty());
  g_mainNotDrawn = 0;
  for (int i = 0; i < 9; ++i) net_Poll();
  EXPECT_TRUE(peer("ST1").received().empty());
  // The tenth poll after the first page broadcasts the registration followed by a one-byte
  // separator. Every peer, ST3 included, gets both.
  net_Poll();
  const std::vector<Bytes> broadcast{Registration("C:\\KAMEX\\PROJ\\", "ST2"), Bytes(1, char(NET_MSG_SEPARATOR))};
  EXPECT_EQ(peer("ST1").received(), broadcast);
  EXPECT_EQ(peer("ST3").received(), broadcast);
  for (int i = 0; i < 20; ++i) net_Poll();
  EXPECT_TRUE(peer("ST1").received().empty());

  // ACCEPT from ST1 sets g_netTeacherName, and TEACHER_GONE empties it again.
  peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
  net_Poll();
  EXPECT_STREQ(g_netTeacherName, "ST1");
  peer("ST1").send("ST2", Cmd(NET_CMD_TEACHER_GONE));
  net_Poll();
  EXPECT_STREQ(g_netTeacherName, "");
}

TEST_F(ClassroomTest, AStudentAnswersAnAnnouncementAfterItsLoginDelayWithoutWaiting) {
  plat::FakeClock clock;
  clock.install();
  const struct {
    i32 setting;
    u32 waited;
  } cases[] = {{500, 500}, {5000, 2000}};
  for (const auto& c : cases) {
    start(NET_ROLE_STUDENT, 2);
    g_netRegistered = 1;
    g_netLoginDelay = c.setting;
    peer("ST1").send("ST2", Cmd(NET_CMD_TEACHER_HELLO, Text("ST1")));
    net_Poll();
    // One millisecond short of the wait, the student has sent nothing yet.
    clock.advance(c.waited - 1);
    net_Poll();
    EXPECT_TRUE(peer("ST1").received().empty()) << c.setting;
    clock.advance(1);
    net_Poll();
    // The answer goes to the announcing teacher alone, not as a broadcast.
    EXPECT_EQ(peer("ST1").received(), std::vector<Bytes>{Registration("C:\\KAMEX\\PROJ\\", "ST2")}) << c.setting;
    EXPECT_TRUE(peer("ST3").received().empty());
    own.Close();
    peers.clear();
  }
  g_netLoginDelay = 0;
}

// ST3 is a station of the workgroup with the classroom key, but not the
// teacher ST1 the student took; its messages and malformed ones of the
// teacher change nothing.
TEST_F(ClassroomTest, AStudentTakesNothingFromOthersAndNothingMalformed) {
  start(NET_ROLE_STUDENT, 2);
  peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
  net_Poll();
  ASSERT_STREQ(g_netTeacherName, "ST1");
  // Both flags are set, so a wrongly taken ALL_OFF would show up as a cleared flag.
  g_mirrorRecording = g_netKeyMonitoring = 1;
  const Bytes foreign[] = {
      Cmd(NET_CMD_ALL_OFF),
      Cmd(NET_CMD_TEACHER_GONE),
      Cmd(NET_CMD_ACCEPT, Text("ST3")),
  };
  for (const Bytes& m : foreign) peer("ST3").send("ST2", m);
  const Bytes malformed[] = {
      Cmd(NET_CMD_ALL_OFF, "x"),                     // a byte too many
      Cmd(NET_CMD_MIRROR_ON, "\1\2\3"),             // the u32 cut
      Bytes(1, char(NET_MSG_COMMAND)),               // no command code
      Cmd(NET_CMD_CAPTION, "no end"),                // text without its NUL
      Cmd(NET_CMD_FILE_BLOCK, U32(1) + Bytes{char(0x89), 1} + Bytes(392, 'd')),  // n = 393 > 392
      Bytes{char(NET_MSG_SCREEN), 1, 2, 3},                                       // no packet head
      Bytes{char(NET_MSG_KEY), char(NET_KEY_PC), 1, 0} + Text("a"),              // second label missing
  };
  const u32 before = g_netDroppedCount;
  for (const Bytes& m : malformed) peer("ST1").send("ST2", m);
  net_Poll();
  EXPECT_STREQ(g_netTeacherName, "ST1");
  EXPECT_EQ(g_mirrorRecording, 1);
  EXPECT_EQ(g_netKeyMonitoring, 1);
  // Each of the 3 foreign and 7 malformed messages counts once, 10 in all.
  EXPECT_EQ(g_netDroppedCount - before, std::size(foreign) + std::size(malformed));
  EXPECT_TRUE(peer("ST1").received().empty());
  // The teacher's own well-formed command still counts.
  peer("ST1").send("ST2", Cmd(NET_CMD_ALL_OFF));
  net_Poll();
  EXPECT_EQ(g_mirrorRecording, 0);
  EXPECT_EQ(g_netKeyMonitoring, 0);
}

TEST_F(ClassroomTest, ATeacherTakesOnlyTheHandshakeFromUnlistedStations) {
  start(NET_ROLE_TEACHER, 1);
  // The teacher takes ST2's registration; the folder's last part, PROJ, matches the teacher's own.
  peer("ST2").send("ST1", Registration("C:\\PROJ\\", "ST2"));
  net_Poll();
  ASSERT_EQ(net_StationCount(), 1u);
  peer("ST2").received();
  g_netKeyMonitoring = 1;
  const u32 before = g_netDroppedCount;
  peer("ST3").send("ST1", Cmd(NET_CMD_LEAVE, Text("ST2")));   // not its own name, and unlisted
  peer("ST3").send("ST1", Cmd(NET_CMD_ALL_OFF));
  peer("ST3").send("ST1", Cmd(NET_CMD_DIALOG_ALARM, U32(1) + Text("ST3")));
  peer("ST3").send("ST1", Registration("C:\\PROJ\\", "ST2"));  // under another station's name
  peer("ST2").send("ST1", Cmd(NET_CMD_LEAVE, Text("ST3")));   // a listed station leaving for another
  // Five messages, four of them counted as dropped. The list, key monitoring and boxes stay as
  // they were, and ST3 gets no answer.
  net_Poll();
  EXPECT_EQ(Listed(), std::vector<std::string>{"ST2"});
  EXPECT_EQ(g_netKeyMonitoring, 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(g_netDroppedCount - before, 4u);
  EXPECT_TRUE(peer("ST3").received().empty());
}

// Without the resource library each accepted message is traced by the
// number of its text; a dropped one by its reason.
TEST_F(ClassroomTest, TheReceiveTraceHasALinePerAcceptedOrDroppedMessage) {
  // The trace goes to _NLVTR.DBG in g_programFolder, here a temporary folder. The old folder
  // pointer is saved and restored at the end.
  char dir[] = "/tmp/kmxtraceXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string folder = std::string(dir) + "/";
  char* programFolder = g_programFolder;
  g_programFolder = folder.data();
  // Tracing is switched on before start and net_Init, so the file opens with the header.
  g_netTraceOn = 1;
  start(NET_ROLE_TEACHER, 1);
  net_Init();
  peer("ST2").send("ST1", Registration("C:\\PROJ\\", "ST2"));
  // FILE_BLOCK carries a u32 block number, a two-byte length, then 392 data bytes.
  peer("ST2").send("ST1", Cmd(NET_CMD_FILE_BLOCK, U32(1) + Bytes{4, 0} + Bytes(392, 'd')));
  peer("ST2").send("ST1", Cmd(NET_CMD_LIST_LINE, Text("O1")));
  peer("ST3").send("ST1", Cmd(NET_CMD_CAPTION, Text("x")));
  net_Poll();
  net_CloseTrace();
  std::ifstream in(folder + "_NLVTR.DBG", std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string rule(78, '=');
  // After the header come four "message" lines in order, then one line for ST3's dropped caption,
  // naming the reason and the sender. Every line ends in CRLF.
  EXPECT_EQ(trace, rule + "\r\n===             Aufzeichnung der empfangenen Nelvo-Netzkommandos          ===\r\n" + rule +
                       "\r\n\r\nmessage 73\r\nmessage 69\r\nmessage 81\r\nmessage 86\r\n"
                       "dropped: sender not allowed (from ST3)\r\n");
  g_netTraceOn = 0;
  g_programFolder = programFolder;
  std::filesystem::remove_all(dir);
}

// A screen packet is traced record by record with the operands (two-byte
// ones signed) and texts, up to the first byte that is no record.
TEST_F(ClassroomTest, TheReceiveTraceWritesALinePerDrawingRecord) {
  char dir[] = "/tmp/kmxtraceXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string folder = std::string(dir) + "/";
  char* programFolder = g_programFolder;
  g_programFolder = folder.data();
  // Loads the resource library from KMX_BIN_DIR so that records and commands are traced with their
  // texts.
  plat::SetProgramFolder(std::string(std::getenv("KMX_BIN_DIR")) + "/");
  ASSERT_TRUE(app_LoadResourceLibrary());
  g_netTraceOn = 1;
  start(NET_ROLE_STUDENT, 2);
  // Setting the teacher name directly makes ST1's messages count without a handshake.
  std::strcpy(g_netTeacherName, "ST1");
  net_OpenTrace();
  const Bytes records = Bytes{101, 0, 0, 0, 0, char(0x7f), 2, char(0xdf), 1, 3} +  // fill
                        Bytes{108, char(0xfb), char(0xff), 100, 0} +                // line to (-5, 100)
                        Bytes{117, 4, 10, 0, 20, 0} + Text("ABC") +                  // mask text
                        Bytes{114} + Bytes{99, 1, 2, 3};                             // reset clip, no record
  // A screen message holds the type byte, packet number 5 and counter 1, then the records, which
  // the trace shows as "Bildpaket 5, Zaehler 1".
  peer("ST1").send("ST2", Bytes(1, char(NET_MSG_SCREEN)) + U32(5) + U32(1) + records);
  // The block has length 4 and data a, 01, FF, d. The trace shows it as "a..d", so the two
  // unprintable bytes become dots.
  for (const Bytes& m : {Cmd(NET_CMD_REMOTE_DISPLAY), Cmd(NET_CMD_FILE_BLOCK, U32(9) + Bytes{4, 0} + "a\x01\xff" + "d" + Bytes(388, 0)),
                         Cmd(NET_CMD_FILE_END, U32(10)), Cmd(NET_CMD_ACK, U32(11) + U32(3))})
    peer("ST1").send("ST2", m);
  net_Poll();
  net_CloseTrace();
  app_UnloadLibraries();
  std::ifstream in(folder + "_NLVTR.DBG", std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Uses find rather than an exact match, because the trace also holds the header and other lines.
  EXPECT_NE(trace.find("3     Bildpaket 5, Zaehler 1\r\n"
                       "  101 Rechteck 0 0 639 479 Farbe 3\r\n"
                       "  108 Linie -5 100\r\n"
                       "  117 Maskentext Farbe 4 10 20: ABC\r\n"
                       "  114 Clip aus\r\n"
                       "3     Paketende\r\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("1/52  Fremdes Bild anzeigen\r\n"
                       "1/72  Block 9, Laenge 4: a..d\r\n"
                       "1/73  Dateiende 10\r\n"
                       "1/74  Quittung 11\r\n"),
            std::string::npos)
      << trace;
  g_netTraceOn = 0;
  g_programFolder = programFolder;
  plat::SetProgramFolder("");
  std::filesystem::remove_all(dir);
}

// What a teacher's students send it; what only a teacher sends its students
// counts on a teacher only from itself.
TEST_F(ClassroomTest, ATeacherTakesFromItsStudentsOnlyWhatStudentsSend) {
  start(NET_ROLE_TEACHER, 1);
  peer("ST2").send("ST1", Registration("C:\\PROJ\\", "ST2"));
  net_Poll();
  peer("ST2").received();
  // Both flags are set, so a teacher wrongly taking a student's ALL_OFF or LOCAL_WORK-type command
  // would show.
  g_netKeyMonitoring = g_netLocalWork = 1;
  const u32 before = g_netDroppedCount;
  for (const Bytes& m : {Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_TEACHER_GONE), Cmd(NET_CMD_CAPTION, Text("x")),
                         Cmd(NET_CMD_ACCEPT, Text("ST2"))})
    peer("ST2").send("ST1", m);
  net_Poll();
  // All four teacher-only commands from the listed student are dropped.
  EXPECT_EQ(g_netDroppedCount - before, 4u);
  EXPECT_EQ(g_netKeyMonitoring, 1);
  EXPECT_EQ(g_netLocalWork, 1);
  peer("ST2").send("ST1", Cmd(NET_CMD_DIALOG_ALARM, U32(1) + Text("ST2")));
  // The station writes to the broadcast path itself; the message reaches its own slot and clears
  // key monitoring.
  own.Write(g_netBroadcastPath, reinterpret_cast<const u8*>("\x01\x37"), 2);
  net_Poll();
  // The DIALOG_ALARM from a listed student raises exactly one box.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(g_netKeyMonitoring, 0);
}

// A restarted student: datagrams of its teacher recorded before, sent
// again from the teacher's address, count for nothing; a new handshake
// does.
TEST_F(ClassroomTest, ARestartedStudentTakesNothingRecordedBeforeItsStart) {
  plat::FakeClock clock;
  clock.install();
  start(NET_ROLE_STUDENT, 2);
  // The own slot is closed so that the RawStation can bind ST2's address and capture ST1's
  // datagrams whole.
  own.Close();
  std::vector<Bytes> recorded;
  {
    kmx_test::RawStation st2(kmx_test::StationIp(2), port);
    for (const Bytes& m : {Cmd(NET_CMD_ACCEPT, Text("ST1")), Cmd(NET_CMD_KEY_MONITOR),
                           Bytes{char(NET_MSG_KEY), char(NET_KEY_PC), 0, 0x3D} + Text("") + Text("")}) {
      peer("ST1").send("ST2", m);
      recorded.push_back(st2.receive());
    }
  }
  ASSERT_TRUE(own.Create(kmx_test::Workgroup(4, 2, port), "ORIK_NLV"));
  g_netRegistered = 1;
  // ST1's slot is closed so that a RawStation can send from ST1's address.
  peer("ST1").slot.Close();
  const u32 before = g_netDroppedCount;
  {
    kmx_test::RawStation st1(kmx_test::StationIp(1), port);
    // Sends the envelopes again unchanged from the teacher's address. All three are dropped, and
    // neither the teacher nor key monitoring is taken.
    for (const Bytes& envelope : recorded) st1.send(kmx_test::StationIp(2), port, envelope);
    net_Poll();
  }
  EXPECT_EQ(g_netDroppedCount - before, 3u);
  EXPECT_STREQ(g_netTeacherName, "");
  EXPECT_EQ(g_netKeyMonitoring, 0);

  // The teacher announces itself; the student registers; the answer counts.
  ASSERT_TRUE(peer("ST1").slot.Create(kmx_test::Workgroup(4, 1, port), "ORIK_NLV"));
  // A login delay of 1 ms means the registration goes out after one advance and a poll.
  g_netLoginDelay = 1;
  peer("ST1").send("ST2", Cmd(NET_CMD_TEACHER_HELLO, Text("ST1")));
  net_Poll();
  clock.advance(1);
  net_Poll();
  EXPECT_EQ(peer("ST1").received(), std::vector<Bytes>{Registration("C:\\KAMEX\\PROJ\\", "ST2")});
  peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
  net_Poll();
  EXPECT_STREQ(g_netTeacherName, "ST1");
  g_netLoginDelay = 0;
}

// Another teacher announces itself to an accepted student: the student asks
// its own teacher again and goes to the newcomer only when no answer comes.
TEST_F(ClassroomTest, AStudentGoesToANewTeacherOnlyWhenItsOwnIsGone) {
  plat::FakeClock clock;
  clock.install();
  for (bool oldAnswers : {true, false}) {
    start(NET_ROLE_STUDENT, 2);
    g_netRegistered = 1;
    // The login delay of 10 ms sets when the student asks its old teacher again after ST3's HELLO.
    g_netLoginDelay = 10;
    peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
    net_Poll();
    ASSERT_STREQ(g_netTeacherName, "ST1");
    peer("ST3").send("ST2", Cmd(NET_CMD_TEACHER_HELLO, Text("ST3")));
    net_Poll();
    clock.advance(10);
    net_Poll();
    // The student registers again with ST1, not with the newcomer ST3.
    EXPECT_EQ(peer("ST1").received(), std::vector<Bytes>{Registration("C:\\KAMEX\\PROJ\\", "ST2")});
    if (oldAnswers) peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
    // 10 + 1989 makes 1999 ms after the announcement, so ST3 still gets nothing. The next
    // millisecond reaches 2000.
    clock.advance(1989);  // 2 s after the announcement
    net_Poll();
    EXPECT_EQ(peer("ST3").received(), std::vector<Bytes>{}) << oldAnswers;
    clock.advance(1);
    net_Poll();
    // Only when ST1 did not answer does ST3 get a registration; ST3's ACCEPT then replaces the
    // teacher.
    const std::vector<Bytes> toNewcomer =
        oldAnswers ? std::vector<Bytes>{} : std::vector<Bytes>{Registration("C:\\KAMEX\\PROJ\\", "ST2")};
    EXPECT_EQ(peer("ST3").received(), toNewcomer) << oldAnswers;
    peer("ST3").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST3")));
    net_Poll();
    EXPECT_STREQ(g_netTeacherName, oldAnswers ? "ST1" : "ST3");
    own.Close();
    peers.clear();
  }
  g_netLoginDelay = 0;
}

// The teacher's farewell, as its students receive it: each works locally
// again, and forgets its teacher last.
TEST_F(ClassroomTest, AfterTheTeachersFarewellItsStudentsWorkLocally) {
  start(NET_ROLE_TEACHER, 1);
  // Sets g_netState to 3 before net_SayGoodbye.
  g_netState = 3;
  net_SayGoodbye();
  const std::vector<Bytes> farewell = peer("ST2").received();
  // The farewell is these five commands, in this order, with TEACHER_GONE last.
  EXPECT_EQ(farewell, (std::vector<Bytes>{Cmd(NET_CMD_CLEAR_KEYS), Cmd(NET_CMD_ALL_OFF), Cmd(NET_CMD_LOCAL_WORK),
                                          Cmd(NET_CMD_REPAINT), Cmd(NET_CMD_TEACHER_GONE)}));
  own.Close();
  peers.clear();

  start(NET_ROLE_STUDENT, 2);
  g_netRegistered = 1;
  peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
  net_Poll();
  g_netLocalWork = 0;
  g_netRemoteDisplay = g_netKeyMonitoring = 1;
  const u32 before = g_netDroppedCount;
  for (const Bytes& m : farewell) peer("ST1").send("ST2", m);
  net_Poll();
  net_Poll();  // 56 ends a poll
  // No part of the farewell is dropped by an accepted student.
  EXPECT_EQ(g_netDroppedCount, before);
  EXPECT_EQ(g_netLocalWork, 1);
  EXPECT_EQ(g_netRemoteDisplay, 0);
  EXPECT_EQ(g_netKeyMonitoring, 0);
  EXPECT_STREQ(g_netTeacherName, "");
}

// Messages that end the poll leave the rest waiting for the next cycle: a
// repaint always, anything but the handshake on a locked student.
TEST_F(ClassroomTest, ARepaintAndALockedStudentEndThePoll) {
  const struct {
    const char* what;
    Bytes first;
    bool locked;
  } cases[] = {
      {"a repaint", Cmd(NET_CMD_REPAINT), false},
      {"a command on a locked student", Cmd(NET_CMD_CAPTION, Text("x")), true},
      {"a key on a locked student", Bytes{char(NET_MSG_KEY), char(NET_KEY_PC), 0, 0x1C} + Text("") + Text(""), true},
  };
  for (const auto& c : cases) {
    start(NET_ROLE_STUDENT, 2);
    g_netRegistered = 1;
    peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
    // A REFUSE with a code byte and the name arrives after the ACCEPT in the same poll and leaves
    // the student locked.
    if (c.locked) peer("ST1").send("ST2", Cmd(NET_CMD_REFUSE, Bytes(1, char(60)) + Text("MILL")));
    net_Poll();
    ASSERT_EQ(g_netUnlocked, c.locked ? 0 : 1) << c.what;
    g_mirrorRecording = 1;
    peer("ST1").send("ST2", c.first);
    peer("ST1").send("ST2", Cmd(NET_CMD_ALL_OFF));
    // This poll stops after `first`, so ALL_OFF is still waiting and the flag stays set.
    net_Poll();
    EXPECT_EQ(g_mirrorRecording, 1) << c.what;
    net_Poll();
    EXPECT_EQ(g_mirrorRecording, c.locked ? 1 : 0) << c.what;  // a locked student ignores it
    if (c.locked) {
      // A new ACCEPT from the teacher unlocks a locked student.
      peer("ST1").send("ST2", Cmd(NET_CMD_ACCEPT, Text("ST1")));
      net_Poll();
      EXPECT_EQ(g_netUnlocked, 1) << c.what;
    }
    own.Close();
    peers.clear();
  }
}

TEST_F(ClassroomTest, AStationLeavesOnlyForItself) {
  start(NET_ROLE_TEACHER, 1);
  for (const char* s : {"ST2", "ST3"}) peer(s).send("ST1", Registration("C:\\PROJ\\", s));
  net_Poll();
  // ST2 asking to remove ST3 changes nothing; only ST3's own LEAVE removes it.
  peer("ST2").send("ST1", Cmd(NET_CMD_LEAVE, Text("ST3")));
  net_Poll();
  EXPECT_EQ(Listed(), (std::vector<std::string>{"ST2", "ST3"}));
  peer("ST3").send("ST1", Cmd(NET_CMD_LEAVE, Text("ST3")));
  net_Poll();
  EXPECT_EQ(Listed(), std::vector<std::string>{"ST2"});
}

// A flood of junk fills the trace with one line per reason and second, each
// with the count it stands for; every drop is counted.
TEST_F(ClassroomTest, AFloodIsTracedAtMostOnceASecondPerReason) {
  plat::FakeClock clock;
  clock.install();
  char dir[] = "/tmp/kmxtraceXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string folder = std::string(dir) + "/";
  char* programFolder = g_programFolder;
  g_programFolder = folder.data();
  start(NET_ROLE_TEACHER, 1);
  net_OpenTrace();
  const u32 before = g_netDroppedCount;
  for (int batch = 0; batch < 3; ++batch) {
    // 50 drops per batch, at 0, 400 and 800 ms; ST2 never registered, so every one is dropped.
    for (int i = 0; i < 50; ++i) peer("ST2").send("ST1", Cmd(NET_CMD_ALL_OFF));  // ST2 is not listed
    net_Poll();
    clock.advance(400);  // the last batch comes 1200 ms after the first
  }
  // This poll comes at 1200 ms, after the one-second window has passed.
  net_Poll();
  peer("ST3").send("ST1", Cmd(NET_CMD_ALL_OFF, "x"));  // another reason is traced at once
  net_Poll();
  net_CloseTrace();
  std::ifstream in(folder + "_NLVTR.DBG", std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 150 from ST2 plus 1 from ST3 makes 151.
  EXPECT_EQ(g_netDroppedCount - before, 151u);
  // The first ST2 drop is traced at once. The other 149 share one count line, and ST3's different
  // reason gets its own line straight away.
  EXPECT_NE(trace.find("\r\n\r\ndropped: sender not allowed (from ST2)\r\n"
                       "dropped 149 x sender not allowed\r\n"
                       "dropped: malformed message (from ST3)\r\n"),
            std::string::npos)
      << trace;
  g_programFolder = programFolder;
  std::filesystem::remove_all(dir);
}

TEST_F(ClassroomTest, TooManyBoxesAreReportedAtMostOnceASecond) {
  plat::FakeClock clock;
  clock.install();
  start(NET_ROLE_STUDENT, 2);
  std::strcpy(g_netTeacherName, "ST1");
  // At a depth of 3, net_ReportDialogDepth sends nothing.
  g_netDialogDepth = 3;
  net_ReportDialogDepth();
  EXPECT_TRUE(peer("ST1").received().empty());
  g_netDialogDepth = 4;
  // Calls come at 0, 400, 999 and 1000 ms. Only the first and the one at 1000 ms send, with
  // counters 0 and 1.
  for (u32 step : {0u, 400u, 599u, 1u}) {
    clock.advance(step);
    net_ReportDialogDepth();
  }
  EXPECT_EQ(peer("ST1").received(), (std::vector<Bytes>{Cmd(NET_CMD_DIALOG_ALARM, U32(0) + Text("ST2")),
                                                        Cmd(NET_CMD_DIALOG_ALARM, U32(1) + Text("ST2"))}));
  g_netDialogDepth = 0;
}

// Start-up takes the workgroup, the station name and the key from the
// platform profile; each missing piece has its own fatal text.
TEST(ClassroomStartTest, TheOwnMailslotOpensFromThePlatformProfile) {
  // KMX_WIN_INI points net_OpenMailslot at a temporary WIN.INI, which is rewritten for each case.
  char dir[] = "/tmp/kmxnetXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string profile = std::string(dir) + "/WIN.INI";
  const std::string port = std::to_string(kmx_test::FreeUdpPort());
  const std::string stations = "[Workgroup]\r\nST1=127.0.0.2\r\nST2=127.0.0.3\r\n";
  const struct {
    std::string network;
    u32 fatal;
  } cases[] = {
      {"ComputerName=ST7\r\nWorkgroup=CLASS\r\n", 97},
      {"ComputerName=ST2\r\n", 116},
      {"ComputerName=ST2\r\nWorkgroup=CLASS\r\nPort=" + port + "\r\n", 37},  // no classroom key
      {"ComputerName=st2\r\nWorkgroup=class\r\nPort=" + port + "\r\nStationKey=k2\r\n", 0},  // a student's
      {"ComputerName=st2\r\nWorkgroup=class\r\nPort=" + port + "\r\nClassroomKey=k\r\n", 0},
  };
  setenv("KMX_WIN_INI", profile.c_str(), 1);
  std::strcpy(g_mailslotName, "ORIK_NLV");
  // Each case expects net_OpenMailslot either to fail with the listed fatal number or, for 0, to
  // succeed.
  for (const auto& c : cases) {
    net_ResetForTest();
    FILE* f = std::fopen(profile.c_str(), "wb");
    std::fputs(("[Network]\r\n" + c.network + stations).c_str(), f);
    std::fclose(f);
    u32 fatal = 0;
    EXPECT_EQ(net_OpenMailslot(fatal), c.fatal == 0 ? 1 : 0) << c.network;
    if (c.fatal) {
      EXPECT_EQ(fatal, c.fatal) << c.network;
    }
  }
  EXPECT_NE(g_netMailslot, nullptr);
  // Comes from the last case, whose lower-case names are stored upper case: "st2" becomes ST2 and
  // "class" becomes CLASS in the broadcast path.
  EXPECT_STREQ(g_stationName, "ST2");
  EXPECT_STREQ(g_netBroadcastPath, "\\\\CLASS\\MAILSLOT\\ORIK_NLV");
  // Closing the mailslot sets g_netMailslot back to null.
  net_CloseMailslot();
  EXPECT_EQ(g_netMailslot, nullptr);
  unsetenv("KMX_WIN_INI");
  std::remove(profile.c_str());
  rmdir(dir);
  // Empties the names the last case stored, so they don't carry over into other tests.
  g_stationName[0] = g_netBroadcastPath[0] = 0;
}

}  // namespace
