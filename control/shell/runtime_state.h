// Runtime types of a channel: everything in the third part of the
// ChannelRecord. None of it is ever saved, so these are plain structs accessed
// by field name; the byte-exact parts of the record are in channel_data.h.
#pragma once
#include "platform/sys/types.h"

struct ChannelRecord;

constexpr u32 kAxisCount = 4;
constexpr u32 kGroupCount = 24;      // G groups and M groups
constexpr u32 kOffsetSlotCount = 15;
constexpr u32 kSpindleSlotCount = 4;
constexpr u32 kProgramLevels = 10;   // main program and nine subprogram levels

// ---------------------------------------------------------------------------
// Block pipeline

struct BlockQueueNode {
  u8* list;              // block record list, [length][type][payload] ... [2][255]
  BlockQueueNode* next;
};

struct BlockQueue {
  BlockQueueNode* tail;  // meaningful only while count > 0
  BlockQueueNode* head;
  BlockQueue* next;      // where the owning stage puts what it has processed
  BlockQueue* previous;
  u8 count;
  u8 limit;
};

struct SentBlockNode {
  SentBlockNode* next;   // first field: nc_QueueSentBlock appends through it
  u8* frame1;            // copy of the first PLC frame, or null
  u8* frame2;            // copy of the second PLC frame, or null
  u8* list;
  u8 blockSeq;
};

struct SentBlockList {
  SentBlockNode* tail;
  SentBlockNode* head;
  u8 count;
  u8 limit;
};

// ---------------------------------------------------------------------------
// Program stacks and the program reader

struct ProgramStackEntry {
  i32 filePosition;
  i32 blockNumber;
  i32 fileHandle;        // -1 closed
  u16 repeatCount;
  u16 flags;             // 0x01 call, 0x02 return, 0x04 mark, 0x08 end, 0x10 jump, 0x100 project folder
  char name[16];
};

struct ProgramStack {
  ProgramStackEntry levels[kProgramLevels];
  u16 depth;             // index of the active level (`programDepth` for the executed side)
};

struct ProgramLine;      // variable-length line node of the program reader
struct MacroLine;        // generated line of the macro translator

struct ProgramReader {
  ProgramStack searchTarget;
  MacroLine* mdiList;         // copy of the operator's MDI list, lines not yet read
  MacroLine* pendingMacroLines;  // generated macro lines not yet submitted
  ProgramLine* firstLine;
  ProgramLine* currentLine;
  ProgramLine* newestLine;
  u16 lineCount;
  u16 callRepeatCount;
  u16 readerFlags;
  u16 holdFlags;
  i32 searchBlockNumber;      // negative: search backward
  u8 returnCount;
  char callName[16];
};

// ---------------------------------------------------------------------------
// Parameter processing and the contour program reader

struct ContourLineSlot {
  f64 endPoint[2];
  f64 pointA[2];
  f64 pointB[2];
  f64 value1, value2;
  f64 angle1, angle2;    // degrees
  u8 motion;
  u8 approachSubtype;    // 0, 1 or 2
  u16 dataBits;          // element data bits
  u16 status;            // 0 free, 1 holds a line, else the error number of that line
};

struct ContourOutputElement {
  f64 start[2];
  f64 end[2];
  f64 centre[2];
  u8 motionType;
  u8 endCode;
  u16 status;            // 0 free, 1 element, else an error number
};

struct ContourReaderState {
  u8 gTable[kGroupCount];
  u8 mTable[kGroupCount];
  u8 done;
  u8 planeAxes[2];
  f64 currentPoint[2];
  ContourLineSlot working;   // the line being decoded (status unused)
  u8 motion;
  u16 flags;
  u16 status;
  ContourLineSlot lineSlots[2];
  ContourOutputElement output[6];
};

constexpr u32 kParItemsSize = 514;

struct ParamInterpState {
  u16 parErrorNumber;
  u16 parErrorColumn;
  i32 parJumpTarget;
  u16 parFlags;          // 0x01 error, 0x02 jump, 0x04 stop read-ahead, 0x100 file slot open
  u8 parG[kGroupCount];
  u8 parG2[kGroupCount];
  u8 parItems[kParItemsSize];
  i32 parItemLength;
  f64 programmedPosition[kAxisCount];  // millimetre or inch
  i32 parFileHandle;     // -1 none
  ContourReaderState contourReader;
};

