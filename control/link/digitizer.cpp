/*
 * Drives a serial digitizer tablet used as an input device. dig_Open claims the COM port and
 * dig_Init resets the tablet and sets initPending. dig_ReadPackets is then polled until the first
 * packet with a nonzero position sets the scale so that this position becomes 1024 pen units.
 * After that each packet updates the pen buttons and position in g_digitizer. dig_HandleButtons
 * turns button edges into queued keys by hit-testing the key areas of the calibrated overlay.
 * Holding both buttons for 3 s starts a two-point calibration instead. The calibration is kept as
 * four words in g_aset, and the overlay scales derive from it and the key definitions' extents.
 */
#include "control/link/digitizer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/link/bus_adapter.h"
#include "control/link/input_devices.h"
#include "control/link/serial_port.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/ini_files.h"
#include "control/shell/nc_step.h"
#include "control/shell/shutdown.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/profile.h"

DigitizerState g_digitizer;

namespace {

constexpr u32 kInitAnswerMs = 2500;
constexpr u32 kDrainMs = 2500;
constexpr u32 kCalibrationHoldMs = 3000;
constexpr u32 kCloseDrainMs = 200;
constexpr u16 kQueue = 128;
enum Calibration : u32 { kOriginX, kOriginY, kWidth, kHeight };

int s_traceFile = -1;
u32 s_traceStart = 0;

u32 now() { return plat::GetTickCount(); }
i32 port() { return g_inputDevice.port; }
// COM1's device type gives 1; g_comOwner is indexed by this number minus 1.
u8 comNumber() { return static_cast<u8>(g_inputDeviceType - DEVICE_COM1_DIGITIZER + 1); }


void beep(u32 times) {
  for (u32 i = 0; i < times; ++i) g_shellUi.beep();
}

// Waits for the transmit queue to empty; returns false once limit milliseconds have passed.
bool drained(u32 limit) {
  const u32 start = now();
  while (com_GetTxCount(port()) > 0) {
    if (now() - start >= limit) return false;
    plat::Sleep(1);
  }
  return true;
}

void openTrace() {
  // When the file cannot be created, s_traceFile stays negative and tracing is off.
  s_traceFile = plat::lcreat((std::string(g_programFolder ? g_programFolder : "") + "_digitr.dbg").c_str());
  if (s_traceFile < 0) return;
  s_traceStart = now();
  const std::string rule78(78, '='), rule45(45, '-');
  const std::string head = rule78 + "\r\n" +
                           "===                   Aufzeichnung der Digitizer-Kommandos                 ===\r\n" +
                           rule78 + "\r\n\r\n" + "Button|X-Position|Y-Position|Bereich|  Zeit\r\n" + rule45 + "\r\n";
  (void)plat::lwrite(s_traceFile, head.data(), static_cast<u32>(head.size()));
}

void closeTrace() {
  if (s_traceFile >= 0) plat::lclose(s_traceFile);
  s_traceFile = -1;
}

// Raw tablet units to pen units, rounded; never beyond the u16 range.
u16 toPen(u32 raw, f32 scale) {
  // Rounded half up. Example: raw 2049 at scale 2.0 gives floor(1024.5 + 0.5) = 1025. Values at or
  // above 65535 are clamped.
  const f64 pen = std::floor(raw / static_cast<f64>(scale) + 0.5);
  return pen >= 65535.0 ? 65535 : static_cast<u16>(pen);
}

void tracePacket(const u8* p) {
  if (s_traceFile < 0) return;
  char line[96];
  // Each coordinate comes in two 7-bit bytes. Example: p[2]=3 and p[1]=5 give 389.
  const u32 x = p[2] * 128u + p[1], y = p[4] * 128u + p[3];
  const int n = std::snprintf(line, sizeof line, "   %d  | % 8d | %8d |   %d   |% 4.3lf\r\n", p[0] & 0x07,
                              toPen(x, g_digitizer.scaleX), toPen(y, g_digitizer.scaleY), (p[0] >> 6) & 1,
                              (now() - s_traceStart) / 1000.0);
  (void)plat::lwrite(s_traceFile, line, static_cast<u32>(n));
}

void takePacket(const u8* p) {
  DigitizerState& d = g_digitizer;
  const u8 buttons = p[0] & 0x07;
  const bool outOfRange = p[0] & 0x40;
  // 4. The position is taken only when the buttons change.
  if (buttons != d.penButtons && (!outOfRange || d.initPending)) {
    d.penButtons = buttons;
    d.penX = toPen(p[2] * 128u + p[1], d.scaleX);
    d.penY = toPen(p[4] * 128u + p[3], d.scaleY);
  }
  // 5. The first packet's position becomes 1024 pen units; a packet at 0
  // would make a scale of 0 and cannot end the initialisation.
  if (d.initPending && d.penX != 0 && d.penY != 0) {
    d.initPending = 0;
    // Example: at scale 1.0, a first position of 2048 gives a scale of 2.0, so that point reads as
    // 1024 afterwards.
    d.scaleX = d.penX / 1024.0f;
    d.scaleY = d.penY / 1024.0f;
  }
}

// Reads one framed packet into p; 1 read, 0 none waiting, -1 not framed or
// a read failure.
int readPacket(u8* p) {
  const int waiting = com_GetRxCount(port());
  // A negative count is a read failure; fewer bytes than a packet means nothing is waiting yet.
  if (waiting < static_cast<int>(DIG_PACKET_SIZE)) return waiting < 0 ? -1 : 0;
  u8 buffer[DIG_PACKET_SIZE + 1];
  if (com_Read(buffer, DIG_PACKET_SIZE, port(), COM_FILTER_NONE) != static_cast<int>(DIG_PACKET_SIZE)) return -1;
  std::memcpy(p, buffer, DIG_PACKET_SIZE);
  // 2. Resynchronisation on the first byte with bit 7.
  u32 k = 0;
  while (k < DIG_PACKET_SIZE && !(p[k] & 0x80)) ++k;
  if (k == DIG_PACKET_SIZE) return -1;
  if (k == 0) return 1;
  if (com_GetRxCount(port()) < static_cast<int>(k)) return -1;
  std::memmove(p, p + k, DIG_PACKET_SIZE - k);
  if (com_Read(buffer, static_cast<u16>(k), port(), COM_FILTER_NONE) != static_cast<int>(k)) return -1;
  std::memcpy(p + DIG_PACKET_SIZE - k, buffer, k);
  return 1;
}

void closePortOnly() {
  com_ClosePort(port());
  g_comOwner[comNumber() - 1] = COM_OWNER_FREE;
  g_inputDevice.port = -1;
  g_inputDevice.openBits &= static_cast<u8>(~INPUT_PORT_OPEN);
}

// Calibrated: an overlay of some size, and key definitions with extents to
// scale it by.
bool calibrated() {
  return dig_Calibration(kWidth) != 0 && dig_Calibration(kHeight) != 0 && g_keyDefinitions.extentX != 0 &&
         g_keyDefinitions.extentY != 0;
}

// Index order follows Calibration: origin X, origin Y, width, height.
void setCalibration(u32 i, u16 v) { g_aset->SetW(aset::W_digitizer + i, v); }

void toggleBeep() {
  g_digitizerBeep = !g_digitizerBeep;
  // The new state is written as ON/OFF under Options in the project ini.
  const std::string ini = std::string(g_settingDir ? g_settingDir : "") + PROJECT_INI_NAME;
  (void)plat::WriteProfileString("Options", "DigitizerBeep", g_digitizerBeep ? "ON" : "OFF", ini.c_str());
}

void press() {
  DigitizerState& d = g_digitizer;
  // During calibration the first press stores the origin and the second stores the size from it.
  // Example: origin (100,200) and second point (900,700) give 800 by 500. A second point not
  // beyond the origin on both axes stores size 0, which leaves the overlay uncalibrated.
  if (d.calibState == 2) {
    beep(4);
    if (d.calibPoints++ == 0) {
      setCalibration(kOriginX, d.penX);
      setCalibration(kOriginY, d.penY);
      return;
    }
    const bool beyond = d.penX >= dig_Calibration(kOriginX) && d.penY >= dig_Calibration(kOriginY);
    setCalibration(kWidth, beyond ? static_cast<u16>(d.penX - dig_Calibration(kOriginX)) : 0);
    setCalibration(kHeight, beyond ? static_cast<u16>(d.penY - dig_Calibration(kOriginY)) : 0);
    if (dig_UpdateOverlayScale() && calibrated()) (void)alm_ClearMessage(MSG_DIGITIZER_UNCALIBRATED);
    g_saveRequest = 1;
    d.calibState = 0;
    return;
  }
  u16 event;
  // Outside calibration the pen position is hit-tested. The beep-toggle key is handled here; other
  // keys are queued only when kbd_MapSpecialKey accepts them.
  d.lastHit = dig_FindKeyArea(d.penX, d.penY, &event);
  if (!d.lastHit) return;
  d.lastKey = event;
  if (g_digitizerBeep) beep(1);
  if (event == DIG_KEY_TOGGLE_BEEP) return toggleBeep();
  if (kbd_MapSpecialKey(&event)) kbd_QueueKey(event);
}

void release() {
  const DigitizerState& d = g_digitizer;
  // A release is queued only for a hit key whose low byte is 0xFF, and never during calibration.
  if (d.lastHit && (d.lastKey & 0xFF) == 0xFF && d.calibState != 2) kbd_QueueKey(d.lastKey | KEY_RELEASED);
}

}  // namespace

