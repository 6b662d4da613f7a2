// A channel for the path-stage tests, and lists written as hex records.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "control/nc/block_record.h"
#include "control/nc/pipeline.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"
#include "testsupport/hex.h"

namespace path_test {

using kmx_test::Bytes;
using kmx_test::Hex;

// Sets bit `bit` of a byte array, least significant first: byte bit/8, bit bit%8, so bit 17 sets
// bit 1 of byte 2. The array must be large enough.
inline void SetBit(u8* set, u32 bit) { set[bit / 8] |= static_cast<u8>(1u << (bit % 8)); }

// Axis controller 0x10, PLC 0x20, PC 0xFA. Axes X Y Z; G0-G3 in group 0, G17
// in group 1, G94 in group 2; M3-M5 in M group 0, M30 in M group 1.
// Limits: travel -1000..1000, work area -800..800 on every axis.
class StageTest : public ::testing::Test {
 protected:
  // The resets run before any machine data is written, so each test starts from the same
  // one-channel setup; nc_InitChannelInterpreter comes last because it reads the tables filled
  // above.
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
    // Every G and M index first gets group 255, so only the codes set below fall into groups 0-2.
    for (u32 i = 0; i < 128; ++i) md.SetB(kmsd::B_groupOfG + i, 255), md.SetB(kmsd::B_groupOfG2 + i, 255);
    for (u8 g : {0, 1, 2, 3}) md.SetB(kmsd::B_groupOfG + g, 0), SetBit(md.BPtr(kmsd::B_allowedG), g);
    md.SetB(kmsd::B_groupOfG + 17, 1), SetBit(md.BPtr(kmsd::B_allowedG), 17);
    md.SetB(kmsd::B_groupOfG + 94, 2), SetBit(md.BPtr(kmsd::B_allowedG), 94);
    for (u8 m : {3, 4, 5}) md.SetB(kmsd::B_groupOfG2 + m, 0), SetBit(md.BPtr(kmsd::B_allowedG2), m);
    md.SetB(kmsd::B_groupOfG2 + 30, 1), SetBit(md.BPtr(kmsd::B_allowedG2), 30);
    for (u32 g : {0, 1, 2}) SetBit(md.BPtr(kmsd::B_groupUsed), g);
    SetBit(md.BPtr(kmsd::B_group2Used), 0);
    // Index 3 gets 255, so the fourth axis slot has no letter.
    for (u32 a = 0; a < 4; ++a) md.SetB(kmsd::B_axisLetters + a, a < 3 ? "XYZ"[a] : 255);
    md.SetB(kmsd::B_tOptionCodes, 255), md.SetB(kmsd::B_tOptionCodes + 1, 255);
    // M index m maps to M number m, so numbers and indexes coincide in tests.
    for (u32 m = 0; m < 128; ++m) ch().mNumberOfIndex[m] = static_cast<u16>(m);
    // The active codes match the group defaults G0, G17 and G94; all other groups hold 255 in both
    // tables.
    ch().activeG[0] = 0, ch().activeG[1] = 17, ch().activeG[2] = 94;
    for (u32 g = 3; g < kGroupCount; ++g) ch().activeG[g] = 255;
    for (u32 g = 0; g < kGroupCount; ++g) ch().activeG2[g] = 255;
    const u8 plane[] = {0, 1, 2, 255};
    std::memcpy(ch().planeAxes, plane, 4);
    // The loop covers all four slots, including the letterless fourth, so every slot has travel
    // and work limits.
    for (u32 a = 0; a < 4; ++a) {
      md.SetL(kmsd::L_travelLimitA + a, -1000), md.SetL(kmsd::L_travelLimitB + a, 1000);
      ch().sd.setWorkLimitA(a, -800), ch().sd.setWorkLimitB(a, 800);
    }
    ch().stateBits = 0x81;
    ch().tValue = 0xFFFF;
    nc_InitChannelInterpreter();
  }
  // Frees the alarm blocks of channel 0 so they do not carry over into the next test.
  void TearDown() override { alm_FreeChannelBlocks(0); }

  static ChannelRecord& ch() { return *g_channelTable[0]; }

  // Queues a list (records without the end record) for the stage.
  static void PushRecords(std::vector<u8> records, BlockQueue* queue) {
    // Every record starts with its own total length, so the end record is the two bytes {2,
    // BREC_END}.
    records.insert(records.end(), {2, BREC_END});
    // The node and its list are allocated with new and handed to the queue; Drain and RunStage
    // release them through nc_FreeNode.
    auto* node = new BlockQueueNode{};
    node->list = new u8[records.size()];
    std::memcpy(node->list, records.data(), records.size());
    nc_QueuePush(queue, node);
  }
  static void Push(const std::string& hex, BlockQueue* queue = &ch().outputQueue) { PushRecords(Bytes(hex), queue); }
  // Reads ring g_acBlockQueue[0] until util_RingGet returns 0, so the ring is empty afterwards.
  static std::vector<std::string> Frames() {
    std::vector<std::string> out;
    u8 entry[RING_MAX_PAYLOAD];
    while (u16 n = util_RingGet(g_acBlockQueue[0], entry)) out.push_back(Hex(entry, n));
    return out;
  }
  // Follows `next` k times from the head; k must be below the number of sent nodes.
  static std::string SentList(u32 k) {
    SentBlockNode* n = ch().sentBlocks.head;
    while (k--) n = n->next;
    return Hex(n->list, brec_ListLength(n->list));
  }
  // Lists waiting in the queue, taken out.
  static std::vector<std::string> Drain(BlockQueue& queue) {
    std::vector<std::string> out;
    // Each popped node is freed right after its list is hex-encoded, leaving count at 0.
    while (queue.count > 0) {
      BlockQueueNode* node = nc_QueuePop(&queue);
      out.push_back(Hex(node->list, brec_ListLength(node->list)));
      nc_FreeNode(node);
    }
    return out;
  }
  // The first byte of a frame is its length; a null frame prints "none".
  static std::string PlcFrame(const u8* f) { return f ? Hex(f, f[0]) : "none"; }
};

