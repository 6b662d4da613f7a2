// The channel record: channel machine data (group KMSD), channel setting data
// (group KSET, tool table, R parameters; the channel area of "$SET$.DAT") and
// the runtime state.
//
// The machine-data and setting-data parts are byte images that files address
// as "L n" (long n), "W n" (word n) and "B n" (byte n): they are byte arrays
// here, read and written through little-endian accessors named after their
// fields. The runtime state is never saved and is accessed by field name.
#pragma once
#include <cassert>
#include <cstddef>

#include "control/shell/runtime_state.h"
#include "platform/sys/bytes.h"
#include "platform/sys/types.h"

// This build configures one channel; the AmsdBlock's channel count must be 1.
constexpr u32 kChannelCount = 1;

// A machine-data area: longs first, then words, then bytes, contiguous, in a
// block of `Size` bytes (a block may carry more than the group).
template <u32 Longs, u32 Words, u32 Bytes, u32 Size = 4 * Longs + 2 * Words + Bytes>
struct MdArea {
  static constexpr u32 kLongCount = Longs;
  static constexpr u32 kWordCount = Words;
  static constexpr u32 kByteCount = Bytes;
  static constexpr u32 kWordArea = 4 * Longs;
  static constexpr u32 kByteArea = kWordArea + 2 * Words;
  static constexpr u32 kGroupEnd = kByteArea + Bytes;
  static constexpr u32 kSize = Size;
  static_assert(kGroupEnd <= Size);

  u8 bytes[Size];

  i32 L(u32 n) const { assert(n < Longs); return plat::GetI32(bytes + 4 * n); }
  u32 LU(u32 n) const { assert(n < Longs); return plat::GetU32(bytes + 4 * n); }
  u16 W(u32 n) const { assert(n < Words); return plat::GetU16(bytes + kWordArea + 2 * n); }
  u8 B(u32 n) const { assert(n < Bytes); return bytes[kByteArea + n]; }
  const u8* BPtr(u32 n) const { assert(n < Bytes); return bytes + kByteArea + n; }
  u8* BPtr(u32 n) { assert(n < Bytes); return bytes + kByteArea + n; }

  void SetL(u32 n, i32 v) { assert(n < Longs); plat::PutI32(bytes + 4 * n, v); }
  void SetLU(u32 n, u32 v) { assert(n < Longs); plat::PutU32(bytes + 4 * n, v); }
  void SetW(u32 n, u16 v) { assert(n < Words); plat::PutU16(bytes + kWordArea + 2 * n, v); }
  void SetB(u32 n, u8 v) { assert(n < Bytes); bytes[kByteArea + n] = v; }
};

// ---------------------------------------------------------------------------
// Channel machine data, group KMSD: L0-L43, W0-W107, B0-B6900.

