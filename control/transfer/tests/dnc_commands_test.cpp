// The DNC command interpreter: what is admitted when, what each command
// posts or sends to the PLC, and how pending commands are answered.
#include <gtest/gtest.h>

#include "control/link/dispatcher.h"
#include "control/operator/keys.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/screen_seams.h"
#include "control/shell/channel_bits.h"
#include "control/transfer/tests/dnc_host_fixture.h"

namespace dnc_test {
namespace {

using chbits::STATE_AUTOMATIC;

// Reuses the DncTest fixture unchanged, so each test gets its own link, clock and captured output
// through the fixture helpers.
class DncCommandTest : public DncTest {};

// Admission and the refusals that change nothing.
TEST_F(DncCommandTest, AdmissionByStateAndRefusalsChangeNothing) {
  struct Case {
    const char* what;
    bool modeOn, pending;
    u8 command, sub;
    Bytes data;
    const char* answer;
  };
  // Each row sets the DNC mode and pending state, sends one command, and names only the start of
  // the expected answer; "N,V" answers count as refusals.
  const Case cases[] = {
      {"configuration while off", false, false, 'C', 'K', U32(5), "Q,K"},
      {"start while off", false, false, 'S', 'S', {}, "N,V4"},
      {"DNC off while off", false, false, 'B', 'E', {}, "N,V4"},
      {"terminate while off", false, false, 'C', 'A', {}, "Q,A"},
      {"connection while off", false, false, 'C', 'V', {}, "Q,V"},
      {"data request while off", false, false, 'D', 'R', Text("T"), "N,V4"},
      {"start while pending", true, true, 'S', 'S', {}, "N,V4"},
      {"connection while pending", true, true, 'C', 'V', {}, "Q,V"},
      {"acknowledgement while pending", true, true, 'Q', 'P', {1}, "N,D"},
      {"unknown letter", true, false, 'X', 'Y', {}, "N,V2"},
      {"exit frame is the control's own", true, false, 'C', 'B', {}, "N,V2"},
      {"DNC on while on", true, false, 'B', 'S', U32(0), "N,V4"},
      {"select without its number", true, false, 'S', 'W', {7}, "N,V5"},
      {"state without its mask", true, false, 'C', 'Z', {1, 0}, "N,V5"},
      {"positions need axis and kinds only", true, false, 'C', 'P', {'X', 1}, "C,P"},
      {"coolant value 3", true, false, 'P', 'C', {3}, "N,V4"},
      {"door value 3", true, false, 'P', 'D', {3}, "N,V4"},
      {"skip value 2", true, false, 'S', 'A', {2}, "N,V4"},
      {"negative program number", true, false, 'S', 'W', {0xFF, 0xFF}, "N,V4"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mode and pending flags are forced per row, so the rows do not depend on each other's
    // order.
    g_dnc.mode = c.modeOn ? DNC_MODE_ON : 0;
    g_dnc.commandFlags = c.pending ? DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE : 0;
    Ch().stateBits = 0x02;  // not automatic: an admitted command posts the mode change
    Send(c.command, c.sub, c.data);
    // Only a prefix is compared, because an admitted answer can carry more text after the command
    // letters.
    EXPECT_EQ(Answers().substr(0, std::string(c.answer).size()), c.answer);
    const bool refused = std::string(c.answer).rfind("N,V", 0) == 0;
    if (refused) {
      EXPECT_TRUE(Posted().empty()) << "a refused command posts nothing";
    }
    // Drains what an admitted row posted so that the next row's check for an empty post list sees
    // only its own output.
    Posted();
    // Clears the pending state an admitted machine command may have left before the next row runs.
    g_dnc.commandFlags = 0;
  }
}

TEST_F(DncCommandTest, AnAdmittedCommandFirstSwitchesToAutomaticUnlessThere) {
  OpenInDncMode();
  // With this state word the channel is not automatic, so the admitted poll posts CMD_SET_MODE_A
  // before answering.
  Ch().stateBits = 0x40 | 0x02;
  Send('C', 'V');
  EXPECT_EQ(Answers(), "Q,V");
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::pair<u16, Bytes>{CMD_SET_MODE_A, {0x40}}));
  // Once the automatic bit is set, the same command posts no mode change.
  Ch().stateBits = STATE_AUTOMATIC | 0x02;
  Send('C', 'V');
  EXPECT_TRUE(Posted().empty()) << "automatic with operating mode 4";
}

// Command -> internal command, PLC frame and the awaited state item.
TEST_F(DncCommandTest, CommandTable) {
  // Each row lists the internal commands and PLC frames a command must produce, and the state item
  // it then waits on.
  struct Case {
    const char* what;
    u8 command, sub;
    Bytes data;
    std::vector<std::pair<u16, Bytes>> posted;
    std::vector<std::pair<u8, Bytes>> plc;
    u32 await;
  };
  // Overrides are posted in tenths of a percent, little-endian: 50 becomes 0x01F4 = 500 and 120
  // becomes 0x04B0 = 1200. The second data byte of the feed row does not change the 500. Program
  // numbers are read as 16 bits, so {12, 0} is 12.
  const Case cases[] = {
      {"start", 'S', 'S', {}, {{CMD_NC_START, {}}}, {}, DNC_ITEM_RUN_STATE},
      {"stop", 'S', 'H', {}, {{MSG_NC_STOP, {}}}, {}, DNC_ITEM_RUN_STATE},
      {"reset clears the PLC alarms", 'S', 'R', {}, {{MSG_RESET, {1}}}, {}, DNC_ITEM_RUN_STATE},
      {"feed override 50 %", 'O', 'F', {50, 99}, {{506, {0xF4, 0x01}}}, {}, DNC_ITEM_FEED_OVERRIDE},
      {"spindle override 120 %", 'O', 'S', {120}, {{507, {0xB0, 0x04}}}, {}, DNC_ITEM_SPINDLE_OVERRIDE},
      {"skip on", 'S', 'A', {1}, {{553, {}}}, {}, DNC_ITEM_SKIP},
      {"select program 12", 'S', 'W', {12, 0}, {{CMD_SELECT_PROGRAM, {0, 0, 0, 0, 'O', '1', '2', 0}}}, {},
       DNC_ITEM_MAIN_PROGRAM},
      {"select program 0", 'S', 'W', {0, 0}, {{CMD_SELECT_PROGRAM, {0, 0, 0, 0, 'O', '0', 0}}}, {},
       DNC_ITEM_MAIN_PROGRAM},
      {"coolant on", 'P', 'C', {1}, {}, {{'M', {0, 0x02, 0, 0}}}, DNC_ITEM_COOLANT},
      {"AUX on", 'P', 'A', {1}, {}, {{'M', {0, 0x08, 0, 0}}}, DNC_ITEM_AUX},
      {"exhaust on", 'P', 'B', {1}, {}, {{'M', {0, 0x40, 0, 0}}}, DNC_ITEM_EXHAUST},
      {"door closed", 'P', 'D', {0}, {}, {{'M', {0x01, 0, 0, 0}}}, DNC_ITEM_DOOR},
      {"clamping device", 'P', 'S', {0}, {}, {{'M', {0x10, 0, 0, 0}}}, DNC_ITEM_CLAMP},
      {"quill", 'P', 'P', {0}, {}, {{'M', {0x40, 0, 0, 0}}}, DNC_ITEM_QUILL},
      {"tool turret ignores the value", 'P', 'T', {7}, {}, {{'M', {0x08, 0, 0, 0}}}, DNC_ITEM_TOOL},
      {"index head", 'P', 'I', {0}, {}, {{'M', {0, 0x10, 0, 0}}}, DNC_ITEM_INDEX_HEAD},
  };
  OpenInDncMode();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restored before every row, so the door, clamp and quill rows each start from the same PLC
    // status. Their expected frames depend on this status.
    Ch().plcStatusBytes[1] = 0x20 | 0x80;  // door open, clamping device open
    Ch().plcStatusBytes[2] = 0x02;         // quill forward
    Send(c.command, c.sub, c.data);
    EXPECT_EQ(Posted(), c.posted);
    EXPECT_EQ(PlcFrames(), c.plc);
    // Every row leaves the command pending with no answer yet; the flags and mask are reset below
    // so that the next row is admitted.
    EXPECT_TRUE(Pending());
    EXPECT_EQ(g_dnc.awaitMask, c.await);
    EXPECT_EQ(g_dnc.lastCommand, c.command);
    EXPECT_EQ(Answers(), "") << "answered later";
    g_dnc.commandFlags = 0;
    g_dnc.awaitMask = 0;
  }
}

