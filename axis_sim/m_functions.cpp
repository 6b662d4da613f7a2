// M functions, spindles and the initial state of the channels.
#include <algorithm>

#include "axis_sim/acemu.h"

namespace acemu {

namespace {

struct MGroup {
  int group;
  std::initializer_list<int> numbers;
};

const MGroup kMGroupRows[] = {
    {3, {0, 1, 2, 17, 30, 98, 99}}, {1, {3, 4, 5, 19}}, {5, {6}},       {4, {8, 9}},      {7, {20, 21}},
    {8, {23, 24}},                  {6, {25, 26}},      {10, {27}},     {2, {38, 39}},    {9, {50, 51}},
    {13, {52, 53, 54}},             {14, {55, 56}},     {15, {57, 58}}, {16, {65}},       {12, {71, 72}},
    {11, {90, 91, 92, 93}},
};

constexpr int kNotInSecondTable[] = {0, 1, 2, 6, 17, 19, 30, 70, 98, 99};
constexpr int kNotInThirdTable[] = {3, 5, 10, 16, 17};
constexpr i16 kInitialM[kMGroups] = {-1, 5, 39, -1, 9, -1, 25, 20, 23, 50, -1, 90, 72, 53, 55, 57, -1, -1};

}  // namespace

int CACemu::InitSimulation() {
  // The M tables.
  std::fill(std::begin(mGroupTable_), std::end(mGroupTable_), 0);
  for (const MGroup& g : kMGroupRows) {
    for (int m : g.numbers) mGroupTable_[m] = static_cast<u8>(g.group);
  }
  std::fill(std::begin(mSecondTable_), std::end(mSecondTable_), 1);
  for (int m : kNotInSecondTable) mSecondTable_[m] = 0;
  std::fill(std::begin(mThirdTable_), std::end(mThirdTable_), 1);
  for (int n : kNotInThirdTable) mThirdTable_[n] = 0;

  // Each channel in use.
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    const SimChannelData& ch = msd_.channel[c];
    ipo.ipoKind = kIpoIdle;
    ipo.channel = static_cast<i16>(c);
    ipo.feedOverride = 1000;
    ipo.speedOverride = 1000;
    ipo.run = ipo.stop = ipo.single = ipo.singleStop = ipo.singleStopRequest = 0;
    ipo.dryrun = ipo.blockSkip = ipo.optionalStop = ipo.blockSearch = ipo.programEnd = 0;
    ipo.rapidFeed = ch.rapidFeed;
    ipo.jogFeed = ch.jogFeed;
    ipo.maximumFeed = ch.maximumFeed;
    for (int s = 0; s < kSpindles; ++s) {
      u8 axis = ch.axisConnection[6 + s];
      for (int g = 0; g < kGears; ++g) {
        bool connected = axis < kMachineAxes;
        ipo.hostMaxSpeed[s][g] = connected ? msd_.axis[axis].maxSpeed[g] : 0;
        ipo.hostMinSpeed[s][g] = connected ? msd_.axis[axis].minSpeed[g] : 0;
      }
    }
    ipo.connectedMask = ch.connectedMask;
    for (int j = 0; j < kSlots; ++j) {
      u8 axis = ch.axisConnection[j];
      if (axis >= kMachineAxes) continue;
      ipo.actual[j] = ipo.target[j] = msd_.axis[axis].refValue;
    }
    std::copy(std::begin(kInitialM), std::end(kInitialM), ipo.activeM);
  }
  lastMotionTick_ = 0;
  return 1;
}

}  // namespace acemu
