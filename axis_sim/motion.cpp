// Motion of the simulated axes in real time: no acceleration and no servo
// model. Each heartbeat that comes more than 180 ms after the last motion
// step advances every channel by the elapsed time, along the motion the last
// NC block prepared or, while the channel is idle or stopped, by jogging.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "axis_sim/ac_clock.h"
#include "axis_sim/acemu.h"

namespace acemu {

namespace {

constexpr u32 kStepInterval = 180;  // ms; a step needs more than this
constexpr double kTiny = 1e-10;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kSpindleSlot = 6;

void MarkMoving(IPO_DATA& ipo, int slot, double change) {
  u32 bit = 1u << slot;
  ipo.movedMask |= bit;
  if (change > 0) ipo.movingPositive |= bit;
  if (change < 0) ipo.movingNegative |= bit;
}

// A circle's end must lie on the circle of its start.
bool OffCircle(double radius, double endRadius) { return std::fabs(endRadius - radius) > 1e-4 * std::max(1.0, radius); }

// The end of a motion: every pending slot on its target.
void EndMotion(IPO_DATA& ipo) {
  for (int j = 0; j < kSlots; ++j) {
    if (!(ipo.pendingMask & (1u << j))) continue;
    ipo.actual[j] = ipo.target[j];
    ipo.movedMask |= 1u << j;
  }
  ipo.pendingMask = 0;
}

}  // namespace

void CACemu::SetAndSendIpoArt(int c, int kind) {
  if (ipo_[c].ipoKind == kind) return;
  ipo_[c].ipoKind = kind;
  SendIpoArt(c);
}

// Steps as numbered.
void CACemu::MotionSimulation() {
  // 1. Spindle speeds and feeds, every heartbeat.
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    double so = ipo.speedOverride * 0.001;
    for (int s = 0; s < kSpindles; ++s) {
      int dir = ipo.spindleDirection[s];
      if (dir == 0) {
        ipo.actualSpeed[s] = 0;
      } else if (s == ipo.masterSpindle && ipo.constantSurfaceSpeed) {
        double radius = std::fabs(ipo.actual[0] - ipo.cssZeroPosition);
        if (radius > 1e-7) {
          int g = std::clamp<int>(ipo.gear[kSpindleSlot + s], 0, kGears - 1);
          double speed = std::fabs(ipo.progSpeed[s] / (kTwoPi * radius)) * so;
          speed = std::max(std::min(speed, std::fabs(ipo.spindleSpeedLimit)), ipo.hostMinSpeed[s][g]);
          ipo.actualSpeed[s] = speed * dir;
        } else {
          ipo.actualSpeed[s] = dir * std::fabs(ipo.spindleSpeedLimit);
        }
      } else {
        ipo.actualSpeed[s] = dir * std::fabs(ipo.progSpeed[s]) * so;
      }
    }
    CalculateFeed(&ipo);
  }

  // 2. Time.
  u32 now = AcTickCount();
  u32 elapsed = now - lastMotionTick_;
  if (elapsed <= kStepInterval) return;
  lastMotionTick_ = now;
  double dt = elapsed * 0.001;

  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    // 3. What moved in the last step.
    ipo.movedLastStep = ipo.movingPositive | ipo.movingNegative;
    ipo.movingPositive = ipo.movingNegative = 0;
    StepChannel(c, dt);
    ApplyTransformations(c);
  }
}