namespace kmsd {
// Long addresses
constexpr u32 L_travelLimitA = 0, L_travelLimitB = 4, L_axisScaleLength = 8, L_rapidFeed = 12;
constexpr u32 L_maxFeed = 16, L_jogFeedReferenced = 18, L_referenceFeed = 19;
constexpr u32 L_jogFeedUnreferenced = 20, L_dryRunFeed = 21;
constexpr u32 L_spindleMaxPerGear = 23, L_spindleMinPerGear = 27;
constexpr u32 L_arcTolerance = 31, L_trcCornerTolerance = 32, L_trcStraightCornerRadius = 33;
constexpr u32 L_trcMinCornerArc = 34;
// Word addresses
constexpr u32 W_sourceListStart = 0, W_axisScaleCounts = 20, W_configFlags = 36;
constexpr u32 W_feedOverrideMax = 38, W_spindleOverrideMin = 39, W_spindleOverrideMax = 40;
constexpr u32 W_trcOptions = 41, W_plcAlarmResetMask = 42, W_gNumberHigh = 51;
constexpr u32 W_cycleProgramBase = 79, W_unitFlags = 80, W_diameterWordBits = 81;
constexpr u32 W_letterWords = 82;
// Byte addresses
constexpr u32 B_codeAccess = 0, B_sourceLists = 200, B_groupOfG = 726, B_groupOfG2 = 854;
constexpr u32 B_gIndexOfNumber = 982, B_mIndexOfNumber = 1110, B_allowedG = 1238;
constexpr u32 B_allowedG2 = 1254, B_outputSet = 1270, B_mControlSet = 1286;
constexpr u32 B_groupUsed = 1302, B_group2Used = 1305, B_groupConflicts = 1308;
constexpr u32 B_axisSignEntries = 1380, B_offsetSlots = 1440, B_dialectOptions = 1485;
constexpr u32 B_progFilePrefix = 1495, B_progLetter = 1496, B_axisLetters = 1497;
constexpr u32 B_acAxisLetters = 1501, B_axisMask = 1505, B_diameterAxes = 1506;
constexpr u32 B_tOptionCodes = 1507, B_feedOverrideSteps = 1511, B_spindleOverrideSteps = 1543;
constexpr u32 B_referenceFrameByte = 1569, B_emulationSwitchSave = 1570, B_highestGear = 1600;
constexpr u32 B_cycleTable = 1601, B_cycleParams = 3551, B_decisionTable = 5351;
constexpr u32 B_multiLetterWords = 6251;
// Table shapes
constexpr u32 kCodeAccessFirst = 500, kCodeAccessCount = 79;   // codes 500-578, 2 bytes each
constexpr u32 kSourceListsSize = 526;
constexpr u32 kAxisSignEntrySize = 5, kAxisSignEntryCount = 12;
constexpr u32 kOffsetSlotSize = 3;
constexpr u32 kCycleEntrySize = 65, kCycleEntryCount = 30;
constexpr u32 kCycleParamSize = 12, kCycleParamCount = 150;
constexpr u32 kDecisionEntrySize = 3, kDecisionEntryCount = 300;
constexpr u32 kMultiWordSize = 13, kMultiWordCount = 50;
}  // namespace kmsd

struct ChannelMachineData : MdArea<44, 108, 6901> {
  i32 travelLimitA(u32 axis) const { return L(kmsd::L_travelLimitA + axis); }
  i32 travelLimitB(u32 axis) const { return L(kmsd::L_travelLimitB + axis); }
  i32 axisScaleLength(u32 axis) const { return L(kmsd::L_axisScaleLength + axis); }
  i32 rapidFeed(u32 axis) const { return L(kmsd::L_rapidFeed + axis); }
  i32 maxFeed() const { return L(kmsd::L_maxFeed); }
  i32 jogFeedReferenced() const { return L(kmsd::L_jogFeedReferenced); }
  i32 referenceFeed() const { return L(kmsd::L_referenceFeed); }
  i32 jogFeedUnreferenced() const { return L(kmsd::L_jogFeedUnreferenced); }
  i32 dryRunFeed() const { return L(kmsd::L_dryRunFeed); }
  i32 spindleMaxPerGear(u32 gear) const { return L(kmsd::L_spindleMaxPerGear + gear); }
  i32 spindleMinPerGear(u32 gear) const { return L(kmsd::L_spindleMinPerGear + gear); }
  i32 arcTolerance() const { return L(kmsd::L_arcTolerance); }
  i32 trcCornerTolerance() const { return L(kmsd::L_trcCornerTolerance); }
  i32 trcStraightCornerRadius() const { return L(kmsd::L_trcStraightCornerRadius); }
  i32 trcMinCornerArc() const { return L(kmsd::L_trcMinCornerArc); }

