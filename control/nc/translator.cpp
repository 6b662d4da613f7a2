/*
 * Turns one NC block of text into a list of block records and queues it for the next stage; modal
 * state such as active codes, feed, speed, tool, offsets and positions lives in the channel's
 * translator record and carries over from block to block. nc_TranslateBlock splits the text into
 * words, reads the block number, and adds the reader's and the parameter interpreter's records. It
 * then runs three passes: G and M words first, so that the block's own codes are in force; then
 * value words such as S, F, T, H and dwell; then axis words. After the passes, offsets, positions
 * and the contour stage are updated, and Assemble writes the records in a fixed order. The 4-byte
 * header is reserved at the start and filled in by Close, and a list with nothing but the header
 * is not queued. An error record sets TF_ERROR, which stops the passes and refuses later blocks.
 */
#include "control/nc/translator.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <algorithm>
#include <bit>

#include "control/nc/language.h"
#include "control/nc/macro.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/nc/rparam.h"
#include "control/nc/translator_work.h"
#include "control/path/contour_stage.h"
#include "control/path/prep_stage.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/util.h"

using namespace chbits;

namespace {

// Set by every error record; nothing in this file clears it, and while it is set the passes stop
// and nc_TranslateBlock refuses new blocks with 0.
constexpr u16 TF_ERROR = 0x01;
// Set while the reader is inside an entered project: CommitPositions then leaves positionCopy
// alone and the contour stage is told.
constexpr u16 TF_PROJECT = 0x02;
// Cleared at each call and set again once the text is accepted, so it tells whether the last offer
// was taken.
constexpr u16 TF_TAKEN = 0x10;
// Bytes reserved at the front of every list for the header record that WriteHeader fills in; a
// list no longer than this holds nothing to queue.
constexpr u32 kHeaderSize = 4;
// Longest dwell in milliseconds; W20000 at 100 ms per tenth reaches it exactly.
constexpr i32 kMaxDwellMs = 2000000;

// Work area of the block in progress. It is reset at every accepted block and at the end list, so
// nothing in it survives from one block to the next.
BlockWork g_work;

// What the second pass looked up for each word with the active codes it
// looked them up with; the third pass looks up the same words again and
// takes these while the codes have not changed in between.
struct PassLookups {
  u8 activeG[kGroupCount];
  u8 activeG2[kGroupCount];
  // How many words the second pass reached; after an error it stops early, so later words have no
  // entry.
  u32 count = 0;
  u8 code[kMaxWords];
  const char* value[kMaxWords];
};
PassLookups g_passLookups;

// ---- Small readers -------------------------------------------------------

// Digits as an unsigned number; false when longer than nine digits.
bool ParseDigits(const char* value, u32& out) {
  // Nine digits keep the value below 10^9, inside u32 and exactly representable as a double; signs
  // and points are refused by the digit test.
  if (!nc_IsDigits(value) || std::strlen(value) > 9) return false;
  out = static_cast<u32>(nc_ParseNumber(value));
  return true;
}

// With active false no active codes are passed, so the dialect alone classes the word. With true
// the translator's current activeG and activeG2 take part; for example, X becomes the incremental
// axis word under G91.
u8 Code(Tx& x, const char* word, i32& index, const char*& value, bool active) {
  return nc_LookupWord(word, &index, &value, active ? x.t.activeG : nullptr,
                       active ? x.t.activeG2 : nullptr, x.channel);
}

// The text is copied, cut to kBlockTextMax, and every space becomes a NUL. Each word pointer is
// then a terminated string inside b.text, and its distance from b.text is the word's column; words
// beyond kMaxWords are dropped.
void SplitWords(BlockWork& b, const char* text) {
  util_CopyCut(b.text, text, kBlockTextMax);
  b.wordCount = 0;
  char* p = b.text;
  while (*p && b.wordCount < kMaxWords) {
    while (*p == ' ') *p++ = '\0';
    if (!*p) break;
    b.words[b.wordCount++] = p;
    while (*p && *p != ' ') ++p;
  }
}

// ---- Records of the list -------------------------------------------------

void AddEventBytes(Tx& x, u8 sub, const u8* data, u32 n) { brec_AppendEvent(x.b.out, sub, data, n); }

// Each reader change is reported once, because every flag is cleared as its event is written. The
// block-number record comes last and carries the block number and the level's file position.
void AddLevelRecords(Tx& x, i32 blockNumber) {
  ProgramReader& r = x.ch.reader;
  ProgramStackEntry& level = tx_Level(x);
  if (x.ch.runFlags & RUN_START_AT_LINE) {
    x.ch.runFlags &= ~RUN_START_AT_LINE;
    tx_Event(x, EVT_START_AT_LINE);
  }
  if (r.readerFlags & RF_LINE_REACHED) {
    r.readerFlags &= ~RF_LINE_REACHED;
    tx_Event(x, EVT_START_LINE_REACHED);
  }
  if (r.readerFlags & (RF_ENTERED | RF_PROJECT_ENTERED)) {
    if (r.readerFlags & RF_PROJECT_ENTERED) {
      x.t.flags |= TF_PROJECT;
      tx_Event(x, EVT_PROJECT_ENTER);
    }
    r.readerFlags &= ~(RF_ENTERED | RF_PROJECT_ENTERED);
    // strnlen is bounded by the name array, so a name that fills the array without a NUL still
    // ends.
    AddEventBytes(x, EVT_PROGRAM_NAME, reinterpret_cast<const u8*>(level.name),
                  static_cast<u32>(strnlen(level.name, sizeof level.name)));
  }
  if (r.readerFlags & RF_REPEAT_CHANGED) {
    r.readerFlags &= ~RF_REPEAT_CHANGED;
    u8 count[2];
    plat::PutU16(count, level.repeatCount);
    AddEventBytes(x, EVT_REPEAT_COUNT, count, 2);
  }
  if (r.readerFlags & (RF_RETURNED | RF_PROJECT_RETURNED)) {
    if (r.readerFlags & RF_PROJECT_RETURNED) {
      x.t.flags &= ~TF_PROJECT;
      tx_Event(x, EVT_PROJECT_RETURN);
    }
    r.readerFlags &= ~(RF_RETURNED | RF_PROJECT_RETURNED);
    // The return count is sent as one byte and then reset, so the next return counts from zero.
    AddEventBytes(x, EVT_RETURN, &r.returnCount, 1);
    r.returnCount = 0;
  }
  u8 p[8];
  plat::PutI32(p, blockNumber);
  plat::PutI32(p + 4, level.filePosition);
  brec_Append(x.b.out, BREC_BLOCK_NO, p, 8);
}

// Handles the three request bits the parameter interpreter leaves in parFlags, each cleared once
// used: 0x02 jumps to parJumpTarget, 0x01 writes its error with number and column, and 0x04 stops
// the program and halts the reader.
void AddParameterRequests(Tx& x) {
  ParamInterpState& p = x.ch.param;
  if (p.parFlags & 0x02) {
    p.parFlags &= ~0x02;
    tx_Level(x).blockNumber = p.parJumpTarget;
    tx_Level(x).flags |= LF_JUMP;
  }
  if (p.parFlags & 0x01) {
    p.parFlags &= ~0x01;
    brec_AppendError(x.b.out, p.parErrorNumber, p.parErrorColumn);
    x.t.flags |= TF_ERROR;
  }
  if (p.parFlags & 0x04) {
    p.parFlags &= ~0x04;
    tx_Event(x, EVT_STOP);
    x.ch.reader.readerFlags |= RF_HALT;
  }
}

// Parameter items [length][type][data]: offset values and increments become
// axis offset records, stops and notes become control records.
void AddParameterItems(Tx& x) {
  ParamInterpState& p = x.ch.param;
  // A negative length counts as no items, and a length above the buffer is cut to the buffer's
  // size.
  i32 end = p.parItemLength < 0 ? 0 : std::min<i32>(p.parItemLength, kParItemsSize);
  for (i32 pos = 0; pos + 2 <= end && !tx_Failed(x);) {
    const u8* item = p.parItems + pos;
    // A length below 2, or one that runs past the end, stops the walk, so damaged items can
    // neither loop nor read beyond the buffer.
    if (item[0] < 2 || pos + item[0] > end) break;
    u8 type = item[1];
    // Type 101 sets an offset value and 102 adds to it; only 8-byte items with axis and slot in
    // range are used.
    if ((type == 101 || type == 102) && item[0] == 8 && item[2] < kAxisCount && item[3] < kOffsetSlotCount) {
      u8 axis = item[2], slot = item[3];
      i32 v = plat::GetI32(item + 4);
      i32& stored = x.t.offsetValues[slot][axis];
      // The sum is taken in 64 bits: a stored 2000000000 plus 2000000000 gives 4000000000, which
      // is above INT32_MAX. The block then gets TERR_OFFSET_SUM and the stored value stays
      // unchanged.
      const i64 sum = type == 101 ? v : i64{stored} + v;
      if (sum < INT32_MIN || sum > INT32_MAX) {
        tx_Error(x, TERR_OFFSET_SUM, nullptr);
        break;
      }
      stored = static_cast<i32>(sum);
      // The record type is 10+axis for a set and 20+axis for an increment, and it carries the
      // programmed value v, not the new total.
      brec_AppendSlotI32(x.b.out, static_cast<u8>((type == 101 ? 10 : 20) + axis), slot, v);
    } else if (type == 103 || type == 110 || type == 111 || type == 112) {
      AddEventBytes(x, type, item + 2, item[0] - 2u);
      // All four types are listed as events; every type but 112 also stops the program and halts
      // the reader.
      if (type != 112) {
        tx_Event(x, EVT_STOP);
        x.ch.reader.readerFlags |= RF_HALT;
      }
    }
    pos += item[0];
  }
  // The items are used up, so the next block does not list them again.
  p.parItemLength = 0;
}

// ---- First pass: G and M words -------------------------------------------

void StartFeedByCode(Tx& x, u8 kind, i32 value) {
  // Marks a feed record started by a G code; feedByG lets a later F word in the same block replace
  // it instead of counting as a second F.
  x.b.feedStarted = true;
  x.b.feedByG = true;
  x.b.feedKind = kind;
  x.b.feedValue = value;
}

void SetPlane(Tx& x, const char* letters) {
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Each axis slot gets the channel's index for its letter; a missing letter, or an axis the
    // channel does not have, gives 255.
    int i = letters[a] ? link_FindAxisIndex(static_cast<u8>(letters[a]), x.channel) : -1;
    x.b.plane[a] = i < 0 ? 255 : static_cast<u8>(i);
  }
}

