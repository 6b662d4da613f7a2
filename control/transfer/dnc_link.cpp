// The DNC link: the port, building and sending frames, the short answers and
// the two-phase reception that feeds the command interpreter.
//
// Reception reads a frame in two parts: first the 8-byte header, once the
// driver holds 8 bytes, then (when the header announces data) the L data
// bytes, once the driver holds L bytes. Between the two the mode word carries
// DNC_MODE_HEADER and DNC_MODE_AWAIT_DATA, and data that do not follow within
// a second are answered 'N','V' 5. In the reduced ASCII form every byte below
// '0' is dropped on reading, so a part may come out short; its missing bytes
// are read at once when the driver holds them, else gathered over the next
// cycles for at most 100 ms instead of waiting in one cycle, so that a host
// cannot hold the control cycle with trickling bytes.
//
// Safe forms against a host that misbehaves:
// - a header announcing more data than a frame holds is answered 'N','V' 5
//   and the bytes waiting behind it are dropped with it;
// - the bytes of a part that stop arriving (a truncated frame) are dropped
//   after a second, and so is what waits behind a frame with data whose
//   checksum is wrong, so that the next frame starts in step again;
// - at most kFramesPerCycle frames are taken in one cycle, so that a flood
//   leaves the rest of the cycle its time.
#include <cstring>

#include "control/link/serial_port.h"
#include "control/nc/block_executor.h"
#include "control/operator/keys.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/dnc.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

DncState g_dnc;

namespace {

constexpr u16 kRxQueue = 1024, kTxQueue = 2048;
// Reception steps of one cycle (a frame with data takes two).
constexpr u32 kFramesPerCycle = 16;
constexpr u32 kStepsPerCycle = 2 * kFramesPerCycle;

// Operator messages of the link.
constexpr u32 MSG_LINE_LOST = 23, MSG_PORT_OPEN_FAILED = 24, MSG_PORT_SETTINGS = 25, MSG_PORT_OWNED = 26;

// DNC line settings in the global setting block (bytes 225-227).
constexpr u32 B_dncDataBits = 95, B_dncStopBits = 96, B_dncParity = 97;

bool PortValid() { return g_dnc.portNumber >= 1 && g_dnc.portNumber <= kComPortCount; }

u32 Now() { return plat::GetTickCount(); }

bool MessageSet(u32 n) { return (g_opMessages[n / 8] >> (n % 8)) & 1; }

// The data length of a frame built here (the reduced ASCII form sends L + '0').
u16 SentLength(const DncFrame& frame) {
  return g_dnc.reducedAscii ? u16(u8(frame.bytes[DNC_LENGTH] - '0')) : plat::GetU16(frame.bytes + DNC_LENGTH);
}

void FinishHeader(DncFrame& frame, u16 length, u8 command, u8 sub) {
  frame.bytes[DNC_COMMAND] = command;
  frame.bytes[DNC_SUB] = sub;
  frame.bytes[DNC_CHECKSUM] = dnc_ComputeChecksum(frame, kDncHeaderSize + length);
}

void DropPartialFrame() {
  dnc_Clear(g_dnc.mode, DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA);
  g_dnc.partKept = 0;
  g_dnc.stallCount = 0;
}

// Throws away what the driver holds now (no more: a flooding host must not
// keep this loop going).
u32 DropWaitingInput() {
  u8 scrap[kDncMaxData + 1];
  u32 kept = 0;
  for (i32 waiting = com_GetRxCount(g_dnc.portHandle); waiting > 0; waiting -= i32(kDncMaxData)) {
    const u16 take = u16(waiting < i32(kDncMaxData) ? waiting : kDncMaxData);
    const int n = com_Read(scrap, take, g_dnc.portHandle, g_dnc.reducedAscii ? COM_FILTER_BELOW_DIGITS : COM_FILTER_NONE);
    if (n < 0) break;
    kept += u32(n);
  }
  return kept;
}

void Refuse(u8 code) {
  DropPartialFrame();
  dnc_Answer(false, 'V', code);
}

// Step 4b/c: a complete frame is traced, then its checksum decides.
i16 CompleteFrame(const DncFrame& frame) {
  const u16 length = dnc_DataLength(frame);
  dnc_TraceFrame(frame, DNC_TRACE_INPUT);
  dnc_Clear(g_dnc.mode, DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA);
  if (dnc_ComputeChecksum(frame, kDncHeaderSize + length) != frame.bytes[DNC_CHECKSUM]) {
    // Data may have been completed from the next frame (behind a cut one):
    // what waits then is out of step.
    if (length > 0) (void)DropWaitingInput();
    dnc_Answer(false, 'V', DNC_NV_CHECKSUM);
    return 0;
  }
  return i16(kDncHeaderSize + length);
}

// Step 5 and the stalled part: nothing complete has arrived.
void CheckSilence(i32 waiting) {
  if ((g_dnc.mode & DNC_MODE_AWAIT_DATA) && Now() - g_dnc.headerTick >= kDncDataTimeoutMs) {
    (void)DropWaitingInput();  // the cut frame's data, not the next header
    Refuse(DNC_NV_INCOMPLETE);
    return;
  }
  if (waiting <= 0 || (g_dnc.mode & DNC_MODE_AWAIT_DATA)) {
    g_dnc.stallCount = 0;
    return;
  }
  // Part of a header waits and nothing has come for a second: a truncated
  // frame. Bytes below '0' alone (a CR LF after the last frame) are no frame.
  if (waiting != g_dnc.stallCount) {
    g_dnc.stallCount = waiting;
    g_dnc.stallTick = Now();
  } else if (Now() - g_dnc.stallTick >= kDncDataTimeoutMs) {
    g_dnc.stallCount = 0;
    if (DropWaitingInput() > 0) dnc_Answer(false, 'V', DNC_NV_INCOMPLETE);
  }
}

// The host missed a frame. Once per failure (until a write goes out again):
// message 23, and while DNC mode is on the channel is reset, since the host
// runs the machine then; with DNC mode off the operator does.
void WriteFailed() {
  if (g_dnc.writeFailed) return;
  g_dnc.writeFailed = true;
  if (!MessageSet(MSG_LINE_LOST)) alm_SetMessage(MSG_LINE_LOST);
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!(g_dnc.mode & DNC_MODE_ON) || !ch || (ch->stateBits & 0x02)) return;
  const u8 payload[2] = {1, 2};
  key_PostCommand(MSG_RESET, payload);
}