  u16 sourceListStart(u32 selector) const { return W(kmsd::W_sourceListStart + selector); }
  u16 axisScaleCounts(u32 axis) const { return W(kmsd::W_axisScaleCounts + axis); }
  u16 configFlags() const { return W(kmsd::W_configFlags); }
  u16 feedOverrideMax() const { return W(kmsd::W_feedOverrideMax); }
  u16 spindleOverrideMin() const { return W(kmsd::W_spindleOverrideMin); }
  u16 spindleOverrideMax() const { return W(kmsd::W_spindleOverrideMax); }
  u16 trcOptions() const { return W(kmsd::W_trcOptions); }
  u16 plcAlarmResetMask() const { return W(kmsd::W_plcAlarmResetMask); }  // W42
  u16 gNumberHigh(u32 index) const { return W(kmsd::W_gNumberHigh + index - 100); }  // 100-127
  u16 cycleProgramBase() const { return W(kmsd::W_cycleProgramBase); }
  u16 unitFlags() const { return W(kmsd::W_unitFlags); }
  u16 diameterWordBits() const { return W(kmsd::W_diameterWordBits); }
  // Byte 338 of the channel record, the low byte of W81; the screens show
  // positions of diameter axes as diameters with kDisplayDiameterPositions.
  u8 displayOptions() const { return u8(W(kmsd::W_diameterWordBits)); }
  static constexpr u8 kDisplayDiameterPositions = 0x01;
  // Byte 339, the high byte of W81: diameter options of tool data and jog.
  u8 toolDataOptions() const { return u8(W(kmsd::W_diameterWordBits) >> 8); }
  static constexpr u8 kJogIncrementAsDiameter = 0x10;
  u16 letterWords(char letter) const { return W(kmsd::W_letterWords + static_cast<u32>(letter - 'A')); }

  // Two bytes per function code 500-578: state mask, source-list selector.
  u8 codeAccessMask(u32 code) const { return B(kmsd::B_codeAccess + 2 * (code - kmsd::kCodeAccessFirst)); }
  u8 codeAccessSelector(u32 code) const {
    return B(kmsd::B_codeAccess + 2 * (code - kmsd::kCodeAccessFirst) + 1);
  }
  const u8* sourceLists() const { return BPtr(kmsd::B_sourceLists); }
  u8 groupOfG(u32 gIndex) const { return B(kmsd::B_groupOfG + gIndex); }
  u8 groupOfG2(u32 mNumber) const { return B(kmsd::B_groupOfG2 + mNumber); }
  u8 gIndexOfNumber(u32 g) const { return B(kmsd::B_gIndexOfNumber + g); }
  u8 mIndexOfNumber(u32 m) const { return B(kmsd::B_mIndexOfNumber + m); }
  const u8* allowedG() const { return BPtr(kmsd::B_allowedG); }      // 128-bit sets
  const u8* allowedG2() const { return BPtr(kmsd::B_allowedG2); }
  const u8* outputSet() const { return BPtr(kmsd::B_outputSet); }    // B1270
  const u8* mControlSet() const { return BPtr(kmsd::B_mControlSet); }
  const u8* groupUsed() const { return BPtr(kmsd::B_groupUsed); }    // 24-bit sets
  const u8* group2Used() const { return BPtr(kmsd::B_group2Used); }
  const u8* groupConflicts(u32 group) const { return BPtr(kmsd::B_groupConflicts + 3 * group); }
  const u8* axisSignEntry(u32 i) const { return BPtr(kmsd::B_axisSignEntries + kmsd::kAxisSignEntrySize * i); }
  const u8* offsetSlot(u32 slot) const { return BPtr(kmsd::B_offsetSlots + kmsd::kOffsetSlotSize * slot); }
  u8 offsetSlotFlags(u32 slot) const { return offsetSlot(slot)[1]; }
  u8 dialectOptions(u32 i) const { return B(kmsd::B_dialectOptions + i); }  // i 0-6 = B1485-B1491
  u8 progFilePrefix() const { return B(kmsd::B_progFilePrefix); }  // B1495, 255 none
  u8 progLetter() const { return B(kmsd::B_progLetter); }          // B1496
  u8 axisLetters(u32 axis) const { return B(kmsd::B_axisLetters + axis); }
  u8 acAxisLetters(u32 axis) const { return B(kmsd::B_acAxisLetters + axis); }
  u8 axisMask() const { return B(kmsd::B_axisMask); }
  u8 diameterAxes() const { return B(kmsd::B_diameterAxes); }
  u8 tOptionCodes(u32 i) const { return B(kmsd::B_tOptionCodes + i); }
  u8 feedOverrideSteps(u32 i) const { return B(kmsd::B_feedOverrideSteps + i); }
  u8 spindleOverrideSteps(u32 i) const { return B(kmsd::B_spindleOverrideSteps + i); }
  u8 referenceFrameByte() const { return B(kmsd::B_referenceFrameByte); }
  const u8* cycleTable(u32 entry) const { return BPtr(kmsd::B_cycleTable + kmsd::kCycleEntrySize * entry); }
  const u8* cycleParams(u32 entry) const { return BPtr(kmsd::B_cycleParams + kmsd::kCycleParamSize * entry); }
  const u8* decisionTable(u32 entry) const {
    return BPtr(kmsd::B_decisionTable + kmsd::kDecisionEntrySize * entry);
  }
  const u8* multiLetterWords(u32 entry) const {
    return BPtr(kmsd::B_multiLetterWords + kmsd::kMultiWordSize * entry);
  }

