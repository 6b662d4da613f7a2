// The DNC trace against its golden file: frames received and sent by the
// link in both forms, numbered per direction, timed, named and dumped.
#include <gtest/gtest.h>

#include <string>

#include "control/transfer/dnc.h"
#include "control/transfer/tests/data_io_fixture.h"
#include "control/transfer/tests/dnc_host_fixture.h"
#include "platform/sys/tests/tempdir.h"

namespace {

using namespace dnc_test;

class DncTraceTest : public DncTest {
 protected:
  void SetUp() override {
    DncTest::SetUp();
    saved_ = g_programFolder;
    folder_ = dir_.path();
    g_programFolder = folder_.data();
  }
  void TearDown() override {
    DncTest::TearDown();
    g_programFolder = saved_;
  }
  void Receive(const Bytes& frame) {
    wire_->toControl.insert(wire_->toControl.end(), frame.begin(), frame.end());
    DncFrame& f = g_dnc.rx;
    for (u32 i = 0; i < 4 && dnc_ReceiveFrame(f) != 0; ++i) {
    }
  }
  // A frame of the control, sent through the link.
  static void Send(u8 command, u8 sub, const Bytes& data, bool packet) {
    DncFrame f{};
    std::copy(data.begin(), data.end(), f.data());
    if (packet) dnc_BuildHeader(f, u16(data.size()), command, sub);
    else dnc_BuildReplyHeader(f, u16(data.size()), command, sub);
    dnc_SendFrame(f);
  }
  plat_test::TempDir dir_;
  std::string folder_;
  char* saved_ = nullptr;
};

TEST_F(DncTraceTest, EveryFrameIsRecordedWithItsHeaderNameAndData) {
  g_dnc.traceWanted = 1;
  Open(false);
  ASSERT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_TRACE);
  // An answer first: the first frame received is still input number 1.
  clock_.advance(250);
  dnc_Answer(true, 'V', DNC_NO_CODE);
  Receive(Encode('C', 'V', {}));
  clock_.advance(1234);
  // 20 data bytes: a full dump line and a short one; blanks, NUL and high
  // bytes show as 0xFA.
  Bytes data = Text("N10 G1 X-5.25");
  for (u8 b : {0x00, 0x20, 0x7F, 0xE4, 0xFF, 0x41, 0x7E}) data.push_back(b);
  Receive(Encode('D', 'P', data, 1));
  Bytes wrong = Encode('S', 'W', {0x05, 0x00});
  ++wrong[0];
  Receive(wrong);  // traced before its checksum is found wrong
  g_dnc.packetCounter = 1;
  Send('D', 'P', Text("$MP0002\r\n"), true);
  Send('C', 'Z', {0x04, 0, 0, 0, 'R'}, false);
  Receive(Encode('N', 'D', {}));
  dnc_Answer(false, 'V', DNC_NV_LINE_ERROR);
  dnc_Answer(false, 'V', 9);
  dnc_Answer(false, 'S', DNC_NO_CODE);
  Receive(Encode('X', 'Y', {}));
  for (u8 sub : {'A', 'B', 'C', 'D', 'I', 'P', 'S', 'T'}) Receive(Encode('P', sub, {1}));
  // The reduced ASCII form shows message number and length as characters.
  g_dnc.reducedAscii = 1;
  clock_.advance(60000);
  Receive(Encode('C', 'Z', Text("0004")));
  Send('C', 'V', {}, false);
  dnc_Answer(false, 'V', DNC_NV_INCOMPLETE);
  dnc_CloseTrace();
  EXPECT_FALSE(dnc_GetStatusFlags() & DNC_STATUS_TRACE);
  const std::string trace = dir_.Read("_dnctr.dbg");
  EXPECT_EQ(trace, dio_test::Golden("dnc_trace", trace));
}

TEST_F(DncTraceTest, ATraceThatCannotBeCreatedStaysClosed) {
  folder_ = dir_.path() + "missing/";
  g_programFolder = folder_.data();
  dnc_SetTrace(1);
  EXPECT_FALSE(dnc_GetStatusFlags() & DNC_STATUS_TRACE);
  Open(false);
  dnc_Answer(true, 'V', DNC_NO_CODE);  // nothing to record, nothing breaks
  EXPECT_EQ(Answers(), "Q,V");
}

}  // namespace