// ---------------------------------------------------------------------------
// Stage states

using CycleHandler = void (*)();
constexpr u32 kCycleHandlerSlots = 128;

struct TranslatorState {
  f64 polarAngle;        // degrees; +infinity when none is in force
  i32 endPoint[kAxisCount];
  i32 startPoint[kAxisCount];
  i32 position[kAxisCount];
  i32 positionCopy[kAxisCount];
  i32 totalOffset[kAxisCount];
  i32 offsetValues[kOffsetSlotCount][kAxisCount];
  i32 scaleCentre[kAxisCount];
  i32 scaleFactor[kAxisCount];   // 100000 = 1.0
  i32 centrePoint[kAxisCount];
  i32 slotValue[kOffsetSlotCount];
  i32 speed;
  i32 speedLimit;
  i32 spindlePosition[kAxisCount];
  i32 feed;
  i32 threadLead;
  i32 poleCoordinate[kAxisCount];
  i32 polarRadius;
  u16 toolNumber;
  u16 offsetKind;        // 'A' or 'B'
  u16 offsetNumber1;
  u16 offsetNumber2;
  u16 flags;             // 0x01 error record produced, 0x02 project-folder program, 0x10 call took the block
  u16 pendingError;      // left for the end list (program reader) or the first list (program start)
  u8 activeG[kGroupCount];
  u8 activeG2[kGroupCount];
  i8 axisSigns[kAxisCount];
  u8 planeAxes[kAxisCount];
  u8 poleAxes[2];        // 255 none
  CycleHandler cycleHandlers[kCycleHandlerSlots];
};

struct WorkingBlock {
  i32 lastEnd[kAxisCount];
  i32 lastMachineEnd[kAxisCount];
  i32 totalOffset[kAxisCount];
  i32 slotRows[kOffsetSlotCount][kAxisCount];
  i32 rotationCentre[kAxisCount];
  i32 slotValues[kOffsetSlotCount];
  i32 scaleCentre[kAxisCount];
  i32 scaleFactor[kAxisCount];
  i32 toolRadius;
  u16 offsetKind;
  u16 firstOffsetNumber;
  u16 secondOffsetNumber;
  u16 flags;             // 0x01 error passed, 0x02 project folder, 0x10, 0x20 no move yet, 0x40
  u8 toolKind;
  u8 activeCodes[kGroupCount];
  i8 axisSigns[kAxisCount];
  u8 planeAxes[kAxisCount];
};

struct ContourSlot {
  BlockQueueNode* node;
  i32 endPoint[2];
  i32 pointA[2];
  i32 pointB[2];
  i32 value1, value2;
  i32 angle1, angle2;
  u8 motionCode;
  u8 approachSubtype;
  u16 dataBits;
  u16 status;            // 0 empty, 1 element, else an error number
  u16 endOffset;
  u16 errorOffset;
  u16 afterNumberOffset;
};

struct ContourState {
  u8 plane[4];
  u8 firstAxis, secondAxis;
  u8 state;              // 1 collecting, 2 resolving the rest, 3 draining
  u8 insertedCount;
  u8 compensationCode;   // 40, 41 or 42
  u16 flags;
  i32 toolValue;
  BlockQueueNode* walkNode;
  f64 previousPoint[2];
  f64 currentPoint[2];
  i32 positions[kAxisCount];
  i32 pointA[2];
  i32 pointB[2];
  i32 value1, value2;
  i32 angle1, angle2;
  u8 motionCode;
  u8 approachSubtype;
  u16 dataBits;
  u16 error;
  u16 endOffset;
  u16 errorOffset;
  u16 afterNumberOffset;
  u16 contentBits;
  ContourSlot slots[3];
};

struct LookAheadElement {
  BlockQueueNode* node;
  i32 endPoint[2];
  i32 centre[2];
  i32 arcValue;
  i32 toolRadius;
  u8 motion;
  u8 compCode;
  u16 status;            // 0 empty, 1 valid, 2.. error number
  u16 endPos;
  u16 errorPos;
  u16 insertPos;
};

