// The machine-data file of the simulation: read once at set-up through the
// platform's profile functions. Every number is clamped to its range (the
// default too); absent, empty or unreadable values take the default.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "axis_sim/acemu.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"

namespace acemu {

namespace {

// Channel sections 0 to 2 are read whatever the Channels key says.
constexpr int kChannelsRead = 3;

// Keys longer than the 48-byte buffer are cut short by snprintf.
std::string Key(const char* format, int n) {
  char text[48];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string Key(const char* format, int a, int b) {
  char text[48];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

template <class T>
T Clamp(T v, T min, T max) {
  // Bounds are inclusive; a NaN passes both tests and comes back unchanged, which is why the float
  // reader drops NaN before clamping.
  return v <= min ? min : v >= max ? max : v;
}

// Case-sensitive; callers pass upper-cased text.
bool Contains(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

bool EndsWithIgnoringCase(const std::string& text, const char* tail) {
  size_t n = std::strlen(tail);
  // Compares only the last strlen(tail) characters, ignoring case.
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

}  // namespace

int CACemu::GetProfileStringA(const char* section, const char* key, const char* def, char* buffer, int size,
                              const char* file) {
  if (!buffer || size <= 0) return 0;
  int length = static_cast<int>(plat::GetProfileString(section, key, def, buffer, static_cast<u32>(size), file));
  // Text from the first ';' on is dropped; the returned length is that of the uncut text.
  if (char* comment = std::strchr(buffer, ';')) *comment = '\0';
  return length;
}

// The text of the key, or `def` when the key is absent or empty (the
// platform then answers the one-character default 0xFF), when it begins with
// no number or the number is out of range. A typo must not connect a slot.
int CACemu::GetProfileIntA(const char* section, const char* key, int def, const char* file) {
  char text[64];
  u32 n = plat::GetProfileString(section, key, "\xFF", text, sizeof text, file);
  int v = def;
  if (n == 0 || static_cast<u8>(text[0]) == 0xFF || !CoParseInt(text, v)) return def;
  return v;
}

int CACemu::GetProfileIntLimit(const char* section, const char* key, int def, const char* file, int min, int max) {
  // Example: an absent PositionSendCycle reads its default 1 and is clamped up to 100.
  return Clamp(GetProfileIntA(section, key, def, file), min, max);
}

// As the integer form; "nan" and "inf" count as no number, so that no value
// slips past the clamp.
double CACemu::GetProfileFloatLimit(const char* section, const char* key, double def, const char* file, double min,
                                    double max) {
  char text[64];
  u32 n = plat::GetProfileString(section, key, "\xFF", text, sizeof text, file);
  double v = def;
  bool number = n != 0 && static_cast<u8>(text[0]) != 0xFF && CoParseDouble(text, v) && std::isfinite(v);
  return Clamp(number ? v : def, min, max);
}

void CACemu::ReadMSD() {
  // 1. The file must be there. Without it every key reads as absent, so the
  // defaults hold as with an empty file: zeros would connect every slot to
  // machine axis 0.
  std::string path = MsdFilePath();
  const char* file = path.c_str();
  std::FILE* f = plat::fopen(file, "rb");
  if (f) {
    std::fclose(f);
  } else {
    SendError(0x704B, 0);
  }

  // 2. Defaults.
  msd_ = SimMachineData{};
  for (SimChannelData& ch : msd_.channel) {
    // Slots start unconnected; only a valid AxisConnection key connects one.
    std::fill(std::begin(ch.axisConnection), std::end(ch.axisConnection), kNotConnected);
    std::fill(std::begin(ch.swLowLimit), std::end(ch.swLowLimit), -9999.0);
    std::fill(std::begin(ch.swHighLimit), std::end(ch.swHighLimit), 9999.0);
    // The override tables hold 0xFFFF after their preset entries: feed 0 and 1000, speed 500 and
    // 1000.
    std::fill(std::begin(ch.feedOverrideTable), std::end(ch.feedOverrideTable), kNoOverride);
    std::fill(std::begin(ch.speedOverrideTable), std::end(ch.speedOverrideTable), kNoOverride);
    ch.feedOverrideTable[0] = 0;
    ch.feedOverrideTable[1] = 1000;
    ch.speedOverrideTable[0] = 500;
    ch.speedOverrideTable[1] = 1000;
  }

  // 3. to 6. The sections.
  ReadControlSection(file);
  for (int c = 0; c < kChannelsRead; ++c) ReadChannelSection(c, file);
  ReadAxisSection(file);
  ReadReferenceSection(file);
}

void CACemu::ReadControlSection(const char* file) {
  const char* s = "Control";
  SimMachineData& m = msd_;
  m.controlClock = GetProfileIntLimit(s, "ControlClock", 2000, file, 1000, 5000);
  m.ipoClockTicks = GetProfileIntLimit(s, "IpoClockTicks", 4, file, 1, 20);
  m.plcClockTicks = GetProfileIntLimit(s, "PlcClockTicks", 15, file, 1, 100);
  m.pcIrqNumber = GetProfileIntLimit(s, "PcIrqNumber", -1, file, -1, 15);
  static constexpr int kIrqs[] = {3, 4, 5, 7, 10, 11, 12, 15};
  // Only the listed IRQ numbers are kept; any other positive number becomes -1, while 0 stays.
  if (m.pcIrqNumber > 0 && std::find(std::begin(kIrqs), std::end(kIrqs), m.pcIrqNumber) == std::end(kIrqs)) {
    m.pcIrqNumber = -1;
  }
  m.simulateNC = GetProfileIntLimit(s, "SimulateNC", 1, file, 0, 1);
  m.simulatePLC = GetProfileIntLimit(s, "SimulatePLC", 1, file, 0, 1);
  m.bothSimulated = m.simulateNC != 0 && m.simulatePLC != 0;
  m.channels = GetProfileIntLimit(s, "Channels", 2, file, 1, 3);
  m.circleCorrection = GetProfileIntLimit(s, "CircleCorrection", 1, file, 0, 1);
  m.controlInISR = GetProfileIntLimit(s, "ControlInISR", 1, file, 0, 1);
  m.positionSendCycle = GetProfileIntLimit(s, "PositionSendCycle", 1, file, 100, 5000);
  m.speedFeedSendCycle = GetProfileIntLimit(s, "SpeedFeedSendCycle", 1, file, 100, 5000);
  m.circleSpeedLimit = GetProfileIntLimit(s, "CircleSpeedLimit", 0, file, 0, 1);
  m.circleLimitFactor = GetProfileFloatLimit(s, "CircleLimitFactor", 10.0, file, 0.0, 10.0);
  m.maxSpeed = GetProfileFloatLimit(s, "MaxSpeed", 25.0, file, 0.01, 1000.0);
  m.minSpeed = GetProfileFloatLimit(s, "MinSpeed", 25.0, file, 0.01, 1000.0);
  // The speed table's defaults are the values just read, so that a gear
  // without keys of its own runs at them.
  for (SimAxisData& a : m.axis) {
    // Every machine axis, read or not, starts with these speeds in each gear.
    std::fill(std::begin(a.maxSpeed), std::end(a.maxSpeed), m.maxSpeed);
    std::fill(std::begin(a.minSpeed), std::end(a.minSpeed), m.minSpeed);
    std::fill(std::begin(a.speedCorrection), std::end(a.speedCorrection), 1.0);
  }
}

namespace {

// "0, 20;50 100" -> 0, 20, 50, 100: pieces between blanks, commas and
// semicolons; values of 2000 and more are skipped.
void ReadOverrideList(const char* text, u16* table, int size) {
  std::string list = text;
  int filled = 0;
  size_t at = 0;
  // Entries fill the table from index 0; entries not reached keep their defaults, so "500" as the
  // speed list gives {500, 1000}.
  while (filled < size && (at = list.find_first_not_of(" ,;", at)) != std::string::npos) {
    size_t end = list.find_first_of(" ,;", at);
    std::string piece = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end;
    u16 v = static_cast<u16>(CoTextToInt(piece));
    // The value is cut to 16 bits first, so -5 becomes 65531 and is skipped.
    if (v < 2000) table[filled++] = v;
  }
}

}  // namespace

void CACemu::ReadChannelSection(int c, const char* file) {
  std::string section = Key("Channel%d", c);
  const char* s = section.c_str();
  SimChannelData& ch = msd_.channel[c];
  IPO_DATA& ipo = ipo_[c];
  ch.exactStopLimit = GetProfileFloatLimit(s, "ExactStopLimit", 0.0001, file, 1e-10, 1.0);
  // In graphic host mode the software limits keep their ±9999 defaults.
  if (!graphicHostMode_) {
    for (int j = 0; j < kSlots; ++j) {
      ch.swLowLimit[j] = GetProfileFloatLimit(s, Key("SoftwareLowLimit%d", j).c_str(), -99.0, file, -100.0, 100.0);
      ch.swHighLimit[j] = GetProfileFloatLimit(s, Key("SoftwareHighLimit%d", j).c_str(), 99.0, file, -100.0, 100.0);
    }
  }
  ch.rapidFeed = GetProfileFloatLimit(s, "RapidFeed", 0.01, file, 0.0001, 10.0);
  ch.jogFeed = GetProfileFloatLimit(s, "JogFeed", 0.01, file, 0.0001, 10.0);
  ch.jogFeedNoRef = GetProfileFloatLimit(s, "JogFeedNoRef", 0.01, file, 0.0001, 10.0);
  ch.jogFeedMax = GetProfileFloatLimit(s, "JogFeedMax", 0.01, file, 0.0001, 10.0);
  ch.securityFeed = GetProfileFloatLimit(s, "SecurityFeed", 0.02, file, 0.0001, 10.0);
  ch.maximumFeed = GetProfileFloatLimit(s, "MaximumFeed", 0.02, file, 0.0001, 10.0);
  ch.rapidFAcceleration = GetProfileFloatLimit(s, "RapidFAcceleration", 1.0, file, 0.0001, 1000.0);
  ch.spindleAcceleration = GetProfileFloatLimit(s, "SpindleAcceleration", 20.0, file, 0.0001, 10000.0);
  ch.startSpeedDifference = GetProfileFloatLimit(s, "StartSpeedDifference", 300.0, file, 0.0001, 10000.0);
  ch.startSpeedDifferenceThread =
      GetProfileFloatLimit(s, "StartSpeedDifferenceThread", 3.0, file, 1e-6, 10000.0);
  for (int sp = 0; sp < kSpindles; ++sp) {
    // Spindle 0 defaults to round-axis slot 12, the others to 255.
    ch.roundaxisForSpindle[sp] =
        static_cast<u8>(GetProfileIntA(s, Key("RoundaxisForSpindle%d", sp).c_str(), sp == 0 ? 12 : 255, file));
  }
  ch.tracylRoundAxis = static_cast<u8>(GetProfileIntA(s, "TracylRoundAxis", 255, file));
  for (int j = 0; j < kSlots; ++j) {
    int v = GetProfileIntA(s, Key("AxisConnection%02d", j).c_str(), 255, file);
    // Values outside the machine axes leave the slot unconnected and its mask bit clear.
    if (v < 0 || v >= kMachineAxes) continue;
    ch.axisConnection[j] = static_cast<u8>(v);
    ch.connectedMask = static_cast<u16>(ch.connectedMask | (1u << j));
  }
  // The lists use ";" as a separator, so they are read without the comment cut.
  char list[256];
  // An empty or absent list leaves the table's defaults.
  if (plat::GetProfileString(s, "FeedOverrideTable", "", list, sizeof list, file) > 0) {
    ReadOverrideList(list, ch.feedOverrideTable, kFeedOverrides);
  }
  if (plat::GetProfileString(s, "SpeedOverrideTable", "", list, sizeof list, file) > 0) {
    ReadOverrideList(list, ch.speedOverrideTable, kSpeedOverrides);
  }
  ch.simulationStartLine = static_cast<i16>(GetProfileIntLimit(s, "SimulationStartLine", 1, file, 0, 2));
  ch.stopAfterSimulation = static_cast<i16>(GetProfileIntLimit(s, "StopAfterSimulation", 0, file, 0, 1));
  ch.threadStartAcceleration = GetProfileFloatLimit(s, "ThreadStartAcceleration", 0.5, file, 0.00001, 1000.0);
  ch.threadControlAcceleration = GetProfileFloatLimit(s, "ThreadControlAcceleration", 0.5, file, 0.00001, 1000.0);
  ch.threadPControl = GetProfileFloatLimit(s, "ThreadPControl", 0.05, file, 0.0, 10000.0);
  ch.threadIControl = GetProfileFloatLimit(s, "ThreadIControl", 0.05, file, 0.0, 10000.0);
  ch.spindlePControl = GetProfileFloatLimit(s, "SpindlePControl", 0.0, file, 0.0, 10000.0);
  ch.spindleIControl = GetProfileFloatLimit(s, "SpindleIControl", 0.0, file, 0.0, 10000.0);
  ch.speedCFilterFactor = GetProfileFloatLimit(s, "SpeedCFilterFactor", 0.0, file, 0.0, 1.0);
  ch.speedG95FilterFactor = GetProfileFloatLimit(s, "SpeedG95FilterFactor", 0.0, file, 0.0, 1.0);
  ch.limitAcceleration = static_cast<u8>(GetProfileIntLimit(s, "LimitAcceleration", 1, file, 0, 1));
  ipo.transmitAvailable = GetProfileIntLimit(s, "EnableTransmit", 0, file, 0, 1);
  ipo.tracylAvailable = GetProfileIntLimit(s, "EnableTracyl", 0, file, 0, 1);
  ipo.dryrunFeed = std::min(GetProfileFloatLimit(s, "DryrunFeed", 0.05, file, 0.0, 10000.0), ch.rapidFeed);
  ch.threadSpindleOffsetCorrection =
      GetProfileFloatLimit(s, "ThreadSpindleOffsetCorrection", 1.0, file, 0.7, 1.3);
  // The working jog feed starts at the configured jog feed.
  ipo.jogFeed = ch.jogFeed;
}

void CACemu::ReadAxisSection(const char* file) {
  const char* s = "Axis";
  msd_.axisCount = GetProfileIntLimit(s, "AxisCount", 4, file, 1, 8);
  std::string path = MsdFilePath();
  // Only the first AxisCount axes are read; the rest keep their defaults.
  for (int i = 0; i < msd_.axisCount; ++i) {
    SimAxisData& a = msd_.axis[i];
    a.modelAxisPole = GetProfileFloatLimit(s, Key("ModelAxisPole%d", i).c_str(), -20.0, file, -200.0, -0.1);
    char type[64];
    GetProfileStringA(s, Key("AxisType%d", i).c_str(), "LINEAR", type, sizeof type, file);
    std::string upper = type;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    // LINEAR is tested first, and unknown text falls back to linear.
    if (Contains(upper, "LINEAR")) {
      a.axisType = kAxisLinear;
    } else if (Contains(upper, "SPINDLE")) {  // also "SRSPINDLE"
      a.axisType = kAxisSpindle;
    } else if (Contains(upper, "ROTATION")) {  // also "SRROTATION"
      // A ROTATION axis becomes a spindle when the machine-data file name ends in TURN417.MSD.
      a.axisType = EndsWithIgnoringCase(path, "TURN417.MSD") ? kAxisSpindle : kAxisRotary;
    } else {
      a.axisType = kAxisLinear;
    }
    a.stepsPerRevolution = GetProfileIntLimit(s, Key("StepsPerRevolution%d", i).c_str(), 1000, file, 4, 2000000);
    // The default is the value just read for StepsPerRevolution.
    a.stepsPerRoundRevolution =
        GetProfileIntLimit(s, Key("StepsPerRoundRevolution%d", i).c_str(), a.stepsPerRevolution, file, 4, 2000000);
    a.stepsPerBeroRevolution =
        GetProfileIntLimit(s, Key("StepsPerBeroRevolution%d", i).c_str(), 1000, file, 10, 200000);
    a.spindleSlope = GetProfileFloatLimit(s, Key("SpindleSlope%d", i).c_str(), 0.0025, file, 0.0001, 0.1);
    a.directionEncoding = static_cast<u8>(GetProfileIntLimit(s, Key("DirectionEncoding%d", i).c_str(), 1, file, 0, 1));
    double backlash = GetProfileFloatLimit(s, Key("ReverseBackLash%d", i).c_str(), 0.0, file, 0.0, 0.001);
    // Backlash in steps: 0.001 × 1000 / 0.0025 gives 400.
    a.reverseBackLash = static_cast<i32>(backlash * a.stepsPerRevolution / a.spindleSlope);
    int initGear = GetProfileIntLimit(s, Key("InitGear%d", i).c_str(), 0, file, 0, 3);
    for (int c = 0; c < channelCount_; ++c) {
      for (int j = 0; j < kSlots; ++j) {
        // Every channel slot connected to this axis starts in this gear; values 0 to 3 are
        // accepted here.
        if (msd_.channel[c].axisConnection[j] == i) ipo_[c].gear[j] = static_cast<i16>(initGear);
      }
    }
    a.maximumGear = GetProfileIntLimit(s, Key("MaximumGear%d", i).c_str(), 0, file, 0, 3);
    // The speed table has gears 0-2: a highest gear of 3 reads no fourth.
    for (int g = 0; g <= std::min(a.maximumGear, kGears - 1); ++g) {
      std::string maxKey = Key("MaxSpeed%d_%d", i, g), minKey = Key("MinSpeed%d_%d", i, g),
                  corrKey = Key("SpeedCorrection%d_%d", i, g);
      // Each gear defaults to the Control section's speeds.
      a.maxSpeed[g] = GetProfileFloatLimit(s, maxKey.c_str(), a.maxSpeed[g], file, 0.1, 1000.0);
      a.minSpeed[g] = GetProfileFloatLimit(s, minKey.c_str(), a.minSpeed[g], file, 0.1, 1000.0);
      a.speedCorrection[g] = GetProfileFloatLimit(s, corrKey.c_str(), a.speedCorrection[g], file, 0.0001, 10000.0);
    }
    a.maxSpindleFrequency = GetProfileIntLimit(s, Key("MaxSpindleFrequency%d", i).c_str(), 10000, file, 100, 300000);
    a.encoder = static_cast<u8>(GetProfileIntLimit(s, Key("Encoder%d", i).c_str(), 0, file, 0, 1));
    a.searchRndSync2x = static_cast<u8>(GetProfileIntLimit(s, Key("SearchRndSync2x%d", i).c_str(), 0, file, 0, 1));
    a.stopSpeed = GetProfileFloatLimit(s, Key("StopSpeed%d", i).c_str(), 0.00001, file, 0.0, 1000.0);
    a.speedFilterFactor = GetProfileFloatLimit(s, Key("SpeedFilterFactor%d", i).c_str(), 0.0, file, 0.0, 0.999999);
  }
}

void CACemu::ReadReferenceSection(const char* file) {
  const char* s = "Reference";
  for (int i = 0; i < 3; ++i) {
    msd_.findSyncFeed[i] = GetProfileFloatLimit(s, Key("FindSyncFeed%d", i).c_str(), 0.001, file, 0.0001, 1.0);
    msd_.findRefSwitchFeed[i] =
        GetProfileFloatLimit(s, Key("FindRefSwitchFeed%d", i).c_str(), 0.01, file, 0.0001, 1.0);
    msd_.findSyncRoundFeed[i] =
        GetProfileFloatLimit(s, Key("FindSyncRoundFeed%d", i).c_str(), 120.0, file, 0.00001, 10000.0);
  }
  // Reference values are read for every machine axis, beyond AxisCount too.
  for (int i = 0; i < kMachineAxes; ++i) {
    msd_.axis[i].refValue = GetProfileFloatLimit(s, Key("RefValueInit%d", i).c_str(), 0.0, file, -1000.0, 1000.0);
  }
}

}  // namespace acemu
