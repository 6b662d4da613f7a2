// Transfer control of data input/output: starting a transfer (device,
// port and item), stopping it, the handling of the results the cycles get
// from the line producers and readers, serial error reporting and the
// queries of the screens.
//
// A received item reaches the tables or the program folder only when it is
// complete (dio_CommitItem); a transfer that stops with an item half
// received, for whatever reason, drops that item and says so.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/link/serial_port.h"
#include "control/operator/control_definitions.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/data_transfer.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/clock.h"
#include "platform/sys/serial.h"

u8 g_dioFlags = 0;
u8 g_comOwner[kComPortCount] = {};

namespace {

constexpr u32 kMsgComError = 23, kMsgNotSerial = 24, kMsgBadSettings = 25, kMsgPortInUse = 26;
constexpr u32 kMsgNoProgram = 60, kMsgItem = 61, kMsgBadLine = 62, kMsgExists = 63, kMsgNoFile = 64;
constexpr u32 kMsgIncomplete = 65, kMsgWriteError = 66, kMsgRunning = 67, kMsgNumberMismatch = 56;
constexpr u32 kMsgOverrun = 20, kMsgParity = 21, kMsgFraming = 22;
constexpr u32 kPortCloseDelayMs = 1000;

u32 s_comErrorFlag = 0;
// Family 0x10 closes the port a second after the end of a transfer, so
// that the peer has read everything; the cycle does it once the time is up.
bool s_portClosePending = false;
u32 s_portCloseAt = 0;

bool Family10() { return g_controlFlags & 0x10; }

// The port owner entry of the data-I/O device's serial line.
u8* PortOwner() {
  const u8 device = dio_GetDeviceLetter();
  return device == '1' || device == '2' ? &g_comOwner[device - '1'] : nullptr;
}

void ClosePort() {
  s_portClosePending = false;
  com_CloseDataIoPort();
  if (u8* owner = PortOwner(); owner && *owner == COM_OWNER_DATA_IO) *owner = COM_OWNER_FREE;
}

// The serial line of the data-I/O device: 0 or 1, -1 for any other device.
int SerialLine() {
  if (!g_aset) return -1;
  const u8 device = g_aset->transferDevice();
  return device == '1' || device == '2' ? device - '1' : -1;
}

// 1-3: opens the port for an output or a serial input; false when the
// transfer cannot start.
bool OpenPort() {
  u8* owner = PortOwner();
  if (s_portClosePending) ClosePort();
  if (owner && *owner != COM_OWNER_FREE) {
    alm_SetMessage(kMsgPortInUse);
    g_dio.interfaceClass = DIO_CLASS_FAILED;
    return false;
  }
  const int opened = com_OpenDataIoPort();
  const u32 message = opened == -4 ? kMsgComError : opened == -3 ? kMsgBadSettings : opened == -1 ? kMsgNotSerial : 0;
  if (message) {
    alm_SetMessage(message);
    g_dio.interfaceClass = DIO_CLASS_FAILED;
    return false;
  }
  if (opened == -2) return false;
  if (owner) *owner = COM_OWNER_DATA_IO;
  g_dio.resources |= DIO_RES_PORT;
  return true;
}

// "O5,O12" or "O5": the numbers after the first character of each part;
// no second part is the first number again.
void ReadRange(const char* item) {
  const char* comma = std::strchr(item, ',');
  g_dio.first = u16(std::atoi(item + 1));
  g_dio.last = comma && comma[1] ? u16(std::atoi(comma + 2)) : g_dio.first;
}

// 5: the item kind of `item` for `mode`, DIO_NONE when not possible.
i16 ItemKind(u8 mode, const char* item) {
  const bool serial = g_dio.interfaceClass == DIO_CLASS_SERIAL;
  const ChannelMachineData& md = dio_Channel().md;
  if (std::strcmp(item, "EIN") == 0) {
    if (mode != 1) return DIO_NONE;
    g_dioFlags |= DIO_INPUT;
    g_screenUpdate |= SCRUPD_DIO_START;
    return DIO_READ_ALL;
  }
  const u8 first = u8(item[0]);
  if (first && (first == md.progLetter() || first == md.progFilePrefix())) {
    ReadRange(item);
    g_dioFlags |= DIO_RANGE_RUNNING;
    return first == md.progLetter() ? DIO_MAIN_PROGRAMS : DIO_SUBPROGRAMS;
  }
  if (std::strcmp(item, "TOA") == 0) return DIO_TOOL_DATA;
  if (std::strstr(item, "ZOA")) return item[3] == '0' ? DIO_ZERO_OFFSETS : item[3] == '1' ? DIO_ROTATION : DIO_NONE;
  if (std::strstr(item, "RPA") && serial && mode == 1)
    return item[3] == '0' ? DIO_R_GLOBAL : item[3] == '1' ? DIO_R_CHANNEL : DIO_NONE;
  if (std::strcmp(item, "ETX") == 0 && (dio_TransferOptions() & 0x01) && serial && mode == 1) return DIO_END_OF_TEXT;
  return DIO_NONE;
}

}  // namespace

