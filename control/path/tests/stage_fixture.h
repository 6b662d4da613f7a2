// A channel for the path-stage tests, and lists written as hex records.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/pipeline.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/global_blocks.h"
#include "testsupport/hex.h"

namespace path_test {

using kmx_test::Bytes;
using kmx_test::Hex;

inline void SetBit(u8* set, u32 bit) { set[bit / 8] |= static_cast<u8>(1u << (bit % 8)); }

// Axis controller 0x10, PLC 0x20, PC 0xFA. Axes X Y Z; G0-G3 in group 0, G17
// in group 1, G94 in group 2; M3-M5 in M group 0, M30 in M group 1.
// Limits: travel -1000..1000, work area -800..800 on every axis.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chn_ResetForTests();
    glb_ResetForTests();
    alm_ResetForTest();
    util_RingResetAll();
    g_amsd->SetB(amsd::B_channelCount, 1);
    g_amsd->SetB(amsd::B_acAddress, 0x10);
    g_amsd->SetB(amsd::B_plcAddress, 0x20);
    g_amsd->SetB(amsd::B_pcAddress, 0xFA);
    g_interpChannelIndex = g_kernelChannelIndex = 0;
    g_interpChannel = g_kernelChannel = g_channelTable[0];
    ChannelMachineData& md = ch().md;
    for (u32 i = 0; i < 128; ++i) md.SetB(kmsd::B_groupOfG + i, 255), md.SetB(kmsd::B_groupOfG2 + i, 255);
    for (u8 g : {0, 1, 2, 3}) md.SetB(kmsd::B_groupOfG + g, 0), SetBit(md.BPtr(kmsd::B_allowedG), g);
    md.SetB(kmsd::B_groupOfG + 17, 1), SetBit(md.BPtr(kmsd::B_allowedG), 17);
    md.SetB(kmsd::B_groupOfG + 94, 2), SetBit(md.BPtr(kmsd::B_allowedG), 94);
    for (u8 m : {3, 4, 5}) md.SetB(kmsd::B_groupOfG2 + m, 0), SetBit(md.BPtr(kmsd::B_allowedG2), m);
    md.SetB(kmsd::B_groupOfG2 + 30, 1), SetBit(md.BPtr(kmsd::B_allowedG2), 30);
    for (u32 g : {0, 1, 2}) SetBit(md.BPtr(kmsd::B_groupUsed), g);
    SetBit(md.BPtr(kmsd::B_group2Used), 0);
    for (u32 a = 0; a < 4; ++a) md.SetB(kmsd::B_axisLetters + a, a < 3 ? "XYZ"[a] : 255);
    md.SetB(kmsd::B_tOptionCodes, 255), md.SetB(kmsd::B_tOptionCodes + 1, 255);
    for (u32 m = 0; m < 128; ++m) ch().mNumberOfIndex[m] = static_cast<u16>(m);
    ch().activeG[0] = 0, ch().activeG[1] = 17, ch().activeG[2] = 94;
    for (u32 g = 3; g < kGroupCount; ++g) ch().activeG[g] = 255;
    for (u32 g = 0; g < kGroupCount; ++g) ch().activeG2[g] = 255;
    const u8 plane[] = {0, 1, 2, 255};
    std::memcpy(ch().planeAxes, plane, 4);
    for (u32 a = 0; a < 4; ++a) {
      md.SetL(kmsd::L_travelLimitA + a, -1000), md.SetL(kmsd::L_travelLimitB + a, 1000);
      ch().sd.setWorkLimitA(a, -800), ch().sd.setWorkLimitB(a, 800);
    }
    ch().stateBits = 0x81;
    ch().tValue = 0xFFFF;
    nc_InitChannelInterpreter();
  }
  void TearDown() override { alm_FreeChannelBlocks(0); }

  static ChannelRecord& ch() { return *g_channelTable[0]; }

  // Queues a list (records without the end record) for the stage.
  static void Push(const std::string& hex, BlockQueue* queue = &ch().outputQueue) {
    std::vector<u8> bytes = Bytes(hex + " 02 FF");
    auto* node = new BlockQueueNode{};
    node->list = new u8[bytes.size()];
    std::memcpy(node->list, bytes.data(), bytes.size());
    nc_QueuePush(queue, node);
  }
  static std::vector<std::string> Frames() {
    std::vector<std::string> out;
    u8 entry[RING_MAX_PAYLOAD];
    while (u16 n = util_RingGet(g_acBlockQueue[0], entry)) out.push_back(Hex(entry, n));
    return out;
  }
  static std::string SentList(u32 k) {
    SentBlockNode* n = ch().sentBlocks.head;
    while (k--) n = n->next;
    return Hex(n->list, brec_ListLength(n->list));
  }
  // Lists waiting in the queue, taken out.
  static std::vector<std::string> Drain(BlockQueue& queue) {
    std::vector<std::string> out;
    while (queue.count > 0) {
      BlockQueueNode* node = nc_QueuePop(&queue);
      out.push_back(Hex(node->list, brec_ListLength(node->list)));
      nc_FreeNode(node);
    }
    return out;
  }
  static std::string PlcFrame(const u8* f) { return f ? Hex(f, f[0]) : "none"; }
};

}  // namespace path_test