// The time-out of a pending command while DNC mode is off: the refusal
// would not answer it there, and the link would refuse every later machine
// command for good; so the link ends it itself.
void EndTimedOutCommandWhileOff() {
  // A DNC-on sequence that told the PLC already takes that back.
  if ((g_dnc.mode & DNC_MODE_SEQ_ON) && (g_dnc.mode & DNC_MODE_SEQUENCE)) dnc_SendPlcMode(0);
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_PENDING | DNC_CMD_ANSWER_DUE | DNC_CMD_REFUSED);
  dnc_Clear(g_dnc.mode, DNC_MODE_SEQUENCES);
  g_dnc.awaitMask = 0;
  dnc_Answer(false, g_dnc.lastCommand, DNC_NO_CODE);
}

}  // namespace

u16 dnc_DataLength(const DncFrame& frame) {
  return g_dnc.reducedAscii ? u16(frame.bytes[DNC_LENGTH] & 0xCF) : plat::GetU16(frame.bytes + DNC_LENGTH);
}

u8 dnc_ComputeChecksum(const DncFrame& frame, u32 count) {
  u32 sum = 0;
  for (u32 i = 1; i < count && i < kDncFrameSize; ++i) sum += frame.bytes[i];
  return g_dnc.reducedAscii ? u8(sum % 64 + '0') : u8(sum);
}

void dnc_BuildHeader(DncFrame& frame, u16 length, u8 command, u8 sub) {
  if (g_dnc.reducedAscii) {
    frame.bytes[DNC_PACKET] = kDncLastPacket;
    frame.bytes[DNC_MESSAGE] = frame.bytes[DNC_MESSAGE + 1] = '0';
    frame.bytes[DNC_LENGTH] = u8(length + '0');
    frame.bytes[DNC_LENGTH + 1] = '0';
  } else {
    frame.bytes[DNC_PACKET] = g_dnc.packetCounter;
    if (g_dnc.packetCounter != kDncLastPacket) ++g_dnc.packetCounter;
    plat::PutU16(frame.bytes + DNC_MESSAGE, g_dnc.messageCounter++);
    plat::PutU16(frame.bytes + DNC_LENGTH, length);
  }
  FinishHeader(frame, length, command, sub);
}

void dnc_BuildReplyHeader(DncFrame& frame, u16 length, u8 command, u8 sub) {
  const u8 counter = g_dnc.packetCounter;
  g_dnc.packetCounter = kDncLastPacket;
  dnc_BuildHeader(frame, length, command, sub);
  g_dnc.packetCounter = counter;
}