// ---- Start and stop ---------------------------------------------------------

void dio_Start(u8 mode, const char* item) {
  // 1.
  if (g_dioFlags & DIO_ACTIVE) {
    if (!Family10()) alm_SetMessage(kMsgRunning);
    return;
  }
  // 2.
  g_dio.interfaceClass = std::isdigit(dio_GetDeviceLetter()) ? DIO_CLASS_SERIAL : DIO_CLASS_FILE;
  // 3.
  if (mode == 1 && g_dio.interfaceClass == DIO_CLASS_SERIAL && !OpenPort()) return;
  // 4.
  g_dio.failed = 0;
  g_dio.rangeFinished = 0;
  g_dio.printer.opened = 0;
  g_dioFlags = mode == 2 ? DIO_INPUT : 0;
  // 5.
  g_dio.kind = ItemKind(mode, item ? item : "");
  dio_ResetCycles();
  // 6.
  if (g_dio.kind == DIO_NONE) {
    alm_SetMessage(kMsgItem);
    dio_Stop(0);
    return;
  }
  g_dioFlags |= DIO_ACTIVE | DIO_FIRST_CYCLE;
}

namespace {

// Closes what a stop or the exit closes: the port (in family 0x10 a second
// later, unless `now`), the disk file and the files of programs. An item
// received only in part is dropped: nothing half-received is taken over.
// Returns false when a file did not close.
bool CloseResources(bool now) {
  bool closed = true;
  if (g_dio.resources & DIO_RES_PORT) {
    if (!now && Family10()) {
      s_portClosePending = true;
      s_portCloseAt = plat::GetTickCount() + kPortCloseDelayMs;
    } else {
      ClosePort();
    }
  }
  closed = dio_CloseDiskFile() && closed;
  dio_CloseProgramSource();
  const bool partial = (g_dioFlags & DIO_INPUT) && (g_dioFlags & DIO_START_DONE) && !(g_dioFlags & DIO_ITEM_DONE);
  if (partial || dio_TargetOpen()) {
    dio_DiscardItem();
    alm_SetMessage(kMsgIncomplete);
  }
  return closed;
}

}  // namespace

void dio_Stop(u8 abort) {
  // 1-2.
  if (!CloseResources(false)) {
    alm_SetMessage(kMsgWriteError);
    g_dio.failed = 1;
  }
  if ((g_dioFlags & DIO_ACTIVE) && g_dio.interfaceClass == DIO_CLASS_FILE && dio_GetDeviceLetter() == 'P') {
    const bool printable = g_dio.kind <= DIO_ZERO_OFFSETS || g_dio.kind == DIO_ROTATION;
    dio_ClosePrinter(!g_dio.failed && !abort && g_dio.kind != DIO_NONE && printable);
  }
  // 3.
  if (abort) dio_ClearTransferName();
  // 4.
  g_screenUpdate |= SCRUPD_DIO_START;
  if (!g_dio.failed) dio_ClearTransferName();
  // 5.
  g_dioFlags &= u8(~(DIO_ACTIVE | DIO_RANGE_RUNNING | DIO_FIRST_CYCLE));
  g_dioOverwriteState = 1;
  g_dio.resources = 0;
  g_dioToolFileNumber = -1;
}

void dio_CloseAll() {
  CloseResources(true);
  g_dio.resources = 0;
  g_dioFlags = 0;
}

void dio_ClearTransferName() {
  g_dioTransferName[0] = 0;
  g_screenUpdate |= SCRUPD_DIO_PROGRESS;
}

void dio_RunCycle() {
  if (s_portClosePending && plat::GetTickCount() - s_portCloseAt < 0x80000000u) ClosePort();
  if (!(g_dioFlags & DIO_ACTIVE)) return;
  if (g_dio.interfaceClass == DIO_CLASS_SERIAL) dio_RunSerialCycle();
  else if (g_dio.interfaceClass == DIO_CLASS_FILE) dio_RunFileCycle();
}

// ---- Results of the cycles --------------------------------------------------

namespace {
bool Fail(u32 message) {
  alm_SetMessage(message);
  g_dio.failed = 1;
  return false;
}
bool IsProgramKind() { return g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS; }
}  // namespace

bool dio_HandleStartResult(i32 status) {
  switch (status) {
    case 1:
      if (dio_IsFamily02() && g_dio.interfaceClass == DIO_CLASS_SERIAL) g_dioFlags |= DIO_START_DONE | DIO_BODY_DONE;
      else g_dioFlags &= u8(~DIO_RANGE_RUNNING);
      g_dio.rangeFinished = 1;
      return true;
    case -3: return true;
    case -2: return Fail(kMsgNoFile);
    case -1: return Fail(kMsgNoProgram);
    default: return true;
  }
}

