/*
 * Implements the serial port driver on plat::SerialLine and keeps no state per port: each call
 * looks the line up by handle through plat::SerialGet and answers -1, or does nothing, when none
 * is found. com_CheckPortSettings turns the user's settings into the stop and parity codes that
 * com_OpenPort takes, and com_WriteTimeouts supplies its time-outs. Count, read and write calls
 * take the line's pending errors and report them through dio_ReportComError. The data-I/O port's
 * handle and open flag are globals that only com_OpenDataIoPort sets and com_CloseDataIoPort
 * clears.
 */
#include "control/link/serial_port.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "control/link/bus_adapter.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/clock.h"
#include "platform/sys/serial.h"

// -1 and 0 whenever no data-I/O port is open.
i32 g_dioPortHandle = -1;
u8 g_dioPortOpen = 0;

namespace {

// Only these rates pass com_CheckPortSettings: 9600 passes, 4000 gives -1.
constexpr u16 kBaudRates[] = {110, 150, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600};

struct TimeoutRow {
  u16 maxBaud;
  ComWriteTimeouts timeouts;
};
// Rows ascend by maxBaud and the first row whose maxBaud is at least the baud wins: 300 gives {35,
// 200}, 9600 gives {2, 100}; the 0xFFFF row covers every u16, so the fallback after the loop is
// never reached.
constexpr TimeoutRow kWriteTimeouts[] = {
    {150, {100, 200}}, {600, {35, 200}}, {1200, {8, 200}}, {2400, {4, 150}}, {0xFFFF, {2, 100}},
};

// A line error pending on the port is reported (operator messages 20-23);
// true when there was one.
bool reportPendingError(plat::SerialLine& line) {
  const u32 errors = line.TakeErrors();
  if (errors == 0) return false;
  dio_ReportComError(errors);
  return true;
}

// Compacts the buffer in place and returns the kept length. Leading-NUL drops zeros only while
// nothing is kept: {0, 0, 'A', 0} becomes {'A', 0}, length 2. Below-digits also drops spaces and
// line ends: "1 2\r\n" becomes "12".
u32 filterBytes(u8* buffer, u32 length, u8 filter) {
  u32 kept = 0;
  for (u32 i = 0; i < length; ++i) {
    const bool drop = (filter == COM_FILTER_LEADING_NUL && kept == 0 && buffer[i] == 0) ||
                      (filter == COM_FILTER_BELOW_DIGITS && buffer[i] < '0');
    if (!drop) buffer[kept++] = buffer[i];
  }
  return kept;
}

// Any type besides hardware and XON/XOFF means no handshake.
plat::Handshake handshakeOf(u8 type) {
  if (type == COM_HANDSHAKE_HARDWARE) return plat::Handshake::Hardware;
  if (type == COM_HANDSHAKE_XONXOFF) return plat::Handshake::XonXoff;
  return plat::Handshake::None;
}

// Any code other than even or odd maps back to 'N'.
char parityLetterOf(u16 code) { return code == COM_PARITY_EVEN ? 'E' : code == COM_PARITY_ODD ? 'O' : 'N'; }


}  // namespace

ComWriteTimeouts com_WriteTimeouts(u16 baud) {
  for (const TimeoutRow& row : kWriteTimeouts)
    if (baud <= row.maxBaud) return row.timeouts;
  return kWriteTimeouts[std::size(kWriteTimeouts) - 1].timeouts;
}

// Checks run in order and the first failure returns -1; the out parameters are written only on
// success.
int com_CheckPortSettings(u16 baud, u8 dataBits, u8 stopBits, u8& stopCode, u8 parityLetter, u16& parityCode) {
  if (std::find(std::begin(kBaudRates), std::end(kBaudRates), baud) == std::end(kBaudRates)) return -1;
  if (dataBits != 7 && dataBits != 8) return -1;
  if (stopBits != 1 && stopBits != 2) return -1;
  u16 parity;
  // toupper lets 'e' count as even parity.
  switch (std::toupper(parityLetter)) {
    case 'E': parity = COM_PARITY_EVEN; break;
    case 'N': parity = COM_PARITY_NONE; break;
    case 'O': parity = COM_PARITY_ODD; break;
    default: return -1;
  }
  // Stop bits can only be 1 or 2 here, so anything but 2 is the one-stop code.
  stopCode = stopBits == 2 ? COM_STOP_TWO : COM_STOP_ONE;
  parityCode = parity;
  return 0;
}

i32 com_OpenPort(u8 portNumber, u16 baud, u8 dataBits, u8 stopCode, u16 parityCode, u16 /*inputQueue*/,
                 u16 /*outputQueue*/, u8 rts, u8 dtr, u8 handshake) {
  // 1. Open the device, not shared, existing only.
  const i32 handle = plat::SerialOpen(portNumber);
  // A failed open is caught only through SerialGet finding no line for the returned handle.
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line) return -1;
  // 2. Line settings; a refused state closes the port again. 3. The kernel's
  // queues have fixed sizes.
  const plat::SerialConfig config{baud, dataBits, static_cast<u8>(stopCode == COM_STOP_TWO ? 2 : 1),
                                  parityLetterOf(parityCode), handshakeOf(handshake)};
  if (!line->Configure(config)) {
    plat::SerialClose(handle);
    return -1;
  }
  // 4. Write time-outs; reads never wait.
  const ComWriteTimeouts t = com_WriteTimeouts(baud);
  line->SetWriteTimeouts(t.perByteMs, t.constantMs);
  // 5. Drop RTS, let the line settle, clear both queues.
  line->SetModemLine(plat::ModemLine::Rts, false);
  link_Delay(10);
  line->Purge(true, true);
  (void)line->TakeErrors();  // what the line saw before it was ours is no error of ours
  // 6. Raise the lines asked for.
  if (rts && handshake == COM_HANDSHAKE_HARDWARE) line->SetModemLine(plat::ModemLine::Rts, true);
  if (dtr) line->SetModemLine(plat::ModemLine::Dtr, true);
  return handle;
}

