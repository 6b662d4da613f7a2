// The DNC link: frames as they go on the line in both forms, reception with
// its time-outs on the test's clock, a host that sends garbage, truncated
// frames or floods the line, a line that refuses writes, opening and
// re-opening the port, and the time-out of a command left pending.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/link/serial_port.h"
#include "control/operator/keys.h"
#include "control/shell/alarms.h"
#include "control/transfer/dnc.h"
#include "control/transfer/tests/dnc_host_fixture.h"

namespace {

using namespace dnc_test;

std::string Hex(const u8* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", p[i]);
    s += b;
  }
  return s;
}

bool MessageSet(u32 n) { return (g_opMessages[n / 8] >> (n % 8)) & 1; }

class DncLinkTest : public DncTest {
 protected:
  // Every frame the link takes now, by name, then what it answered.
  std::string Poll() {
    std::string out;
    for (u32 i = 0; i < 64; ++i) {
      DncFrame& f = g_dnc.rx;
      const i16 r = dnc_ReceiveFrame(f);
      if (r == 0) break;
      if (r <= 0) continue;
      if (!out.empty()) out += ' ';
      out += {char(f.command()), ',', char(f.sub())};
    }
    const std::string answers = Answers();
    if (answers.empty()) return out;
    if (!out.empty()) out += ' ';
    out += answers;
    return out;
  }
  void Put(const Bytes& b) { wire_->toControl.insert(wire_->toControl.end(), b.begin(), b.end()); }
};

// ---- Frames ------------------------------------------------------------------------------------

// Headers and checksums written out by hand: the binary checksum is the low
// byte of the sum (256 data bytes of 0xFF add nothing to it), the reduced
// ASCII one the sum mod 64 plus '0'; replies carry 'E' and leave the packet
// counter of a transfer alone.
TEST_F(DncLinkTest, FramesGoOutWithTheirHeaderAndChecksum) {
  struct Case {
    const char* name;
    bool ascii, reply;
    u8 command, sub;
    std::vector<u8> data;
    u8 packetCounter;
    u16 messageCounter;
    const char* header;  // the eight header bytes
    u8 packetAfter;
    u16 messageAfter;
  };
  const std::vector<u8> full(256, 0xFF);
  const Case cases[] = {
      {"binary reply", false, true, 'Q', 'V', {}, 1, 7, "F3 51 56 45 07 00 00 00", 1, 8},
      {"binary packet of 256", false, false, 'D', 'P', full, 3, 0xFFFF, "96 44 50 03 FF FF 00 01", 4, 0},
      {"the counter stops at E", false, false, 'D', 'P', {'x'}, 'E', 0, "52 44 50 45 00 00 01 00", 'E', 1},
      {"ascii answer code", true, true, 'N', 'V', {'3'}, 1, 5, "4D 4E 56 45 30 30 31 30", 1, 5},
      {"ascii 15 bytes", true, false, 'C', 'Z', std::vector<u8>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                                                                'K', 'L', 'M', 'N', 'O'},
       2, 0, "59 43 5A 45 30 30 3F 30", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_dnc.reducedAscii = c.ascii;
    g_dnc.packetCounter = c.packetCounter;
    g_dnc.messageCounter = c.messageCounter;
    DncFrame f{};
    std::copy(c.data.begin(), c.data.end(), f.data());
    if (c.reply) dnc_BuildReplyHeader(f, u16(c.data.size()), c.command, c.sub);
    else dnc_BuildHeader(f, u16(c.data.size()), c.command, c.sub);
    EXPECT_EQ(Hex(f.bytes, 8), c.header);
    EXPECT_EQ(g_dnc.packetCounter, c.packetAfter);
    EXPECT_EQ(g_dnc.messageCounter, c.messageAfter);
    // What the link sends, the link takes back.
    EXPECT_EQ(dnc_ComputeChecksum(f, 8 + u32(c.data.size())), f.bytes[0]);
    EXPECT_EQ(dnc_DataLength(f), c.data.size());
  }
}