// Steps 4 and 5 of a motion step for one channel.
void CACemu::StepChannel(int c, double dt) {
  IPO_DATA& ipo = ipo_[c];
  double fo = ipo.feedOverride * 0.001;

  // 4. Idle or stopped: reference step or jog.
  if (!ipo.run || ipo.stop) {
    if (ipo.ipoKind == kIpoReference) {
      int j = std::clamp(ipo.referenceSlot, 0, kSlots - 1);
      ipo.actual[j] += ipo.referenceStep;
      ipo.target[j] = ipo.actual[j];
      MarkMoving(ipo, j, ipo.referenceStep >= 0 ? 1 : -1);
      SetAndSendIpoArt(c, kIpoIdle);
      return;
    }
    u32 jog = ipo.jogPositive | ipo.jogNegative;
    if (!jog) return;
    double step = fo * ipo.jogFeed * dt;
    if (ipo.feedPerRevolution) {
      int m = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
      double stopped = ipo.speedOverride * ipo.progSpeed[m] * 0.001;
      step *= ipo.spindleDirection[m] != 0 ? std::fabs(ipo.actualSpeed[m]) : stopped;
    }
    for (int j = 0; j < kSlots; ++j) {
      u32 bit = 1u << j;
      if (!(jog & bit)) continue;
      double change = ipo.jogPositive & bit ? step : -step;
      ipo.actual[j] += change;
      ipo.target[j] = ipo.actual[j];
      MarkMoving(ipo, j, change);
    }
    return;
  }

  // 5. Running: one step of the current motion.
  switch (ipo.ipoKind) {
    case kIpoLine:
    case kIpoLineNoOverride:
    case kIpoRapid:
    case kIpoThread: {
      // The feed calculation already leaves the override out of a line
      // without override (kind 17): dividing by it again would make the line
      // faster the lower the override.
      double feed = ipo.ipoKind == kIpoRapid    ? fo * ipo.rapidFeed
                    : ipo.ipoKind == kIpoThread ? ipo.threadFeed
                                                : ipo.ipoFeed;
      if (SimulateLine(&ipo, dt, feed)) {
        SetAndSendIpoArt(c, kIpoIdle);
        DoSatzFertig(c);
      }
      break;
    }
    case kIpoCircle:
    case kIpoHelix: {
      double feed = ipo.ipoFeed;
      if (ipo.ipoKind == kIpoHelix) {
        double a = ipo.circleTotalAngle * ipo.circleRadius, h = ipo.helixTravel;
        feed = a * a + h * h > 0 ? ipo.ipoFeed * std::fabs(a) / std::sqrt(a * a + h * h) : ipo.ipoFeed;
      }
      if (SimulateCircle(&ipo, dt, feed)) {
        SetAndSendIpoArt(c, kIpoIdle);
        DoSatzFertig(c);
      }
      break;
    }
    case kIpoDwellSeconds:
    case kIpoDwellRevolutions: {
      int m = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
      ipo.dwellElapsed += ipo.ipoKind == kIpoDwellSeconds ? dt : dt * std::fabs(ipo.actualSpeed[m]);
      if (graphicHostMode_) AddMachiningTime(c, ipo.dwellDuration);
      if (ipo.dwellElapsed >= ipo.dwellDuration || graphicHostMode_) {
        SetAndSendIpoArt(c, kIpoIdle);
        DoSatzFertig(c);
      }
      break;
    }
    default: break;
  }
}

// Steps 6 and 7: the positions the active transformation derives.
void CACemu::ApplyTransformations(int c) {
  IPO_DATA& ipo = ipo_[c];
  // 6. Polar: slots 14 and 15 give the radius (slot 0) and the angle (slot
  // 12, in thousandths of a degree like a programmed C).
  if (ipo.transmitActive && (ipo.movedMask & ((1u << 14) | (1u << 15)))) {
    double degrees = ipo.actual[12] * 1000;
    Transmit(ipo.actual[14], ipo.actual[15], ipo.actual[0], degrees);
    ipo.actual[12] = degrees * 0.001;
    ipo.target[0] = ipo.actual[0];
    ipo.movedMask |= (1u << 0) | (1u << 12);
  }
  // 7. Cylinder: slot 15 runs along the circumference of the rotary slot.
  int rotary = msd_.channel[c].tracylRoundAxis;
  if (ipo.tracylActive && (ipo.movedMask & (1u << 15)) && rotary < kSlots) {
    double dimension = ipo.tracylDimension;
    ipo.actual[rotary] = dimension <= 1e-10 ? 0 : ipo.actual[15] / (dimension * 17.453292519943293);
    ipo.target[rotary] = ipo.actual[rotary];
    ipo.movedMask |= 1u << rotary;
  }
}

// Steps as numbered.
int CACemu::PrepareLine(int c, bool rapid) {
  IPO_DATA& ipo = ipo_[c];
  double squared = 0, sum = 0, largest = -1;
  // 1. Deltas of the pending slots.
  for (int j = 0; j < kSlots; ++j) {
    u32 bit = 1u << j;
    if (!(ipo.pendingMask & bit)) continue;
    double delta = ipo.target[j] - ipo.actual[j];
    ipo.delta[j] = delta;
    if (std::fabs(delta) < kTiny) {
      ipo.pendingMask &= ~bit;
      continue;
    }
    squared += delta * delta;
    sum += std::fabs(delta);
    if (std::fabs(delta) > largest) {
      largest = std::fabs(delta);
      ipo.leadingSlot = j;
    }
  }
  // 2. Nothing to move.
  if (sum < kTiny) return 0;
  for (int j = 0; j < kSlots; ++j) {
    if (ipo.pendingMask & (1u << j)) ipo.unit[j] = ipo.delta[j] / sum;
  }
  ipo.pathLength = std::sqrt(squared);
  // 3. A feed motion needs a feed.
  return rapid || HasFeed(c) ? 1 : 0;
}