// The true argument opens the link in the reduced ASCII form, where numbers arrive as digit text.
// "0042" is read as 42, so the name is "O42" without leading zeros. A non-digit such as "00x2" is
// refused with V4.
TEST_F(DncCommandTest, SelectionShowsTheNameAndReducedAsciiReadsDigits) {
  OpenInDncMode(true);
  Send('S', 'W', Text("0042"));
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].second, (Bytes{0, 0, 0, 0, 'O', '4', '2', 0}));
  EXPECT_STREQ(Ch().sd.selectedProgram(), "O42");
  EXPECT_STREQ(g_selectedProgramName, "O42");
  Send('S', 'W', Text("00x2"));
  EXPECT_EQ(Answers(), "N,V4");
}

// After 'C','K' selects only the skip item, a change of the skip status bit alone produces one
// "C,Z" frame whose first four bytes hold that item mask.
TEST_F(DncCommandTest, ConfigurationChoosesTheItemsReportedOnChange) {
  OpenInDncMode();
  Send('C', 'K', U32(DNC_ITEM_SKIP));
  EXPECT_EQ(Answers(), "Q,K");
  Ch().statusFlags |= chbits::STATUS_BLOCK_SKIP;
  link_SetUpdateBit(0, upd::SKIP);
  Cycle();
  ClearUpdateBits();
  const auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Name(), "C,Z");
  EXPECT_EQ(plat::GetU32(replies[0].data.data()), DNC_ITEM_SKIP);
}

