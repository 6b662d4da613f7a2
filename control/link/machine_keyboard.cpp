/*
 * Drives the machine keyboard link in two protocols chosen by the input device type. USB and
 * new-generation COM keyboards use fixed four-byte frames with a checksum modulo 253. The bus and
 * older COM keyboards use variable-length old-protocol frames with an 8-bit sum.
 * kbd_PollMachineKeyboard reads and dispatches every waiting frame, then runs the watchdog, which
 * compares g_keyboardAliveTick (refreshed by key, alive and version frames) with the time of the
 * previous poll. kbd_RestartKeyboard puts the link in the restarted state and sends either a start
 * frame or an init frame plus the key table; the version answer sets the link running again. An
 * optional trace file logs new-protocol frames in both directions.
 */
#include "control/link/machine_keyboard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "control/link/bus_adapter.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_ring.h"
#include "control/link/input_devices.h"
#include "control/link/link_traces.h"
#include "control/link/serial_port.h"
#include "control/link/usb_keyboard.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/screen/screen_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

// Time of the last sign of life from the keyboard; both watchdog limits are measured from it.
u32 g_keyboardAliveTick = 0;
// Time of the previous poll, so a gap in polling is not taken for silence.
u32 g_keyboardPollTick = 0;
// Set while an old-protocol head has been read and its rest is still awaited.
u8 g_oldFramePartial = 0;