u16 dig_Calibration(u32 i) { return g_aset ? g_aset->W(aset::W_digitizer + i) : 0; }

void dig_ResetState() {
  closeTrace();
  // Also closes the trace; the scales start at 1.0 so that the first packet is converted unscaled.
  g_digitizer = DigitizerState{};
  g_digitizer.scaleX = g_digitizer.scaleY = 1.0f;
}

bool dig_Open(bool atStart) {
  // 1.
  DigitizerState& d = g_digitizer;
  d.calibState = d.calibPoints = d.lastHit = d.buttonDown = d.buttonWasDown = 0;
  if (g_digitizerTraceOn) openTrace();
  // 2.
  const u8 n = comNumber();
  const std::string name = "COM" + std::to_string(n);
  // A port owned by another user fails the open; at start the application quits with an error.
  if (g_comOwner[n - 1] != COM_OWNER_FREE) {
    if (atStart) app_QuitWithError(TEXT_DIGITIZER_PORT_OWNED, name.c_str());
    return false;
  }
  g_comOwner[n - 1] = COM_OWNER_INPUT_DEVICE;
  // 9600 baud, 8 data bits, one stop bit, odd parity; ownership is released again if the open
  // fails.
  g_inputDevice.port = com_OpenPort(n, 9600, 8, COM_STOP_ONE, COM_PARITY_ODD, 25600, kQueue, 1,
                                    g_digitizerControl ? 1 : 0, g_digitizerProtocol);
  if (g_inputDevice.port < 0) {
    g_comOwner[n - 1] = COM_OWNER_FREE;
    if (atStart) app_QuitWithError(TEXT_PORT_NOT_OPENED, name.c_str());
    return false;
  }
  g_inputDevice.openBits |= INPUT_PORT_OPEN;
  // 3.
  bool answered = dig_Init() == 0;
  const u32 start = now();
  while (answered && d.initPending) {
    (void)dig_ReadPackets();
    if (dio_GetComErrorFlag() || now() - start >= kInitAnswerMs) answered = false;
    if (d.initPending) plat::Sleep(1);
  }
  if (!answered) {
    alm_SetMessage(MSG_DIGITIZER_ERROR);
    closePortOnly();
    // The port is closed either way. Returns atStart, so a failed answer counts as a failure only
    // outside the start.
    return atStart;
  }
  // 4.
  if (!dig_UpdateOverlayScale() || !calibrated()) alm_SetMessage(MSG_DIGITIZER_UNCALIBRATED);
  return true;
}