// Group rules of a G index that becomes active; false when the word is
// passed over.
bool ApplyGroupRules(Tx& x, u8& index, u8 group) {
  u8 old = x.t.activeG[group];
  // Leaving G33 in the motion group lists the stored feed under the active feed type, unless a G
  // code already started a feed record in this block. Under G33, FWord stores the feed without
  // listing it.
  if (group == tx_Group(x, 0) && old == 33 && !(x.b.feedStarted && x.b.feedByG)) {
    StartFeedByCode(x, tx_ActiveIn(x, 94), x.t.feed);
    x.t.threadLead = 0;
  }
  if (group == tx_Group(x, 17)) {
    if (index == 17) SetPlane(x, "XYZ");
    // G18 uses ZXY when the channel has a Y axis and the letters ZXXZ otherwise.
    if (index == 18) SetPlane(x, link_FindAxisIndex('Y', x.channel) >= 0 ? "ZXY" : "ZXXZ");
    if (index == 19) SetPlane(x, "YZX");
  }
  if (group == tx_Group(x, 28) && index == 28) x.b.referenceReturn = true;
  // Any other code of G15's group resets the polar angle to INFINITY.
  if (group == tx_Group(x, 15) && index != 15) x.t.polarAngle = INFINITY;
  if (group == tx_Group(x, 68)) {
    if (index == 68) {
      // G68 puts a record of type 70+axis with the current end point into every axis slot. Any
      // other code of its group lists a 0 for the active value slot, if one is found.
      for (u32 a = 0; a < kAxisCount; ++a) x.b.axis[a] = AxisSlot{u8(70 + a), 0, x.t.endPoint[a], true};
    } else {
      int s = path_FindActiveValueSlot(x.t.activeG);
      if (s >= 0) x.b.slotRecordSet = true, x.b.slotRecordSlot = u8(s), x.b.slotRecordValue = 0;
    }
  }
  // G91 clears the polar angle only when dialect byte 2 has bit 0x08 set and bit 0x04 clear.
  if (group == tx_Group(x, 90) && index == 91 && !(tx_Dialect(x, 2) & 0x04) && (tx_Dialect(x, 2) & 0x08))
    x.t.polarAngle = INFINITY;
  u8 feedGroup = tx_Group(x, 94), speedGroup = tx_Group(x, 96);
  // When feed and speed share one group, G97 counts only after G96. Otherwise it is passed over
  // (false); after G96 it becomes the group's default code from the settings.
  if (index == 97 && feedGroup == speedGroup && group == speedGroup) {
    if (old != 96) return false;
    index = x.ch.sd.defaultG(group);
  }
  // Entering G96 lists a kind-96 spindle entry with speed 0 and zeroes the stored speed, so the
  // next S is listed even if its value equals the old one.
  if (group == speedGroup && index == 96 && !x.b.spindleByCode) {
    x.b.spindle[0] = {96, 0, 0};
    x.b.spindleCount = 1;
    x.b.spindleByCode = true;
    x.t.speed = 0;
  }
  // Entering or leaving G94 starts a feed record with 0 and zeroes the stored feed, so the
  // following F word is listed.
  if (group == feedGroup && (index == 94 || old == 94)) {
    StartFeedByCode(x, index, 0);
    x.t.feed = 0;
  }
  return true;
}

void GWord(Tx& x, const char* word, const char* value) {
  u32 number = 0;
  // Non-digit values are syntax errors. Numbers of 0xFFFF or more, or with more than nine digits,
  // become index 255 and so TERR_NO_G_CODE.
  if (!nc_IsDigits(value)) return tx_Error(x, TERR_SYNTAX, word);
  u8 index = ParseDigits(value, number) && number < 0xFFFF ? nc_GetCodeGroup(number, x.channel) : 255;
  u8 group = index == 255 ? 255 : tx_Group(x, index);
  if (group == 255) return tx_Error(x, TERR_NO_G_CODE, word);
  x.b.gStarted = true;
  // The group counts as written even when its code is already active; TakeModalValue and
  // GroupChecks rely on this.
  x.b.gGroupsWritten |= 1u << group;
  // An already active code is not listed again and does not count toward the limit of 16.
  if (index == x.t.activeG[group]) return;
  // Up to 16 codes come from words; GroupChecks may add G80 as a seventeenth, which the 18-byte
  // buffer in Assemble holds.
  if (x.b.gCount >= 16) return tx_Error(x, TERR_TOO_MANY_G, word);
  if (!ApplyGroupRules(x, index, group)) return;
  x.t.activeG[group] = index;
  x.b.gList[x.b.gCount++] = index;
}