TEST_F(DncCommandTest, OverridesAreClampedInEitherForm) {
  OpenInDncMode(true);
  // The expected value 2550 is 255.0 %, the clamp applied instead of the wrap.
  Send('O', 'F', Text("6600"));  // 66000 in 0.1 % would wrap to 46.4 %
  const auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(plat::GetU16(posted[0].second.data()), 2550);
}

// The machine already shows what is asked: the state frame answers at once.
TEST_F(DncCommandTest, AlreadyAsRequestedIsAnsweredAtOnce) {
  OpenInDncMode();
  Ch().statusFlags |= chbits::STATUS_BLOCK_SKIP;
  Send('S', 'A', {1});
  auto replies = Replies();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Name(), "C,Z");
  EXPECT_EQ(plat::GetU32(replies[0].data.data()), DNC_ITEM_SKIP);
  EXPECT_EQ(replies[0].data.at(4), 1) << "skip on";
  EXPECT_FALSE(Pending());
  EXPECT_TRUE(Posted().empty());

  // The door's third position is answered at once, and its PLC frame is still sent.
  Send('P', 'D', {2});
  EXPECT_EQ(Answers(), "C,Z");
  EXPECT_EQ(PlcFrames(), (std::vector<std::pair<u8, Bytes>>{{'M', {0x04, 0, 0, 0}}})) << "the third position all the same";
  EXPECT_FALSE(Pending());

  // Coolant already on sends no PLC frame and leaves no item awaited.
  Ch().plcStatusBytes[1] = 0x04;  // coolant on
  Send('P', 'C', {1});
  EXPECT_EQ(Answers(), "C,Z");
  EXPECT_TRUE(PlcFrames().empty());
  EXPECT_EQ(g_dnc.awaitMask, 0u);
}

TEST_F(DncCommandTest, AccessoriesAreInadmissibleWithAnEmulatedPlc) {
  OpenInDncMode();
  // With the PLC emulated, an accessory command is refused with V4 rather than sent.
  EmulatePlc();
  Send('P', 'C', {1});
  EXPECT_EQ(Answers(), "N,V4");
}

