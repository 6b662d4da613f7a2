// A program runs from NC start to its end through translator, preparation and
// output stage, with a recording fake of the machine link that answers every
// block at once: it takes the frames out of the block stream and applies the
// blocks on the sent-block list as the axis controller's markers would.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "control/link/frame_pump.h"
#include "control/nc/block_executor.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/nc/tests/nc_fixture.h"
#include "control/nc/tests/sample_machine.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"

class ProgramRunTest : public SampleMachineTest {
 protected:
  void SetUp() override {
    SampleMachineTest::SetUp();
    ASSERT_TRUE(app_SetFolder(g_programDir, Dir("proj").c_str()));
  }

  void Select(const std::string& text) {
    WriteFile(Dir("proj") + "MAIN", text);
    ASSERT_EQ(prg_SelectProgram(0, "MAIN", 4), 0);
  }

  // Block frames and PLC frames as the fake link saw them, in hex.
  void AnswerMarkers(bool answer) {
    u8 entry[RING_MAX_PAYLOAD];
    while (u16 n = util_RingGet(g_acBlockQueue[0], entry)) frames_.push_back(nc_test::Hex(entry + 2, n - 2u));
    SentBlockList& sent = Ch().sentBlocks;
    while (answer && sent.count > 0) {
      SentBlockNode* node = sent.head;
      sent.head = node->next;
      --sent.count;
      for (u8* f : {node->frame1, node->frame2}) {
        if (f) plcFrames_.push_back(nc_test::Hex(f, f[0]));
      }
      u8 moves = 0;
      if (node->list) results_.push_back(nc_ApplyBlock(node->list, &moves, node->blockSeq, 0));
      if (afterBlock_) afterBlock_();
      BlockEnd();
      delete[] node->frame1;
      delete[] node->frame2;
      delete[] node->list;
      delete node;
    }
  }

  // The block's end marker: a stop that waited for it (@714, a record for
  // the executor) lets the read-ahead go on, unless M0 or M1 stopped.
  void BlockEnd() {
    ChannelRecord& ch = Ch();
    if (!(ch.runFlags & chbits::RUN_STOP_AT_BLOCK_END)) return;
    ch.runFlags &= static_cast<u16>(~chbits::RUN_STOP_AT_BLOCK_END);
    const u8 stopGroup = ch.md.groupOfG2(0);
    if (stopGroup >= kGroupCount || ch.activeG2[stopGroup] == 255) ch.reader.readerFlags &= ~RF_HALT;
  }

  // NC start, then pipeline ticks until the program has ended or `ticks` ran.
  void Run(int ticks, bool answer = true) {
    Ch().stateBits |= 0x04;
    prg_StartProgram();
    for (int i = 0; i < ticks && (Ch().stateBits & 0x01); ++i) {
      nc_RunChannelPipelines();
      AnswerMarkers(answer);
      if (Ended()) break;
    }
  }

  // Every queue of the chain empty, the contour and compensation stages
  // unlinked, every sent block answered.
  bool Ended() {
    ChannelRecord& ch = Ch();
    return (ch.reader.readerFlags & RF_END) && ch.contourQueue.count == 0 && ch.prepareQueue.count == 0 &&
           ch.compensationQueue.count == 0 && ch.outputQueue.count == 0 && ch.stageFlags == 0 &&
           ch.sentBlocks.count == 0 && !util_RingPeek(g_acBlockQueue[0], nullptr);
  }

  // The channel's alarm numbers, each followed by a blank.
  std::string Alarms() {
    std::string s;
    for (u32 i = 0; i < Ch().alarms.count; ++i) s += std::to_string(Ch().alarms.codes[i] & 0x0FFF) + " ";
    return s;
  }

  std::function<void()> afterBlock_;  // a peer's answer to an applied block
  std::vector<std::string> frames_, plcFrames_;
  std::vector<u16> results_;  // of the applied blocks
};