void dnc_SendFrame(DncFrame& frame) {
  if (!PortValid()) return;
  const u16 length = SentLength(frame);
  if (length > kDncMaxData) return;  // never built so; nothing beyond the buffer goes out
  frame.bytes[kDncHeaderSize + length] = 0;
  if (com_Write(frame.bytes, u16(kDncHeaderSize + length), kTxQueue, g_dnc.portHandle) < 0) return WriteFailed();
  g_dnc.writeFailed = false;
  dnc_TraceFrame(frame, DNC_TRACE_OUTPUT);
}

void dnc_Answer(bool positive, u8 sub, u8 code) {
  DncFrame frame;
  u16 length = 0;
  if (code != DNC_NO_CODE) {
    frame.bytes[DNC_DATA] = g_dnc.reducedAscii ? u8(code + '0') : code;
    length = 1;
  }
  dnc_BuildReplyHeader(frame, length, positive ? 'Q' : 'N', sub);
  dnc_SendFrame(frame);
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

i16 dnc_ReceiveFrame(DncFrame& frame) {
  // 1.
  if (!PortValid()) return 0;
  // 3.
  const bool dataPart = g_dnc.mode & DNC_MODE_HEADER;
  const u16 wanted = dataPart ? dnc_DataLength(frame) : u16(kDncHeaderSize);
  u8* part = dataPart ? frame.data() : frame.bytes;
  // 4.
  // 2. A line error of this port (reported by the driver; the error flag of
  // data input/output is set by every port's errors).
  const i32 waiting = com_GetRxCount(g_dnc.portHandle);
  if (waiting < 0) {
    DropPartialFrame();
    // A device that is gone hears nothing.
    if (!com_PortLost(g_dnc.portHandle)) dnc_Answer(false, 'V', DNC_NV_LINE_ERROR);
    return 0;
  }
  u16 kept = g_dnc.partKept;
  if (kept == 0 && waiting < wanted) {
    CheckSilence(waiting);
    return 0;
  }
  // Read what the part lacks while the driver holds bytes (in the reduced
  // ASCII form dropped bytes leave it short); never more than it held.
  for (i32 left = waiting; kept < wanted && left > 0;) {
    const u16 missing = u16(wanted - kept);
    const u16 take = left < missing ? u16(left) : missing;
    const int n = com_Read(part + kept, take, g_dnc.portHandle,
                           g_dnc.reducedAscii ? COM_FILTER_BELOW_DIGITS : COM_FILTER_NONE);
    if (n < 0) return 0;
    kept = u16(kept + n);
    left -= take;
  }
  g_dnc.stallCount = 0;
  if (kept == 0) return 0;  // only bytes below '0'
  // 4a. Reduced ASCII form: a part short of dropped bytes is completed from
  // later bytes within 100 ms.
  if (kept < wanted) {
    if (g_dnc.partKept == 0) g_dnc.partTick = Now();
    g_dnc.partKept = kept;
    if (Now() - g_dnc.partTick >= kDncAsciiPartMs) Refuse(DNC_NV_INCOMPLETE);
    return 0;
  }
  g_dnc.partKept = 0;
  // 4b.
  if (dataPart) return CompleteFrame(frame);
  // A header may announce more data than a frame holds: refused with the
  // bytes that came behind it.
  const u16 length = dnc_DataLength(frame);
  if (length > kDncMaxData) {
    (void)DropWaitingInput();
    Refuse(DNC_NV_INCOMPLETE);
    return 0;
  }
  // 4c.
  if (length == 0) return CompleteFrame(frame);
  // 4d.
  g_dnc.mode |= DNC_MODE_HEADER | DNC_MODE_AWAIT_DATA;
  g_dnc.headerTick = Now();
  return -1;
}

void dnc_ResetState() {
  g_dnc.mode = 0;
  g_dnc.commandFlags = 0;
  g_dnc.lastCommand = 0;
  g_dnc.dataKind = DNC_DATA_NONE;
  g_dnc.leftover = 0;
  g_dnc.lastAlarmState = 255;
  g_dnc.lastAlarmNumber = 0xFFFFFFFF;
  std::memset(g_dnc.plcStatusCopy, 0, sizeof g_dnc.plcStatusCopy);
  g_dnc.partKept = 0;
  g_dnc.stallCount = 0;
  g_dnc.writeFailed = false;
}

i16 dnc_OpenPort() {
  // 1.
  if (!PortValid()) return -1;
  // 2.
  u8& owner = g_comOwner[g_dnc.portNumber - 1];
  if (owner != COM_OWNER_FREE) return -3;
  // 3.
  const u16 baud = g_aset->dncBaud();
  const u8 bits = g_aset->B(B_dncDataBits), stops = g_aset->B(B_dncStopBits);
  u8 stopCode;
  u16 parityCode;
  if (com_CheckPortSettings(baud, bits, stops, stopCode, g_aset->B(B_dncParity), parityCode) != 0) return -2;
  // 4.
  const i32 handle = com_OpenPort(g_dnc.portNumber, baud, bits, stopCode, parityCode, kRxQueue, kTxQueue, 1,
                                  g_dncControl ? 1 : 0, COM_HANDSHAKE_HARDWARE);
  if (handle < 0) return -2;
  // 5.
  owner = COM_OWNER_DNC;
  g_dnc.portHandle = handle;
  return 0;
}

void dnc_ClosePort() {
  plat::Sleep(10);
  com_ClosePort(g_dnc.portHandle);
  g_dnc.portHandle = -1;
  if (PortValid()) g_comOwner[g_dnc.portNumber - 1] = COM_OWNER_FREE;
}

void dnc_Open() {
  if (g_dnc.portNumber == 255) return;
  dnc_ResetState();
  if (!PortValid()) return;
  switch (dnc_OpenPort()) {
    case 0:
      g_dnc.status |= DNC_STATUS_PORT_OPEN | DNC_STATUS_READY;
      if (g_dnc.traceWanted) dnc_OpenTrace();
      return;
    case -1: alm_SetMessage(MSG_PORT_OPEN_FAILED); break;
    case -2: alm_SetMessage(MSG_PORT_SETTINGS); break;
    default: alm_SetMessage(MSG_PORT_OWNED); break;
  }
  dnc_Clear(g_dnc.status, DNC_STATUS_READY);
}

void dnc_Close() {
  if (g_dnc.status & DNC_STATUS_MODE_ON) {
    DncFrame exit;
    dnc_BuildReplyHeader(exit, 0, 'C', 'B');
    dnc_SendFrame(exit);
    dnc_SendPlcMode(0);
    const u32 start = Now();
    while (com_GetTxCount(g_dnc.portHandle) > 0 && Now() - start < kDncDrainMs) plat::Sleep(1);
  }
  dnc_FreeRequestCopy();
  dnc_DiscardReceivedFile();  // a reception broken off leaves no partial program
  dnc_CloseDataFile();
  if (g_dnc.status & DNC_STATUS_PORT_OPEN) dnc_ClosePort();
  dnc_CloseTrace();
  g_dnc.status = 0;
}

void dnc_RunCycle() {
  // 1.
  if (g_dnc.portNumber == 255) return;
  // 2.
  if (g_dnc.reopenRequest && g_dnc.mode == 0) {
    dnc_Close();
    dnc_Open();
    g_dnc.reopenRequest = 0;
  }
  // 3.
  if (!(g_dnc.status & DNC_STATUS_READY)) return;
  // 4.
  const ChannelRecord* ch = chn_OperatorChannel();
  if (ch && nc_TestUpdateBit(*ch, upd::PLC_STATUS_BYTES)) g_dnc.mode |= DNC_MODE_PLC_CHANGED;
  // 5.
  dnc_StepMachineCommand(nullptr);
  // 6.
  if ((g_dnc.commandFlags & DNC_CMD_PENDING) && Now() - g_dnc.commandTick >= kDncCommandTimeoutMs) {
    g_dnc.commandFlags |= DNC_CMD_REFUSED;
    if (g_dnc.mode & DNC_MODE_ON) dnc_AnswerRefusedCommand();
    else EndTimedOutCommandWhileOff();
    g_dnc.commandTick = Now();
  }
  // 7.
  for (u32 step = 0, frames = 0; step < kStepsPerCycle && frames < kFramesPerCycle; ++step) {
    const i16 result = dnc_ReceiveFrame(g_dnc.rx);
    if (result == 0) break;
    if (result < 0) continue;
    dnc_ExecuteCommand(g_dnc.rx);
    ++frames;
  }
  // 8.
  dnc_NotifyChanges();
  dnc_AnswerRefusedCommand();
}

u16 dnc_GetStatusFlags() { return g_dnc.status; }

i32 dnc_IsModeOn() { return g_dnc.mode & DNC_MODE_ON; }

void dnc_FlagCommandRefused(u16) { g_dnc.commandFlags |= DNC_CMD_REFUSED; }

void dnc_RequestReopen() { g_dnc.reopenRequest = 1; }

void dnc_ResetForTest() {
  if (g_dnc.status & DNC_STATUS_PORT_OPEN) {
    com_ClosePort(g_dnc.portHandle);
    if (PortValid()) g_comOwner[g_dnc.portNumber - 1] = COM_OWNER_FREE;
  }
  dnc_DiscardReceivedFile();
  dnc_CloseDataFile();
  dnc_CloseTrace();
  g_dnc = DncState{};
}
