// DNC data transfer both ways: programs, tool data and zero offsets in
// packets, the host's acknowledgements, and transfers that break off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/tests/dnc_host_fixture.h"
#include "platform/sys/tests/tempdir.h"

namespace dnc_test {
namespace {

// Copies the bytes one for one into a string, so packet data can be compared with program text.
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Each test acts as the host. Program files live in a temporary folder that g_programDir points
// to, the channel has four zero-offset slots, and the link is open in DNC mode.
class DncDataTest : public DncTest {
 protected:
  void SetUp() override {
    DncTest::SetUp();
    // g_programDir is kept so that TearDown can put it back. It then points into folder_, so
    // folder_ must not change while a test runs.
    saved_ = g_programDir;
    folder_ = programs_.path();
    g_programDir = folder_.data();
    // Offset slots 0, 1 and 3 are exchanged (codes 54, 55, 57); slot 2 is not.
    const u8 slots[4][2] = {{54, 0x08}, {55, 0x08}, {56, 0x01}, {57, 0x08}};
    // Each slot takes three bytes in the machine data. Only the first two are written: the offset
    // code and the byte after it.
    for (u32 s = 0; s < 4; ++s) {
      Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_offsetSlots + 3 * s] = slots[s][0];
      Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_offsetSlots + 3 * s + 1] = slots[s][1];
    }
    // The link is opened only after the slots are set.
    OpenInDncMode();
  }
  void TearDown() override {
    // Restored before the base class tears down, so that no later test sees the deleted folder.
    g_programDir = saved_;
    DncTest::TearDown();
  }

  // Fetches with 'D','R' and acknowledges every packet; the packets.
  std::vector<HostFrame> Fetch(const Bytes& request) {
    std::vector<HostFrame> packets;
    Send('D', 'R', request);
    for (;;) {
      auto replies = Replies();
      // Anything other than exactly one 'D','P' frame ends the fetch: a refusal, several frames,
      // or none at all. Those frames are kept, so a test can see an 'N','D' after the last
      // numbered packet.
      if (replies.size() != 1 || replies[0].Name() != "D,P") {
        for (const HostFrame& r : replies) packets.push_back(r);
        return packets;
      }
      packets.push_back(replies[0]);
      // The acknowledgement carries the packet number as its one data byte. After the one for 'E'
      // nothing more is read, so any answer to it stays on the line for the test.
      Send('Q', 'P', {replies[0].packet});
      if (replies[0].packet == 'E') return packets;
    }
  }
  // Sends `packets` after 'D','S'; the control's answers.
  std::string Deliver(const std::vector<HostFrame>& packets) {
    // The answers are joined with spaces. One accepted packet after an accepted start reads "Q,P
    // Q,P".
    Send('D', 'S');
    std::string answers = Answers();
    for (const HostFrame& p : packets) {
      Send('D', 'P', p.data, p.packet);
      answers += ' ' + Answers();
    }
    return answers;
  }
  // Packet boundaries vanish here, so records and lines split across packets come out whole.
  static Bytes Joined(const std::vector<HostFrame>& packets) {
    Bytes all;
    for (const HostFrame& p : packets) all.insert(all.end(), p.data.begin(), p.data.end());
    return all;
  }
  // The stored values are tenths of micrometres: 125000 goes out as 12.5 mm.
  static void FillTools() {
    ChannelSettingData& sd = Ch().sd;
    sd.setToolTable(0, 1, 7);
    sd.setToolKind(1, 3);
    sd.setToolTable(1, 1, 125000);
    sd.setToolTable(3, 1, -2500);
    sd.setToolTable(8, 100, 10);
  }
  // With X a diameter axis, slot 0's 50000 (5 mm) goes out doubled as 10.0.
  static void FillOffsets() {
    ChannelSettingData& sd = Ch().sd;
    sd.setZeroOffsets(0, 0, 50000);
    sd.setZeroOffsets2(0, 2, -20000);
    sd.setZeroOffsets(3, 1, 12345);
    sd.setZeroOffsets(2, 0, 999);  // not exchanged
  }
  // Lists every file in the folder, for failure messages.
  std::string TemporaryFiles() const {
    std::string out;
    for (const auto& e : std::filesystem::directory_iterator(programs_.path())) out += e.path().filename().string() + " ";
    return out;
  }
  // rfind at position 0 is a prefix test: any extension that starts with ".DNC" counts as a
  // left-over file.
  bool NoTemporaryFiles() const {
    for (const auto& e : std::filesystem::directory_iterator(programs_.path()))
      if (e.path().extension().string().rfind(".DNC", 0) == 0) return false;
    return true;
  }