  // The only values that change at run time.
  void setDryRunFeed(i32 v) { SetL(kmsd::L_dryRunFeed, v); }
  void setSpindleMaxPerGear(u32 gear, i32 v) { SetL(kmsd::L_spindleMaxPerGear + gear, v); }
  u8 emulationSwitchSave() const { return B(kmsd::B_emulationSwitchSave); }  // B1570
  void setEmulationSwitchSave(u8 v) { SetB(kmsd::B_emulationSwitchSave, v); }
  u8 highestGear() const { return B(kmsd::B_highestGear); }  // B1600, the last gear stage index
};

static_assert(sizeof(ChannelMachineData) == 7293);
static_assert(ChannelMachineData::kWordArea == 176 && ChannelMachineData::kByteArea == 392);
static_assert(kmsd::B_codeAccess + 2 * kmsd::kCodeAccessCount == 158);
static_assert(kmsd::B_sourceLists + kmsd::kSourceListsSize == 726);
static_assert(kmsd::B_groupOfG + 128 == kmsd::B_groupOfG2 && kmsd::B_groupOfG2 + 128 == 982);
static_assert(kmsd::B_groupConflicts + 24 * 3 == kmsd::B_axisSignEntries);
static_assert(kmsd::B_axisSignEntries + 12 * 5 == kmsd::B_offsetSlots);
static_assert(kmsd::B_offsetSlots + kOffsetSlotCount * 3 == kmsd::B_dialectOptions);
static_assert(kmsd::B_cycleTable + kmsd::kCycleEntryCount * kmsd::kCycleEntrySize == kmsd::B_cycleParams);
static_assert(kmsd::B_cycleParams + kmsd::kCycleParamCount * kmsd::kCycleParamSize == kmsd::B_decisionTable);
static_assert(kmsd::B_decisionTable + kmsd::kDecisionEntryCount * kmsd::kDecisionEntrySize ==
              kmsd::B_multiLetterWords);
static_assert(kmsd::B_multiLetterWords + kmsd::kMultiWordCount * kmsd::kMultiWordSize ==
              ChannelMachineData::kByteCount);

// ---------------------------------------------------------------------------
// Channel setting data: group KSET (L0-L1075, W0, B0-B276), then the R
// parameters and a reserved tail; the channel area of "$SET$.DAT".

namespace kset {
constexpr u32 L_referencePosition = 0, L_workLimitA = 4, L_workLimitB = 8, L_spindleSpeedMax = 12;
constexpr u32 L_spindlePositions = 13, L_ToolTable = 17, L_zeroOffsets = 926, L_zeroOffsets2 = 986;
constexpr u32 L_scaleCentre = 1047, L_scaleFactor = 1051, L_rotationCentre = 1055;
constexpr u32 L_slotValues = 1059, L_programTimeMs = 1074, L_totalTimeMs = 1075;
constexpr u32 B_selectedProgram = 0, B_editProgram = 13, B_defaultG = 26, B_defaultG2 = 50;
constexpr u32 B_plcRetain = 74, B_gearStage = 175, B_toolKind = 176;
constexpr u32 kProgramNameSize = 13;
constexpr u32 kPlcRetainSize = 64;
constexpr u32 kToolColumns = 9, kToolCount = 101;
constexpr u32 kRParamOffset = 4584, kRParamCount = 700;
constexpr u32 kReservedOffset = 10184;
}  // namespace kset