void ProgrammedStop(Tx& x) {
  tx_Event(x, EVT_STOP);
  x.ch.reader.readerFlags |= RF_HALT;
}

void MWord(Tx& x, const char* word, const char* value, i32 wordIndex) {
  u32 number = 0;
  if (!nc_IsDigits(value)) return tx_Error(x, TERR_SYNTAX, word);
  u8 m = ParseDigits(value, number) ? nc_ToCodeByte(number) : 255;
  if (m == 255) return tx_Error(x, TERR_M_NUMBER, word);
  // At most three M words per block, matching the three pairs of mPairs and the 7-byte record
  // buffer in Assemble.
  if (x.b.mCount >= 3) return tx_Error(x, TERR_TOO_MANY_M, word);
  ProgramStackEntry& level = tx_Level(x);
  if (m == 0 && (tx_Dialect(x, 3) & 0x01)) ProgrammedStop(x);
  if (m == 1 && (tx_Dialect(x, 3) & 0x01) && (x.ch.statusFlags & STATUS_OPTIONAL_STOP)) ProgrammedStop(x);
  if (m == 2 || m == 30) level.flags |= LF_END;
  // In a called level, M17 and M99 mark a return, clear LF_END and end a hold that waits for the
  // return. In an MDI run on the main level the word is dropped before it is listed. Otherwise
  // dialect byte 3 bit 0x80 rewinds the level, and without that bit the word is listed as M30.
  if (m == 17 || m == 99) {
    if (x.ch.readerStack.depth > 0) {
      level.flags = static_cast<u16>((level.flags | LF_RETURN) & ~LF_END);
      if (x.ch.reader.holdFlags & HOLD_UNTIL_RETURN) x.ch.reader.holdFlags &= ~(HOLD_MACRO_LINES | HOLD_UNTIL_RETURN);
    } else if (x.ch.runFlags & RUN_MDI) {
      return;
    } else if (tx_Dialect(x, 3) & 0x80) {
      prg_RewindLevel(&level);
    } else {
      m = 30;
      level.flags |= LF_END;
    }
  }
  u8 index = static_cast<u8>(wordIndex);
  // M19 lists a spindle position entry from the stored position. Word index 0 and 1 read slot 0;
  // higher indexes read slot index-1, capped at the last axis.
  if (m == 19) {
    u32 slot = index == 0 ? 0 : std::min<u32>(index - 1u, kAxisCount - 1);
    x.b.spindle[0] = {19, x.t.spindlePosition[slot], index};
    x.b.spindleCount = 1;
    x.b.spindleByCode = true;
  }
  if (nc_TestBit(x.ch.md.mControlSet(), m)) tx_Event(x, EVT_M_CONTROL);
  u8 group = nc_GroupOfM(m, x.channel);
  if (group != 255) {
    x.t.activeG2[group] = m;
    x.b.mGroupsWritten |= 1u << group;
  }
  // Each pair holds the M code and the word's index.
  x.b.mPairs[x.b.mCount][0] = m;
  x.b.mPairs[x.b.mCount][1] = index;
  ++x.b.mCount;
}

// Only G and M words are handled here, and the pass stops at the first error.
void FirstPass(Tx& x) {
  for (u32 w = 0; w < x.b.wordCount && !tx_Failed(x); ++w) {
    i32 index = 0;
    const char* value = nullptr;
    u8 code = Code(x, x.b.words[w], index, value, false);
    if (code == WC_G) GWord(x, x.b.words[w], value);
    else if (code == WC_M) MWord(x, x.b.words[w], value, index);
  }
}

// ---- Group checks and signs ------------------------------------------------

// Only pairs of groups that the block wrote can conflict; most blocks write
// none or one, so the pairs are taken from the written bits.
bool WrittenGroupsConflict(const ChannelMachineData& md, u32 written) {
  // Takes the written groups lowest first and tests each against every higher written group at bit
  // lower*kGroupCount+higher. For written groups 1 and 3 only bit kGroupCount+3 is tested, so the
  // work grows with the written bits, not with all group pairs.
  for (u32 rest = written; rest;) {
    u32 g = static_cast<u32>(std::countr_zero(rest));
    rest &= rest - 1;
    for (u32 others = rest; others; others &= others - 1)
      if (nc_TestBit(md.groupConflicts(0), g * kGroupCount + static_cast<u32>(std::countr_zero(others)))) return true;
  }
  return false;
}

void GroupChecks(Tx& x) {
  if (WrittenGroupsConflict(x.ch.md, x.b.gGroupsWritten & ((1u << kGroupCount) - 1)))
    return tx_Error(x, TERR_GROUP_CONFLICT, nullptr);
  u8 motionGroup = tx_Group(x, 0);
  u8 m19Group = nc_GroupOfM(19, x.channel);
  bool motionWritten = motionGroup != 255 && (x.b.gGroupsWritten >> motionGroup & 1);
  // A motion code written in the same block as an M19 that is written and active is also a
  // conflict.
  if (motionWritten && m19Group != 255 && (x.b.mGroupsWritten >> m19Group & 1) && x.t.activeG2[m19Group] == 19)
    return tx_Error(x, TERR_GROUP_CONFLICT, nullptr);
  u8 g80 = tx_Group(x, 80);
  // With dialect byte 2 bit 0x20, a written motion code or a reference return cancels a cycle: G80
  // is made active and listed when its group held another code.
  if ((tx_Dialect(x, 2) & 0x20) && (motionWritten || x.b.referenceReturn) && g80 != 255 &&
      x.t.activeG[g80] != 80) {
    x.t.activeG[g80] = 80;
    x.b.gStarted = true;
    x.b.gList[x.b.gCount++] = 80;
  }
  u8 m30Group = nc_GroupOfM(30, x.channel);
  // During a line search, M30 or M2 active in M30's group is an error.
  if ((x.ch.reader.readerFlags & RF_LINE_SEARCH) && m30Group != 255 &&
      (x.t.activeG2[m30Group] == 30 || x.t.activeG2[m30Group] == 2))
    tx_Error(x, TERR_END_IN_SEARCH, nullptr);
}

// Starts from the signs copied from the translator state. Each active entry sets up to two axes to
// +1, or to -1 when the sign byte is 255, and later entries override earlier ones on the same
// axis.
void AxisSigns(Tx& x) {
  for (u32 e = 0; e < kmsd::kAxisSignEntryCount; ++e) {
    const u8* entry = x.ch.md.axisSignEntry(e);
    if (entry[0] == 255) continue;
    // With bit 0x80 the low seven bits are an M code that must be active in its group; without it
    // the byte is a G index that must be active in its group.
    bool active = (entry[0] & 0x80) ? [&] {
      u8 m = entry[0] & 0x7F, g = nc_GroupOfM(m, x.channel);
      return g != 255 && x.t.activeG2[g] == m;
    }()
                                    : tx_ActiveIn(x, entry[0]) == entry[0];
    if (!active) continue;
    for (u32 k = 0; k < 2; ++k) {
      u8 axis = entry[1 + 2 * k], sign = entry[2 + 2 * k];
      if (axis < kAxisCount) x.b.signs[axis] = sign == 255 ? -1 : 1;
    }
  }
}