  // folder_ copies the path because g_programDir needs a char pointer that lives as long as the
  // test.
  plat_test::TempDir programs_;
  std::string folder_;
  char* saved_ = nullptr;
};

// ---- The host fetches ------------------------------------------------------------------------------

TEST_F(DncDataTest, ProgramsOfARangeThatExistGoOutWithTheirHeaderLines) {
  // Only the name without leading zeros matches number 3. The sub-program prefix 'L' makes L2 the
  // file for "$SP" 2.
  programs_.Write("O2", "N10 G0 X1\r\nM30\r\n");
  programs_.Write("O3", "M30\r\n");
  programs_.Write("O0003", "M2\r\n");  // not the name of program 3
  programs_.Write("L2", "M17\r\n");
  // Two 7-byte entries are joined into one request. Each program goes out behind a header with
  // four digits, such as "$MP0002".
  Bytes request = Request("$MP", 1, 3);
  const Bytes sub = Request("$SP", 2, 2);
  request.insert(request.end(), sub.begin(), sub.end());
  const auto packets = Fetch(request);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].packet, 'E');
  EXPECT_EQ(AsText(packets[0].data), "$MP0002\r\nN10 G0 X1\r\nM30\r\n$MP0003\r\nM30\r\n$SP0002\r\nM17\r\n");
  // The acknowledgement of 'E' is the last acknowledgement Fetch sends, and the control answers it
  // with nothing.
  EXPECT_EQ(Answers(), "") << "the acknowledgement of 'E' ends the send";
  EXPECT_EQ(g_dnc.mode & DNC_MODE_SENDING, 0);
  EXPECT_FALSE(dnc_GetStatusFlags() & (DNC_STATUS_DATA_FILE | DNC_STATUS_REQUEST_COPY));
}

TEST_F(DncDataTest, DataEndingAtAPacketBoundaryEndWithAnEmptyLastPacket) {
  // The 9-byte header plus 501 + 2 bytes of text makes exactly 512 bytes, two full packets. The
  // end therefore needs a third, empty packet 'E'.
  programs_.Write("O5", std::string(512 - 9 - 2, 'A') + "\r\n");
  const auto packets = Fetch(Request("$MP", 5, 5));
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].packet, 1);
  EXPECT_EQ(packets[1].packet, 2);
  EXPECT_EQ(packets[2].packet, 'E');
  EXPECT_EQ(packets[0].data.size(), 256u);
  EXPECT_TRUE(packets[2].data.empty());
  EXPECT_EQ(AsText(Joined(packets)), "$MP0005\r\n" + programs_.Read("O5"));
}

TEST_F(DncDataTest, ASendLongerThanThePacketNumbersAllowIsRefused) {
  // 69 * 256 + 9 = 17673 bytes. Packets 1..68 carry 17408, which leaves 265 bytes, more than the
  // one packet 'E' that may follow.
  programs_.Write("O9", std::string(69 * 256, 'B'));
  const auto packets = Fetch(Request("$MP", 9, 9));
  ASSERT_EQ(packets.size(), 69u);
  EXPECT_EQ(packets[67].Name(), "D,P");
  EXPECT_EQ(packets[67].packet, 68);
  EXPECT_EQ(packets[68].Name(), "N,D");
  EXPECT_EQ(packets[68].data, Bytes{1});
  // No packet may claim to be the complete end.
  for (const HostFrame& p : packets) EXPECT_NE(p.packet == 'E' && p.Name() == "D,P", true) << "never complete";
  EXPECT_EQ(g_dnc.mode & DNC_MODE_SENDING, 0);
}

