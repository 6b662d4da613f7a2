// DNC mode on and off, the reference run and the axis move: the steps they
// take on the channel's state and what they post and answer.
#include <gtest/gtest.h>

#include "control/link/dispatcher.h"
#include "control/link/operating_commands.h"
#include "control/operator/keys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/tests/dnc_host_fixture.h"

namespace dnc_test {
namespace {

using namespace chbits;
using Commands = std::vector<std::pair<u16, Bytes>>;
using PlcList = std::vector<std::pair<u8, Bytes>>;

// Fixture helpers for the axis-move cases: Move builds the data the host sends with 'A','M', and
// Jog builds the payload the control is expected to post with CMD_JOG_INCREMENT. Both are five
// bytes.
class DncSequenceTest : public DncTest {
 protected:
  // Byte 0 is the axis letter as the host names it, and bytes 1 to 4 hold the distance in mm as a
  // 32-bit float written by plat::PutF32.
  static Bytes Move(u8 axis, f32 distance) {
    Bytes b(5);
    b[0] = axis;
    plat::PutF32(b.data() + 1, distance);
    return b;
  }
  // Byte 0 is the axis index (X 0, Y 1, Z 2 in the cases below) with bit 7 set, and bytes 1 to 4
  // hold the distance in internal units, so 2 mm on Z becomes 20000.
  static Bytes Jog(u8 axis, i32 distance) {
    Bytes b(5);
    b[0] = u8(axis | 0x80);
    plat::PutI32(b.data() + 1, distance);
    return b;
  }
};

// With the PLC emulated and no axis referenced, 'B','S' runs no mode change of its own. The only
// post is the interpreter's and no frame goes to the PLC. The mode comes on after three cycles,
// with the report mask taken from the request.
TEST_F(DncSequenceTest, DncOnWithAnEmulatedPlcAndNoAxisReferencedNeedsNoModeChange) {
  Open();
  EmulatePlc();
  Ch().stateBits = STATE_MANUAL | STATE_RESET;
  g_uiState[18] = 1;
  Send('B', 'S', U32(DNC_ITEM_RUN_STATE));
  EXPECT_EQ(Posted(), (Commands{{CMD_SET_MODE_A, {0x40}}})) << "the interpreter's own, not the sequence's";
  EXPECT_FALSE(dnc_IsModeOn());
  Cycle(3);
  EXPECT_TRUE(dnc_IsModeOn());
  EXPECT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_MODE_ON);
  EXPECT_EQ(g_dnc.reportMask, DNC_ITEM_RUN_STATE);
  EXPECT_EQ(Answers(), "C,Z C,V") << "full state and versions answer 'B','S'";
  EXPECT_FALSE(Pending());
  EXPECT_TRUE(Posted().empty());
  EXPECT_TRUE(PlcFrames().empty());
}

// Without the emulated PLC, 'B','S' first tells the PLC with a 'C' frame carrying 1 and posts
// nothing until the PLC status bytes update. Because all axes are referenced it then posts the
// mode switch, and the mode comes on only once the channel reports automatic mode.
TEST_F(DncSequenceTest, DncOnWaitsForThePlcAndForAutomaticMode) {
  Open();
  Ch().stateBits = STATE_MANUAL | STATE_REFERENCED | STATE_RESET;
  g_uiState[18] = 1;
  Send('B', 'S', U32(0));
  EXPECT_EQ(PlcFrames(), (PlcList{{'C', {1}}}));
  // Drains the posts made so far, so the check after the cycles sees only new ones.
  Posted();
  Cycle(5);
  EXPECT_TRUE(Posted().empty()) << "waits for the PLC";
  link_SetUpdateBit(0, upd::PLC_STATUS_BYTES);
  Cycle(2);
  EXPECT_EQ(Posted(), (Commands{{CMD_SET_MODE_A, {0x40}}})) << "all axes referenced";
  Cycle(3);
  EXPECT_FALSE(dnc_IsModeOn()) << "not in automatic mode yet";
  Ch().stateBits = STATE_AUTOMATIC | STATE_REFERENCED | STATE_RESET;
  g_uiState[18] = 4;
  Cycle();
  EXPECT_TRUE(dnc_IsModeOn());
  EXPECT_EQ(Answers(), "C,V") << "no state frame for an empty report mask";
}

// The sequence gives up on the 15000th tick: at 14999 nothing is answered, and one tick later
// 'N,B' goes to the host. The PLC then gets a 'C' frame with 0 and the sequence bits are cleared,
// so a repeated 'B','S' is taken again.
TEST_F(DncSequenceTest, DncOnThatNeverCompletesTimesOutAndTellsThePlc) {
  Open();
  Send('B', 'S', U32(0));
  EXPECT_EQ(PlcFrames(), (PlcList{{'C', {1}}}));
  Wait(14999);
  EXPECT_EQ(Answers(), "");
  Wait(1);
  EXPECT_EQ(Answers(), "N,B");
  EXPECT_EQ(PlcFrames(), (PlcList{{'C', {0}}})) << "the panel does not stay in DNC mode";
  EXPECT_EQ(g_dnc.mode & DNC_MODE_SEQUENCES, 0);
  Send('B', 'S', U32(0));
  EXPECT_TRUE(Pending()) << "a new attempt is taken";
}

// 'B','E' answers 'Q,B', tells the PLC with 'C' 0, and clears the mode and all command flags while
// the port stays ready. A command sent afterwards, here 'S','S', is refused with N,V4.
TEST_F(DncSequenceTest, DncOffAnswersAndEndsTheMode) {
  OpenInDncMode();
  g_dnc.reportMask = 0xFF;
  Send('B', 'E');
  EXPECT_EQ(Answers(), "Q,B");
  EXPECT_EQ(PlcFrames(), (PlcList{{'C', {0}}}));
  EXPECT_FALSE(dnc_IsModeOn());
  EXPECT_FALSE(dnc_GetStatusFlags() & DNC_STATUS_MODE_ON);
  EXPECT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_READY);
  EXPECT_EQ(g_dnc.commandFlags, 0);
  Send('S', 'S');
  EXPECT_EQ(Answers(), "N,V4");
}

