// A DNC host session with the real program: a pseudo-terminal is the cable on
// COM1 and the test plays the host. In the binary form the host switches DNC
// mode on, asks for the state, references the axes, sends a program, selects
// and starts it and hears the channel run, asks for a position, fetches the
// program, the tool data and the zero offsets and sends them back, and sends
// a frame with a wrong checksum; then the same link in the reduced ASCII
// form. Every frame is in the trace file.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control/nc/reader.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "control/transfer/dnc.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "control/transfer/transfer_seams.h"
#include "control/transfer/tests/dnc_host_fixture.h"
#include "platform/sys/files.h"
#include "platform/sys/serial.h"
#include "testsupport/pty.h"
#include "testsupport/xvfb.h"

namespace {

using namespace program_run;
using dnc_test::Bytes;
using dnc_test::HostFrame;
using dnc_test::Request;
using dnc_test::Text;
using dnc_test::U32;

constexpr char kO77[] = "N10 G0 X1\r\nN20 M30\r\n";

std::string ProgramFile(const char* name) {
  char dir[260];
  prg_GetProgramDir(dir, sizeof dir);
  std::vector<u8> bytes;
  if (!plat::ReadWholeFile((std::string(dir) + name).c_str(), bytes)) return "";
  return std::string(bytes.begin(), bytes.end());
}

struct Road : Session {
  kmx_test::PtyPair* pty = nullptr;
  bool ascii = false;
  u16 message = 0;
  Bytes wire;
  std::vector<HostFrame> heard;  // not yet looked at
  u32 framesSent = 0, framesHeard = 0;
  std::string log;               // phase: frames heard
  std::string lastPhase;
  std::vector<HostFrame> toolPackets, offsetPackets;
  size_t resend = 0;
  std::string fetched, received, position;
  ChannelSettingData tables{};
  bool tablesBack = false, referenced = false, ran = false, reportedRunning = false;
  std::string binaryTrace;
  u32 binarySent = 0, binaryHeard = 0;

  void Send(u8 command, u8 sub, const Bytes& data = {}, u8 packet = 'E') {
    const Bytes f = dnc_test::EncodeFrame(ascii, message++, command, sub, data, packet);
    pty->Send(f);
    ++framesSent;
  }
  void SendWrongChecksum() {
    Bytes f = dnc_test::EncodeFrame(ascii, message++, 'C', 'V', {});
    f[0] = u8(f[0] == '0' ? '1' : '0');
    pty->Send(f);
    ++framesSent;
  }
  void Listen() {
    const std::vector<unsigned char> b = pty->Received(0);
    wire.insert(wire.end(), b.begin(), b.end());
    for (HostFrame& f : dnc_test::TakeFrames(ascii, wire)) {
      heard.push_back(f);
      ++framesHeard;
    }
  }
  // True once a frame `name` was heard; the frames up to it go to the log.
  bool Heard(const std::string& name, const char* phase, HostFrame* frame = nullptr) {
    Listen();
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i].Name() != name) continue;
      std::vector<HostFrame> upTo(heard.begin(), heard.begin() + long(i + 1));
      if (phase == lastPhase) log.back() = ' ';
      else log += std::string(phase) + ": ";
      log += dnc_test::FrameNames(ascii, upTo) + "\n";
      lastPhase = phase;
      if (frame) *frame = heard[i];
      heard.erase(heard.begin(), heard.begin() + long(i + 1));
      return true;
    }
    return false;
  }
  void OpenLink(bool reducedAscii) {
    dnc_Close();
    ascii = reducedAscii;
    g_dnc.portNumber = 1;
    g_dnc.reducedAscii = reducedAscii ? 1 : 0;
    g_dnc.traceWanted = 1;
    dnc_Open();
    wire.clear();
    heard.clear();
  }
};

// Acknowledges the packets of a fetch; true once the last one has come.
bool Fetched(Road& r, std::vector<HostFrame>& packets, const char* phase) {
  HostFrame f;
  if (!r.Heard("D,P", phase, &f)) return false;
  packets.push_back(f);
  r.Send('Q', 'P', {f.packet});
  return f.packet == 'E';
}

// Sends the packets after 'D','S', each once the last was acknowledged;
// true once the last one was.
bool Delivered(Road& r, const std::vector<HostFrame>& packets, const char* phase) {
  if (!r.Heard("Q,P", phase)) return false;
  if (r.resend == packets.size()) {
    r.resend = 0;
    return true;
  }
  r.Send('D', 'P', packets[r.resend].data, packets[r.resend].packet);
  ++r.resend;
  return false;
}