TEST_F(DncLinkTest, AnswersCarryTheirCodeAsAByteOrADigit) {
  for (bool ascii : {false, true}) {
    Open(ascii);
    dnc_Answer(false, 'V', DNC_NV_CHECKSUM);
    dnc_Answer(true, 'A', DNC_NO_CODE);
    const std::vector<HostFrame> out = Replies();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Name(), "N,V");
    EXPECT_EQ(out[0].data, Bytes{u8(ascii ? '3' : 3)});
    EXPECT_EQ(out[1].Name(), "Q,A");
    EXPECT_TRUE(out[1].data.empty());
    dnc_Close();
  }
}

// ---- Reception ---------------------------------------------------------------------------------

struct Step {
  Bytes in;
  u32 advance;       // ms before the poll
  const char* seen;  // frames taken, then the answers
};

struct ReceptionCase {
  const char* name;
  bool ascii;
  std::vector<Step> steps;
};

Bytes Cut(Bytes b, size_t from, size_t to) { return Bytes(b.begin() + long(from), b.begin() + long(std::min(to, b.size()))); }
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(DncLinkTest, ReceptionTakesWholeFramesAndRefusesTheRest) {
  Open(false);
  const Bytes cv = Encode('C', 'V', {});
  const Bytes ck = Encode('C', 'K', U32(0x4));
  Bytes badSum = cv;
  ++badSum[0];
  Bytes oversize = Encode('C', 'K', {});
  plat::PutU16(oversize.data() + 6, 300);
  dnc_Close();
  Open(true);
  const Bytes acv = Encode('C', 'V', {});
  const Bytes acz = Encode('C', 'Z', Text("4"));
  dnc_Close();
  const Bytes crlf = Text("\r\n");

  const ReceptionCase cases[] = {
      {"a frame without data is taken at once", false, {{cv, 0, "C,V"}}},
      {"data 999 ms after the header", false, {{Cut(ck, 0, 8), 0, ""}, {Cut(ck, 8, 12), 999, "C,K"}}},
      {"data that never come", false,
       {{Cut(ck, 0, 8), 0, ""}, {{}, 999, ""}, {{}, 1, "N,V5"}, {cv, 0, "C,V"}}},
      {"a wrong checksum", false, {{badSum, 0, "N,V3"}, {cv, 0, "C,V"}}},
      {"the data of a cut frame go with it", false,
       {{Cut(ck, 0, 10), 0, ""}, {{}, 1000, "N,V5"}, {cv, 500, "C,V"}, {cv, 0, "C,V"}}},
      {"a cut frame followed at once costs the next one too", false,
       {{Join({Cut(ck, 0, 10), cv}), 0, "N,V3"}, {cv, 0, "C,V"}, {cv, 0, "C,V"}}},
      {"more data than a frame holds", false, {{Join({oversize, Bytes(300, 0x41)}), 0, "N,V5"}, {cv, 0, "C,V"}}},
      {"a header cut short is dropped after a second", false,
       {{Cut(cv, 0, 5), 0, ""}, {{}, 999, ""}, {{}, 1, "N,V5"}, {cv, 0, "C,V"}}},
      {"CR LF between ASCII frames", true, {{Join({crlf, acv, crlf, acz, crlf}), 0, "C,V C,Z"}, {{}, 1000, ""}}},
      {"an ASCII part completed within 100 ms", true, {{Join({crlf, Cut(acv, 0, 6)}), 0, ""}, {Cut(acv, 6, 8), 99, "C,V"}}},
      {"an ASCII part still short after 100 ms", true,
       {{Join({crlf, Cut(acv, 0, 6)}), 0, ""}, {{}, 99, ""}, {{}, 1, "N,V5"}, {acz, 0, "C,Z"}}},
  };
  for (const ReceptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.ascii);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      Put(c.steps[i].in);
      clock_.advance(c.steps[i].advance);
      EXPECT_EQ(Poll(), c.steps[i].seen);
    }
    EXPECT_EQ(g_dnc.mode & (DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA), 0);
    dnc_Close();
    wire_->toControl.clear();
  }
}

// A line whose next count reports `errors` once.
class ErrorLine : public MemoryLine {
 public:
  ErrorLine(std::shared_ptr<Wire> wire, u32& errors) : MemoryLine(std::move(wire)), errors_(errors) {}
  u32 TakeErrors() override { return std::exchange(errors_, 0u); }

 private:
  u32& errors_;
};