struct KernelElement {
  f64 endPoint[2];
  f64 centre[2];
  f64 arcValue;
  u8 motion;
  u8 compCode;
  u16 status;
};

struct CompensationRecord {
  u8 planeAxes[4];
  u8 firstAxis, secondAxis;
  u8 state;              // look-ahead state 1-8
  u8 listCounter;
  BlockQueueNode* cursor;
  u16 kernelFlags;       // 0x0002 start-up made
  i32 toolRadius;
  u16 toolRow;
  u8 edgePosition;
  u8 startCorner;
  i32 noseOffset[2];
  i32 toolPoint[2];
  i32 contourPoint[2];
  i32 axisValue[kAxisCount];
  i32 centreValue[kAxisCount];
  i32 arcValue;
  u8 motion;
  u8 compCode;
  u16 blockError;
  u16 errorPos;
  u16 endPos;
  u16 insertPos;
  u16 listFlags;
  LookAheadElement element[3];
  KernelElement kernelElement[3];
};

// Working values of the compensation kernel. There is one for the whole
// program, rebuilt from a channel's CompensationRecord at every entry; its
// instance belongs to the compensation code, not to the channel record.
struct TrcKernelState {
  KernelElement* e0;
  KernelElement* e1;
  KernelElement* e2;
  ChannelRecord* channel;
  f64 toolRadius;
  f64 contourPoint[2];
  f64 noseOffset[2];
  u8 active;
  CompensationRecord* record;
  f64 toolPoint[2];
  u8 afterStart;
  u8 e0FullCircle;
  u8 e1FullCircle;
  u8 e1e2Circle;
  u8 e0e1Circle;
  // One flag per bit of `trcOptions`.
  u8 opt01, opt02, opt04, opt08, opt10, opt20;
};

struct OutputStageState {
  i32 lastOutputPosition[kAxisCount];
  i32 upperWorkLimit[kAxisCount];
  i32 lowerWorkLimit[kAxisCount];
  i32 lowerTravelLimit[kAxisCount];
  i32 upperTravelLimit[kAxisCount];
  i32 speedLimit;
  i32 xReference;
  i32 spindleSpeed;
  i32 feed;
  u16 tWord;             // 0xFFFF none
  u16 hWord;             // 0xFFFF none
  u16 stageFlags;        // 0x0001 halted after an error record
  u8 gCopy[kGroupCount];
  u8 mCopy[kGroupCount];
  u8 mGroupsUsed[3];
  u8 ungroupedMSet[16];
  u8 planeAxes[kAxisCount];
};

// ---------------------------------------------------------------------------
// Alarms and display data

constexpr u32 kMaxAlarms = 30;
constexpr u32 kAlarmTextSize = 100;

struct AlarmList {
  u16 count;
  u16 codes[kMaxAlarms];
  char texts[kMaxAlarms][kAlarmTextSize];
};

struct ArcDistance {
  i32 centre[2];
  i32 endPoint[2];
  i32 elementValues[2];
  f64 arcFactor;
  u8 axes[2];
  u8 state;              // 0 none, 1 compensation, 2 no sequence data, 3 first of a sequence
  u8 motionCode;         // 2, 3, 12, 13
};

struct GraphicsData {
  i32 previousPoint[kAxisCount];
  i32 currentPoint[kAxisCount];
  i32 workPoint[kAxisCount];
  i32 graphicOffset[kAxisCount];
  i32 arcCentre[kAxisCount];
  i32 arcRadius;
  i32 feed;
  u8 movedAxes;
  u8 motionCode;
  u8 tool;
  u8 mState;             // 30 program end, 0 stop, 255 none
  u8 arcExtremes;
};

// Moves applied while a program runs on the machine under the line graphics
// (simulation with real output). The machine link applies blocks at the axis
// controller's pace, at times several in one cycle, so the plot takes them
// from here one per screen pass instead of from graphicsData.
struct PlottedMove {
  GraphicsData gd;
  u8 planeAxes[2];
};
struct PlotQueue {
  static constexpr u32 kSize = 32;
  PlottedMove moves[kSize];
  u8 head;               // oldest
  u8 count;
};