struct ChannelSettingData : MdArea<1076, 1, 277, 20144> {
  i32 referencePosition(u32 axis) const { return L(kset::L_referencePosition + axis); }
  i32 workLimitA(u32 axis) const { return L(kset::L_workLimitA + axis); }
  i32 workLimitB(u32 axis) const { return L(kset::L_workLimitB + axis); }
  i32 spindleSpeedMax() const { return L(kset::L_spindleSpeedMax); }
  i32 spindlePositions(u32 i) const { return L(kset::L_spindlePositions + i); }
  i32 zeroOffsets(u32 slot, u32 axis) const { return L(kset::L_zeroOffsets + 4 * slot + axis); }
  i32 zeroOffsets2(u32 slot, u32 axis) const { return L(kset::L_zeroOffsets2 + 4 * slot + axis); }
  i32 scaleCentre(u32 axis) const { return L(kset::L_scaleCentre + axis); }
  i32 scaleFactor(u32 axis) const { return L(kset::L_scaleFactor + axis); }
  i32 rotationCentre(u32 axis) const { return L(kset::L_rotationCentre + axis); }
  i32 slotValues(u32 slot) const { return L(kset::L_slotValues + slot); }
  u32 programTimeMs() const { return LU(kset::L_programTimeMs); }
  u32 totalTimeMs() const { return LU(kset::L_totalTimeMs); }

  void setReferencePosition(u32 axis, i32 v) { SetL(kset::L_referencePosition + axis, v); }
  void setWorkLimitA(u32 axis, i32 v) { SetL(kset::L_workLimitA + axis, v); }
  void setWorkLimitB(u32 axis, i32 v) { SetL(kset::L_workLimitB + axis, v); }
  void setSpindleSpeedMax(i32 v) { SetL(kset::L_spindleSpeedMax, v); }
  void setSpindlePositions(u32 i, i32 v) { SetL(kset::L_spindlePositions + i, v); }
  void setZeroOffsets(u32 slot, u32 axis, i32 v) { SetL(kset::L_zeroOffsets + 4 * slot + axis, v); }
  void setZeroOffsets2(u32 slot, u32 axis, i32 v) { SetL(kset::L_zeroOffsets2 + 4 * slot + axis, v); }
  void setScaleCentre(u32 axis, i32 v) { SetL(kset::L_scaleCentre + axis, v); }
  void setScaleFactor(u32 axis, i32 v) { SetL(kset::L_scaleFactor + axis, v); }
  void setRotationCentre(u32 axis, i32 v) { SetL(kset::L_rotationCentre + axis, v); }
  void setSlotValues(u32 slot, i32 v) { SetL(kset::L_slotValues + slot, v); }
  void setProgramTimeMs(u32 v) { SetLU(kset::L_programTimeMs, v); }
  void setTotalTimeMs(u32 v) { SetLU(kset::L_totalTimeMs, v); }

  // ToolTable: nine columns of 101 tools, column k from KSET L(17 + 101k).
  i32 ToolTable(u32 column, u32 tool) const {
    assert(column < kset::kToolColumns && tool < kset::kToolCount);
    return L(kset::L_ToolTable + kset::kToolCount * column + tool);
  }
  void setToolTable(u32 column, u32 tool, i32 v) {
    assert(column < kset::kToolColumns && tool < kset::kToolCount);
    SetL(kset::L_ToolTable + kset::kToolCount * column + tool, v);
  }
  i32 effectiveToolRadius(u32 tool) const { return ToolTable(3, tool) + ToolTable(6, tool); }
  i32 effectiveToolLength1(u32 tool) const { return ToolTable(1, tool) + ToolTable(4, tool); }

