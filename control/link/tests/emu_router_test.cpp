/*
 * Tests the emulator's timed-event queue and its cycle. Events are added with a due tick and taken
 * in due order, with ties kept in the order they were added. They can be removed by code or by
 * module and channel, and are dispatched by code. emu_RunCycle serves events and the transmit ring
 * only while the emulation mask has bits set.
 */
#include "control/link/tests/link_fixture.h"

namespace {

class EmuRouterTest : public LinkTest {
 protected:
  // Builds a channel-0 event; the detail byte only lets the tests tell events apart in the order
  // they come out.
  static EmuTimedEvent Ev(u16 code, u8 detail = 0) { return {0, code, 0, detail}; }
};

TEST_F(EmuRouterTest, EventsFireInDueOrderThenInsertionOrder) {
  emu_AddTimedEvent(100, Ev(1000, 1));
  emu_AddTimedEvent(100, Ev(1000, 2));
  emu_AddTimedEvent(100, Ev(1000, 3));
  // Due 50 is earlier than the three events due at 100, so detail 4 comes out first, then 1, 2 and
  // 3 in the order they were added.
  emu_AddTimedEvent(50, Ev(1001, 4));
  u8 order[4];
  for (u8& o : order) o = emu_TakeTimedEvent().detail;
  EXPECT_EQ(Bytes(order, order + 4), (Bytes{4, 1, 2, 3}));
  EmuTimedEvent none = emu_TakeTimedEvent();
  EXPECT_EQ(none.code, EMU_EVENT_NONE);
  EXPECT_EQ(g_emuEventCount, 0u);
}

TEST_F(EmuRouterTest, The65thEventIsRefusedWithAlarm51) {
  // Filling exactly to EMU_EVENT_CAPACITY raises no alarm; one more add is refused with the alarm
  // and leaves the count at capacity.
  for (u32 i = 0; i < EMU_EVENT_CAPACITY; ++i) emu_AddTimedEvent(i, Ev(1000));
  EXPECT_FALSE(HasAlarm(ALARM_EMU_EVENTS_FULL));
  emu_AddTimedEvent(0, Ev(1000));
  EXPECT_TRUE(HasAlarm(ALARM_EMU_EVENTS_FULL));
  EXPECT_EQ(g_emuEventCount, EMU_EVENT_CAPACITY);
}

TEST_F(EmuRouterTest, DueTicksCompareAcrossTheWrap) {
  struct Case {
    u32 now, due;
    bool fires;
  } cases[] = {{0xFFFFFF00u, 0x00000010u, false}, {0x00000020u, 0xFFFFFFF0u, true}, {500, 500, true}, {499, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    // Cleared for each case so emu_IsEventDue sees only that case's event.
    g_emuEventCount = 0;
    g_cycleTick = c.now;
    emu_AddTimedEvent(c.due, Ev(1000));
    EXPECT_EQ(emu_IsEventDue(), c.fires);
  }
  g_emuEventCount = 0;
  // Added in reverse order, the event due at 0xFFFFFFF0 still sorts ahead of the one due at 0x10.
  emu_AddTimedEvent(0x00000010u, Ev(1000, 2));
  emu_AddTimedEvent(0xFFFFFFF0u, Ev(1000, 1));
  EXPECT_EQ(g_emuEvents[0].detail, 1) << "the event before the wrap is due first";
}

TEST_F(EmuRouterTest, RemovalKeepsOtherModulesAndChannels) {
  emu_AddTimedEvent(1, Ev(EMU_EVENT_STEP));
  emu_AddTimedEvent(2, Ev(1002, 7));
  emu_AddTimedEvent(3, Ev(EMU_EVENT_JOG));
  emu_AddTimedEvent(4, EmuTimedEvent{0, EMU_EVENT_STEP, 1, 0});
  // Module 'A' on channel 0 takes the step and jog events there but neither code 1002 nor the step
  // on channel 1.
  emu_RemoveModuleEvents('A', 0);
  ASSERT_EQ(g_emuEventCount, 2u);
  EXPECT_EQ(g_emuEvents[0].code, 1002);
  EXPECT_EQ(g_emuEvents[1].channel, 1);
  emu_RemoveTimedEvents(1002, 0);
  EXPECT_EQ(g_emuEventCount, 1u);
  emu_RemoveModuleEvents('X', 1);
  EXPECT_EQ(g_emuEventCount, 1u);
}

TEST_F(EmuRouterTest, UnknownEventCodeRaisesAlarm50) {
  emu_DispatchTimedEvent(Ev(5));
  EXPECT_TRUE(HasAlarm(ALARM_EMU_EVENT_CODE));
}

TEST_F(EmuRouterTest, RunRoutesFramesToTheControllerAndIdlesWithoutMask) {
  Bytes toAc = PcFrame(kAc, 'N', {9});
  Bytes toKeyboard = PcFrame(40, 'N', {9});
  // With mask 0 the cycle neither fires the due event nor reads the transmit ring.
  g_amsd->setEmulationMask(0);
  link_SendFrame(toAc.data());
  emu_AddTimedEvent(0, Ev(5));
  emu_RunCycle();
  EXPECT_EQ(g_emuEventCount, 1u) << "nothing emulated: no event fires";
  EXPECT_EQ(plat::GetU16(g_emuTxRing + fring::kReadIndex), 0) << "and the ring is not read";
  g_emuEventCount = 0;
  g_amsd->setEmulationMask(0xFFFFFFFF);
  link_SendFrame(toKeyboard.data());
  emu_RunCycle();
  EXPECT_EQ(g_emuAc[0]->freeSlots, 5) << "the controller took its frame only";
  // A further tick and cycle bring the controller's replies: a block marker echoing data byte 9,
  // then a buffer increment of 1.
  g_cycleTick += 1;
  emu_RunCycle();
  std::vector<Bytes> r = Replies();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], ModuleFrame(kAc, MSG_AC_BLOCK_MARKER, {9}));
  EXPECT_EQ(r[1], ModuleFrame(kAc, MSG_AC_BUFFER_INC, {1}));
}

}  // namespace
