// The data input/output page of the sample in the real program, on a real X
// display, with a pseudo-terminal as the cable on COM1: SEND ALL sends the
// programs, SEND PROGRAM the one typed, RECEIVE takes a program from the
// peer into the program folder, and a receive broken off by STOP keeps
// nothing. With KMX_SCREENS_DIR set, the page is saved there as a picture
// with a program typed, while it sends and while it receives.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/operator_seams.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"
#include "platform/sys/serial.h"
#include "testsupport/pty.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;

constexpr Pos kTitle{14, 88}, kDirection{200, 146}, kItem{200, 176};
constexpr u8 kSystemKey = 8, kDataIoKey = 3, kSendAllKey = 3, kReceiveKey = 4, kStopKey = 5,
             kSendProgramKey = 6;
constexpr char kEtx = 0x03;
constexpr u32 kOptions = 223, kEndCharacter = 224;  // AsetBlock offsets

// A program of the program folder ("" when there is none).
std::string ProgramFile(const char* name) {
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  std::vector<u8> bytes;
  if (!plat::ReadWholeFile((std::string(dir) + name).c_str(), bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

constexpr char kO5[] = "N10 G0 X5\r\nN20 M30\r\n";

void WriteProgramFile(const char* name, const char* text) {
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  (void)plat::ReplaceFile((std::string(dir) + name).c_str(), text, std::strlen(text));
}

struct Road : Session {
  kmx_test::PtyPair* pty = nullptr;
  std::string shots;
  std::string typed, sentProgram, lineAfterSend;
  std::string o12, title, sent, sendingDirection, receivingDirection, receivingItem, received, afterStop;
  bool stopLeftNothing = false;

  void Shot(const char* name) {
    if (shots.empty()) return;
    if (plat::WindowRec* w = plat::FindWindowRec(g_hwndMain)) w->image.save(QString::fromStdString(shots + "/" + name));
  }
  void Take() {
    const std::vector<unsigned char> bytes = pty->Received(0);
    sent.append(bytes.begin(), bytes.end());
  }
  void Send(const std::string& text) { pty->Send(std::vector<unsigned char>(text.begin(), text.end())); }
};

void Script(Road& r) {
  switch (r.step) {
    case 0:  // started: the cable on COM1, an end character, programs may be replaced
      if (!r.BusUp()) return;
      plat::SetComPortPath(1, r.pty->SlavePath());
      r.o12 = ProgramFile("O12");
      g_aset->bytes[kOptions] = 0x81;
      g_aset->bytes[kEndCharacter] = kEtx;
      scr_TraceCallsForTest(&r.calls);
      PressFunctionKey(kSystemKey);
      return r.Next();
    case 1:
      if (r.Waited() < 500) return;
      PressFunctionKey(kDataIoKey);
      return r.Next();
    case 2:  // the page: the operator types the program to send
      r.Collect();
      if (r.Waited() < 500) return;
      r.title = Last(r.texts, kTitle);
      WriteProgramFile("O5", kO5);
      TypeText("O5");
      return r.Next();
    case 3:
      if (r.Waited() < 300) return;
      r.typed = g_inputLine;
      r.Shot("sample_dataio_program.png");
      PressFunctionKey(kSendProgramKey);
      return r.Next();
    case 4:  // that program alone goes out; then every program
      r.Take();
      if (dio_IsActive() || r.Waited() < 500) return;
      r.Take();
      r.sentProgram.swap(r.sent);
      r.lineAfterSend = g_inputLine;
      PressFunctionKey(kSendAllKey);
      return r.Next();
    case 5:  // sending until the last program is out
      r.Collect();
      r.Take();
      if (r.sendingDirection.empty() && Last(r.texts, kDirection).rfind("SENDING", 0) == 0) {
        r.sendingDirection = "SENDING";
        r.Shot("sample_dataio_send.png");
      }
      if (dio_IsActive() || r.Waited() < 500) return;
      r.Take();
      PressFunctionKey(kReceiveKey);
      return r.Next();
    case 6:  // receiving: a program comes in, then the end character
      r.Collect();
      if (r.Waited() < 500) return;
      r.receivingDirection = Last(r.texts, kDirection);
      r.Send("%MPF77\r\nN10 G0 X1\r\n");
      return r.Next();
    case 7:
      r.Collect();
      if (r.Waited() < 500) return;
      r.receivingItem = Last(r.texts, kItem);
      r.Shot("sample_dataio_receive.png");
      r.Send("N20 M30\r\n");
      r.Send(std::string(1, kEtx));
      return r.Next();
    case 8:  // the receive ended: a second one is broken off by STOP
      r.Collect();
      if (dio_IsActive() && r.Waited() < 5000) return;
      r.received = ProgramFile("O77");
      PressFunctionKey(kReceiveKey);
      return r.Next();
    case 9:
      if (r.Waited() < 500) return;
      r.Send("%MPF77\r\nHALF\r\n");
      return r.Next();
    case 10:
      if (r.Waited() < 500) return;
      PressFunctionKey(kStopKey);
      return r.Next();
    case 11:
      if (r.Waited() < 500) return;
      r.afterStop = ProgramFile("O77");
      r.stopLeftNothing = !dio_IsActive() && ProgramFile("O77.TMP").empty();
      return r.Finish("");
    default:
      return;
  }
}

using DataIoRoad = ProgramRun;

TEST_F(DataIoRoad, ThePageSendsAndReceivesAProgramOverTheCable) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  kmx_test::PtyPair pty;
  Road road;
  road.pty = &pty;
  if (const char* dir = std::getenv("KMX_SCREENS_DIR")) road.shots = dir;
  road.script = [&road] { Script(road); };
  const std::string boxes = RunProgram(road);
  plat::ResetComPortPaths();
  ASSERT_EQ(road.failure, "") << boxes;

  EXPECT_EQ(road.title, "DATA INPUT/OUTPUT");
  // The typed program goes out alone, and the input line is free again.
  EXPECT_EQ(road.typed, "O5");
  EXPECT_NE(road.sentProgram.find(std::string("%MPF5\r\n") + kO5), std::string::npos) << road.sentProgram;
  EXPECT_EQ(road.sentProgram.find("%MPF12"), std::string::npos) << road.sentProgram;
  EXPECT_EQ(road.lineAfterSend, "");
  EXPECT_EQ(road.sendingDirection, "SENDING");
  // Each program goes out behind its start line, whole.
  ASSERT_FALSE(road.o12.empty());
  EXPECT_NE(road.sent.find("%MPF12\r\n" + road.o12), std::string::npos) << road.sent.substr(0, 200);
  EXPECT_NE(road.sent.find("%MPF9081\r\n"), std::string::npos);
  EXPECT_EQ(road.receivingDirection.rfind("RECEIVING", 0), 0u) << road.receivingDirection;
  EXPECT_EQ(road.receivingItem.rfind("O  77", 0), 0u) << road.receivingItem;
  EXPECT_EQ(road.received, "N10 G0 X1\r\nN20 M30\r\n");
  EXPECT_EQ(road.afterStop, road.received);
  EXPECT_TRUE(road.stopLeftNothing);
  EXPECT_EQ(boxes, "");
}

// Runs the case above on a virtual X display.
TEST(XDisplay, DataIoRoadOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("DataIoRoad.*", "data_io_road.log"));
}

}  // namespace