bool dio_HandleRecognizeResult(i32 result) {
  switch (result) {
    case DIO_TAKEN:
    case DIO_DATA_LINE:
      g_dioFlags = u8((g_dioFlags & ~(DIO_BODY_DONE | DIO_PROGRAM_STORED)) | DIO_START_DONE);
      g_screenUpdate |= SCRUPD_DIO_PROGRESS;  // the name of what comes in
      if (g_dio.kind == DIO_END_OF_TEXT && (dio_TransferOptions() & 0x01)) g_dioFlags |= DIO_ITEM_DONE;
      return true;
    case DIO_WRONG_NUMBER: return Fail(kMsgNumberMismatch);
    case DIO_NO_OVERWRITE: return Fail(kMsgExists);
    case DIO_BAD: return Fail(IsProgramKind() ? kMsgNoFile : kMsgItem);
    default: return true;
  }
}

bool dio_HandleStoreResult(i32 result) {
  if (result == DIO_NO_OVERWRITE) return Fail(kMsgWriteError);
  if (result < 0) return Fail(kMsgBadLine);
  if (result == DIO_TAKEN) return true;
  // The item is complete: only now does it replace what the control holds,
  // unless the channel has selected or started the program meanwhile.
  g_dioFlags |= DIO_PROGRAM_STORED | DIO_ITEM_DONE | DIO_BODY_DONE;
  if (dio_ReceivedProgramInUse()) {
    dio_DiscardProgram();
    return Fail(kMsgExists);
  }
  return dio_CommitItem() || Fail(kMsgWriteError);
}

// ---- Queries and settings ---------------------------------------------------

i32 dio_IsActive() { return (g_dioFlags & DIO_ACTIVE) ? 1 : 0; }
i32 dio_IsInput() { return (g_dioFlags & DIO_INPUT) ? 1 : 0; }
i32 dio_IsReceivingToolData() { return dio_IsInput() && g_dio.kind == DIO_TOOL_DATA; }

i32 dio_IsTransferKind(u8 kind) {
  if (g_dio.kind == DIO_NONE) return 0;
  const bool input = g_dioFlags & DIO_INPUT;
  switch (g_dio.interfaceClass) {
    case DIO_CLASS_SERIAL: return kind == (input ? 2 : 1);
    case DIO_CLASS_FILE: return kind == (input ? 4 : dio_GetDeviceLetter() == 'P' ? 5 : 3);
    default: return 0;
  }
}

// The screens show the item on its way.
const char* dio_GetStatusText() { return g_dioTransferName; }
void dio_SetToolNumber(u16 number) { g_dioToolFileNumber = number; }

u32 dio_GetNumericNameLength(const char* name) {
  const char* dot = std::strchr(name, '.');
  const size_t n = dot ? size_t(dot - name) : std::strlen(name);
  for (size_t i = 0; i < n; ++i)
    if (!std::isdigit(u8(name[i]))) return 0;
  return u32(n);
}

void dio_ReportComError(u32 errorBits) {
  if (errorBits & plat::SERIAL_ERROR_OVERRUN)
    alm_SetMessage(kMsgOverrun);
  else if (errorBits & plat::SERIAL_ERROR_PARITY)
    alm_SetMessage(kMsgParity);
  else if (errorBits & plat::SERIAL_ERROR_FRAMING)
    alm_SetMessage(kMsgFraming);
  else
    alm_SetMessage(kMsgComError);
  s_comErrorFlag = 1;
}
u32 dio_GetComErrorFlag() { return s_comErrorFlag; }
void dio_ClearComErrorFlag() { s_comErrorFlag = 0; }

u8 dio_GetDeviceLetter() { return g_aset ? u8(std::toupper(g_aset->transferDevice())) : 0; }
u16 dio_GetBaudRate() { return SerialLine() < 0 ? 0xFFFF : g_aset->serialBaud(u32(SerialLine())); }
u8 dio_GetDataBits() { return SerialLine() < 0 ? 255 : g_aset->serialDataBits(u32(SerialLine())); }
u8 dio_GetStopBits() { return SerialLine() < 0 ? 255 : g_aset->serialStopBits(u32(SerialLine())); }
u8 dio_GetParity() { return SerialLine() < 0 ? 255 : g_aset->serialParity(u32(SerialLine())); }
i32 dio_GetTransmitControl() { return g_transmitControl; }

void dio_ResetPortsForTest() {
  com_CloseDataIoPort();
  std::memset(g_comOwner, 0, sizeof g_comOwner);
  s_comErrorFlag = 0;
  s_portClosePending = false;
}

void dio_ResetTransferForTest() {
  dio_CloseAll();
  dio_ResetForTest();
  dio_ResetPortsForTest();
  g_dioOverwriteState = 1;
  g_dioToolFileNumber = -1;
}
