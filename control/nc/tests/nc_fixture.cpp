/*
 * Sets up a one-channel dialect for the interpreter tests and lets a test translate a block and
 * read back the block lists it produces. InstallDialect first releases what an earlier case left
 * queued or open, then resets the channel, global, alarm and ring state. It then fills the machine
 * data (letter codes, axis decisions, G and M tables, group defaults) before initialising the
 * channel interpreter. Translate copies a block into a buffer and translates it, and DrainLists
 * returns every resulting list as hex.
 */
#include "control/nc/tests/nc_fixture.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "control/nc/block_record.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/nc/translator.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace nc_test {

namespace {

// One G or M code number and the modal group it belongs to.
struct GDef {
  u8 number, group;
};
constexpr GDef kGCodes[] = {{0, 0},  {1, 0},  {2, 0},  {3, 0},  {17, 1}, {18, 1}, {19, 1},
                            {90, 2}, {91, 2}, {94, 3}, {95, 3}, {70, 4}, {71, 4}, {40, 5},
                            {41, 5}, {42, 5}, {28, 6}};
constexpr GDef kMCodes[] = {{3, 0}, {4, 0}, {5, 0}, {2, 1}, {30, 1}};

// Letter words are indexed by the letter's offset from 'A', so 'N' writes slot 13.
void SetLetter(ChannelMachineData& md, char c, u16 code) { md.SetW(kmsd::W_letterWords + (c - 'A'), code); }

// Each decision entry takes three bytes, a condition byte then a 16-bit result, so entry 3 starts
// at byte 9 of the table.
void SetDecision(ChannelMachineData& md, u32 e, u8 condition, u16 result) {
  u8* p = md.BPtr(kmsd::B_decisionTable + 3 * e);
  p[0] = condition;
  plat::PutU16(p + 1, result);
}

// Bits count from the low bit of each byte: bit 10 sets bit 2 of byte 1.
void SetBit(u8* set, u32 bit) { set[bit / 8] |= static_cast<u8>(1u << (bit % 8)); }

}  // namespace

ChannelRecord& Ch() { return *g_channelTable[0]; }

// Frees what a previous case left queued or listed.
bool g_installed = false;

// Does nothing until InstallDialect has run once, so the first call touches no uninitialised
// channel.
void ReleaseChannel() {
  if (!g_installed || !g_channelTable[0]) return;
  ChannelRecord& ch = Ch();
  // Every node still in any of the four queues is popped and freed, so the next case starts with
  // empty queues.
  for (BlockQueue* q : {&ch.contourQueue, &ch.prepareQueue, &ch.compensationQueue, &ch.outputQueue})
    while (q->count > 0) nc_FreeNode(nc_QueuePop(q));
  prg_FreeReadAheadLines(ch.reader);
  prg_FreePendingMacroLines(ch.reader);
  for (ProgramStackEntry& level : ch.readerStack.levels) prg_CloseProgramFile(level);
  for (ProgramStackEntry& level : ch.programStack.levels) prg_CloseProgramFile(level);
}