std::string TraceFile() {
  std::ifstream in(std::string(g_programFolder) + "_dnctr.dbg", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Script(Road& r) {
  ChannelRecord& ch = Ch();
  HostFrame f;
  switch (r.step) {
    case 0:  // the bus is up: the cable on COM1, the link opened with its trace
      if (!r.BusUp()) return;
      plat::SetComPortPath(1, r.pty->SlavePath());
      plat::PutU16(g_aset->bytes + AsetBlock::kWordArea + 2 * aset::W_dncBaud, 9600);
      g_aset->bytes[AsetBlock::kByteArea + 95] = 8;
      g_aset->bytes[AsetBlock::kByteArea + 96] = 1;
      g_aset->bytes[AsetBlock::kByteArea + 97] = 'N';
      r.OpenLink(false);
      if (!(dnc_GetStatusFlags() & DNC_STATUS_READY))
        return r.Finish("the DNC port does not open");
      r.Send('B', 'S', U32(DNC_ITEM_MODE | DNC_ITEM_MAIN_PROGRAM | DNC_ITEM_RUN_STATE));
      return r.Next();
    case 1:  // DNC mode on: full state and versions
      if (!r.Heard("C,V", "mode on")) return;
      r.Send('C', 'Z', U32(DNC_ITEM_RUN_STATE | DNC_ITEM_SKIP));
      return r.Next();
    case 2:
      if (!r.Heard("C,Z", "state")) return;
      r.Send('A', 'R');
      return r.Next();
    case 3:  // the reference run ends in automatic mode
      if (!(ch.stateBits & chbits::STATE_REFERENCED) || !(ch.stateBits & chbits::STATE_AUTOMATIC) ||
          (g_dnc.commandFlags & DNC_CMD_PENDING) || r.Waited() < 500)
        return;
      r.referenced = true;
      r.Listen();
      r.heard.clear();
      r.Send('D', 'S');
      return r.Next();
    case 4:  // a program comes in
      if (!r.Heard("Q,P", "inquiry")) return;
      r.Send('D', 'P', Text(std::string("$MP0077\r\n") + kO77), 'E');
      return r.Next();
    case 5:
      if (!r.Heard("Q,P", "program in")) return;
      r.received = ProgramFile("O77");
      r.Send('S', 'W', {77, 0});
      return r.Next();
    case 6:  // selected: the state frame of the main program answers
      if (!r.Heard("C,Z", "select")) return;
      r.Send('S', 'S');
      return r.Next();
    case 7:  // the program runs to its end; the host hears it run
      r.Listen();
      // The run state is the last item of those reported.
      for (const HostFrame& heard : r.heard)
        if (heard.Name() == "C,Z" && heard.data.size() > 4 && heard.data.back() == 'L') r.reportedRunning = true;
      r.heard.clear();
      if (ch.stateBits & chbits::STATE_RUNNING) r.ran = true;
      if (!r.ran || !(ch.stateBits & chbits::STATE_RESET) || r.Waited() < 1000) return;
      r.Listen();
      r.heard.clear();
      r.Send('C', 'P', {'X', 0x01});
      return r.Next();
    case 8:
      if (!r.Heard("C,P", "position", &f)) return;
      if (f.data.size() >= 7) r.position = std::to_string(plat::GetF32(f.data.data() + 3));
      r.Send('D', 'R', Request("$MP", 77, 77));
      return r.Next();
    case 9:  // the program goes out again, then the tool data
      if (!r.Heard("D,P", "program out", &f)) return;
      r.fetched = std::string(f.data.begin(), f.data.end());
      r.Send('Q', 'P', {f.packet});
      r.tables = ch.sd;
      r.Send('D', 'R', Text("T"));
      return r.Next();
    case 10:  // and the zero offsets
      if (!Fetched(r, r.toolPackets, "tools out")) return;
      r.Send('D', 'R', Text("Z"));
      return r.Next();
    case 11:  // both come back into cleared tables
      if (!Fetched(r, r.offsetPackets, "offsets out")) return;
      for (u32 t = 1; t <= 100; ++t) ch.sd.setToolTable(1, t, 0);
      ch.sd.setZeroOffsets(0, 0, 0);
      r.Send('D', 'S');
      return r.Next();
    case 12:
      if (!Delivered(r, r.toolPackets, "tools in")) return;
      r.Send('D', 'S');
      return r.Next();
    case 13:  // a wrong checksum, then DNC mode off
      if (!Delivered(r, r.offsetPackets, "offsets in")) return;
      r.tablesBack = std::memcmp(&r.tables, &ch.sd, sizeof r.tables) == 0;
      r.SendWrongChecksum();
      r.Send('B', 'E');
      return r.Next();
    case 14:  // the reduced ASCII form, with a trace of its own
      if (!r.Heard("Q,B", "wrong checksum, mode off")) return;
      dnc_Close();
      r.binaryTrace = TraceFile();
      r.binarySent = r.framesSent;
      r.binaryHeard = r.framesHeard;
      r.OpenLink(true);
      r.Send('B', 'S');
      return r.Next();
    case 15:
      if (!r.Heard("C,V", "ascii mode on")) return;
      r.Send('S', 'W', Text("0077"));
      return r.Next();
    case 16:
      if (!r.Heard("C,Z", "ascii select")) return;
      r.Send('C', 'V');
      r.SendWrongChecksum();
      r.Send('B', 'E');
      return r.Next();
    case 17:
      if (!r.Heard("Q,B", "ascii connection, wrong checksum, mode off")) return;
      dnc_Close();
      return r.Finish("");
    default:
      return;
  }
}

// The trace with its "Time:" values blanked: they follow the control's clock.
std::string WithoutTimes(std::string text) {
  for (size_t at = text.find("Time: "); at != std::string::npos; at = text.find("Time: ", at + 1))
    text.replace(at + 6, 8, "--------");
  return text;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

using DncRoad = ProgramRun;

TEST_F(DncRoad, AHostSessionInBothFrameForms) {
  KMX_SKIP_OFF_VIRTUAL_DISPLAY();
  kmx_test::PtyPair pty;
  Road road;
  road.pty = &pty;
  std::string trace;
  // Opening and closing the port sleep, and a sleep runs the script: one
  // step at a time.
  bool inScript = false;
  road.script = [&road, &trace, &inScript] {
    if (inScript) return;
    inScript = true;
    Script(road);
    inScript = false;
    if (road.step == kFinished && trace.empty()) trace = TraceFile();
  };
  const std::string boxes = RunProgram(road);
  plat::ResetComPortPaths();
  ASSERT_EQ(road.failure, "") << road.log << boxes;

  auto repeated = [](const char* name, int n) {
    std::string out = name;
    for (int i = 1; i < n; ++i) out += std::string(" ") + name;
    return out;
  };
  EXPECT_EQ(road.log, "mode on: C,Z C,V\n"
                      "state: C,Z\n"
                      "inquiry: Q,P\n"
                      "program in: Q,P\n"
                      "select: C,Z\n"
                      "position: C,P\n"
                      "program out: D,P\n"
                      "tools out: " + repeated("D,P", 28) + "\n"
                      "offsets out: D,P\n"
                      "tools in: " + repeated("Q,P", 29) + "\n"
                      "offsets in: Q,P Q,P\n"
                      "wrong checksum, mode off: N,V3 Q,B\n"
                      "ascii mode on: C,V\n"
                      "ascii select: C,Z\n"
                      "ascii connection, wrong checksum, mode off: Q,V N,V3 Q,B\n");
  EXPECT_TRUE(road.referenced) << "by 'A','R'";
  EXPECT_TRUE(road.ran);
  EXPECT_TRUE(road.reportedRunning) << "a state report showed the program running";
  EXPECT_EQ(road.position, "1.000000") << "X after the program";
  EXPECT_EQ(road.received, kO77);
  EXPECT_EQ(road.fetched, std::string("$MP0077\r\n") + kO77);
  EXPECT_TRUE(road.tablesBack) << "tool data and zero offsets came back as they went out";
  // Every frame either way is in the trace; the ASCII part's trace, times
  // aside, is the golden one.
  EXPECT_EQ(Count(road.binaryTrace, "I ------ DNC Input"), road.binarySent);
  EXPECT_EQ(Count(road.binaryTrace, "O ------ DNC Output"), road.binaryHeard);
  EXPECT_EQ(WithoutTimes(trace), dio_test::Golden("dnc_session_ascii", WithoutTimes(trace)));
  EXPECT_EQ(boxes, "");
}

// Runs the case above on a virtual X display.
TEST(XDisplay, DncRoadOnAVirtualDisplay) {
  KMX_SKIP_UNLESS_XVFB_LAUNCHER();
  EXPECT_TRUE(kmx_test::RunsOnVirtualDisplay("DncRoad.*", "dnc_road.log"));
}

}  // namespace