// A line error of the DNC port drops the partial frame and is answered; one
// of another port (a machine keyboard's) is none of the host's business.
TEST_F(DncLinkTest, ALineErrorOfItsPortDropsThePartialFrame) {
  u32 errors = 0;
  plat::SetSerialLineFactory(
      [w = wire_, &errors](const std::string&) { return std::make_unique<ErrorLine>(w, errors); });
  Open(false);
  Put(Cut(Encode('C', 'K', U32(1)), 0, 8));
  EXPECT_EQ(Poll(), "");
  EXPECT_TRUE(g_dnc.mode & DNC_MODE_AWAIT_DATA);
  dio_ReportComError(plat::SERIAL_ERROR_PARITY);
  EXPECT_EQ(Poll(), "");
  EXPECT_TRUE(g_dnc.mode & DNC_MODE_AWAIT_DATA);
  errors = plat::SERIAL_ERROR_PARITY;
  EXPECT_EQ(Poll(), "N,V1");
  EXPECT_EQ(g_dnc.mode & (DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA), 0);
}

// A flood waits in the driver; each cycle takes a bounded share of it.
TEST_F(DncLinkTest, AFloodingHostLeavesTheCycleItsTime) {
  Open(false);
  for (u32 i = 0; i < 100; ++i) Put(Encode('C', 'V', {}));
  Put(Bytes(2000, 0xFF));  // and garbage behind it
  Cycle();
  EXPECT_EQ(wire_->toControl.size(), 84u * 8 + 2000);
  for (u32 i = 0; i < 400 && !wire_->toControl.empty(); ++i) Cycle();
  EXPECT_TRUE(wire_->toControl.empty());
  (void)Replies();
  // The next frame of the host is taken whole.
  Put(Encode('C', 'V', {}));
  Cycle();
  EXPECT_EQ(plat::GetU16(g_dnc.rx.bytes + DNC_MESSAGE), 100);
}

// ---- Sending -----------------------------------------------------------------------------------

// A line whose transmit queue holds `waiting` bytes.
class FullLine : public MemoryLine {
 public:
  FullLine(std::shared_ptr<Wire> wire, const i32& waiting) : MemoryLine(std::move(wire)), waiting_(waiting) {}
  i32 TxCount() override { return waiting_; }

 private:
  const i32& waiting_;
};

// A refused write sets message 23 once per failure; only in DNC mode, where
// the host runs the machine, does it reset the channel (once).
TEST_F(DncLinkTest, ARefusedWriteIsReportedOnceAndResetsOnlyInDncMode) {
  struct Case {
    const char* what;
    bool modeOn;
    u8 stateBits;
    size_t resets;
  };
  const Case cases[] = {
      {"DNC mode on", true, 0x80, 1},
      {"DNC mode on, channel in reset already", true, 0x82, 0},
      {"DNC mode off", false, 0x80, 0},
  };
  i32 waiting = 0;
  plat::SetSerialLineFactory(
      [w = wire_, &waiting](const std::string&) { return std::make_unique<FullLine>(w, waiting); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.modeOn ? OpenInDncMode() : Open();
    Ch().stateBits = c.stateBits;
    for (int failure = 0; failure < 2; ++failure) {
      waiting = 2045;
      alm_ResetForTest();
      dnc_Answer(true, 'V', DNC_NO_CODE);
      EXPECT_TRUE(wire_->toHost.empty());
      EXPECT_TRUE(MessageSet(23));
      const auto posted = Posted();
      ASSERT_EQ(posted.size(), c.resets);
      for (const auto& [code, data] : posted) {
        EXPECT_EQ(code, MSG_RESET);
        EXPECT_EQ(data, Bytes{2});
      }
      alm_ResetForTest();
      dnc_Answer(true, 'V', DNC_NO_CODE);
      EXPECT_FALSE(MessageSet(23)) << "the same failure";
      EXPECT_TRUE(Posted().empty());
      waiting = 0;
      dnc_Answer(true, 'V', DNC_NO_CODE);
      EXPECT_EQ(Answers(), "Q,V") << "the line takes writes again";
    }
    dnc_Close();
    (void)Posted();
    wire_->toHost.clear();
  }
}

// ---- Port --------------------------------------------------------------------------------------

TEST_F(DncLinkTest, APortThatDoesNotOpenLeavesTheLinkNotReady) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    u32 message;
  };
  const Case cases[] = {
      {"owned by the data input/output", [] { g_comOwner[0] = COM_OWNER_DATA_IO; }, 26},
      {"a baud rate the driver does not know",
       [] { plat::PutU16(g_aset->bytes + AsetBlock::kWordArea + 2 * aset::W_dncBaud, 1000); }, 25},
      {"no device", [] { plat::SetSerialLineFactory([](const std::string&) { return nullptr; }); }, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alm_ResetForTest();
    Open(false);
    dnc_Close();
    c.spoil();
    dnc_Open();
    EXPECT_TRUE(MessageSet(c.message));
    EXPECT_EQ(dnc_GetStatusFlags() & DNC_STATUS_READY, 0);
    Put(Encode('C', 'V', {}));
    Cycle();
    EXPECT_TRUE(wire_->toHost.empty());
    dio_ResetPortsForTest();
    wire_->toControl.clear();
    plat::SetSerialLineFactory([w = wire_](const std::string&) { return std::make_unique<MemoryLine>(w); });
  }
}