TEST_F(DncDataTest, ReducedAsciiSendsOnePacketOnly) {
  dnc_Close();
  OpenInDncMode(true);
  // Drops what the reopened link sent, so that only the answer to the request is read.
  wire_->toHost.clear();
  FillOffsets();
  Send('D', 'R', Text("Z"));
  auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].packet, 'E');
  // 'Z' plus nine 10-byte records: three exchanged slots times three axes.
  EXPECT_EQ(replies[0].data.size(), 1u + 9 * 10);
  Send('Q', 'P', {'E'});
  EXPECT_EQ(g_dnc.mode & DNC_MODE_SENDING, 0);
  Send('D', 'R', Text("T"));
  // 7001 bytes cannot go out in the single packet the reduced form allows.
  EXPECT_EQ(Answers(), "N,D") << "tool data need more than one packet";
}

// 600 bytes needs more than one packet, so the control waits for an acknowledgement of packet 1.
TEST_F(DncDataTest, WrongAcknowledgementEndsTheSend) {
  programs_.Write("O5", std::string(600, 'A'));
  Send('D', 'R', Request("$MP", 5, 5));
  EXPECT_EQ(Replies().at(0).packet, 1);
  // Both flags stay set while a send runs, and are cleared when it ends.
  EXPECT_EQ(dnc_GetStatusFlags() & (DNC_STATUS_DATA_FILE | DNC_STATUS_REQUEST_COPY),
            DNC_STATUS_DATA_FILE | DNC_STATUS_REQUEST_COPY);
  // Acknowledging 2 when 1 is due ends the send with code 4.
  Send('Q', 'P', {2});
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Name(), "N,D");
  EXPECT_EQ(replies[0].data, Bytes{4});
  EXPECT_EQ(dnc_GetStatusFlags() & (DNC_STATUS_DATA_FILE | DNC_STATUS_REQUEST_COPY), 0);
  // With no send running, a further acknowledgement gets code 0.
  Send('Q', 'P', {1});
  EXPECT_EQ(Replies().at(0).data, Bytes{0}) << "not sending";
}

TEST_F(DncDataTest, BadRequestsAreRefused) {
  struct Case {
    const char* what;
    Bytes request;
    Bytes answer;
  };
  // The third entry is 6 bytes instead of 7, so the last number lacks its high byte.
  const Case cases[] = {
      {"unknown kind", Text("R123"), {1}},
      {"entry that is no program marker", Request("$XP", 1, 2), {1}},
      {"entry cut short", Bytes{'$', 'M', 'P', 1, 0, 2}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Send('D', 'R', c.request);
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Name(), "N,D");
    EXPECT_EQ(replies[0].data, c.answer);
    EXPECT_EQ(g_dnc.mode & DNC_MODE_SENDING, 0);
  }
}

// Which tools and columns go out, by the control family.
TEST_F(DncDataTest, ToolColumnsByFamily) {
  struct Case {
    const char* what;
    u8 controlFlags;
    const char* identifier;
    bool yAxis;
    u32 records;
    u8 firstColumn;
  };
  const Case cases[] = {
      {"standard", 0x00, "%MPF", true, 100 * 10, 0},
      {"identifier with &HE:, no Y axis", 0x00, "%&HE:", false, 32 * 7, 1},
      {"identifier with &HE:, a Y axis", 0x00, "%&HE:", true, 32 * 1, 2},
      {"family 0x10", 0x10, "%MPF", true, 100 * 4, 1},
      {"family 0x10 with &HE:", 0x10, "%&HE:", true, 32 * 4, 1},
  };
  // The record count is tools times columns. all[3] is the column byte of the first record, which
  // follows 'T', the tool number's high byte and its low byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_controlFlags = c.controlFlags;
    // The area is zeroed first, so a shorter identifier keeps nothing of a longer one.
    char* id = reinterpret_cast<char*>(g_amsd->bytes + AmsdBlock::kByteArea + amsd::B_transferIds);
    std::memset(id, 0, amsd::kTransferIdSize);
    std::memcpy(id, c.identifier, std::strlen(c.identifier));
    // 255 marks an axis that does not exist, as for the fourth axis in SetUpChannel.
    Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_axisLetters + 1] = c.yAxis ? 'Y' : 255;
    const Bytes all = Joined(Fetch(Text("T")));
    ASSERT_EQ(all.size(), 1 + c.records * 7);
    EXPECT_EQ(all[3], c.firstColumn);
  }
  // The last case leaves 0x10 set, and later tests expect 0.
  g_controlFlags = 0;
}