namespace {

// A running keyboard silent this long is reported; a restarted one gets kAnswerLimitMs to answer.
constexpr u32 kAliveLimitMs = 2000;
constexpr u32 kAnswerLimitMs = 4000;
constexpr u32 kDrainLimitMs = 100;
constexpr u32 kTurnAroundMs = 40;
constexpr u16 kComQueue = 128;
constexpr u16 kCodeSlaveError = 517, kCodeVersion = 519, kCodeKey = 532, kCodeAlive = 2001;
constexpr u16 kMsgSwVersion = 519;
constexpr u32 kKeyboardAlarmChannel = 0;

// Keyboard trace handle, -1 when closed; trace times count from s_traceStart.
int s_traceFile = -1;
u32 s_traceStart = 0;
// An old-protocol frame: head, rest and checksum.
u8 s_oldFrame[KBD_OLD_HEAD + KBD_OLD_MAX_REST];

u8 type() { return g_inputDeviceType; }
bool onUsb() { return type() == DEVICE_USB_KEYBOARD; }
bool onBus() { return type() == DEVICE_BUS_KEYBOARD; }
// COM keyboards are the device types from DEVICE_COM1_KEYBOARD up to, but not including,
// DEVICE_USB_KEYBOARD.
bool onCom() { return type() >= DEVICE_COM1_KEYBOARD && type() < DEVICE_USB_KEYBOARD; }
bool newProtocol() { return onUsb() || (onCom() && g_keyboardNewGeneration); }
u32 now() { return plat::GetTickCount(); }

// e.g. bytes 200, 100 and 10 sum to 310, which gives 57.
u8 checksum253(const u8* f) { return static_cast<u8>((f[0] + f[1] + f[2]) % 253); }
// Carries beyond 255 are dropped.
u8 sum8(const u8* bytes, u32 count) {
  u32 sum = 0;
  for (u32 i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<u8>(sum);
}

// Logs direction, id, both data bytes and the checksum, with the time in seconds since the trace
// was opened.
void traceFrame(char direction, const u8* f) {
  if (s_traceFile < 0) return;
  char line[96];
  const int n = std::snprintf(line, sizeof line, " %c | %3d  |0x%04X|0x%04X|0x%04X|% 4.3f\r\n", direction, f[0], f[1],
                              f[2], f[3], (now() - s_traceStart) / 1000.0);
  (void)plat::lwrite(s_traceFile, line, static_cast<u32>(n));
}

// Waits at most `limit` ms for the output queue of the COM port to drain.
void waitForDrain(u32 limit) {
  // Polls every millisecond; after the limit it returns even with bytes still queued.
  const u32 start = now();
  while (com_GetTxCount(g_inputDevice.port) > 0 && now() - start < limit) plat::Sleep(1);
}

// On USB the frame goes out as an 8-byte report padded with zeros, on COM as four bytes; for any
// other device nothing is sent.
void sendFrame(u8 id) {
  u8 frame[KBD_FRAME_SIZE];
  kbd_BuildFrame(frame, id, 0, 0);
  traceFrame('O', frame);
  if (onUsb()) {
    u8 report[8] = {};
    std::memcpy(report, frame, KBD_FRAME_SIZE);
    (void)kbd_WriteUsbReport(report, sizeof report, g_inputDevice.port);
  } else if (onCom()) {
    (void)com_Write(frame, KBD_FRAME_SIZE, kComQueue, g_inputDevice.port);
  }
}

// After a start or init frame on a COM port: the keyboard may send once the
// frame is out and RTS is up.
void turnLineAround() {
  if (!onCom()) return;
  waitForDrain(kDrainLimitMs);
  // If the drain timed out, the delay and RTS still follow.
  link_Delay(kTurnAroundMs);
  com_SetRts(g_inputDevice.port);
}

// The keyboard answered a restart.
void keyboardAnswered() {
  // Also restarts both watchdog clocks, so the running-state watchdog measures from this answer.
  g_inputDevice.linkState = KBD_LINK_RUNNING;
  (void)alm_ClearMessage(MSG_KEYBOARD_SILENT);
  alm_RemoveAlarm(ALARM_SYSTEM | ALARM_KEYBOARD, g_panelChannelIndex);
  g_inputDevice.errorCount = 0;
  g_keyboardState = 1;
  g_keyboardAliveTick = g_keyboardPollTick = now();
}

void postEntry(const u8* entry, u16 length) { (void)util_RingPut(g_cmdQueue, entry, length); }

void handleNewFrame(const u8* f, bool& endPoll) {
  switch (f[0]) {
    case KBD_FRAME_KEY: {
      u16 event;
      // A key frame that cannot be mapped ends the poll.
      if (!kbd_MapKeyFrame(&event, f[1], f[2])) {
        endPoll = true;
        return;
      }
      g_keyboardAliveTick = now();
      if (kbd_MapSpecialKey(&event)) kbd_QueueKey(event);
      return;
    }
    case KBD_FRAME_VERSION: {
      keyboardAnswered();
      // The version is posted as a 519 entry for channel 0's PC address, carrying the two version
      // bytes and two zero bytes.
      const u8 entry[] = {g_amsd->pcAddress(0), static_cast<u8>(kMsgSwVersion), static_cast<u8>(kMsgSwVersion >> 8),
                          f[1], f[2], 0, 0};
      postEntry(entry, sizeof entry);
      return;
    }
    case KBD_FRAME_ALIVE: g_keyboardAliveTick = now(); return;
    case KBD_FRAME_ERROR:
      // Error detail 2 or 3 is reported as an unknown command and any other value as a keyboard
      // error; either ends the poll.
      kbd_ReportLinkError(ALARM_KEYBOARD, f[1] == 2 || f[1] == 3 ? KBD_DETAIL_UNKNOWN_COMMAND : KBD_DETAIL_KEYBOARD_ERROR);
      endPoll = true;
      return;
    default: return;
  }
}

// Returns false when the poll ends for this cycle without the watchdog.
bool pollNewProtocol() {
  // Reads until no complete frame is waiting. Read or checksum errors are reported and stop the
  // reading but still let the watchdog run; after an end-of-poll frame, the watchdog runs only if
  // the link state is down.
  for (;;) {
    u8 f[KBD_FRAME_SIZE];
    const int n = kbd_ReadFrame(f);
    if (n == 0) return true;
    if (n < 0) {
      kbd_ReportLinkError(ALARM_KEYBOARD, onUsb() ? KBD_DETAIL_USB_READ : KBD_DETAIL_SERIAL);
      return true;
    }
    traceFrame('I', f);
    if (f[3] != checksum253(f)) {
      kbd_ReportLinkError(ALARM_KEYBOARD, KBD_DETAIL_CHECKSUM);
      return true;
    }
    bool endPoll = false;
    handleNewFrame(f, endPoll);
    if (endPoll) return g_inputDevice.linkState == KBD_LINK_DOWN;
  }
}

void oldFrameError(u32 detail) {
  // Drops any partly read frame, so the next read starts with a new head.
  g_oldFramePartial = 0;
  kbd_ReportLinkError(ALARM_KEYBOARD, detail);
}

// Reads one old-protocol frame into s_oldFrame; its length, or 0 while none
// is complete (or after an error).
u32 readOldFrame() {
  // A negative count is a port error.
  const int waiting = com_GetRxCount(g_inputDevice.port);
  if (waiting < 0) {
    oldFrameError(KBD_DETAIL_SERIAL);
    return 0;
  }
  if (!g_oldFramePartial) {
    // The head is read only once all KBD_OLD_HEAD bytes are waiting; its byte 0 is the total frame
    // length.
    if (waiting < static_cast<int>(KBD_OLD_HEAD)) return 0;
    if (com_Read(s_oldFrame, KBD_OLD_HEAD, g_inputDevice.port, COM_FILTER_NONE) != static_cast<int>(KBD_OLD_HEAD)) {
      oldFrameError(KBD_DETAIL_SERIAL);
      return 0;
    }
    // A length outside the frame's range cannot be framed: nothing of it is used.
    const u32 length = s_oldFrame[0];
    if (length < KBD_OLD_HEAD || length > KBD_OLD_HEAD + KBD_OLD_MAX_REST) {
      oldFrameError(KBD_DETAIL_CHECKSUM);
      return 0;
    }
    // A frame that is only a head is complete at once.
    if (length == KBD_OLD_HEAD) return length;
    g_oldFramePartial = 1;
    // Tries to read the rest right away; if it has not arrived, a later poll finishes the frame.
    return readOldFrame();
  }
  const u32 length = s_oldFrame[0];
  const u32 rest = length - KBD_OLD_HEAD;
  // Waits until the whole rest has arrived before reading any of it.
  if (waiting < static_cast<int>(rest)) return 0;
  u8 buffer[KBD_OLD_MAX_REST + 1];
  if (com_Read(buffer, static_cast<u16>(rest), g_inputDevice.port, COM_FILTER_NONE) != static_cast<int>(rest)) {
    oldFrameError(KBD_DETAIL_SERIAL);
    return 0;
  }
  std::memcpy(s_oldFrame + KBD_OLD_HEAD, buffer, rest);
  g_oldFramePartial = 0;
  return length;
}

// Channel of a PC address among channels 0-2; -1 for none.
int channelOfPcAddress(u8 address) {
  // Only the first three channels are searched.
  for (u32 c = 0; c < 3; ++c)
    if (g_amsd->pcAddress(c) == address) return static_cast<int>(c);
  return -1;
}

void handleOldFrame(const u8* f, u32 length) {
  // 2. Dispatch context.
  const u8 source = f[2];
  // Sources below 48 set the message source type by range (below 16 type 2, 16-31 type 3, 32-47
  // type 4); other sources leave the dispatch context unchanged.
  if (source < 48) {
    g_msgSourceType = source < 16 ? 2 : source < 32 ? 3 : 4;
    g_msgSourceAddress = source;
  }
  // A frame not addressed to channel 0's PC address raises system alarm 8 and is dropped.
  if (channelOfPcAddress(f[1]) != 0) {
    alm_RaiseSystemAlarm(8, kKeyboardAlarmChannel);
    return;
  }
  // 3. A frame of 5 bytes carries no whole code.
  if (length < KBD_OLD_HEAD + 1) return;
  // The code is the 16-bit value at byte 3.
  const u16 code = plat::GetU16(f + 3);
  if (code == kCodeVersion) keyboardAnswered();
  // Slave-error, version and key frames are posted as the destination byte followed by code and
  // data, without the length, source and checksum bytes: length - 3 bytes in all.
  if (code == kCodeSlaveError || code == kCodeVersion || code == kCodeKey) {
    u8 entry[KBD_OLD_HEAD + KBD_OLD_MAX_REST];
    entry[0] = f[1];
    std::memcpy(entry + 1, f + 3, length - 4);
    postEntry(entry, static_cast<u16>(length - 3));
  } else if (code == kCodeAlive) {
    g_keyboardAliveTick = now();
  }
}

void pollOldProtocol() {
  for (;;) {
    // 1.
    const u32 length = readOldFrame();
    if (length == 0) return;
    // The last byte must equal the 8-bit sum of all bytes before it; a mismatch drops the frame
    // and ends this poll.
    if (sum8(s_oldFrame, length - 1) != s_oldFrame[length - 1]) {
      oldFrameError(KBD_DETAIL_CHECKSUM);
      return;
    }
    // Each accepted frame is recorded in the bus trace as received before it is handled.
    trace_WriteBusFrame(s_oldFrame, 0);
    handleOldFrame(s_oldFrame, length);
  }
}

// Step 3 of the poll: the alive and answer watchdogs.
void runWatchdog() {
  const u32 t = now();
  // e.g. with the last alive at 0, a poll at 2100 ms whose previous poll was at 2000 reports
  // silence; if the previous poll was at 0, the pause in polling suppresses the report.
  if (g_inputDevice.linkState == KBD_LINK_RUNNING) {
    // A pause of the polling itself (a modal dialog) is no silence.
    if (t - g_keyboardPollTick < kAliveLimitMs && t - g_keyboardAliveTick >= kAliveLimitMs) {
      g_oldFramePartial = 0;
      kbd_ReportLinkError(ALARM_KEYBOARD, KBD_DETAIL_SILENT);
    }
  } else if (g_inputDevice.linkState == KBD_LINK_RESTARTED && t - g_keyboardAliveTick >= kAnswerLimitMs) {
    // A restarted keyboard that has not answered within 4 s of the restart is reported silent.
    kbd_ReportKeyboardSilent(MSG_KEYBOARD_SILENT);
  }
  // This poll's time is stored in every state, including one without a check.
  g_keyboardPollTick = t;
}

// An old-protocol frame from the PC: [L][32][PC address][letter][data]; on
// a COM port with its checksum, L counting it.
u32 buildOldFrame(u8* frame, u8 letter, const u8* data, u32 count) {
  // e.g. 2 data bytes on a COM port give length 4 + 2 + 1 = 7, with the sum of bytes 0-5 in byte
  // 6; on the bus the length is 6 and no sum is added.
  const u32 length = 4 + count + (onCom() ? 1 : 0);
  frame[0] = static_cast<u8>(length);
  frame[1] = KEYBOARD_BUS_ADDRESS;
  frame[2] = g_amsd->pcAddress(g_kernelChannelIndex);
  frame[3] = letter;
  std::memcpy(frame + 4, data, count);
  if (onCom()) frame[length - 1] = sum8(frame, length - 1);
  return length;
}

// True when the frame went out; false when there is no room now.
bool trySendOld(const u8* frame, u32 length) {
  if (onBus()) {
    // On the bus a frame goes out only when the transmit buffer has room for all of it; only COM
    // writes are traced here as sent.
    if (link_GetTxFree(KEYBOARD_BUS_ADDRESS) < static_cast<i16>(length)) return false;
    (void)link_SendFrame(frame);
    return true;
  }
  if (com_Write(frame, static_cast<u16>(length), kComQueue, g_inputDevice.port) < 0) return false;
  trace_WriteBusFrame(frame, 1);
  return true;
}

// Step 4 of the restart: the key table in blocks of at most 23 keys; false
// when the keyboard was given up.
bool sendKeyTable() {
  // Each block holds a count byte, an 'E' marker on the last block, then per key its number, bit
  // 15 of yField and its 16-bit code. With 23 keys per block, 50 keys go as 23, 23 and 4; an empty
  // table still sends one block of 0 keys marked 'E'.
  const auto& keys = g_keyDefinitions.keys;
  u32 first = 0;
  do {
    const u32 n = std::min<u32>(KBD_KEYS_PER_BLOCK, static_cast<u32>(keys.size()) - first);
    const bool last = first + n == keys.size();
    u8 data[2 + 4 * KBD_KEYS_PER_BLOCK] = {static_cast<u8>(n), static_cast<u8>(last ? 'E' : 0)};
    for (u32 i = 0; i < n; ++i) {
      const KeyEntry& k = keys[first + i];
      u8* e = data + 2 + 4 * i;
      e[0] = k.keyNumber;
      e[1] = static_cast<u8>(k.yField >> 15);
      plat::PutU16(e + 2, k.keyCode);
    }
    u8 frame[8 + sizeof data];
    const u32 length = buildOldFrame(frame, 'K', data, 2 + 4 * n);
    // A block that cannot go out is retried every millisecond until 4 s after g_keyboardAliveTick.
    // The keyboard is then given up, with an alarm on the bus or a silence report on COM.
    while (!trySendOld(frame, length)) {
      if (now() - g_keyboardAliveTick >= kAnswerLimitMs) {
        if (onBus())
          alm_RaiseSystemAlarm(ALARM_KEYBOARD, g_panelChannelIndex);
        else
          kbd_ReportKeyboardSilent(MSG_KEYBOARD_SILENT);
        return false;
      }
      plat::Sleep(1);
    }
    first += n;
  } while (first < keys.size());
  return true;
}

}  // namespace

void kbd_BuildFrame(u8* frame, u8 id, u8 data1, u8 data2) {
  frame[0] = id;
  frame[1] = data1;
  frame[2] = data2;
  // The checksum covers the three bytes just written.
  frame[3] = checksum253(frame);
}

// Returns the frame size, 0 while no complete frame is waiting, or a negative value on a read
// error.
int kbd_ReadFrame(u8* frame) {
  if (onUsb()) {
    u8 report[8];
    const i32 n = kbd_ReadUsbReport(report, sizeof report, g_inputDevice.port);
    if (n <= 0) return n;
    // A report too short for a frame is as bad as a wrong checksum.
    if (n < static_cast<i32>(KBD_FRAME_SIZE)) std::memset(report + n, 0xFF, KBD_FRAME_SIZE - n);
    std::memcpy(frame, report, KBD_FRAME_SIZE);
    return KBD_FRAME_SIZE;
  }
  const int waiting = com_GetRxCount(g_inputDevice.port);
  if (waiting < 0) return -1;
  // COM bytes are read only once a whole frame is waiting.
  if (waiting < static_cast<int>(KBD_FRAME_SIZE)) return 0;
  u8 buffer[KBD_FRAME_SIZE + 1];
  if (com_Read(buffer, KBD_FRAME_SIZE, g_inputDevice.port, COM_FILTER_NONE) != static_cast<int>(KBD_FRAME_SIZE))
    return -1;
  std::memcpy(frame, buffer, KBD_FRAME_SIZE);
  return KBD_FRAME_SIZE;
}

// Flag bit 0 means pressed. With bits 0x30 the key is looked up in the table: a press gives its
// code, and a release gives the code with KEY_RELEASED only when the low byte is 0xFF. Bit 0x40
// maps pressed keys 0-11 and bit 0x80 pressed keys 0-22 to generated codes; e.g. key 3 gives
// 0x23FE under 0x40 and 0x04FE under 0x80. The result is 0 with the event untouched when no rule
// applies.
u8 kbd_MapKeyFrame(u16* event, u8 keyNumber, u8 flags) {
  const bool pressed = flags & 0x01;
  if (flags & 0x30) {
    for (const KeyEntry& k : g_keyDefinitions.keys) {
      if (k.keyNumber != keyNumber) continue;
      if (pressed) {
        *event = k.keyCode;
        return 1;
      }
      if ((k.keyCode & 0xFF) != 0xFF) return 0;
      *event = k.keyCode | KEY_RELEASED;
      return 1;
    }
    return 0;
  }
  if ((flags & 0x40) && pressed && keyNumber <= 11) {
    *event = static_cast<u16>((keyNumber << 8) | 0x20FE);
    return 1;
  }
  if ((flags & 0x80) && pressed && keyNumber <= 22) {
    *event = static_cast<u16>(((keyNumber + 1) << 8) | 0xFE);
    return 1;
  }
  return 0;
}

void kbd_PollMachineKeyboard() {
  if (newProtocol()) {
    // When the new-protocol poll ends early, the watchdog and the poll tick are skipped for this
    // cycle.
    if (!pollNewProtocol()) return;
  } else {
    pollOldProtocol();
  }
  runWatchdog();
}

void kbd_SendStartFrame() {
  sendFrame(KBD_FRAME_START);
  turnLineAround();
}

void kbd_SendStopFrame() {
  sendFrame(KBD_FRAME_STOP);
  // On COM this waits up to 100 ms for the stop frame to leave.
  if (onCom()) waitForDrain(kDrainLimitMs);
}

void kbd_RestartKeyboard() {
  // A device waiting for its reopen is restarted by the reopen itself.
  if (!kbd_IsKeyboardDevice() || g_inputDevice.reopenRequest) return;
  // 1.
  g_inputDevice.linkState = KBD_LINK_RESTARTED;
  // 2. 3.
  u8 frame[8];
  // The new protocol sends a start frame; in the restarted state the watchdog then waits for the
  // version answer.
  if (newProtocol()) {
    kbd_SendStartFrame();
    g_keyboardAliveTick = now();
  } else {
    // The old protocol sends one init frame carrying channel 0's PC address, then the key table
    // once the line has turned around.
    const u8 channel0 = g_amsd->pcAddress(0);
    (void)trySendOld(frame, buildOldFrame(frame, 'I', &channel0, 1));
    g_keyboardAliveTick = now();
    turnLineAround();
    // 4.
    if (!sendKeyTable()) return;
  }
  // 5.
  if (!onCom()) return;
  // On COM the restart waits until everything queued has left the port, and gives up with a
  // silence report 4 s after the alive tick.
  while (com_GetTxCount(g_inputDevice.port) > 0) {
    if (now() - g_keyboardAliveTick >= kAnswerLimitMs) return kbd_ReportKeyboardSilent(MSG_KEYBOARD_SILENT);
    plat::Sleep(1);
  }
}

void kbd_OpenKeyboardTrace() {
  // Reopening replaces any open trace, and its times count from this call.
  kbd_CloseKeyboardTrace();
  s_traceFile = plat::lcreat((std::string(g_programFolder ? g_programFolder : "") + "_keybtr.dbg").c_str());
  if (s_traceFile < 0) return;
  s_traceStart = now();
  const std::string rule79(79, '='), rule40(40, '-');
  const std::string head = rule79 + "\r\n" +
                           "===                      Trace File for Keyboard Data                       ===\r\n" +
                           rule79 + "\r\n\r\n" + "Dir|  ID  |Data 1|Data 2|  CS  |  Time  \r\n" + rule40 + "\r\n";
  (void)plat::lwrite(s_traceFile, head.data(), static_cast<u32>(head.size()));
}

void kbd_CloseKeyboardTrace() {
  if (s_traceFile >= 0) plat::lclose(s_traceFile);
  s_traceFile = -1;
}

void kbd_ResetKeyboardProtocolForTest() {
  kbd_CloseKeyboardTrace();
  // Clears the watchdog clocks and any partly read old frame as well as the trace.
  g_keyboardAliveTick = g_keyboardPollTick = 0;
  g_oldFramePartial = 0;
}