TEST_F(DncLinkTest, WithoutADncPortNothingTouchesAPort) {
  u32 opened = 0;
  plat::SetSerialLineFactory([&](const std::string&) {
    ++opened;
    return std::unique_ptr<plat::SerialLine>();
  });
  g_dnc.portNumber = 255;
  dnc_Open();
  dnc_RequestReopen();
  Cycle(3);
  dnc_Close();
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(dnc_GetStatusFlags(), 0);
  EXPECT_EQ(g_comOwner[0], COM_OWNER_FREE);
}

TEST_F(DncLinkTest, AReopenWaitsUntilTheModeWordIsClear) {
  u32 opened = 0;
  plat::SetSerialLineFactory([&, w = wire_](const std::string&) {
    ++opened;
    return std::make_unique<MemoryLine>(w);
  });
  OpenInDncMode(false);
  ASSERT_EQ(opened, 1u);
  EXPECT_EQ(g_comOwner[0], COM_OWNER_DNC);
  dnc_RequestReopen();
  Cycle(3);
  EXPECT_EQ(opened, 1u);
  g_dnc.mode = 0;
  Cycle();
  EXPECT_EQ(opened, 2u);
  EXPECT_EQ(g_dnc.reopenRequest, 0);
  EXPECT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_READY);
  EXPECT_EQ(g_comOwner[0], COM_OWNER_DNC);
}

// What went out stays out when the port closes.
class SentLine : public MemoryLine {
 public:
  using MemoryLine::MemoryLine;
  void Purge(bool input, bool) override { MemoryLine::Purge(input, false); }
};

TEST_F(DncLinkTest, ClosingInDncModeTellsTheHostAndFreesThePort) {
  plat::SetSerialLineFactory([w = wire_](const std::string&) { return std::make_unique<SentLine>(w); });
  OpenInDncMode(false);
  g_dnc.packetCounter = 3;
  dnc_Close();
  const std::vector<HostFrame> out = Replies();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Name(), "C,B");
  EXPECT_EQ(out[0].packet, 'E');
  EXPECT_EQ(dnc_GetStatusFlags(), 0);
  EXPECT_EQ(g_comOwner[0], COM_OWNER_FREE);
}

// ---- Pending commands --------------------------------------------------------------------------

// A command left pending while DNC mode is off (a DNC-on sequence whose PLC
// never answers) is ended by the time-out, so the link takes commands again.
TEST_F(DncLinkTest, TheTimeOutEndsACommandPendingWhileDncModeIsOff) {
  Open(false);
  g_dnc.mode = DNC_MODE_SEQ_ON | DNC_MODE_SEQUENCE;
  g_dnc.commandFlags = DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE;
  g_dnc.lastCommand = 'B';
  g_dnc.awaitMask = DNC_ITEM_MODE;
  g_dnc.commandTick = clock_.now;
  Wait(14999);
  EXPECT_EQ(Answers(), "");
  EXPECT_TRUE(Pending());
  Wait(1);
  EXPECT_EQ(Answers(), "N,B");
  EXPECT_EQ(g_dnc.commandFlags, 0);
  EXPECT_EQ(g_dnc.mode, 0);
  EXPECT_EQ(g_dnc.awaitMask, 0u);
}

}  // namespace