  char* selectedProgram() { return reinterpret_cast<char*>(BPtr(kset::B_selectedProgram)); }
  const char* selectedProgram() const { return reinterpret_cast<const char*>(BPtr(kset::B_selectedProgram)); }
  char* editProgram() { return reinterpret_cast<char*>(BPtr(kset::B_editProgram)); }
  const char* editProgram() const { return reinterpret_cast<const char*>(BPtr(kset::B_editProgram)); }
  u8 defaultG(u32 group) const { return B(kset::B_defaultG + group); }
  u8 defaultG2(u32 group) const { return B(kset::B_defaultG2 + group); }
  void setDefaultG(u32 group, u8 v) { SetB(kset::B_defaultG + group, v); }
  void setDefaultG2(u32 group, u8 v) { SetB(kset::B_defaultG2 + group, v); }
  u8* plcRetain() { return BPtr(kset::B_plcRetain); }
  const u8* plcRetain() const { return BPtr(kset::B_plcRetain); }
  u8 gearStage() const { return B(kset::B_gearStage); }
  void setGearStage(u8 v) { SetB(kset::B_gearStage, v); }
  u8 toolKind(u32 tool) const { return B(kset::B_toolKind + tool); }
  void setToolKind(u32 tool, u8 v) { SetB(kset::B_toolKind + tool, v); }

  // R parameters R0-R699, f64 from byte 4584.
  f64 rParam(u32 n) const { assert(n < kset::kRParamCount); return plat::GetF64(bytes + kset::kRParamOffset + 8 * n); }
  void setRParam(u32 n, f64 v) { assert(n < kset::kRParamCount); plat::PutF64(bytes + kset::kRParamOffset + 8 * n, v); }
};

static_assert(sizeof(ChannelSettingData) == 20144);
static_assert(ChannelSettingData::kWordArea == 4304 && ChannelSettingData::kByteArea == 4306);
static_assert(ChannelSettingData::kGroupEnd == 4583);
static_assert(4 * kset::L_workLimitA == 16 && 4 * kset::L_workLimitB == 32);
static_assert(4 * kset::L_spindleSpeedMax == 48 && 4 * kset::L_spindlePositions == 52);
static_assert(4 * kset::L_ToolTable == 68 && 4 * kset::L_zeroOffsets == 3704);
static_assert(4 * kset::L_zeroOffsets2 == 3944 && 4 * kset::L_scaleCentre == 4188);
static_assert(4 * kset::L_scaleFactor == 4204 && 4 * kset::L_rotationCentre == 4220);
static_assert(4 * kset::L_slotValues == 4236 && 4 * kset::L_programTimeMs == 4296);
static_assert(4 * kset::L_totalTimeMs == 4300);
static_assert(kset::L_ToolTable + kset::kToolColumns * kset::kToolCount == kset::L_zeroOffsets);
static_assert(ChannelSettingData::kByteArea + kset::B_selectedProgram == 4306);
static_assert(ChannelSettingData::kByteArea + kset::B_editProgram == 4319);
static_assert(ChannelSettingData::kByteArea + kset::B_defaultG == 4332);
static_assert(ChannelSettingData::kByteArea + kset::B_defaultG2 == 4356);
static_assert(ChannelSettingData::kByteArea + kset::B_plcRetain == 4380);
static_assert(ChannelSettingData::kByteArea + kset::B_gearStage == 4481);
static_assert(ChannelSettingData::kByteArea + kset::B_toolKind == 4482);
static_assert(kset::kRParamOffset + 8 * kset::kRParamCount == kset::kReservedOffset);
static_assert(kset::kReservedOffset + 9960 == ChannelSettingData::kSize);

// ---------------------------------------------------------------------------
// The channel record.

struct ChannelRecord {
  ChannelMachineData md;   // group KMSD
  ChannelSettingData sd;   // group KSET and the rest of the "$SET$.DAT" channel area