// ---- Both ways -------------------------------------------------------------------------------------

TEST_F(DncDataTest, ToolDataGoOutAndComeBackWithRecordsSplitAtPacketEnds) {
  FillTools();
  const auto packets = Fetch(Text("T"));
  // 1 + 1000 * 7 = 7001 bytes fits in 28 packets of 256 (27 * 256 = 6912 is too few).
  ASSERT_EQ(packets.size(), 28u) << "'T' and 100 tools x 10 columns of 7 bytes";
  const Bytes all = Joined(packets);
  ASSERT_EQ(all.size(), 1u + 1000 * 7);
  EXPECT_EQ(all[0], 'T');
  EXPECT_EQ(Bytes(all.begin() + 1, all.begin() + 4), (Bytes{0, 1, 0})) << "tool 1, column 0";
  EXPECT_EQ(plat::GetF32(&all[4]), 7.0f);
  EXPECT_EQ(plat::GetF32(&all[1 + 2 * 7 + 3]), 12.5f) << "first length in mm";
  // 256 = 'T' + 36 records of 7 bytes (252) + 3 bytes of record 37.
  EXPECT_EQ(packets[0].data.size(), 256u) << "record 37 split after 3 bytes";

  const ChannelSettingData before = Ch().sd;
  ChannelSettingData& sd = Ch().sd;
  // These lines zero exactly what FillTools set, so the memcmp shows that the returned packets
  // restore it.
  sd.setToolTable(0, 1, 0);
  sd.setToolKind(1, 0);
  sd.setToolTable(1, 1, 0);
  sd.setToolTable(3, 1, 0);
  sd.setToolTable(8, 100, 0);
  // The fetched packets are sent back with their numbers unchanged.
  std::vector<HostFrame> back = packets;
  const std::string answers = Deliver(back);
  EXPECT_EQ(answers.substr(0, 3), "Q,P");
  EXPECT_EQ(answers.substr(answers.size() - 3), "Q,P");
  EXPECT_EQ(std::memcmp(&before, &Ch().sd, sizeof before), 0) << "every value as it was sent";
}

// A reception takes over what it brought, not the whole tables as they were
// at its start: values the operator changes meanwhile stay.
TEST_F(DncDataTest, AReceptionKeepsValuesChangedWhileItRuns) {
  // Tool 1, column 2 (ToolTable(1,1)) with 4.0, and offset code 54 (slot 0), axis X, with 2.0.
  Bytes tool = {'T', 0, 1, 2, 0, 0, 0, 0};
  plat::PutF32(tool.data() + 4, 4.0f);
  Bytes offset = {'Z', 54, 'X', 0, 0, 0, 0, 0, 0, 0, 0};
  plat::PutF32(offset.data() + 3, 2.0f);
  for (const Bytes& first : {tool, offset}) {
    SCOPED_TRACE(char(first[0]));
    // The first packet starts a reception. The operator then changes other values before the empty
    // packet 'E' ends it.
    Deliver({{'D', 'P', 1, first}});
    Ch().sd.setToolTable(2, 5, 777);
    Ch().sd.setZeroOffsets(1, 1, 888);
    Send('D', 'P', {}, 'E');
    // The reception is accepted with 'Q','P' carrying 'E'.
    EXPECT_EQ(Replies().at(0).data, Bytes{'E'});
    EXPECT_EQ(Ch().sd.ToolTable(2, 5), 777);
    EXPECT_EQ(Ch().sd.zeroOffsets(1, 1), 888);
  }
  EXPECT_EQ(Ch().sd.ToolTable(1, 1), 40000) << "the received first length, 4 mm";
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 0), 20000) << "the received offset, 2 mm";
}