// Taken after the first pass, so value and axis words read this block's own G codes.
void ReadActiveCodes(Tx& x) {
  x.b.motion = tx_ActiveIn(x, 0);
  x.b.unit = tx_ActiveIn(x, 70);
  x.b.distance = tx_ActiveIn(x, 90);
  x.b.feedType = tx_ActiveIn(x, 94);
  x.b.cuttingSpeed = tx_ActiveIn(x, 96);
  u8 unitGroup = tx_Group(x, 70);
  // Feeds and speeds are read in the active unit when dialect byte 2 has bit 0x40, and otherwise
  // in the unit group's default from the settings.
  x.b.feedUnit = (tx_Dialect(x, 2) & 0x40) ? x.b.unit
                                           : (unitGroup == 255 ? 255 : x.ch.sd.defaultG(unitGroup));
}

// ---- Second pass: value words ----------------------------------------------

bool Saturated(i32 v) { return v == INT32_MAX || v == INT32_MIN; }

// The common head of the S and F words: the value in internal units, and
// false when the block has nothing to record (an error was written, or the
// value is unchanged while its G group was not written in this block).
template <class Convert>
bool TakeModalValue(Tx& x, const char* word, const char* value, u8 gCode, i32 current, Convert convert, i32& out) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, false, v)) return false;
  out = convert(v);
  // A converted value at either i32 bound is taken as out of range.
  if (Saturated(out)) {
    tx_Error(x, TERR_SYNTAX, word);
    return false;
  }
  const u8 group = tx_Group(x, gCode);
  const bool groupWritten = group != 255 && (x.b.gGroupsWritten >> group & 1);
  // For example, F100 after F100 is dropped unless a code of the feed group was written in this
  // block.
  return out != current || groupWritten;
}

void SWord(Tx& x, const char* word, const char* value, i32 index) {
  i32 speed = 0;
  auto convert = [&x](f64 v) { return util_SpeedToInternal(v, x.b.cuttingSpeed, x.b.feedUnit, x.channel); };
  if (!TakeModalValue(x, word, value, 96, x.t.speed, convert, speed)) return;
  // The gear stage is capped at 3, so only the maxima of stages 0 to 3 are read.
  u32 gear = std::min<u32>(x.ch.sd.gearStage(), 3);
  // The per-gear maximum is checked only when G96 is not active.
  if (x.b.cuttingSpeed != 96 && speed > x.ch.md.spindleMaxPerGear(gear)) return tx_Error(x, TERR_SPEED_MAX, word);
  if (index >= 5) return tx_Error(x, TERR_SPINDLE_INDEX, word);
  // A spindle entry from G96 or M19 is replaced; one from another S or spindle position word makes
  // this a second spindle.
  if (x.b.spindleCount != 0 && !x.b.spindleByCode) return tx_Error(x, TERR_SECOND_SPINDLE, word);
  x.b.spindle[0] = {x.b.cuttingSpeed, speed, static_cast<u8>(index)};
  x.b.spindleCount = 1;
  x.b.spindleByCode = false;
  x.t.speed = speed;
}

void SpeedLimitWord(Tx& x, const char* word, const char* value) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, false, v)) return;
  i32 limit = util_SpeedToInternal(v, 97, x.b.feedUnit, x.channel);
  if (Saturated(limit)) return tx_Error(x, TERR_SYNTAX, word);
  if (limit == x.t.speedLimit) return;
  // The limit entry, kind 92, always goes first. An S read earlier moves to the second place, so
  // "S1000 B2000" lists both with the limit leading. For "B2000 S1000", the S then finds a value
  // entry in place and fails in SWord; a second limit is refused here.
  if (x.b.spindleCount > 0) {
    if (x.b.spindle[0].kind == 92) return tx_Error(x, TERR_SECOND_SPINDLE, word);
    x.b.spindle[1] = x.b.spindle[0];
    x.b.spindleCount = 2;
  } else {
    x.b.spindleCount = 1;
  }
  x.b.spindle[0] = {92, limit, 0};
  x.t.speedLimit = limit;
}

void HWord(Tx& x, const char* word, const char* value, i32 index) {
  // Whole numbers from -32768 to 32767 only: H32767 is accepted and H32768 refused.
  if (!nc_IsSignedInteger(value)) return tx_Error(x, TERR_SYNTAX, word);
  f64 v = nc_ParseNumber(value);
  if (v < -32768.0 || v > 32767.0) return tx_Error(x, TERR_H_RANGE, word);
  if (x.b.hSet) return tx_Error(x, TERR_SECOND_H, word);
  x.b.hSet = true;
  x.b.hValue = static_cast<i16>(v);
  x.b.hIndex = static_cast<u8>(index);
}