// With the channel in manual mode the reference run posts no mode switch and waits 200 ticks
// before each step. The reference command carries the axes still to do, here 0x05, and their bits
// leave the status, so 0x0F becomes 0x0A.
TEST_F(DncSequenceTest, ReferenceRunInReferenceModeWaitsBeforeEachStep) {
  OpenInDncMode();
  g_dnc.reportMask = DNC_ITEM_MODE;
  Ch().stateBits = STATE_MANUAL | STATE_RESET;
  Ch().statusFlags = 0x0F;
  g_uiState[18] = 10;
  Send('A', 'R');
  EXPECT_EQ(Posted(), (Commands{{CMD_SET_MODE_A, {0x40}}})) << "the interpreter's; no switch to reference mode";
  Cycle();
  // 199 ticks after the cycle nothing is posted; the 200th tick brings the reference command.
  Wait(199);
  EXPECT_TRUE(Posted().empty());
  Wait(1);
  EXPECT_EQ(Posted(), (Commands{{CMD_REFERENCE, {0x05}}})) << "the axes that need referencing";
  EXPECT_EQ(Ch().statusFlags & STATUS_REFERENCED_AXES, 0x0A) << "their referenced bits go";
  Cycle(3);
  EXPECT_TRUE(Pending()) << "until all axes are referenced";
  // The run moves on only once the referenced state bit and the REFERENCED update are both seen,
  // and after another 200-tick wait it posts the switch back.
  Ch().stateBits |= STATE_REFERENCED;
  link_SetUpdateBit(0, upd::REFERENCED);
  Cycle(2);
  Wait(200);
  EXPECT_EQ(Posted(), (Commands{{CMD_SET_MODE_A, {0x40}}}));
  // The sequence ends, clearing both of its mode bits, once the channel reports automatic,
  // referenced and reset.
  Ch().stateBits = STATE_AUTOMATIC | STATE_REFERENCED | STATE_RESET;
  g_uiState[18] = 4;
  Cycle(2);
  EXPECT_FALSE(Pending());
  EXPECT_EQ(g_dnc.mode & (DNC_MODE_REFERENCE | DNC_MODE_SEQUENCE), 0);
}