TEST_F(DncDataTest, ZeroOffsetsOfTheExchangedSlotsGoOutAndComeBack) {
  // With these two settings X goes out doubled, as the check at d[3] shows.
  Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_diameterAxes] = 0x01;
  plat::PutU16(Ch().md.bytes + ChannelMachineData::kWordArea + 2 * kmsd::W_diameterWordBits, 0x08);
  FillOffsets();
  const auto packets = Fetch(Text("Z"));
  ASSERT_EQ(packets.size(), 1u);
  const Bytes& d = packets[0].data;
  // 1 + 9 * 10 = 91 bytes fits one packet. The fourth axis letter is 255, so only X, Y and Z go
  // out.
  ASSERT_EQ(d.size(), 1u + 3 * 3 * 10) << "three slots, axes X, Y and Z";
  EXPECT_EQ(d[1], 54);
  EXPECT_EQ(d[2], 'X');
  EXPECT_EQ(plat::GetF32(&d[3]), 10.0f) << "X as a diameter";
  // Records 0-2 are code 54 and 3-5 are code 55, so record 6 starts code 57.
  EXPECT_EQ(d[1 + 6 * 10], 57) << "slot 2 is not exchanged";

  const ChannelSettingData before = Ch().sd;
  // Only the exchanged slots are zeroed, in both tables. Slot 2 keeps its 999, which the loop
  // below checks as well.
  for (u32 s : {0, 1, 3})
    for (u32 a = 0; a < 4; ++a) {
      Ch().sd.setZeroOffsets(s, a, 0);
      Ch().sd.setZeroOffsets2(s, a, 0);
    }
  // One packet 'E' after the start gives two acknowledgements.
  EXPECT_EQ(Deliver(packets), "Q,P Q,P");
  for (u32 s = 0; s < 4; ++s)
    for (u32 a = 0; a < 4; ++a) {
      EXPECT_EQ(Ch().sd.zeroOffsets(s, a), before.zeroOffsets(s, a)) << s << a;
      EXPECT_EQ(Ch().sd.zeroOffsets2(s, a), before.zeroOffsets2(s, a)) << s << a;
    }
  EXPECT_EQ(std::memcmp(&before, &Ch().sd, sizeof before), 0);
}

// ---- The host sends --------------------------------------------------------------------------------

TEST_F(DncDataTest, ReceivedProgramsReplaceTheirFilesOnlyWithTheLastPacket) {
  programs_.Write("O7", "OLD\r\n");
  // The editor holds the lower-case "o7". The reload flag below shows that it still counts as O7.
  std::strcpy(Ch().sd.editProgram(), "o7");
  g_edProgramBuffer.flags = 0;
  Send('D', 'S');
  EXPECT_EQ(Answers(), "Q,P");
  // "N2" here and "0 M30" in the next packet join into the line "N20 M30".
  Send('D', 'P', Text("$MP0007\r\nN10 G0 X1\r\nN2"), 1);
  EXPECT_EQ(Replies().at(0).data, Bytes{1});
  // The acknowledgement of packet 2 is not read here; it comes first among the replies after 'E'.
  Send('D', 'P', Text("0 M30\r\n$SP0003\r\nM17\r\n"), 2);
  EXPECT_EQ(programs_.Read("O7"), "OLD\r\n") << "not before the transfer is complete";
  // The packet 'E' carries "N5" with no line end, which is kept as the last line of L3.
  Send('D', 'P', Text("N5"), 'E');
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].data, Bytes{2});
  EXPECT_EQ(replies[1].Name(), "Q,P");
  EXPECT_EQ(replies[1].data, Bytes{'E'});
  EXPECT_EQ(programs_.Read("O7"), "N10 G0 X1\r\nN20 M30\r\n");
  EXPECT_TRUE(g_edProgramBuffer.flags & EDF_RELOAD) << "the editor holds O7 and reads it again";
  g_edProgramBuffer.flags = 0;
  EXPECT_EQ(programs_.Read("L3"), "M17\r\nN5") << "a last line without its line end";
  EXPECT_TRUE(NoTemporaryFiles());
  EXPECT_EQ(g_dnc.mode & DNC_MODE_RECEIVING, 0);
}