// Without a feed a motion would never end (unless both overrides hold it).
bool CACemu::HasFeed(int c) {
  const IPO_DATA& ipo = ipo_[c];
  if (ipo.ipoFeed >= kTiny || (ipo.feedOverride == 0 && ipo.speedOverride == 0)) return true;
  Fail(c, 0x706D, c);
  return false;
}

// The feed applies to the sum of the absolute axis movements.
int CACemu::SimulateLine(IPO_DATA* ipo, double dt, double feed) {
  if (graphicHostMode_) {
    if (feed > 0) AddMachiningTime(ipo->channel, ipo->pathLength / feed);
    EndMotion(*ipo);
    return 1;
  }
  double d = std::fabs(feed * dt);
  int lead = std::clamp(ipo->leadingSlot, 0, kSlots - 1);
  for (int j = 0; j < kSlots; ++j) {
    if (!(ipo->pendingMask & (1u << j))) continue;
    double change = d * ipo->unit[j];
    ipo->actual[j] += change;
    MarkMoving(*ipo, j, change);
  }
  double remaining = ipo->target[lead] - ipo->actual[lead];
  bool reached = ipo->delta[lead] > 0 ? remaining <= 0 : remaining >= 0;
  if (!reached) return 0;
  EndMotion(*ipo);
  return 1;
}

int CACemu::PrepareCircle(int c) {
  IPO_DATA& ipo = ipo_[c];
  int p = ipo.circleAxes[0], q = ipo.circleAxes[1];
  if (p < 0 || q < 0) {
    Fail(c, 0x7023, c);
    return 0;
  }
  if (!HasFeed(c)) return 0;
  if (ipo.circleAxes[2] >= 0) return PrepareSpatialCircle(c);
  double sp = ipo.actual[p] - ipo.circleParameter[p], sq = ipo.actual[q] - ipo.circleParameter[q];
  double radius = std::hypot(sp, sq);
  if (radius < 1e-6) {
    Fail(c, 0x7024, c);
    return 0;
  }
  double start = std::atan2(sq, sp);
  double ep = ipo.target[p] - ipo.circleParameter[p], eq = ipo.target[q] - ipo.circleParameter[q];
  if (OffCircle(radius, std::hypot(ep, eq))) {
    Fail(c, 0x7023, c);
    return 0;
  }
  double angle;
  if (std::fabs(ep - sp) >= kTiny || std::fabs(eq - sq) >= kTiny) {
    angle = std::atan2(eq, ep) - start;
    if (ipo.circleSense) {
      while (angle <= kTiny) angle += kTwoPi;
    } else {
      while (angle >= -kTiny) angle -= kTwoPi;
    }
  } else {
    angle = ipo.circleSense ? kTwoPi : -kTwoPi;
  }
  ipo.circleRadius = radius;
  ipo.circleStartAngle = start;
  ipo.circleTotalAngle = angle;
  ipo.circleTravelled = 0;
  ipo.pendingMask |= (1u << p) | (1u << q);
  for (int j = 0; j < kSlots; ++j) ipo.delta[j] = ipo.target[j] - ipo.actual[j];
  return 1;
}

// A circle through three axes: the plane is spanned by the start vector and
// the end vector (both from the centre); the angle is measured in the plane's
// basis, whose first vector points at the start.
int CACemu::PrepareSpatialCircle(int c) {
  IPO_DATA& ipo = ipo_[c];
  double start[3], end[3];
  for (int n = 0; n < 3; ++n) {
    int slot = ipo.circleAxes[n];
    start[n] = ipo.actual[slot] - ipo.circleParameter[slot];
    end[n] = ipo.target[slot] - ipo.circleParameter[slot];
  }
  double radius = std::sqrt(start[0] * start[0] + start[1] * start[1] + start[2] * start[2]);
  double endRadius = std::sqrt(end[0] * end[0] + end[1] * end[1] + end[2] * end[2]);
  if (radius < 1e-6) {
    Fail(c, 0x7024, c);
    return 0;
  }
  if (OffCircle(radius, endRadius)) {
    Fail(c, 0x7023, c);
    return 0;
  }
  if (std::fabs(end[0] - start[0]) < kTiny && std::fabs(end[1] - start[1]) < kTiny &&
      std::fabs(end[2] - start[2]) < kTiny) {
    Fail(c, 0x7024, c);
    return 0;
  }
  if (!ComputeBasisAndInverse(c)) return 0;
  // The end in the plane's coordinates.
  double eu = 0, ev = 0;
  for (int n = 0; n < 3; ++n) {
    eu += end[n] * ipo.basis[0][n];
    ev += end[n] * ipo.basis[1][n];
  }
  double angle = std::atan2(ev, eu);
  if (ipo.circleSense) {
    while (angle <= kTiny) angle += kTwoPi;
  } else {
    while (angle >= -kTiny) angle -= kTwoPi;
  }
  ipo.circleRadius = radius;
  ipo.circleStartAngle = 0;
  ipo.circleTotalAngle = angle;
  ipo.circleTravelled = 0;
  for (i16 slot : ipo.circleAxes) ipo.pendingMask |= 1u << slot;
  for (int j = 0; j < kSlots; ++j) ipo.delta[j] = ipo.target[j] - ipo.actual[j];
  return 1;
}

