// Per-block work areas of the translator, shared by its two source files
// (frame, G/M and value words; axis, geometry and cycle words).
#pragma once
#include "control/nc/block_record.h"
#include "control/shell/channel_data.h"

constexpr u32 kBlockTextMax = 259;
constexpr u32 kMaxWords = (kBlockTextMax + 1) / 2;
constexpr u32 kMaxContourItems = 25;
constexpr u8 kNoRecord = 255;

struct AxisSlot {
  u8 type = kNoRecord;  // 0-3, 10-13, 20-23, 30-33, 50-53, 70-73
  u8 slot = 0;          // offset slot of types 10-23
  i32 value = 0;
  bool fromG68 = false;
};

struct SpindleEntry {
  u8 kind;
  i32 value;
  u8 index;
};

struct BlockWork {
  char text[kBlockTextMax + 1];
  const char* words[kMaxWords];
  u32 wordCount = 0;
  u32 firstWord = 0;  // first word after the program letter and block number

  BlockListBuilder out;

  bool gStarted = false;
  u8 gList[17];
  u8 gCount = 0;
  u8 mPairs[3][2];
  u8 mCount = 0;
  SpindleEntry spindle[2];
  u8 spindleCount = 0;
  bool spindleByCode = false;
  bool feedStarted = false;
  bool feedByG = false;
  u8 feedKind = 0;
  i32 feedValue = 0;
  bool hSet = false;
  i16 hValue = 0;
  u8 hIndex = 0;
  bool toolStarted = false;
  u16 toolNumber = 0xFFFF;
  u8 toolWordIndex = 0xFF;
  u8 offsetKind = 0xFF;
  u16 offset1 = 0xFFFF;
  u16 offset2 = 0xFFFF;
  bool dwellSet = false;
  i32 dwellMs = 0;
  u8 leadType[kAxisCount] = {kNoRecord, kNoRecord, kNoRecord, kNoRecord};
  i32 leadValue[kAxisCount] = {};
  bool slotRecordSet = false;
  u8 slotRecordSlot = 0;
  i32 slotRecordValue = 0;
  AxisSlot axis[kAxisCount];
  u8 contourKind[kMaxContourItems];
  i32 contourValue[kMaxContourItems];
  u8 contourCount = 0;
  u32 gGroupsWritten = 0;
  u32 mGroupsWritten = 0;
  char cycleText[kBlockTextMax + 1] = {};
  u8 plane[kAxisCount];
  i8 signs[kAxisCount];
  bool referenceReturn = false;
  bool axisWords = false;
  // Polar flags and pole words of the block.
  bool angleGiven = false, radiusGiven = false, poleGiven = false, poleDefinedHere = false;
  bool angleRelative = false;
  u8 poleWords = 0;
  u8 poleWordAxes[2] = {kNoRecord, kNoRecord};
  // Active codes read after the G/M pass.
  u8 motion = 255, unit = 255, distance = 255, feedType = 255, cuttingSpeed = 255;
  u8 feedUnit = 255;
};

// Translation context: the channel, its translator state and the block.
struct Tx {
  ChannelRecord& ch;
  TranslatorState& t;
  BlockWork& b;
  u8 channel;
};

bool tx_Failed(const Tx& x);
// Writes the error record at the word's column and stops the passes.
void tx_Error(Tx& x, u16 number, const char* word);
void tx_Event(Tx& x, u8 sub);
u8 tx_Group(const Tx& x, u32 gIndex);
u8 tx_ActiveIn(const Tx& x, u32 gIndex);
bool tx_Incremental(const Tx& x);
u8 tx_Dialect(const Tx& x, u32 i);
ProgramStackEntry& tx_Level(Tx& x);
void tx_AddContourItem(Tx& x, u8 kind, i32 value, const char* word);

// A length value in internal units; false (after error 110) when the text is
// not a signed decimal or the value does not fit an i32.
bool tx_Length(Tx& x, const char* word, const char* value, u32 axis, u8 kind, i32& out);
bool tx_Decimal(Tx& x, const char* word, const char* value, bool sign, f64& out);
// A double as i32 truncated toward zero; false when out of range.
bool tx_Truncate(f64 v, i32& out);

// The third pass and the steps after it (axis, geometry and cycle words).
void tx_AxisWord(Tx& x, u8 code, const char* word, const char* value);
void tx_CompleteGeometry(Tx& x);