// Starting from automatic mode, the run posts a single switch with CMD_SET_MODE_B and then stays
// pending while it waits.
TEST_F(DncSequenceTest, ReferenceRunOutOfReferenceModeSwitchesOnce) {
  OpenInDncMode();
  Ch().stateBits = STATE_AUTOMATIC | STATE_RESET;
  Send('A', 'R');
  EXPECT_EQ(Posted(), (Commands{{CMD_SET_MODE_B, {0xA0}}}));
  Cycle(5);
  EXPECT_TRUE(Posted().empty()) << "waits in manual mode";
  EXPECT_TRUE(Pending());
}

// Each case sends 'A','M' with STATUS_INCREMENT_MOVE set, so a posted move counts as running and
// its answer is held back until the bit is cleared and a cycle passes. A refused move is answered
// at once and posts nothing.
TEST_F(DncSequenceTest, AxisMove) {
  struct Case {
    const char* what;
    Bytes data;
    Commands posted;
    const char* answer;
  };
  // A distance of 1e9 mm would be 1e13 internal units, far beyond an i32, and is refused with
  // N,V4.
  const Case cases[] = {
      {"Z 2 mm", Move('Z', 2.0f), {{CMD_JOG_INCREMENT, Jog(2, 20000)}}, "Q,M"},
      {"X, a diameter axis shown as diameter", Move('X', 1.5f), {{CMD_JOG_INCREMENT, Jog(0, 7500)}}, "Q,M"},
      {"zero is posted all the same", Move('Y', 0.0f), {{CMD_JOG_INCREMENT, Jog(1, 0)}}, "Q,M"},
      {"an axis the channel does not have", Move('C', 1.0f), {}, "N,M"},
      {"a distance beyond the internal unit", Move('Z', 1e9f), {}, "N,V4"},
  };
  OpenInDncMode();
  // Marks X, axis 0, as a diameter axis. With the display bit below, a host value of 1.5 on X is
  // halved to 0.75 mm and posted as 7500.
  Ch().md.bytes[ChannelMachineData::kByteArea + kmsd::B_diameterAxes] = 0x01;
  // The screens' diameter display bit, so a host moves X in the units it reads.
  plat::PutU16(Ch().md.bytes + ChannelMachineData::kWordArea + 2 * kmsd::W_diameterWordBits,
               ChannelMachineData::kDisplayDiameterPositions);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ch().statusFlags |= STATUS_INCREMENT_MOVE;
    Send('A', 'M', c.data);
    EXPECT_EQ(Posted(), c.posted);
    Cycle(2);
    const bool posted = !c.posted.empty();
    EXPECT_EQ(Answers(), posted ? "" : c.answer) << "answered once the move is done";
    // Ends the move, so the next cycle sends the held-back answer and the sequence is no longer
    // pending.
    Ch().statusFlags &= u16(~STATUS_INCREMENT_MOVE);
    Cycle();
    if (posted) {
      EXPECT_EQ(Answers(), c.answer);
    }
    EXPECT_FALSE(Pending());
  }
}

// In the reduced ASCII form 'A','M' is refused with N,M and nothing is posted.
TEST_F(DncSequenceTest, AxisMoveIsRefusedInTheReducedAsciiForm) {
  OpenInDncMode(true);
  Send('A', 'M', Text("X1234"));
  EXPECT_EQ(Answers(), "N,M");
  EXPECT_FALSE(Pending());
  EXPECT_TRUE(Posted().empty());
}

}  // namespace
}  // namespace dnc_test