// Rows of the basis: the unit start vector u, v = w x u and the plane normal
// w = (start x end) / |start x end|. The inverse comes by elimination with
// partial pivoting; a pivot below 1e-10 (start and end on one line through
// the centre) builds no basis.
int CACemu::ComputeBasisAndInverse(int c) {
  IPO_DATA& ipo = ipo_[c];
  double s[3], e[3];
  for (int n = 0; n < 3; ++n) {
    int slot = ipo.circleAxes[n];
    s[n] = ipo.actual[slot] - ipo.circleParameter[slot];
    e[n] = ipo.target[slot] - ipo.circleParameter[slot];
  }
  auto cross = [](const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto normalise = [](double* v) {
    double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l < kTiny) return false;
    for (int n = 0; n < 3; ++n) v[n] /= l;
    return true;
  };
  double u[3] = {s[0], s[1], s[2]}, w[3], v[3];
  cross(s, e, w);
  if (!normalise(u) || !normalise(w)) return 0;
  cross(w, u, v);
  for (int n = 0; n < 3; ++n) {
    ipo.basis[0][n] = u[n];
    ipo.basis[1][n] = v[n];
    ipo.basis[2][n] = w[n];
  }
  // Gauss-Jordan on [basis | identity].
  double m[3][6];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      m[r][k] = ipo.basis[r][k];
      m[r][k + 3] = r == k ? 1 : 0;
    }
  }
  for (int col = 0; col < 3; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 3; ++r) {
      if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
    }
    if (std::fabs(m[pivot][col]) < kTiny) return 0;
    std::swap(m[col], m[pivot]);
    double d = m[col][col];
    for (double& x : m[col]) x /= d;
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      double f = m[r][col];
      for (int k = 0; k < 6; ++k) m[r][k] -= f * m[col][k];
    }
  }
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) ipo.inverse[r][k] = m[r][k + 3];
  }
  return 1;
}

int CACemu::PrepareHelix(int c) {
  IPO_DATA& ipo = ipo_[c];
  if (!PrepareCircle(c)) return 0;
  u32 others = ipo.pendingMask & ~((1u << ipo.circleAxes[0]) | (1u << ipo.circleAxes[1]));
  if (std::popcount(ipo.pendingMask) != 3 || std::popcount(others) != 1) {
    Fail(c, 0x7025, c);
    return 0;
  }
  ipo.helixAxis = static_cast<i16>(std::countr_zero(others));
  ipo.helixTravel = std::fabs(ipo.delta[ipo.helixAxis]);
  return 1;
}

int CACemu::SimulateCircle(IPO_DATA* ipo, double dt, double feed) {
  double total = ipo->circleTotalAngle;
  if (graphicHostMode_) {
    if (feed > 0) AddMachiningTime(ipo->channel, ipo->circleRadius * std::fabs(total) / feed);
    EndMotion(*ipo);
    return 1;
  }
  double step = std::fabs(dt * feed / ipo->circleRadius);
  ipo->circleTravelled += total >= 0 ? step : -step;
  if (std::fabs(ipo->circleTravelled) >= std::fabs(total)) {
    EndMotion(*ipo);
    return 1;
  }
  double a = ipo->circleStartAngle + ipo->circleTravelled;
  double cu = ipo->circleRadius * std::cos(a), cv = ipo->circleRadius * std::sin(a);
  bool spatial = ipo->circleAxes[2] >= 0;
  for (int n = 0; n < (spatial ? 3 : 2); ++n) {
    int slot = ipo->circleAxes[n];
    // A plane circle runs in (p, q); a spatial one along the basis of its plane.
    double offset = spatial ? cu * ipo->basis[0][n] + cv * ipo->basis[1][n] : (n == 0 ? cu : cv);
    double moved = ipo->circleParameter[slot] + offset;
    MarkMoving(*ipo, slot, moved - ipo->actual[slot]);
    ipo->actual[slot] = moved;
  }
  if (ipo->ipoKind == kIpoHelix) {
    int h = ipo->helixAxis;
    double moved = ipo->target[h] - ipo->delta[h] * (1 - ipo->circleTravelled / total);
    MarkMoving(*ipo, h, moved - ipo->actual[h]);
    ipo->actual[h] = moved;
  }
  return 0;
}