// Appends the whole word, upper-cased, followed by a space; characters that do not fit while
// leaving room for the space and the NUL are dropped.
void CycleWord(Tx& x, const char* word) {
  char* text = x.b.cycleText;
  size_t used = std::strlen(text);
  for (const char* p = word; *p && used + 2 < sizeof x.b.cycleText; ++p) {
    char c = *p;
    text[used++] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (used + 1 < sizeof x.b.cycleText) text[used++] = ' ';
  text[used] = '\0';
}

void SpindlePositionWord(Tx& x, const char* word, const char* value, i32 index) {
  f64 v = 0;
  if (!tx_Decimal(x, word, value, true, v)) return;
  if (index >= 5) return tx_Error(x, TERR_SPINDLE_INDEX, word);
  if (x.b.spindleCount != 0 && !x.b.spindleByCode) return tx_Error(x, TERR_SECOND_SPINDLE, word);
  f64 thousandths = v * 1000.0;
  // Checked in thousandths; the negated comparison also refuses NaN.
  if (!(std::fabs(thousandths) < 2147483647.0)) return tx_Error(x, TERR_SYNTAX, word);
  i32 position = util_RoundToI32(thousandths);
  x.b.spindle[0] = {19, position, static_cast<u8>(index)};
  x.b.spindleCount = 1;
  x.b.spindleByCode = false;
  // The position is stored in the same slot that M19 reads it from.
  x.t.spindlePosition[index == 0 ? 0 : index - 1] = position;
}

void JumpWord(Tx& x, const char* word, const char* value) {
  u32 number = 0;
  if (!ParseDigits(value, number)) return tx_Error(x, TERR_SYNTAX, word);
  ProgramStackEntry& level = tx_Level(x);
  // With dialect byte 2 bit 0x80 the level is rewound before the target block number is set.
  if (tx_Dialect(x, 2) & 0x80) prg_RewindLevel(&level);
  level.blockNumber = static_cast<i32>(number);
  level.flags |= LF_JUMP;
}

void SetRepeatCount(Tx& x, const char* word, const char* digits) {
  u32 count = 0;
  // Repeat counts from 0 to 65535; LF_MARK is set on the level.
  if (!ParseDigits(digits, count) || count > 0xFFFF) return tx_Error(x, TERR_SYNTAX, word);
  x.ch.reader.callRepeatCount = static_cast<u16>(count);
  tx_Level(x).flags |= LF_MARK;
}

void CallWord(Tx& x, const char* word, const char* value) {
  if (!nc_IsDigits(value)) return tx_Error(x, TERR_SYNTAX, word);
  x.ch.reader.callRepeatCount = 1;
  char program[kBlockTextMax + 1];
  std::strcpy(program, value);
  u8 split = tx_Dialect(x, 1);
  u32 d = split & 0x0F;
  size_t len = std::strlen(value);
  // d trailing digits are cut off only when the value is longer than d: with split 0x02, "1203"
  // gives lead "12" and trail "03", while "3" stays whole.
  if (d != 0 && len > d) {
    char lead[kBlockTextMax + 1];
    std::memcpy(lead, value, len - d);
    lead[len - d] = '\0';
    const char* trail = value + len - d;
    // Bit 0x80 decides which part names the program; the other part becomes the repeat count.
    std::strcpy(program, (split & 0x80) ? trail : lead);
    SetRepeatCount(x, word, (split & 0x80) ? lead : trail);
    // A bad repeat part stops here, before LF_CALL is set.
    if (tx_Failed(x)) return;
  }
  tx_Level(x).flags |= LF_CALL;
  char* name = x.ch.reader.callName;
  u8 prefix = x.ch.md.progFilePrefix();
  u32 number = 0;
  // With prefix 255 the digits are the name itself; otherwise a number up to 65535 becomes a
  // numbered program name, and anything else is a syntax error.
  if (prefix == 255) {
    util_CopyCut(name, program, kProgramNameMax);
  } else if (ParseDigits(program, number) && number <= 0xFFFF) {
    prg_ProgramNameFromNumber(static_cast<u16>(number), name, x.channel);
  } else {
    tx_Error(x, TERR_SYNTAX, word);
  }
}

void DwellWord(Tx& x, u8 code, const char* word, const char* value) {
  // Seconds take a decimal value; milliseconds and tenths take whole digits only.
  bool decimal = code == WC_DWELL_S;
  if (decimal ? !nc_IsDecimal(value) : !nc_IsDigits(value)) return tx_Error(x, TERR_SYNTAX, word);
  if (x.b.dwellSet) return tx_Error(x, TERR_SECOND_DWELL, word);
  // U2 gives 2000 ms. W20000 gives 2000000 ms, exactly the limit, while W20001 gives 2000100 and
  // is refused.
  f64 factor = code == WC_DWELL_S ? 1000.0 : code == WC_DWELL_TENTHS ? 100.0 : 1.0;
  f64 ms = nc_ParseNumber(value) * factor;
  // The negated comparison also refuses NaN.
  if (!(ms <= kMaxDwellMs)) return tx_Error(x, TERR_DWELL_RANGE, word);
  x.b.dwellSet = true;
  // The cast truncates toward zero, so U0.0005 gives 0 ms.
  x.b.dwellMs = static_cast<i32>(ms);
}

void FWord(Tx& x, const char* word, const char* value) {
  i32 feed = 0;
  auto convert = [&x](f64 v) { return util_FeedToInternal(v, x.b.feedType, x.b.feedUnit, x.channel); };
  if (!TakeModalValue(x, word, value, 94, x.t.feed, convert, feed)) return;
  // The machine's maximum feed is checked only under G94.
  if (x.b.feedType == 94 && feed > x.ch.md.maxFeed()) return tx_Error(x, TERR_FEED_MAX, word);
  // Under G33 the feed is stored but not listed; ApplyGroupRules lists it when G33 is left.
  if (x.b.motion == 33) {
    x.t.feed = feed;
    return;
  }
  // A feed record from a G code is replaced by the F word; one from an earlier F word makes this a
  // second F.
  if (x.b.feedStarted && !x.b.feedByG) return tx_Error(x, TERR_SECOND_F, word);
  x.b.feedStarted = true;
  x.b.feedByG = false;
  x.b.feedKind = x.b.feedType;
  x.b.feedValue = feed;
  x.t.feed = feed;
}

// 0xFFFF and 0xFF mark fields that no word set. Once started, the record is listed by Assemble
// even if only one field gets a value.
void StartToolRecord(Tx& x) {
  if (x.b.toolStarted) return;
  x.b.toolStarted = true;
  x.b.toolNumber = x.b.offset1 = x.b.offset2 = 0xFFFF;
  x.b.toolWordIndex = x.b.offsetKind = 0xFF;
}

// Offset words 53 (both numbers, kind 'A'), 54 (second, 'B'), 55 (first, 'B').
void OffsetWord(Tx& x, u8 code, const char* word, const char* digits) {
  u32 n = 0;
  if (!ParseDigits(digits, n)) return tx_Error(x, TERR_SYNTAX, word);
  // Offset numbers from 0 to 100.
  if (n >= 101) return tx_Error(x, TERR_OFFSET_RANGE, word);
  u16 current = code == WC_OFFSET_FIRST ? x.t.offsetNumber1 : x.t.offsetNumber2;
  // An offset number equal to the active one changes nothing and does not start a tool record.
  if (n == current) return;
  StartToolRecord(x);
  bool setsFirst = code != WC_OFFSET_SECOND, setsSecond = code != WC_OFFSET_FIRST;
  // Each offset number may be set once per block.
  if ((setsFirst && x.b.offset1 != 0xFFFF) || (setsSecond && x.b.offset2 != 0xFFFF))
    return tx_Error(x, TERR_SECOND_OFFSET, word);
  u8 kind = code == WC_OFFSET_BOTH ? 'A' : 'B';
  x.b.offsetKind = kind;
  x.t.offsetKind = kind;
  if (setsFirst) x.b.offset1 = x.t.offsetNumber1 = static_cast<u16>(n);
  if (setsSecond) x.b.offset2 = x.t.offsetNumber2 = static_cast<u16>(n);
}

// Dialect byte 0 splits the number: its low nibble is the count of trailing digits, and bit 0x80
// swaps which part is the offset. With 0x02, "T0505" gives tool 05 and offset 05 while "T05" is
// offset only. With 0x82, "T0507" gives offset 05 and tool 07. With 0x80 alone the whole number is
// both.
void TWord(Tx& x, const char* word, const char* value, i32 index) {
  if (!nc_IsDigits(value)) return tx_Error(x, TERR_SYNTAX, word);
  u8 split = tx_Dialect(x, 0);
  u32 d = split & 0x0F;
  char tool[kBlockTextMax + 1];
  std::strcpy(tool, value);
  if (d != 0 || (split & 0x80)) {
    char offset[kBlockTextMax + 1];
    size_t len = std::strlen(value);
    if (d == 0) {
      std::strcpy(offset, value);
    } else if (len <= d) {
      // All offset number with bit 7 clear; all tool number with it set.
      std::strcpy((split & 0x80) ? tool : offset, value);
      ((split & 0x80) ? offset : tool)[0] = '\0';
    } else {
      const char* lead = value;
      const char* trail = value + len - d;
      char leadText[kBlockTextMax + 1];
      std::memcpy(leadText, lead, len - d);
      leadText[len - d] = '\0';
      std::strcpy(offset, (split & 0x80) ? leadText : trail);
      std::strcpy(tool, (split & 0x80) ? trail : leadText);
    }
    if (offset[0]) OffsetWord(x, WC_OFFSET_BOTH, word, offset);
    // After an offset error, or when the tool part is empty, the word is done.
    if (tx_Failed(x) || !tool[0]) return;
  }
  u32 number = 0;
  if (!ParseDigits(tool, number) || number > 0xFFFE) return tx_Error(x, TERR_SYNTAX, word);
  // T0 is ignored when the number is split, and the active tool is not listed again.
  if ((number == 0 && split != 0) || number == x.t.toolNumber) return;
  StartToolRecord(x);
  if (x.b.toolNumber != 0xFFFF) return tx_Error(x, TERR_SECOND_TOOL, word);
  x.t.toolNumber = static_cast<u16>(number);
  x.b.toolNumber = static_cast<u16>(number);
  x.b.toolWordIndex = static_cast<u8>(index);
}

// Records the lookup of every word it reaches, so ThirdPass can reuse it.
void SecondPass(Tx& x) {
  PassLookups& seen = g_passLookups;
  std::memcpy(seen.activeG, x.t.activeG, kGroupCount);
  std::memcpy(seen.activeG2, x.t.activeG2, kGroupCount);
  seen.count = 0;
  for (u32 w = 0; w < x.b.wordCount && !tx_Failed(x); ++w) {
    const char* word = x.b.words[w];
    i32 index = 0;
    const char* value = nullptr;
    u8 code = Code(x, word, index, value, true);
    seen.code[w] = code;
    seen.value[w] = value;
    seen.count = w + 1;
    switch (code) {
      case WC_SPEED: SWord(x, word, value, index); break;
      case WC_SPEED_LIMIT: SpeedLimitWord(x, word, value); break;
      case WC_H: HWord(x, word, value, index); break;
      case WC_CYCLE_WORD: CycleWord(x, word); break;
      case WC_SPINDLE_POSITION: SpindlePositionWord(x, word, value, index); break;
      case WC_JUMP: JumpWord(x, word, value); break;
      case WC_CALL: CallWord(x, word, value); break;
      case WC_REPEAT: SetRepeatCount(x, word, value); break;
      case WC_DWELL_S:
      case WC_DWELL_MS:
      case WC_DWELL_TENTHS: DwellWord(x, code, word, value); break;
      case WC_F: FWord(x, word, value); break;
      case WC_T: TWord(x, word, value, index); break;
      case WC_OFFSET_BOTH:
      case WC_OFFSET_SECOND:
      case WC_OFFSET_FIRST: OffsetWord(x, code, word, value); break;
      default: break;
    }
  }
}

void ThirdPass(Tx& x) {
  const PassLookups& seen = g_passLookups;
  // The lookups are reused only if no active code changed since the second pass; otherwise each
  // word is looked up again.
  const bool same = std::memcmp(seen.activeG, x.t.activeG, kGroupCount) == 0 &&
                    std::memcmp(seen.activeG2, x.t.activeG2, kGroupCount) == 0;
  for (u32 w = 0; w < x.b.wordCount && !tx_Failed(x); ++w) {
    const char* word = x.b.words[w];
    const char* value = nullptr;
    u8 code = 0;
    if (same && w < seen.count) {
      code = seen.code[w];
      value = seen.value[w];
    } else {
      i32 index = 0;
      code = Code(x, word, index, value, true);
    }
    // The listed word codes and 255 (no known word) go to tx_AxisWord; every other code is left to
    // the earlier passes.
    bool axisCode = code <= 11 || code == 13 || (code >= 15 && code <= 19) || (code >= 23 && code <= 26) ||
                    (code >= 28 && code <= 42) || code == 52 || (code >= 57 && code <= 89) || code == 255;
    if (axisCode) tx_AxisWord(x, code, word, value);
  }
}

// ---- Offsets, positions and the contour stage ------------------------------

void UpdateOffsets(Tx& x) {
  i32 total[kAxisCount];
  // A non-zero result leaves positions and totals unchanged.
  if (path_ComputeTotalOffsets(total, x.t.offsetValues, x.t.offsetKind, x.t.offsetNumber1,
                               x.t.offsetNumber2, x.t.activeG, x.t.planeAxes, x.channel) != 0)
    return;
  i64 position[kAxisCount];
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Position plus total offset stays the same: with an old total of 500 and a new one of 800, a
    // position of 1000 becomes 700.
    position[a] = i64{x.t.position[a]} + x.t.totalOffset[a] - total[a];
    if (position[a] < INT32_MIN || position[a] > INT32_MAX) return tx_Error(x, TERR_SYNTAX, nullptr);
  }
  // Applied only after every axis passed the range check, so an error changes no axis.
  for (u32 a = 0; a < kAxisCount; ++a) {
    x.t.position[a] = static_cast<i32>(position[a]);
    x.t.totalOffset[a] = total[a];
  }
}