// The host's packet numbers stop at 'E' (packet 69; every packet of the
// reduced ASCII form): a full packet 'E' from there on may have more text
// behind it, so it ends nothing and the old program stays; a shorter one
// ends the reception.
TEST_F(DncDataTest, AFullPacketWhereTheNumbersEndIsRefused) {
  struct Case {
    const char* what;
    bool ascii;
    u32 numbered;  // packets 1, 2, ... before the packet 'E'
    u32 lastSize;
    bool taken;
  };
  const Case cases[] = {
      {"binary, full 'E' after 68 packets", false, 68, 256, false},
      {"binary, shorter 'E' after 68 packets", false, 68, 255, true},
      {"binary, full 'E' after 3 packets", false, 3, 256, true},
      {"reduced ASCII, full 'E'", true, 0, 15, false},
  };
  // Reduced ASCII drops every byte below '0', so its packet is zero offsets
  // of such bytes: a whole record and the start of the next.
  const std::string offsets = "Z6X@@@@@@@@7X@@";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dnc_Close();
    OpenInDncMode(c.ascii);
    wire_->toHost.clear();
    programs_.Write("O4800", "OLD\r\n");
    std::string text = c.ascii ? offsets : "$MP4800\r\n";
    while (text.size() < c.numbered * 256 + c.lastSize) text += "N1 G1 X1\r\n";
    text.resize(c.numbered * 256 + c.lastSize);
    // A copy of the tables, to show that the refused ASCII offsets never reach them.
    const ChannelSettingData tables = Ch().sd;
    std::vector<HostFrame> packets;
    for (u32 i = 0; i < c.numbered; ++i) packets.push_back({'D', 'P', u8(i + 1), Text(text.substr(i * 256, 256))});
    // The answers to the numbered packets are not checked; only the answer to 'E' is.
    Deliver(packets);
    Send('D', 'P', Text(text.substr(c.numbered * 256)), 'E');
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Name(), c.taken ? "Q,P" : "N,D");
    // The refusal code is 1, sent as the character '1' in the reduced ASCII form.
    EXPECT_EQ(replies[0].data, c.taken ? Bytes{'E'} : Bytes{u8(c.ascii ? '1' : 1)});
    EXPECT_EQ(programs_.Read("O4800") == "OLD\r\n", !c.taken);
    EXPECT_EQ(std::memcmp(&tables, &Ch().sd, sizeof tables), 0);
    EXPECT_TRUE(NoTemporaryFiles()) << TemporaryFiles();
    EXPECT_EQ(g_dnc.mode & DNC_MODE_RECEIVING, 0);
  }
}

TEST_F(DncDataTest, ABrokenOffReceptionLeavesProgramsAndTablesAsTheyWere) {
  struct Case {
    const char* what;
    u8 command, sub;
    Bytes data;
    u8 packet;
    const char* answer;
  };
  // Each case breaks off a reception after its packet 1.
  const Case cases[] = {
      {"packet out of sequence", 'D', 'P', Text("N30\r\n"), 3, "N,D"},
      {"host terminates", 'C', 'A', {}, 'E', "Q,A"},
      {"host ends the data", 'D', 'A', {}, 'E', "Q,A"},
      {"host refuses", 'N', 'D', {}, 'E', ""},
  };
  FillTools();
  const ChannelSettingData tables = Ch().sd;
  Bytes tool = {'T', 0, 1, 2, 0, 0, 0, 0};
  plat::PutF32(tool.data() + 4, 99.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    programs_.Write("O7", "OLD\r\n");
    programs_.Write("O8", "OLD\r\n");
    // Packet 1 holds all of O7 and the start of O8, and neither file may change.
    Deliver({{'D', 'P', 1, Text("$MP0007\r\nN10\r\n$MP0008\r\nN1")}});
    Send(c.command, c.sub, c.data, c.packet);
    // The host's own refusal gets no answer.
    EXPECT_EQ(Answers(), c.answer);
    EXPECT_EQ(programs_.Read("O7"), "OLD\r\n");
    EXPECT_EQ(programs_.Read("O8"), "OLD\r\n");
    EXPECT_TRUE(NoTemporaryFiles()) << TemporaryFiles();
    // The same break-off, this time after a staged tool value of 99.0.
    Deliver({{'D', 'P', 1, tool}});
    Send(c.command, c.sub, c.data, c.packet);
    // The answers are dropped so that the next case starts with an empty line.
    Answers();
    EXPECT_EQ(std::memcmp(&tables, &Ch().sd, sizeof tables), 0) << "staged values are dropped";
    EXPECT_EQ(g_dnc.mode & DNC_MODE_RECEIVING, 0);
  }
}