int CACemu::PrepareThread(int c, int token) {
  IPO_DATA& ipo = ipo_[c];
  int m = std::clamp(ipo.masterSpindle, 0, kSpindles - 1);
  if (token == 107 && ipo.spindleDirection[m] == 0) {
    Fail(c, 0x7064, c);
    return 0;
  }
  ipo.ipoFeed = ipo.threadFeed;
  if (!PrepareLine(c, false)) return 0;
  if (token != 114 && token != 115) return 1;
  int lead = ipo.leadingSlot;
  int rotary = msd_.channel[c].roundaxisForSpindle[m];
  if (rotary > 13 || !(ipo.connectedMask & (1u << rotary)) || ipo.threadLead[lead] == 0) return 1;
  double g = std::fabs(ipo.delta[lead]) / ipo.threadLead[lead] * -0.36;
  if (ipo.spindleDirection[m] < 0) g = -g;
  if (token == 115) g = -g;
  ipo.target[rotary] += g;
  ipo.delta[rotary] = g;
  ipo.pendingMask |= 1u << rotary;
  ipo.unit[rotary] = g / std::fabs(ipo.delta[lead]);
  return 1;
}

void CACemu::DoSatzFertig(int c) {
  IPO_DATA& ipo = ipo_[c];
  u8 data[4];
  plat::PutI32(data, ipo.blockNumber);
  Queue(0x826, c, data, 4);
  if (ipo.single && ipo.singleSuppression == 0) {
    ipo.singleStop = 1;
    SendSingleStop(c);
  }
  if (ipo.programEnd) Reset(2, c);
}

// The angle C stays within a half turn of the previous one, so that a path
// through the centre does not swing C round; the radius then takes the sign
// that gives the point back as x = radius sin C, y = radius cos C.
int CACemu::Transmit(double x, double y, double& radius, double& angle) {
  if (std::fabs(x) < 0.00005 && std::fabs(y) < 0.00005) return 0;
  double a = std::fabs(x) < 1e-15 ? (y >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2) : std::atan2(y, x);
  double f = std::fmod(angle * std::numbers::pi / 180, std::numbers::pi);
  double g = std::fmod(std::numbers::pi / 2 - a, std::numbers::pi);
  double h = g - f;
  if (h > std::numbers::pi) h -= kTwoPi;
  if (h < -std::numbers::pi) h += kTwoPi;
  double c = f + h;
  radius = std::copysign(std::sqrt(x * x + y * y), x * std::sin(c) + y * std::cos(c));
  angle = c * 180 / std::numbers::pi;
  return 1;
}

void CACemu::CheckSwLimits() {
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    if (!ipo.movedMask) continue;
    const SimChannelData& ch = msd_.channel[c];
    for (int j = 0; j < kSlots; ++j) {
      u32 bit = 1u << j;
      u8 axis = MachineAxis(c, j);
      if (!(ipo.movedMask & bit) || axis >= kMachineAxes || msd_.axis[axis].axisType != kAxisLinear) continue;
      int error = 0;
      if ((ipo.movingPositive & bit) && ipo.actual[j] > ch.swHighLimit[j]) {
        ipo.actual[j] = ipo.target[j] = ch.swHighLimit[j];
        error = j <= 2 ? 0x7041 + j : 0x7040;
      } else if (ipo.actual[j] < ch.swLowLimit[j]) {
        ipo.actual[j] = ipo.target[j] = ch.swLowLimit[j];
        error = j <= 2 ? 0x7045 + j : 0x7044;
      }
      if (!error) continue;
      // Slots 0-2 have codes of their own; the others name their slot.
      SendError(error, j <= 2 ? c : j);
      Reset(0, c);
      ipo.limitHit |= bit;
    }
  }
}

}  // namespace acemu