  // Runtime state, never saved.
  u16 updateBits[13];      // bit b = bit (b % 16) of word b / 16
  i32 machinePosition[kAxisCount];
  i32 targetPosition[kAxisCount];
  i32 workPosition[kAxisCount];
  i32 distanceToGo[kAxisCount];
  i32 positionOffset[kAxisCount];
  u8 planeAxes[kAxisCount];
  u8 movingPlusAxes, movingMinusAxes;
  u8 activeAxisSigns[kAxisCount];
  u8 activeG[kGroupCount];
  u8 activeG2[kGroupCount];
  u8 activeM[3];
  u16 hValue;
  u16 tValue;
  u16 reportedT;
  u16 toolRecordByte;
  u16 toolIndex;
  u16 offsetNumber;
  // The PLC status image (`plcStatus`, frame 'N'): these five fields in order.
  u8 plcStatusByte0;
  u8 stateBits;            // 0x01 running, 0x02 reset, 0x04 referenced, 0x08 stopped, 0x40 manual, 0x80 auto
  u16 statusFlags;
  u16 controlFlags;
  u16 panelBits;
  u16 blockAckFlags, requestFlags, pendingAckFlags;
  u16 plcSignals[4];
  i32 programmedFeed;
  i32 jogFeed;
  i32 effectiveFeed;
  i32 programmedSpeed[kSpindleSlotCount];
  i32 manualSpeed[kSpindleSlotCount];
  i32 actualSpeed;
  u16 feedOverride;        // 0.1 %
  u16 spindleOverride;
  u16 speedWord;
  u8 acFreeBuffers;
  u8 jogPlusAxes, jogMinusAxes;
  ProgramStack programStack;   // executed side; programStack.depth is `programDepth`
  u8 cycleFlags;
  u16 runFlags;
  u8 busy;
  u8 plcAlarmBits[10];
  u8 settingFlags;         // bit 0: setting data initialised from machine data
  u8 plcMessageBits[10];
  AlarmList alarms;
  u8 markerState[2];
  u8 linkFault[4];
  u16 errorColumn;         // 0xFFFF none
  u8 errorAxes[kAxisCount];
  i32 errorValues[kAxisCount];
  i32 handwheelIncrement[kAxisCount];
  u8 handwheelAxes[kAxisCount];
  u8 handwheelState, handwheelMode;
  u8 plcStatusBytes[10];
  u8 operatingMode;
  ArcDistance arcDistance;
  u16 execFlags;
  GraphicsData graphicsData;
  u8 simFlags;
  PlotQueue plotQueue;
  u16 gNumberOfIndex[128];
  u16 mNumberOfIndex[128];
  BlockQueue chainHead, contourQueue, prepareQueue, compensationQueue, outputQueue;
  TranslatorState translator;
  WorkingBlock workingBlock;
  ContourState contour;
  CompensationRecord compensation;
  OutputStageState output;
  SentBlockList sentBlocks;
  u8 blockSeq;
  u8 stageFlags;           // bit 0 contour stage, bit 1 compensation stage
  u8 markerFlags[3];
  ProgramReader reader;
  ParamInterpState param;
  ProgramStack readerStack;
  u8 deferredChanges;      // the screen refresh holds back the change bits it does not show
  i32 variableJogIncrement;  // jog increment of operating mode 11
};

// The data start the record, the setting data follow the machine data.
static_assert(offsetof(ChannelRecord, md) == 0);
static_assert(offsetof(ChannelRecord, sd) == sizeof(ChannelMachineData));

// Records by channel number; allocated at start-up, freed at shut-down.
extern ChannelRecord* g_channelTable[kChannelCount];
// The channel the machine link, the alarm raisers and the reset serve.
extern u8 g_kernelChannelIndex;
extern ChannelRecord* g_kernelChannel;
// The channel whose interpreter and path stages run.
extern u8 g_interpChannelIndex;
extern ChannelRecord* g_interpChannel;
// The channel shown and operated by screens and keys; always 0.
extern u8 g_panelChannelIndex;
// The channels that loops run over: the count of the general machine data
// (AMSD B0), never more than the channel table holds; 0 before it is loaded.
u32 chn_ChannelCount();
// The channel shown on the operator panel; null before it exists.
ChannelRecord* chn_OperatorChannel();

// Allocates every channel record zero-filled, with every program-stack level
// closed (file handle -1), and points the current-channel pointers at
// channel 0. Returns false when memory runs out.
[[nodiscard]] bool app_AllocateChannelRecords();
void app_FreeChannelRecords();
// Tests: a fresh set of records in the same start state.
void chn_ResetForTests();