TEST_F(DncDataTest, BadRecordsAndPacketsAreRefused) {
  struct Case {
    const char* what;
    Bytes data;
    u8 code;
  };
  // A 7-byte tool record with 1.0: tool number high byte, low byte, column, then the value.
  auto tool = [](u8 high, u8 number, u8 column) {
    Bytes b = {'T', high, number, column, 0, 0, 0, 0};
    plat::PutF32(b.data() + 4, 1.0f);
    return b;
  };
  Bytes nan = tool(0, 1, 2);
  plat::PutF32(nan.data() + 4, std::nanf(""));
  // Code 1 is an unknown kind or a header without a number, 2 is text before a header, and 3 is a
  // bad record. Code 56 is slot 2, which is not exchanged.
  const Case cases[] = {
      {"unknown kind", Text("X12"), 1},
      {"tool 101", tool(0, 101, 2), 3},
      {"tool number above 255", tool(1, 1, 2), 3},
      {"column 10", tool(0, 1, 10), 3},
      {"not a number", nan, 3},
      {"unknown offset code", Bytes{'Z', 56, 'X', 0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"unknown axis", Bytes{'Z', 54, 'C', 0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"record cut short by the last packet", Bytes{'Z', 54, 'X', 0}, 3},
      {"program text before its header", Text("$X\r\n$MP0004\r\nN1\r\n"), 2},
      {"header without a number", Text("$MP\r\n"), 1},
  };
  FillTools();
  const ChannelSettingData tables = Ch().sd;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a fresh reception of one packet 'E'.
    Send('D', 'S');
    Answers();
    Send('D', 'P', c.data, 'E');
    const auto replies = Replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Name(), "N,D");
    EXPECT_EQ(replies[0].data, Bytes{c.code});
    EXPECT_EQ(std::memcmp(&tables, &Ch().sd, sizeof tables), 0);
    EXPECT_FALSE(programs_.Exists("O4"));
  }
  // The 200 and 100 'N's form one line of 300 characters. Both packets are acknowledged; the line
  // is refused only when 'E' completes it.
  const std::string answers = Deliver({{'D', 'P', 1, Text("$MP0004\r\n" + std::string(200, 'N'))},
                                       {'D', 'P', 'E', Text(std::string(100, 'N') + "\r\n")}});
  EXPECT_EQ(answers, "Q,P Q,P N,D") << "a program line longer than 255 characters";
  EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(DncDataTest, TheSelectedOrRunningProgramIsNeverOverwritten) {
  programs_.Write("O7", "OLD\r\n");
  // O7 is the selected program.
  std::strcpy(Ch().sd.selectedProgram(), "O7");
  EXPECT_EQ(Deliver({{'D', 'P', 'E', Text("$MP0007\r\nNEW\r\n")}}), "Q,P N,D");
  EXPECT_EQ(programs_.Read("O7"), "OLD\r\n");

  // O7 is not selected, but it runs at level 1 of the program stack in automatic mode.
  std::strcpy(Ch().sd.selectedProgram(), "O1");
  Ch().stateBits = chbits::STATE_AUTOMATIC | chbits::STATE_RUNNING;
  Ch().programStack.depth = 1;
  std::strcpy(Ch().programStack.levels[1].name, "O7");
  EXPECT_EQ(Deliver({{'D', 'P', 'E', Text("$MP0007\r\nNEW\r\n")}}), "Q,P N,D");
  EXPECT_EQ(programs_.Read("O7"), "OLD\r\n");
  EXPECT_TRUE(NoTemporaryFiles());
}

TEST_F(DncDataTest, TransferCommandsAtTheWrongTimeAreRefusedWithoutACode) {
  // 'D','P' without a started reception is refused, with empty data.
  Send('D', 'P', Text("$MP0001\r\n"), 'E');
  EXPECT_EQ(Replies().at(0).data, Bytes{}) << "not receiving";
  Send('D', 'S');
  Answers();
  // A fetch during a reception is also refused without a code, and so is a second 'D','S'.
  Send('D', 'R', Text("T"));
  EXPECT_EQ(Replies().at(0).data, Bytes{}) << "receiving";
  Send('D', 'S');
  EXPECT_EQ(Answers(), "N,D");
}

}  // namespace
}  // namespace dnc_test