void com_ClosePort(i32 handle) {
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line) return;
  line->SetModemLine(plat::ModemLine::Rts, false);
  // Polls in 1 ms steps for up to 20 ms; the unsigned tick difference stays correct if the counter
  // wraps. The 30 ms delay follows whether or not the queue drained.
  const u32 start = plat::GetTickCount();
  while (line->TxCount() > 0 && plat::GetTickCount() - start < 20) plat::Sleep(1);
  link_Delay(30);
  line->Purge(true, true);
  line->SetModemLine(plat::ModemLine::Dtr, false);
  plat::SerialClose(handle);
}

int com_GetRxCount(i32 handle) {
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line || reportPendingError(*line)) return -1;
  return line->RxCount();
}

int com_GetTxCount(i32 handle) {
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line || reportPendingError(*line)) return -1;
  return line->TxCount();
}

// The buffer is an empty string before the handle is looked up, so an unknown handle leaves it
// empty.
int com_Read(u8* buffer, u16 maximum, i32 handle, u8 filter) {
  buffer[0] = 0;
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line) return -1;
  const i32 n = line->Read(buffer, maximum);
  if (n < 0) {
    (void)reportPendingError(*line);
    return -1;
  }
  const u32 kept = filterBytes(buffer, static_cast<u32>(n), filter);
  // kept is at most maximum, so the NUL lands within maximum + 1 bytes.
  buffer[kept] = 0;
  return static_cast<int>(kept);
}

int com_Write(const u8* data, u16 count, u16 queueSize, i32 handle) {
  plat::SerialLine* line = plat::SerialGet(handle);
  if (!line) return -1;
  // 1. A pending error with input waiting: the input is thrown away.
  if (line->TakeErrors() != 0 && line->RxCount() > 0) line->Purge(true, false);
  // 2. Room for all of it, or nothing.
  const i32 waiting = line->TxCount();
  // waiting is tested for < 0 first. E.g. queue 256, waiting 200, count 60: 56 bytes of room, so
  // -1 and nothing is written.
  if (waiting < 0 || queueSize < waiting || queueSize - waiting < count) return -1;
  // 3. Write. A line that took only part of it has cut what it carries:
  // that is a failure, never a count the caller could take for success.
  const i32 written = line->Write(data, count);
  if (written == count) return written;
  (void)reportPendingError(*line);
  return -1;
}

// Only the SERIAL_ERROR_LOST bit of the taken errors counts.
bool com_PortLost(i32 handle) {
  plat::SerialLine* line = plat::SerialGet(handle);
  return !line || (line->TakeErrors() & plat::SERIAL_ERROR_LOST);
}

void com_SetRts(i32 handle) {
  if (plat::SerialLine* line = plat::SerialGet(handle)) line->SetModemLine(plat::ModemLine::Rts, true);
}

void com_ClearRts(i32 handle) {
  if (plat::SerialLine* line = plat::SerialGet(handle)) line->SetModemLine(plat::ModemLine::Rts, false);
}

// Device letter '1' or '2' becomes port 1 or 2. RTS is requested with hardware handshake, DTR
// follows transmit control, and both queue sizes are 256.
int com_OpenDataIoPort() {
  // 1.
  if (g_dioPortOpen) return -2;
  // 2.
  const u8 device = dio_GetDeviceLetter();
  if (device != '1' && device != '2') return -1;
  // 3.
  u8 stopCode;
  u16 parityCode;
  if (com_CheckPortSettings(dio_GetBaudRate(), dio_GetDataBits(), dio_GetStopBits(), stopCode, dio_GetParity(),
                            parityCode) != 0)
    return -3;
  // 4.
  const i32 handle = com_OpenPort(static_cast<u8>(device - '0'), dio_GetBaudRate(), dio_GetDataBits(), stopCode,
                                  parityCode, 256, 256, 1, dio_GetTransmitControl() ? 1 : 0, COM_HANDSHAKE_HARDWARE);
  if (handle < 0) return -4;
  // 5.
  g_dioPortHandle = handle;
  g_dioPortOpen = 1;
  return 0;
}

// Does nothing when no data-I/O port is open; otherwise closes it and restores both globals.
void com_CloseDataIoPort() {
  if (!g_dioPortOpen) return;
  com_ClosePort(g_dioPortHandle);
  g_dioPortHandle = -1;
  g_dioPortOpen = 0;
}

i32 com_GetDataIoPort() { return g_dioPortHandle; }

void com_ResetForTest() { com_CloseDataIoPort(); }