// Lists written record by record as short words (H header flag, N block
// number, G codes, XYZ ends, CX/CY centre, R radius, S inserted-element
// number, E error, M codes, A contour reference offset).
// A translator list in the translator's record order.
struct L {
  // The list bytes built so far, without an end record; PushRecords appends one.
  std::vector<u8> b;
  explicit L(i32 number) {
    // A 4-byte header event with flag 1, followed by a 10-byte block-number record whose bytes 6-9
    // hold the number.
    u8 head[14] = {4, BREC_EVENT, EVT_HEADER, 1, 10, BREC_BLOCK_NO};
    plat::PutI32(head + 6, number);
    b.assign(head, head + sizeof head);
  }
  // Appends raw bytes; the caller writes the length byte.
  L& Rec(std::initializer_list<u8> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  // The length is 3 plus the code count; G({0,17}) gives 5, BREC_GCODES, 2, 0, 17.
  L& G(std::initializer_list<u8> codes) {
    b.push_back(static_cast<u8>(3 + codes.size()));
    b.push_back(BREC_GCODES);
    b.push_back(static_cast<u8>(codes.size()));
    b.insert(b.end(), codes);
    return *this;
  }
  L& M(u8 m) { return Rec({5, BREC_MCODES, 1, m, 0}); }
  // The axis index serves as the record type (0 X, 1 Y, 2 Z), followed by a 4-byte value.
  L& Axis(u8 a, i32 v) {
    u8 r[6] = {6, a};
    plat::PutI32(r + 2, v);
    b.insert(b.end(), r, r + 6);
    return *this;
  }
  L& X(i32 v) { return Axis(0, v); }
  L& Y(i32 v) { return Axis(1, v); }
  L& Z(i32 v) { return Axis(2, v); }
  // Each item is 5 bytes: a kind byte and an i32, so two items make a 13-byte record.
  L& Items(std::initializer_list<std::pair<u8, i32>> items) {
    b.push_back(static_cast<u8>(3 + 5 * items.size()));
    b.push_back(BREC_CONTOUR);
    b.push_back(static_cast<u8>(items.size()));
    for (auto [kind, v] : items) {
      u8 item[5] = {kind};
      plat::PutI32(item + 1, v);
      b.insert(b.end(), item, item + 5);
    }
    return *this;
  }
  // The error number is stored low byte first, followed by 0xFF, 0xFF, 0.
  L& Error(u16 n) { return Rec({7, BREC_ERROR, static_cast<u8>(n), static_cast<u8>(n >> 8), 0xFF, 0xFF, 0}); }
};

// Walks the list with brec_Next until brec_IsEnd. Types 0-3 are ends, 40-43 are centres, and
// unknown types print as "?type"; the header built by L(10) prints "H1 N10".
inline std::string Text(const u8* list) {
  std::string s;
  auto add = [&s](const std::string& w) { s += (s.empty() ? "" : " ") + w; };
  for (const u8* r = list; !brec_IsEnd(r); r = brec_Next(r)) {
    u8 t = r[1];
    if (t < 4) add(std::string(1, "XYZA"[t]) + std::to_string(plat::GetI32(r + 2)));
    else if (t >= 40 && t < 44) add("C" + std::string(1, "XYZA"[t - 40]) + std::to_string(plat::GetI32(r + 2)));
    else if (t == BREC_EVENT && r[2] == EVT_HEADER) add("H" + std::to_string(r[3]));
    else if (t == BREC_BLOCK_NO) add("N" + std::to_string(plat::GetI32(r + 2)));
    else if (t == BREC_ARC_RADIUS) add("R" + std::to_string(plat::GetI32(r + 2)));
    else if (t == BREC_ERROR) add("E" + std::to_string(plat::GetU16(r + 2)));
    else if (t == BREC_ELEMENT_SEQ) add("S" + std::to_string(r[2]));
    else if (t == BREC_MCODES) add("M" + std::to_string(r[3]));
    else if (t == BREC_PLANE) add("P" + std::to_string(r[2]) + std::to_string(r[3]));
    else if (t == BREC_ARC_GEOMETRY) add("A" + std::to_string(plat::GetI32(r + 4)) + "," + std::to_string(plat::GetI32(r + 8)));
    else if (t == BREC_GCODES) {
      std::string g = "G";
      for (u32 k = 0; k < r[2]; ++k) g += (k ? "," : "") + std::to_string(r[3 + k]);
      add(g);
    } else {
      add("?" + std::to_string(t));
    }
  }
  return s;
}

// Runs a stage as the NC steps would while its bit in the stage flags stays
// set, taking what it passes on to `next` each time.
inline std::vector<std::string> RunStage(void (*step)(), u8 flag, BlockQueue& next, u32 steps) {
  std::vector<std::string> out;
  const ChannelRecord& ch = *g_channelTable[0];
  // The flag is tested before each call, so the loop stops after `steps` calls or once the stage
  // clears its bit; draining after each step keeps the output in call order.
  for (u32 i = 0; i < steps && (ch.stageFlags & flag); ++i) {
    step();
    while (next.count > 0) {
      BlockQueueNode* node = nc_QueuePop(&next);
      out.push_back(Text(node->list));
      nc_FreeNode(node);
    }
  }
  return out;
}

}  // namespace path_test
