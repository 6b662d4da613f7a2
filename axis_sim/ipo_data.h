// IPO_DATA: the interpolation and modal state of one channel of the
// simulated controller.
#pragma once
#include "platform/sys/types.h"

namespace acemu {

constexpr int kSlots = 16;
constexpr int kSpindles = 4;
constexpr int kGears = 3;
constexpr int kMGroups = 18;

// Interpolation kinds.
enum IpoKind {
  kIpoIdle = 1,
  kIpoDwellSeconds = 8,
  kIpoDwellRevolutions = 12,
  kIpoLine = 16,
  kIpoLineNoOverride = 17,
  kIpoRapid = 18,
  kIpoCircle = 19,
  kIpoHelix = 20,
  kIpoThread = 21,
  kIpoReference = 25,
};

struct IPO_DATA {
  // Positions per axis slot.
  double target[kSlots];
  double actual[kSlots];
  double delta[kSlots];
  double unit[kSlots];
  double pathLength;  // of the current line
  i32 leadingSlot;    // the slot with the largest |delta|
  double circleParameter[kSlots];
  // Feeds.
  double ipoFeed;
  double progFeed;
  i32 feedPerRevolution;
  double feedPerMinute;
  i32 feedPerRevolutionReport;  // the flag of the feed report
  double reportedFeed;           // the feed last reported with 0x803
  double dryrunFeed;
  double rapidFeed;
  double maximumFeed;
  double jogFeed;
  // Spindles.
  double actualSpeed[kSpindles];
  double reportedSpeed[kSpindles];
  double progSpeed[kSpindles];
  i16 spindleDirection[kSpindles];
  i16 gear[kSlots];
  double hostMaxSpeed[kSpindles][kGears];
  double hostMinSpeed[kSpindles][kGears];
  double spindleSpeedLimit;
  i32 constantSurfaceSpeed;
  double cssZeroPosition;
  i16 axisOperation[kSpindles];
  // Thread.
  double threadFeed;
  double threadStartAngle;
  double threadLead[kSlots];
  // Circle and helix.
  double circleRadius;
  double circleStartAngle;
  double circleTotalAngle;
  double circleTravelled;
  i32 circleSense;
  i16 circleAxes[3];  // -1: none
  i32 helixParameters;
  double basis[3][3];
  double inverse[3][3];
  i16 helixAxis;
  double helixTravel;
  // Dwell.
  double dwellDuration;
  double dwellElapsed;
  // Block search.
  u32 searchMask;
  // Reference approach.
  i32 referenceSlot;
  double referenceStep;
  // Slot masks.
  u32 pendingMask;
  u32 movedMask;
  u32 movingPositive;
  u32 movingNegative;
  u32 movedLastStep;
  u32 jogPositive;
  u32 jogNegative;
  u32 limitHit;
  u32 connectedMask;
  // Channel switches.
  i32 ipoKind;
  i32 run;
  i32 stop;
  i32 single;
  i32 singleStop;
  i32 singleStopRequest;
  i32 dryrun;
  i32 blockSkip;
  i32 optionalStop;
  i32 blockSearch;
  i32 programEnd;
  u16 feedOverride;
  u16 speedOverride;
  i32 blockNumber;
  i16 singleSuppression;
  i16 channel;
  i16 operatingMode;
  i32 masterSpindle;
  i32 stopMode;
  // Transformations.
  i32 transmitAvailable;
  i32 tracylAvailable;
  i32 transmitActive;
  i32 tracylActive;
  double tracylDimension;
  // M functions.
  i16 activeM[kMGroups];
  u32 changedMGroups;
};

}  // namespace acemu