void dig_Close() {
  const u8 b = 'B';
  (void)com_Write(&b, 1, kQueue, port());
  (void)drained(kCloseDrainMs);
  closePortOnly();
  closeTrace();
}

int dig_Init() {
  const u8 zero = 0;
  // Sends a zero byte and waits 500 ms, then sends the init string.
  if (com_Write(&zero, 1, kQueue, port()) != 1) return -1;
  link_Delay(500);
  static constexpr u8 kInit[] = {'@', 'R', 'F', 'b', 'h', 'a'};
  if (com_Write(kInit, sizeof kInit, kQueue, port()) != static_cast<int>(sizeof kInit)) return -1;
  // 0xFF differs from any 3-bit button value, so the first packet always counts as a button
  // change.
  g_digitizer.penButtons = 0xFF;
  u8 discard[257];
  while (com_Read(discard, 256, port(), COM_FILTER_NONE) > 0) {
  }
  // Received bytes are flushed before the wait for the transmit queue to drain.
  if (!drained(kDrainMs)) return -1;
  g_digitizer.initPending = 1;
  return 0;
}

int dig_ReadPackets() {
  // 1.
  dio_ClearComErrorFlag();
  // Result: 1 when any packet was taken, 0 when none waited, -1 on a framing or read failure. A
  // failure also overrides packets already taken in the same call.
  int result = 0;
  for (;;) {
    u8 p[DIG_PACKET_SIZE];
    const int r = readPacket(p);
    if (r == 0) break;
    if (r < 0) {
      result = -1;
      break;
    }
    // 3.-5.
    tracePacket(p);
    takePacket(p);
    result = 1;
  }
  // 6.
  if (dio_GetComErrorFlag()) {
    alm_SetMessage(MSG_DIGITIZER_ERROR);
    // A tablet that went away is closed and looked for again every 3 s.
    if (com_PortLost(port())) {
      closePortOnly();
      kbd_RequestReopen();
    }
  }
  return result;
}