i32 ContourToolValue(const Tx& x) {
  u16 n = x.t.offsetNumber1;
  // Offset numbers outside 1 to kToolCount-1 give 0.
  if (n < 1 || n >= kset::kToolCount) return 0;
  return x.t.offsetKind == 'A' ? x.ch.sd.effectiveToolRadius(n) : x.ch.sd.effectiveToolLength1(n);
}

void SetProgrammedPosition(Tx& x, u32 a, i32 value) {
  u8 kind = x.b.distance == 91 ? WK_AXIS_INC : WK_AXIS_ABS;
  // Converted to the programmed unit, using the axis's diameter setting for the absolute or
  // incremental word kind.
  x.ch.param.programmedPosition[a] = util_LengthFromInternal(value, x.b.unit, nc_IsDiameterWord(a, kind));
}

void CommitPositions(Tx& x) {
  // The contour stage is prepared only when the block has contour items, no error, and the contour
  // queue could be linked at the chain head; stageFlags bit 0x01 is set then.
  if (x.b.contourCount > 0 && !tx_Failed(x) &&
      nc_QueueInsertAtHead(&x.ch.chainHead, &x.ch.contourQueue, kQueueLimit)) {
    x.ch.stageFlags |= 0x01;
    // Called before the start and end points move on, so the contour stage sees them as they were.
    path_InitContourState(x.t.endPoint, x.t.startPoint, ContourToolValue(x), x.b.plane, x.b.motion,
                          tx_ActiveIn(x, 40), x.t.flags & TF_PROJECT);
  }
  u8 g48 = tx_Group(x, 48), g40 = tx_Group(x, 40);
  // When the G48 group was written with G48 or a departure code, radius compensation is set to G40
  // for the blocks that follow.
  if (g48 != 255 && g40 != 255 && (x.b.gGroupsWritten >> g48 & 1)) {
    u8 code = x.t.activeG[g48];
    using namespace gindex;
    if (code == 48 || code == DEPART_LINE || code == DEPART_QUARTER || code == DEPART_HALF) x.t.activeG[g40] = 40;
  }
  // The previous end point becomes this block's start point.
  std::memcpy(x.t.startPoint, x.t.endPoint, sizeof x.t.startPoint);
  for (u32 a = 0; a < kAxisCount; ++a) {
    // Only plain axis records (type equal to the axis index) move the positions.
    if (x.b.axis[a].type != a) continue;
    i32 v = x.b.axis[a].value;
    x.t.position[a] = x.t.endPoint[a] = v;
    SetProgrammedPosition(x, a, v);
    // In a project, positionCopy keeps the value it had before the project was entered.
    if (!(x.t.flags & TF_PROJECT)) x.t.positionCopy[a] = v;
  }
}

// ---- Assembly --------------------------------------------------------------

