/*
 * Sends the kernel channel's machine data to its axis controller as a series of frames, each
 * marked by a letter. link_QueueMachineDataSend only posts the send command for every channel to
 * the command queue. link_SendMachineData then works on g_kernelChannel: it picks a linear
 * reference axis and the spindle axis once and passes them to each scaling step. It sends the
 * scaling, speed-group, address and setup frames at once and queues the rest on the channel's AC
 * command queue, the last of them with HS_RESYNC. link_FindUnscalableAxis finds machine data whose
 * scaling would divide by zero.
 */
#include "control/link/machine_data_send.h"

#include <cmath>
#include <initializer_list>

#include "control/link/axis_positions.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/link_seams.h"

namespace {

// Marks a missing reference or spindle axis; every value that needs that axis is then sent as 0.
constexpr u8 kNoAxis = 255;
constexpr u32 W_setupWord = 32, W_gearUnitWord = 33, W_scaleWord = 34, W_gearBaseWord = 35;
constexpr u32 W_encoderWords = 24, W_outputWords = 28, W_gearPairs = 43;
constexpr u32 L_spindleFactor = 35, L_setLongsW = 36, L_setLongsV = 40;
constexpr u32 B_setupBytes = 1559, kSetupBytes = 9;
constexpr u32 kGearStages = 4;

// Step values of the axis controller's fixed-point scaling.
constexpr f64 kTwo32 = 4294967296.0, kTwo16 = 65536.0;
constexpr f64 kFeedScale = 2386092942.2222223, kSpindleFeedScale = 42949672960.0;
constexpr f64 kSpindleScale = 4398046511104.0, kSpindleDivisor = 1000000002.0;
constexpr f64 kThreadScale = 4199824.213176753, kGearSpeedScale = 436.9066666666667;
constexpr f64 kInch = 2.54, kInchScale = 25.431;

const ChannelRecord& kch() { return *g_kernelChannel; }
u8 kidx() { return g_kernelChannelIndex; }

// Truncation towards 0 kept to the low 32 bits, as the axis controller's
// words expect; a value beyond any integer gives 0.
u32 trunc32(f64 v) {
  // The negated test also turns NaN into 0, and the 9e18 bound keeps the cast within the i64
  // range.
  if (!(std::fabs(v) < 9.0e18)) return 0;
  return static_cast<u32>(static_cast<i64>(v));
}

bool present(u32 axis) { return kch().md.axisMask() & (1u << axis); }
// Outside the axis range both scale values read 0, so kNoAxis yields 0.
f64 counts(u8 axis) { return axis < kAxisCount ? kch().md.axisScaleCounts(axis) : 0; }
f64 length(u8 axis) { return axis < kAxisCount ? kch().md.axisScaleLength(axis) : 0; }

int findAcAxis(u8 letter) { return link_FindAcAxisIndex(letter, kidx()); }

// The first of X, Y and Z that maps to a present AC axis, e.g. Y when no present X exists.
u8 linearReferenceAxis() {
  for (u8 letter : {'X', 'Y', 'Z'}) {
    int axis = findAcAxis(letter);
    if (axis >= 0 && present(static_cast<u32>(axis))) return static_cast<u8>(axis);
  }
  return kNoAxis;
}

u8 spindleAxis() {
  int axis = findAcAxis('I');
  return axis >= 0 && present(static_cast<u32>(axis)) ? static_cast<u8>(axis) : kNoAxis;
}

OutFrame acFrame(u8 letter) { return OutFrame::ToAc(kidx(), letter); }
void queue(OutFrame& f, u16 handshake = 0) { (void)f.queue(g_acCommandQueue[kidx()], handshake); }

// Step 1: the scaling of every axis and of the reference and spindle axes.
void sendScaling(u8 x, u8 s) {
  // The first loop sends counts per length and the second length per counts, each in fixed point.
  // A length below 1 is taken as 1 and zero counts as 1, so neither loop divides by zero; absent
  // axes send 0.
  const ChannelMachineData& md = kch().md;
  OutFrame f = acFrame('1');
  for (u32 i = 0; i < kAxisCount; ++i) {
    f64 l = md.axisScaleLength(i) < 1 ? 1 : md.axisScaleLength(i);
    f.u32v(present(i) ? trunc32(md.axisScaleCounts(i) * kTwo32 / l) : 0);
  }
  for (u32 i = 0; i < kAxisCount; ++i) {
    f64 c = md.axisScaleCounts(i) == 0 ? 1 : md.axisScaleCounts(i);
    f.u32v(present(i) ? trunc32(md.axisScaleLength(i) * kTwo16 / c) : 0);
  }
  bool hasX = x != kNoAxis, hasS = s != kNoAxis, both = hasX && hasS;
  // The 1e-50 keeps a zero divisor from producing infinity: a zero length gives a huge value that
  // trunc32 turns into 0.
  f.u32v(hasX ? trunc32(counts(x) * kFeedScale / (length(x) + 1e-50)) : 0);
  f.u32v(both ? trunc32(counts(x) * kSpindleFeedScale / (counts(s) * length(x) + 1e-50)) : 0);
  f.u32v(hasS ? trunc32(counts(s) * kSpindleScale / kSpindleDivisor) : 0);
  // The thread word tests the length for 0 directly instead.
  f.u32v(both && length(x) != 0 ? trunc32(counts(x) * kThreadScale * counts(s) / length(x)) : 0);
  for (u32 i = 0; i < kAxisCount; ++i) f.u8v(md.acAxisLetters(i));
  // The frame ends with the AC axis letters and the setup word.
  f.u16v(md.W(W_setupWord));
  f.send();
}

// Steps 2-4.
void sendDirectWords() {
  const ChannelRecord& ch = kch();
  // Sends the group of G96 and that group's active value; a group outside the range sends 255 as
  // the value.
  u8 group = ch.md.groupOfG(96);
  OutFrame speedGroup = acFrame('2');
  speedGroup.u8v(group);
  speedGroup.u8v(group < kGroupCount ? ch.activeG[group] : 255);
  speedGroup.send();
  OutFrame addresses = acFrame('3');
  addresses.u8v(g_amsd->pcAddress(kidx()));
  addresses.u8v(g_amsd->plcAddress(kidx()));
  addresses.send();
  OutFrame setup = acFrame('6');
  setup.u16v(ch.md.W(W_setupWord));
  setup.send();
}

// Step 8: gear ratios and speed scales.
void queueGears(u8 s) {
  const ChannelMachineData& md = kch().md;
  // The base is the base word times the second gear word over the first, or 0 when the first is 0.
  f64 base = md.W(W_gearPairs) == 0 ? 0 : static_cast<f64>(md.W(W_gearBaseWord)) * md.W(W_gearPairs + 1) / md.W(W_gearPairs);
  OutFrame f = acFrame('T');
  for (u32 g = 0; g < kGearStages; ++g) {
    f64 n = md.W(W_gearPairs + 2 * g), d = md.W(W_gearPairs + 2 * g + 1);
    // Each stage's ratio is scaled by base and rounded up by 0.9, or sent as 1 for a zero
    // denominator; e.g. 3/2 with base 100 gives trunc(150.9) = 150.
    f.u16v(d == 0 ? 1 : static_cast<u16>(trunc32(n * base / d + 0.9)));
  }
  for (u32 g = 0; g < kGearStages; ++g) {
    f64 n = md.W(W_gearPairs + 2 * g), d = md.W(W_gearPairs + 2 * g + 1);
    // The 0.001 keeps a zero denominator finite and the 0.5 rounds; without a spindle every speed
    // word is 0.
    f64 v = n * kGearSpeedScale * counts(s) * md.L(L_spindleFactor) / (d * 10000 + 0.001) + 0.5;
    f.u32v(s == kNoAxis ? 0 : trunc32(v));
  }
  queue(f);
}

// Groups [u8 axis][i32 value] of every present axis.
void axisLongs(OutFrame& f, u32 firstLong) {
  // Absent axes are skipped, so the frame's length depends on the axis mask.
  for (u32 i = 0; i < kAxisCount; ++i) {
    if (!present(i)) continue;
    f.u8v(static_cast<u8>(i));
    f.i32v(kch().md.L(firstLong + i));
  }
}

void queueAxisLongs(u8 letter, u32 firstLong, u32 secondLong) {
  OutFrame f = acFrame(letter);
  // The two groups go back to back: first the longs from firstLong, then those from secondLong.
  axisLongs(f, firstLong);
  axisLongs(f, secondLong);
  queue(f);
}

// Steps 5-7 and 9-16.
void queueFrames(u8 x, u8 s) {
  const ChannelRecord& ch = kch();
  const ChannelMachineData& md = ch.md;
  OutFrame speedLimit = acFrame('S');
  speedLimit.u8v('\\');
  speedLimit.u8v(ch.sd.gearStage());
  speedLimit.i32v(ch.sd.spindleSpeedMax());
  queue(speedLimit);
  OutFrame scale = acFrame('A');
  // Scales the scale word by the reference axis's counts per length and the inch factors; without
  // a reference axis it is 0.
  f64 inchValue = x == kNoAxis ? 0 : md.W(W_scaleWord) * counts(x) * 256 * kInch / (length(x) * kInchScale);
  scale.u16v(static_cast<u16>(trunc32(inchValue)));
  queue(scale);
  OutFrame encoders = acFrame('E');
  for (u32 i = 0; i < kAxisCount; ++i) {
    if (!present(i)) continue;
    encoders.u8v(static_cast<u8>(i));
    encoders.u16v(md.W(W_encoderWords + i));
    encoders.u8v(0);
  }
  queue(encoders);
  queueGears(s);
  OutFrame gearUnit = acFrame('K');
  gearUnit.u16v(md.W(W_gearUnitWord));
  queue(gearUnit);
  OutFrame maxima = acFrame('L');
  for (u32 g = 0; g < kGearStages; ++g) maxima.i32v(md.spindleMaxPerGear(g));
  queue(maxima);
  OutFrame minima = acFrame('J');
  for (u32 g = 0; g < kGearStages; ++g) minima.i32v(md.spindleMinPerGear(g));
  queue(minima);
  OutFrame rapid = acFrame('Q');
  axisLongs(rapid, kmsd::L_rapidFeed);
  queue(rapid);
  // V pairs L_setLongsV with travel limit B, and W pairs L_setLongsW with travel limit A.
  queueAxisLongs('V', L_setLongsV, kmsd::L_travelLimitB);
  queueAxisLongs('W', L_setLongsW, kmsd::L_travelLimitA);
  OutFrame outputs = acFrame('X');
  for (u32 i = 0; i < kAxisCount; ++i) {
    if (!present(i)) continue;
    outputs.u8v(static_cast<u8>(i));
    outputs.u32v(md.W(W_outputWords + i));
  }
  queue(outputs);
  OutFrame setupBytes = acFrame('Z');
  setupBytes.raw(md.BPtr(B_setupBytes), kSetupBytes);
  // Only this last frame carries HS_RESYNC.
  queue(setupBytes, HS_RESYNC);
}

}  // namespace

void link_QueueMachineDataSend() {
  for (u32 c = 0; c < link_ChannelCount(); ++c) {
    // Each entry is the channel's PC address followed by the two-byte command; the put's result is
    // not checked.
    u8 entry[3] = {static_cast<u8>(ADDR_PC_BASE + c), 0, 0};
    plat::PutU16(entry + 1, CMD_SEND_MACHINE_DATA);
    (void)util_RingPut(g_cmdQueue, entry, sizeof entry);
  }
}

void link_SendMachineData() {
  // Without the machine data block or a kernel channel, nothing is sent.
  if (!g_amsd || !g_kernelChannel) return;
  u8 x = linearReferenceAxis(), s = spindleAxis();
  sendScaling(x, s);
  sendDirectWords();
  queueFrames(x, s);
}

// Checks the data it is given rather than the kernel channel's.
int link_FindUnscalableAxis(const ChannelMachineData& md) {
  for (u32 axis = 0; axis < kAxisCount; ++axis) {
    bool axisPresent = md.axisMask() & (1u << axis);
    if (axisPresent && (md.axisScaleLength(axis) == 0 || md.axisScaleCounts(axis) == 0)) return static_cast<int>(axis);
  }
  return -1;
}