void dig_HandleButtons() {
  DigitizerState& d = g_digitizer;
  // 1. Both buttons held for 3 s start the calibration.
  if ((d.penButtons & 0x03) == 0x03) {
    // State 0 starts the 3 s timer. After that, state 2 resets the points, beeps 10 times and
    // waits 1 s. While both buttons are held, no key handling takes place.
    if (d.calibState == 0) {
      d.calibState = 1;
      d.calibTick = now();
    } else if (d.calibState == 1 && now() - d.calibTick >= kCalibrationHoldMs) {
      d.calibState = 2;
      d.calibPoints = 0;
      beep(10);
      link_Delay(1000);
    }
    return;
  }
  // 2.
  d.buttonDown = d.penButtons & 0x01;
  // Letting go before 3 s cancels the pending calibration.
  if (d.calibState == 1) d.calibState = 0;
  // 3.
  if (d.buttonDown == d.buttonWasDown) return;
  d.buttonWasDown = d.buttonDown;
  if (d.buttonDown)
    press();
  else
    release();
}

u8 dig_FindKeyArea(u16 x, u16 y, u16* event) {
  if (!calibrated()) {
    alm_SetMessage(MSG_DIGITIZER_UNCALIBRATED);
    return 0;
  }
  const DigitizerState& d = g_digitizer;
  const f32 sx = d.overlayScaleX, sy = d.overlayScaleY;
  for (const KeyEntry& k : g_keyDefinitions.keys) {
    // Area index: bits 12-15 of xField give bits 0-3 and bits 12-14 of yField give bits 4-6.
    // Example: xField 0x2123 and yField 0x1050 give area 18. An index beyond the area table ends
    // the search with no hit.
    const u32 area = (k.xField >> 12) | ((k.yField & 0x7000) >> 8);
    if (area >= g_keyDefinitions.areas.size()) return 0;
    const AreaSize& a = g_keyDefinitions.areas[area];
    // Overlay coordinates are scaled, rounded and shifted by the calibration origin; the edges are
    // inclusive.
    const i32 left = static_cast<i32>((k.xField & 0x0FFF) * sx + 0.5f + dig_Calibration(kOriginX));
    const i32 right = left + static_cast<i32>(a.width * sx + 0.5f);
    const i32 top = static_cast<i32>((k.yField & 0x0FFF) * sy + 0.5f + dig_Calibration(kOriginY));
    const i32 bottom = top + static_cast<i32>(a.height * sy + 0.5f);
    if (left <= x && x <= right && top <= y && y <= bottom) {
      *event = k.keyCode;
      return 1;
    }
  }
  return 0;
}

bool dig_UpdateOverlayScale() {
  DigitizerState& d = g_digitizer;
  // An extent of 0 would divide by zero: the overlay counts as uncalibrated
// (the stored calibration is kept).
  if (g_keyDefinitions.extentX == 0 || g_keyDefinitions.extentY == 0) {
    d.overlayScaleX = d.overlayScaleY = 0;
    return false;
  }
  // Example: a calibrated width of 800 over an extent of 400 gives a scale of 2.0.
  d.overlayScaleX = static_cast<f32>(dig_Calibration(kWidth)) / g_keyDefinitions.extentX;
  d.overlayScaleY = static_cast<f32>(dig_Calibration(kHeight)) / g_keyDefinitions.extentY;
  return true;
}