void Assemble(Tx& x) {
  // The records always follow the same order: G codes, spindle, M codes, feed, H, tool, dwell,
  // plane, signs, lead records, slot value, scale reset, axis slots, then contour.
  BlockWork& b = x.b;
  BlockListBuilder& out = b.out;
  if (b.gStarted && b.gCount > 0) {
    // A count byte followed by up to 17 codes.
    u8 p[18] = {b.gCount};
    std::memcpy(p + 1, b.gList, b.gCount);
    brec_Append(out, BREC_GCODES, p, 1u + b.gCount);
  }
  if (b.spindleCount > 0) {
    // A count byte and 6 bytes per entry (kind, i32 value, index), for at most two entries.
    u8 p[13] = {b.spindleCount};
    for (u32 k = 0; k < b.spindleCount; ++k) {
      p[1 + 6 * k] = b.spindle[k].kind;
      plat::PutI32(p + 2 + 6 * k, b.spindle[k].value);
      p[6 + 6 * k] = b.spindle[k].index;
    }
    brec_Append(out, BREC_SPINDLE, p, 1u + 6u * b.spindleCount);
  }
  if (b.mCount > 0) {
    u8 p[7] = {b.mCount};
    std::memcpy(p + 1, b.mPairs, 2u * b.mCount);
    brec_Append(out, BREC_MCODES, p, 1u + 2u * b.mCount);
  }
  if (b.feedStarted) brec_AppendSlotI32(out, BREC_FEED, b.feedKind, b.feedValue);
  if (b.hSet) {
    u8 p[3];
    plat::PutI16(p, b.hValue);
    p[2] = b.hIndex;
    brec_Append(out, BREC_H_WORD, p, 3);
  }
  if (b.toolStarted) {
    u8 p[8];
    plat::PutU16(p, b.toolNumber);
    p[2] = b.toolWordIndex;
    p[3] = b.offsetKind;
    plat::PutU16(p + 4, b.offset1);
    plat::PutU16(p + 6, b.offset2);
    brec_Append(out, BREC_TOOL, p, 8);
  }
  if (b.dwellSet) brec_AppendSlotI32(out, BREC_DWELL, 'X', b.dwellMs);
  // Plane and signs are listed only when they differ from the last listed ones, which are then
  // updated.
  if (std::memcmp(b.plane, x.t.planeAxes, kAxisCount) != 0) {
    std::memcpy(x.t.planeAxes, b.plane, kAxisCount);
    brec_Append(out, BREC_PLANE, b.plane, kAxisCount);
  }
  if (std::memcmp(b.signs, x.t.axisSigns, kAxisCount) != 0) {
    std::memcpy(x.t.axisSigns, b.signs, kAxisCount);
    brec_Append(out, BREC_AXIS_SIGNS, reinterpret_cast<const u8*>(b.signs), kAxisCount);
  }
  for (u32 a = 0; a < kAxisCount; ++a)
    if (b.leadType[a] != kNoRecord) brec_AppendI32(out, b.leadType[a], b.leadValue[a]);
  if (b.slotRecordSet) brec_AppendSlotI32(out, BREC_SLOT_VALUE, b.slotRecordSlot, b.slotRecordValue);
  // G50's group is cleared before every block, so G50 is active only in the block that writes it;
  // that block resets every axis's scale factor to 100000 and its centre to 0, in the list and in
  // the state.
  if (tx_ActiveIn(x, 50) == 50) {
    for (u32 a = 0; a < kAxisCount; ++a) {
      brec_AppendI32(out, static_cast<u8>(BREC_SCALE_FACTOR + a), 100000);
      x.t.scaleFactor[a] = 100000;
    }
    for (u32 a = 0; a < kAxisCount; ++a) {
      brec_AppendI32(out, static_cast<u8>(BREC_SCALE_CENTRE + a), 0);
      x.t.scaleCentre[a] = 0;
    }
  }
  for (const AxisSlot& s : b.axis) {
    if (s.type == kNoRecord) continue;
    // Offset-value through work-limit types carry a slot byte; all other types carry only the
    // value.
    bool withSlot = s.type >= BREC_OFFSET_VALUE && s.type < BREC_WORK_LIMIT;
    if (withSlot) brec_AppendSlotI32(out, s.type, s.slot, s.value);
    else brec_AppendI32(out, s.type, s.value);
  }
  if (b.contourCount > 0) {
    // A count byte and 5 bytes per item.
    u8 p[1 + 5 * kMaxContourItems] = {b.contourCount};
    for (u32 i = 0; i < b.contourCount; ++i) {
      p[1 + 5 * i] = b.contourKind[i];
      plat::PutI32(p + 2 + 5 * i, b.contourValue[i]);
    }
    brec_Append(out, BREC_CONTOUR, p, 1u + 5u * b.contourCount);
  }
}

// ---- Close -----------------------------------------------------------------

void QueueList(BlockListBuilder& out) {
  brec_AppendEnd(out);
  nc_QueueTranslatedBlock(out.bytes, out.length);
}

void WriteHeader(BlockListBuilder& out, u8 listed) {
  // The header is an event record of 4 bytes whose last byte is 1 when the block is listed.
  out.bytes[0] = 4;
  out.bytes[1] = BREC_EVENT;
  out.bytes[2] = EVT_HEADER;
  out.bytes[3] = listed;
}

void Close(Tx& x) {
  // The call stack is updated for every accepted block, even one that queues nothing; its error
  // goes into this block's list.
  u16 error = prg_UpdateCallStack(x.channel);
  if (error) tx_Error(x, error, nullptr);
  // Only the header means nothing to queue, as for "N10".
  if (x.b.out.length <= kHeaderSize) return;
  // An error halts the reader so that no further block is read.
  if (tx_Failed(x)) x.ch.reader.readerFlags |= RF_HALT;
  WriteHeader(x.b.out, (x.ch.reader.readerFlags & RF_LISTED) ? 1 : 0);
  QueueList(x.b.out);
}

void ReferenceReturn(Tx& x) {
  // A second list queued after the block's own: not listed, a reference-return event, G28, then
  // for each programmed axis its reference position in its own record.
  BlockListBuilder list;
  brec_Clear(list);
  list.length = kHeaderSize;
  WriteHeader(list, 0);
  brec_AppendEvent(list, EVT_REFERENCE_RETURN);
  u8 g28[2] = {1, 28};
  brec_Append(list, BREC_GCODES, g28, 2);
  bool moved[kAxisCount] = {};
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (x.b.axis[a].type != a) continue;
    moved[a] = true;
    brec_AppendI32(list, static_cast<u8>(a), x.ch.sd.referencePosition(a));
  }
  QueueList(list);
  // With dialect byte 5 bit 0x04, offsets in slots flagged 0x80 are cleared and taken out of the
  // totals before the positions are set.
  if (tx_Dialect(x, 5) & 0x04) {
    for (u32 s = 0; s < kOffsetSlotCount; ++s) {
      if (!(x.ch.md.offsetSlotFlags(s) & 0x80)) continue;
      for (u32 a = 0; a < kAxisCount; ++a) {
        x.t.totalOffset[a] -= x.t.offsetValues[s][a];
        x.t.offsetValues[s][a] = 0;
      }
    }
  }
  for (u32 a = 0; a < kAxisCount; ++a) {
    if (!moved[a]) continue;
    x.t.startPoint[a] = x.t.endPoint[a];
    // The position is the reference minus the total offset: reference 1234 with no offset gives
    // 1234, and the next incremental block starts from there.
    i32 v = x.ch.sd.referencePosition(a) - x.t.totalOffset[a];
    x.t.positionCopy[a] = x.t.position[a] = x.t.endPoint[a] = v;
    SetProgrammedPosition(x, a, v);
  }
}

// The list for a null text: header, MDI end, any pending return, a short block-number record with
// 0, and the pending error.
void EndList(Tx& x) {
  ProgramReader& r = x.ch.reader;
  BlockListBuilder& out = x.b.out;
  brec_Clear(out);
  out.length = kHeaderSize;
  WriteHeader(out, 0);
  if (r.readerFlags & RF_MDI_END) tx_Event(x, EVT_MDI_END);
  if (r.readerFlags & (RF_RETURNED | RF_PROJECT_RETURNED)) {
    if (r.readerFlags & RF_PROJECT_RETURNED) tx_Event(x, EVT_PROJECT_RETURN);
    r.readerFlags &= ~(RF_RETURNED | RF_PROJECT_RETURNED);
    AddEventBytes(x, EVT_RETURN, &r.returnCount, 1);
    r.returnCount = 0;
  }
  brec_AppendI32(out, BREC_BLOCK_NO, 0);
  if (x.t.pendingError) {
    brec_AppendError(out, x.t.pendingError, kNoErrorColumn);
    // Sets the error flag, so no further block is taken.
    x.t.flags |= TF_ERROR;
  }
  QueueList(out);
}