TEST_F(DncCommandTest, PendingCommandIsAnsweredByTheStateChange) {
  OpenInDncMode();
  Send('S', 'S');
  ASSERT_TRUE(Pending());
  // A cycle without a state change leaves the command unanswered. The later STATE update answers
  // it with "C,Z" and clears it, so the 15000 wait that follows finds nothing to time out.
  Cycle();
  EXPECT_EQ(Answers(), "");
  Ch().stateBits = STATE_AUTOMATIC | 0x01;
  link_SetUpdateBit(0, upd::STATE);
  Cycle();
  ClearUpdateBits();
  EXPECT_EQ(Answers(), "C,Z");
  EXPECT_FALSE(Pending());
  Wait(15000);
  EXPECT_EQ(Answers(), "") << "nothing left to time out";
}

TEST_F(DncCommandTest, RefusalAndTimeOutAnswerWithTheCommandLetter) {
  OpenInDncMode();
  Send('S', 'R');
  // A refusal flagged for channel 0 is answered on the next cycle as "N" plus the command letter,
  // and the awaited item is cleared.
  dnc_FlagCommandRefused(0);
  Cycle();
  EXPECT_EQ(Answers(), "N,S");
  EXPECT_FALSE(Pending());
  EXPECT_EQ(g_dnc.awaitMask, 0u);

  // An override already in force changes nothing: only the time-out answers.
  Send('O', 'F', {100});
  // The time-out is 15000 clock units: one unit short gives no answer, the next gives "N,O".
  Wait(14999);
  EXPECT_EQ(Answers(), "");
  Wait(1);
  EXPECT_EQ(Answers(), "N,O");
  EXPECT_FALSE(Pending());
}

TEST_F(DncCommandTest, PollingWhilePendingDoesNotPostponeTheTimeOut) {
  OpenInDncMode();
  Send('S', 'S');
  // The polls come at 5000, 10000 and 15000 after the start. At the third one the 15000 time-out
  // has already passed, so "N,S" is sent before that poll's "Q,V". Polls do not restart the
  // time-out.
  for (int i = 0; i < 3; ++i) {
    clock_.advance(5000);
    Send('C', 'V');
  }
  EXPECT_EQ(Answers(), "Q,V Q,V N,S Q,V") << "the time-out comes before the third poll";
}

TEST_F(DncCommandTest, TerminateEndsAPendingCommandWithoutANegativeAnswer) {
  OpenInDncMode();
  Send('S', 'S');
  // Terminate answers "Q,A", drops the pending command and sets lastCommand to 0. A later state
  // change is then not reported, and no time-out follows.
  Send('C', 'A');
  EXPECT_EQ(Answers(), "Q,A");
  EXPECT_FALSE(Pending());
  EXPECT_EQ(g_dnc.lastCommand, 0);
  Ch().stateBits = STATE_AUTOMATIC | 0x01;
  link_SetUpdateBit(0, upd::STATE);
  Cycle();
  ClearUpdateBits();
  EXPECT_EQ(Answers(), "") << "nothing awaited any more, nothing reported";
  Wait(15000);
  EXPECT_EQ(Answers(), "");
  Send('S', 'H');
  EXPECT_TRUE(Pending()) << "the next machine command is taken";
}

TEST_F(DncCommandTest, PlcModeFrameFollowsTheStatusBit) {
  OpenInDncMode();
  // In DNC mode the sync sends the PLC a 'C' frame carrying 1. Once the PLC is emulated, the sync
  // sends no frame.
  dnc_SyncPlcMode();
  EXPECT_EQ(PlcFrames(), (std::vector<std::pair<u8, Bytes>>{{'C', {1}}}));
  EmulatePlc();
  dnc_SyncPlcMode();
  SetUpPlc();
  EXPECT_TRUE(PlcFrames().empty()) << "not sent to an emulated PLC";
}

}  // namespace
}  // namespace dnc_test