void InstallDialect() {
  ReleaseChannel();
  chn_ResetForTests();
  glb_ResetForTests();
  alm_ResetForTest();
  util_RingResetAll();
  g_amsd->SetB(amsd::B_channelCount, 1);
  g_kernelChannelIndex = g_interpChannelIndex = 0;
  g_kernelChannel = g_interpChannel = g_channelTable[0];
  ChannelRecord& ch = Ch();
  ChannelMachineData& md = ch.md;

  // Every letter starts at 0xFFFF, and only the listed letters then get codes.
  for (char c = 'A'; c <= 'Z'; ++c) SetLetter(md, c, 0xFFFF);
  const std::pair<char, u16> letters[] = {{'N', 43}, {'G', 14}, {'M', 22}, {'S', 12}, {'F', 50},
                                          {'T', 51}, {'D', 53}, {'H', 20}, {'I', 23}, {'J', 24},
                                          {'K', 25}, {'R', 42}, {'P', 46}, {'L', 47}, {'E', 45},
                                          {'X', 100}, {'Y', 102}, {'Z', 104}};
  for (auto [c, code] : letters) SetLetter(md, c, code);
  // Each of X, Y and Z gets two entries: the even one, for G91, yields 4 plus the axis index, and
  // the odd one, with condition 255, yields the axis index.
  for (u8 a = 0; a < 3; ++a) {
    SetDecision(md, 2 * a, 91, static_cast<u16>(4 + a));  // G91: incremental
    SetDecision(md, 2 * a + 1, 255, a);
    md.SetB(kmsd::B_axisLetters + a, static_cast<u8>("XYZ"[a]));
  }
  md.SetB(kmsd::B_axisLetters + 3, 255);

  // All number and group slots start at 255; only the codes in kGCodes and kMCodes are then mapped
  // and marked allowed.
  for (u32 i = 0; i < 100; ++i) md.SetB(kmsd::B_gIndexOfNumber + i, 255);
  for (u32 i = 0; i < 128; ++i) md.SetB(kmsd::B_groupOfG + i, 255), md.SetB(kmsd::B_groupOfG2 + i, 255);
  for (GDef g : kGCodes) {
    md.SetB(kmsd::B_gIndexOfNumber + g.number, g.number);
    md.SetB(kmsd::B_groupOfG + g.number, g.group);
    SetBit(md.BPtr(kmsd::B_allowedG), g.number);
  }
  for (GDef m : kMCodes) {
    md.SetB(kmsd::B_groupOfG2 + m.number, m.group);
    SetBit(md.BPtr(kmsd::B_allowedG2), m.number);
  }
  // Marks G groups 0 to 5 and M group 0 as used.
  for (u32 g = 0; g <= 5; ++g) SetBit(md.BPtr(kmsd::B_groupUsed), g);
  SetBit(md.BPtr(kmsd::B_group2Used), 0);
  for (u32 e = 0; e < kmsd::kAxisSignEntryCount; ++e) md.SetB(kmsd::B_axisSignEntries + 5 * e, 255);
  for (u32 s = 0; s < kOffsetSlotCount; ++s) {
    md.SetB(kmsd::B_offsetSlots + 3 * s, 255);
    md.SetB(kmsd::B_offsetSlots + 3 * s + 2, 255);
  }
  md.SetB(kmsd::B_cycleTable, 255);
  plat::PutU16(md.BPtr(kmsd::B_multiLetterWords), 0xFFFF);
  md.SetB(kmsd::B_progFilePrefix, 255);
  md.SetB(kmsd::B_progLetter, 255);
  md.SetW(kmsd::W_unitFlags, UNIT_FEED_MIN_METRIC | UNIT_SPINDLE_SPEED);
  md.SetL(kmsd::L_maxFeed, 5000000);
  md.SetL(kmsd::L_spindleMaxPerGear, 30000);

  // Groups 0 to 5 default to G0, G17, G90, G94, G71 and G40, and the remaining groups get 255;
  // only M group 0 has a default, 5.
  const u8 defaults[] = {0, 17, 90, 94, 71, 40};
  for (u32 g = 0; g < kGroupCount; ++g) {
    ch.sd.setDefaultG(g, g < 6 ? defaults[g] : 255);
    ch.sd.setDefaultG2(g, g == 0 ? 5 : 255);
    ch.activeG[g] = ch.sd.defaultG(g);
    ch.activeG2[g] = ch.sd.defaultG2(g);
  }
  const u8 plane[] = {0, 1, 2, 255};
  std::memcpy(ch.planeAxes, plane, 4);
  ch.stateBits = 0x42;
  ch.errorColumn = 0xFFFF;
  // The handles are set to -1 before readerStack copies programStack, so both stacks start with
  // the same closed levels.
  for (ProgramStackEntry& level : ch.programStack.levels) level.fileHandle = -1;
  ch.readerStack = ch.programStack;
  nc_InitChannelInterpreter();
  g_installed = true;
}

std::vector<std::string> DrainLists() {
  std::vector<std::string> lists;
  BlockQueue* q = Ch().chainHead.next;
  // Reads the queue that follows the chain head until its count reaches zero.
  while (q->count > 0) {
    BlockQueueNode* node = nc_QueuePop(q);
    lists.push_back(Hex(node->list, brec_ListLength(node->list)));
    nc_FreeNode(node);
  }
  return lists;
}

std::vector<std::string> Translate(const char* block) {
  // snprintf cuts a longer block to 259 characters plus the terminator.
  char text[260];
  std::snprintf(text, sizeof text, "%s", block);
  nc_TranslateBlock(text);
  return DrainLists();
}

}  // namespace nc_test
