/*
 * Tests the channel pipeline: the queue chain that InstallDialect leaves, linking and unlinking a
 * contour queue at the chain head, the reset of cycle R parameters when the motion code changes,
 * and that a pipeline tick counts program time only while the channel runs.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "control/nc/pipeline.h"
#include "control/nc/tests/nc_fixture.h"
#include "control/nc/translator.h"
#include "control/shell/nc_step.h"
#include "control/shell/global_blocks.h"

namespace {

using nc_test::Ch;

TEST(Pipeline, ChainAfterInitAndContourLink) {
  nc_test::InstallDialect();
  ChannelRecord& ch = Ch();
  // After install the chain runs head, prepare, output, and the output queue's next points back to
  // itself.
  EXPECT_EQ(ch.chainHead.next, &ch.prepareQueue);
  EXPECT_EQ(ch.prepareQueue.next, &ch.outputQueue);
  EXPECT_EQ(ch.outputQueue.next, &ch.outputQueue);
  EXPECT_EQ(ch.blockSeq, 1);
  EXPECT_EQ(ch.sentBlocks.limit, 5);

  nc_test::Translate("X1");
  ASSERT_EQ(ch.prepareQueue.count, 0);  // drained by the helper
  EXPECT_EQ(nc_QueueInsertAtHead(&ch.chainHead, &ch.contourQueue, 5), &ch.contourQueue);
  EXPECT_EQ(ch.chainHead.next, &ch.contourQueue);
  EXPECT_EQ(ch.contourQueue.next, &ch.prepareQueue);
  EXPECT_EQ(ch.prepareQueue.previous, &ch.contourQueue);
  // Already behind: nothing changes, the contents stay.
  char text[] = "X2";
  nc_TranslateBlock(text);
  EXPECT_EQ(ch.contourQueue.count, 1);
  // A second insert of a queue already in the chain returns nullptr and keeps its one node.
  EXPECT_EQ(nc_QueueInsertAtHead(&ch.chainHead, &ch.contourQueue, 5), nullptr);
  EXPECT_EQ(ch.contourQueue.count, 1);
  nc_FreeNode(nc_QueuePop(&ch.contourQueue));
  // The queue is emptied first, so unlinking leaves no node behind it.
  nc_QueueUnlink(&ch.contourQueue);
  EXPECT_EQ(ch.chainHead.next, &ch.prepareQueue);
  EXPECT_EQ(ch.prepareQueue.previous, &ch.chainHead);
}

TEST(Pipeline, CycleParameterReset) {
  nc_test::InstallDialect();
  ChannelRecord& ch = Ch();
  nc_ResetCycleParameters();  // first use
  EXPECT_EQ(glb_GetRParam(ch, 199), 1.0);
  EXPECT_EQ(glb_GetRParam(ch, 130), 9999.0);
  for (u32 n : {130u, 132u, 133u, 140u, 150u, 151u, 160u, 161u, 170u, 171u, 180u, 181u, 50u})
    glb_SetRParam(ch, n, 1.5);
  // The reset acts only when activeG[0] has changed since the last call.
  nc_ResetCycleParameters();  // same motion code: nothing changes
  EXPECT_EQ(glb_GetRParam(ch, 50), 1.5);
  ch.translator.activeG[0] = 1;
  nc_ResetCycleParameters();
  // R50 is cleared to 9999 while R130 to R181 keep 1.5.
  EXPECT_EQ(glb_GetRParam(ch, 50), 9999.0);
  for (u32 n : {130u, 132u, 133u, 140u, 150u, 151u, 160u, 161u, 170u, 171u, 180u, 181u})
    EXPECT_EQ(glb_GetRParam(ch, n), 1.5) << n;
  EXPECT_EQ(glb_GetRParam(ch, 196), 1.0);
}

TEST(Pipeline, NotRunningGetsNoWork) {
  nc_test::InstallDialect();
  ChannelRecord& ch = Ch();
  ch.plcSignals[0] = 0x2;
  g_prevCycleTick = 0;
  // The ticks differ by 40, so a running channel gains 40 ms of program time.
  g_cycleTick = 40;
  nc_RunChannelPipelines();
  EXPECT_EQ(ch.sd.programTimeMs(), 0u);
  // Bit 0 of stateBits marks the channel as running.
  ch.stateBits |= 0x01;
  ch.reader.readerFlags = 0x0010;  // nothing to read
  nc_RunChannelPipelines();
  EXPECT_EQ(ch.sd.programTimeMs(), 40u);
}

}  // namespace
