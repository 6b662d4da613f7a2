// SimMachineData: what the simulated controller takes from the machine-data
// file (AcConfigPath\MachineName.MSD). Lengths share one unit, feeds are that
// unit per second, spindle speeds revolutions per second, overrides tenths of
// a percent.
#pragma once
#include "axis_sim/ipo_data.h"

namespace acemu {

// Size of the axis array; CheckSwLimits skips any slot whose machine axis is this or higher, which
// includes kNotConnected.
constexpr int kMachineAxes = 8;
constexpr int kFeedOverrides = 20;
constexpr int kSpeedOverrides = 12;
constexpr u8 kNotConnected = 0xFF;
constexpr u16 kNoOverride = 0xFFFF;

// CheckSwLimits applies software limits only to axes of type kAxisLinear.
enum MachineAxisType : u8 { kAxisNone = 0, kAxisLinear = 1, kAxisSpindle = 2, kAxisRotary = 3 };

struct SimChannelData {
  double exactStopLimit;
  // These are per-slot limits for a linear slot. Moving past the high limit, or lying below the
  // low one, clamps both the actual and the target position onto the limit, sends an error and
  // resets the channel.
  double swLowLimit[kSlots];
  double swHighLimit[kSlots];
  double rapidFeed;
  double jogFeed;
  double jogFeedNoRef;
  double jogFeedMax;
  double securityFeed;
  double maximumFeed;
  double rapidFAcceleration;
  double spindleAcceleration;
  double startSpeedDifference;
  double startSpeedDifferenceThread;
  // This is the rotary slot that thread tokens 114 and 115 turn along with spindle m. A value
  // above 13, or a slot outside the connected mask, adds no rotary motion.
  u8 roundaxisForSpindle[kSpindles];
  // This is the rotary slot that the cylinder transformation drives from slot 15. A value of
  // kSlots or more turns that step off.
  u8 tracylRoundAxis;
  u8 axisConnection[kSlots];  // machine axis of each slot, kNotConnected
  u16 connectedMask;
  u16 feedOverrideTable[kFeedOverrides];
  u16 speedOverrideTable[kSpeedOverrides];
  i16 simulationStartLine;
  i16 stopAfterSimulation;
  double threadStartAcceleration;
  double threadControlAcceleration;
  double threadPControl;
  double threadIControl;
  double spindlePControl;
  double spindleIControl;
  double speedCFilterFactor;
  double speedG95FilterFactor;
  u8 limitAcceleration;
  double threadSpindleOffsetCorrection;
};

struct SimAxisData {
  double modelAxisPole;
  u8 axisType;
  i32 stepsPerRevolution;
  i32 stepsPerRoundRevolution;
  i32 stepsPerBeroRevolution;
  double spindleSlope;
  u8 directionEncoding;
  i32 reverseBackLash;  // whole steps
  i32 maximumGear;
  double maxSpeed[kGears];
  double minSpeed[kGears];
  double speedCorrection[kGears];
  double maxSpindleFrequency;
  u8 encoder;
  u8 searchRndSync2x;
  double stopSpeed;
  double speedFilterFactor;
  double refValue;
};

struct SimMachineData {
  i32 controlClock;
  i32 ipoClockTicks;
  i32 plcClockTicks;
  i32 pcIrqNumber;
  i32 simulateNC;
  i32 simulatePLC;
  i32 bothSimulated;
  i32 channels;
  i32 circleCorrection;
  i32 controlInISR;
  i32 positionSendCycle;
  i32 speedFeedSendCycle;
  i32 circleSpeedLimit;
  double circleLimitFactor;
  double maxSpeed;
  double minSpeed;
  SimChannelData channel[3];
  i32 axisCount;
  // Indexed by machine axis number; CheckSwLimits looks that number up for each slot before
  // reading axisType.
  SimAxisData axis[kMachineAxes];
  double findSyncFeed[3];
  double findRefSwitchFeed[3];
  double findSyncRoundFeed[3];
};

}  // namespace acemu