// Steps 5 and 6: the program-letter word and the block number.
u16 ReadBlockNumber(Tx& x, i32& blockNumber, const char*& badWord) {
  BlockWork& b = x.b;
  blockNumber = 0;
  if (b.firstWord < b.wordCount) {
    char c = b.words[b.firstWord][0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A leading word whose first character is the program letter, compared without regard to case,
    // is skipped.
    if (c == static_cast<char>(x.ch.md.progLetter())) ++b.firstWord;
  }
  if (b.firstWord >= b.wordCount) return 0;
  const char* word = b.words[b.firstWord];
  const char* value = nullptr;
  // Without a block-number word the number stays 0, and the word is left for the passes.
  if (nc_ReadWord(word, &value, x.channel) != WC_BLOCK_NUMBER) return 0;
  ++b.firstWord;
  // Set from here on, so a number error points to the N word's column.
  badWord = word;
  u32 n = 0;
  if (!nc_IsDigits(value)) return TERR_SYNTAX;
  // Block numbers up to 99999: N123456 is refused.
  if (!ParseDigits(value, n) || n >= 100000) return TERR_BLOCK_NUMBER;
  blockNumber = static_cast<i32>(n);
  return 0;
}

// Reader flags that need the level records even in a block with no words.
bool ReaderFlagsNeedLevelRecords(u16 flags) {
  return flags & (RF_MACRO_OUTPUT | RF_ENTERED | RF_PROJECT_ENTERED | RF_RETURNED | RF_PROJECT_RETURNED);
}

}  // namespace

// ---- Shared helpers --------------------------------------------------------

bool tx_Failed(const Tx& x) { return x.t.flags & TF_ERROR; }

void tx_Error(Tx& x, u16 number, const char* word) {
  // Number 0 means no error, so callers can pass results on unchecked.
  if (number == 0) return;
  // The column is the word's offset in b.text; a null word gives column 0.
  u16 column = word ? static_cast<u16>(word - x.b.text) : 0;
  brec_AppendError(x.b.out, number, column);
  x.t.flags |= TF_ERROR;
}

void tx_Event(Tx& x, u8 sub) { brec_AppendEvent(x.b.out, sub); }
u8 tx_Group(const Tx& x, u32 gIndex) { return nc_GroupOfG(gIndex, x.channel); }
u8 tx_ActiveIn(const Tx& x, u32 gIndex) { return nc_ActiveInGroupOf(x.t.activeG, gIndex, x.channel); }
bool tx_Incremental(const Tx& x) { return x.b.distance == 91; }
u8 tx_Dialect(const Tx& x, u32 i) { return x.ch.md.dialectOptions(i); }
ProgramStackEntry& tx_Level(Tx& x) {
  ProgramStack& s = x.ch.readerStack;
  // A depth at or beyond kProgramLevels uses the last level.
  return s.levels[s.depth < kProgramLevels ? s.depth : kProgramLevels - 1];
}

// ---- The translator --------------------------------------------------------

int nc_TranslateBlock(char* text, u16 lineError) {
  ChannelRecord& ch = *g_interpChannel;
  TranslatorState& t = ch.translator;
  BlockWork& b = g_work;
  Tx x{ch, t, b, g_interpChannelIndex};
  ProgramReader& r = ch.reader;
  // A null text builds the end list and returns 0.
  if (!text) {
    b = BlockWork{};
    EndList(x);
    return 0;
  }
  // 1.
  t.flags &= ~TF_TAKEN;
  BlockQueue* next = ch.chainHead.next;
  // Refused with 0 after an error or when the next queue is full. TF_TAKEN stays clear and nothing
  // is changed, so the same text can be offered again.
  if ((t.flags & TF_ERROR) || next->count >= next->limit) return 0;
  b = BlockWork{};
  // 2.-3.
  t.flags |= TF_TAKEN;
  mac_TranslateLine(text, x.channel);
  // Reserves the header bytes before any record is added.
  b.out.length = kHeaderSize;
  bool mdiLine = r.readerFlags & RF_MDI_LINE;
  bool singleStep = ch.statusFlags & STATUS_SINGLE_STEP;
  if (mdiLine) {
    r.readerFlags &= ~RF_MDI_LINE;
    tx_Event(x, EVT_MDI_LINE);
  }
  if (singleStep) {
    // Single step halts the reader after this block unless a line search is running.
    if (!(r.readerFlags & RF_LINE_SEARCH)) r.readerFlags |= RF_HALT;
    tx_Event(x, EVT_SINGLE_STEP);
  }
  // 4.-6.
  par_ProcessBlock(text, x.channel);
  // A text longer than kBlockTextMax is a syntax error, because SplitWords would cut it.
  if (!lineError && std::strlen(text) > kBlockTextMax) lineError = TERR_SYNTAX;
  SplitWords(b, text);
  i32 blockNumber = 0;
  const char* badWord = nullptr;
  u16 numberError = ReadBlockNumber(x, blockNumber, badWord);
  // The pending error from the program start is used when the line carries none.
  if (!lineError) lineError = t.pendingError;  // the program start's
  // A line error takes the place of a valid number and is reported at column 0.
  if (!numberError && lineError) {
    numberError = lineError;
    badWord = nullptr;
  }
  // An erroneous number counts as a remaining word, so the error's block is assembled and listed.
  bool wordRemains = numberError != 0 || b.firstWord < b.wordCount;
  // 7.-9.
  if (b.out.length > kHeaderSize || wordRemains || ReaderFlagsNeedLevelRecords(r.readerFlags) ||
      ch.param.parItemLength > 0)
    AddLevelRecords(x, blockNumber);
  AddParameterRequests(x);
  AddParameterItems(x);
  // Written after the level records, so the error list still carries the block number.
  tx_Error(x, numberError, badWord);
  // MDI lines, and project or macro lines outside single step, are never marked as listed.
  bool keepOut = mdiLine || ((r.readerFlags & (RF_PROJECT_RUNNING | RF_MACRO_LINE)) && !singleStep);
  if (!wordRemains) {
    // 10.
    if (b.out.length <= kHeaderSize || keepOut) r.readerFlags &= ~RF_LISTED;
  } else {
    // 11.
    if (g_traceOn) trace_WriteProgramInputLine(text);
    if (keepOut) r.readerFlags &= ~RF_LISTED;
    nc_NormaliseModalCodes(t.activeG, t.activeG2, x.channel);
    // The groups of G50 and G69 are cleared before every block, so their codes are active only in
    // the block that writes them.
    for (u32 g : {50u, 69u})
      if (u8 group = tx_Group(x, g); group != 255) t.activeG[group] = 255;
    // Baselines for Assemble, which lists the plane and signs only when they change.
    std::memcpy(b.plane, t.planeAxes, kAxisCount);
    std::memcpy(b.signs, t.axisSigns, kAxisCount);
    // 12.-17.
    FirstPass(x);
    // Group checks are skipped after an error; the later steps still run but stop at their own
    // error tests.
    if (!tx_Failed(x)) GroupChecks(x);
    AxisSigns(x);
    ReadActiveCodes(x);
    SecondPass(x);
    // 18.-19.
    UpdateOffsets(x);
    ThirdPass(x);
    tx_CompleteGeometry(x);
    CommitPositions(x);
    // 20.
    Assemble(x);
  }
  // 21.-22.
  Close(x);
  // The reference-return list is queued after the block's own list, and only when there is no
  // error.
  if (b.referenceReturn && !tx_Failed(x)) ReferenceReturn(x);
  // 1 means the text was taken, even when it carried an error or queued nothing.
  return 1;
}
