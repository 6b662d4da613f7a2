// The control's serial port driver, shared by the machine keyboard, the
// digitizer, DNC and the data input/output. It checks line settings, opens a
// "COMn" port (docs/ports.md says which device that is) with the control's
// fixed handshake and time-out choices, reads without ever waiting, writes
// only when the caller's transmit queue has room, reports line errors as
// operator messages 20-23 (dio_ReportComError) and closes a port in an
// orderly way. It also owns the one data-I/O port.
//
// Handles are those of plat::SerialOpen: 1 or more, -1 failure. The driver
// keeps no state per port besides what the platform line holds; callers keep
// their handle and their owner byte (g_comOwner).
//
// Usage by a protocol (DNC, data transfer):
//   u8 stop; u16 parity;
//   if (com_CheckPortSettings(baud, bits, stops, stop, letter, parity) != 0) -> invalid settings
//   i32 h = com_OpenPort(n, baud, bits, stop, parity, 256, 256, 1, dtr, COM_HANDSHAKE_HARDWARE);
//   per cycle: com_GetRxCount(h) > 0 -> com_Read(buf, max, h, 0); com_Write(data, n, 256, h)
//   com_ClosePort(h)
#pragma once
#include "platform/sys/types.h"

// Handshake types of com_OpenPort.
constexpr u8 COM_HANDSHAKE_NONE = 0;
constexpr u8 COM_HANDSHAKE_HARDWARE = 1;  // RTS/CTS
constexpr u8 COM_HANDSHAKE_XONXOFF = 2;

// Parity codes and stop codes as com_CheckPortSettings gives them.
constexpr u16 COM_PARITY_NONE = 0, COM_PARITY_ODD = 1, COM_PARITY_EVEN = 2;
constexpr u8 COM_STOP_ONE = 0, COM_STOP_TWO = 2;

// Read filters of com_Read.
constexpr u8 COM_FILTER_NONE = 0;
constexpr u8 COM_FILTER_LEADING_NUL = 1;  // drops NUL bytes before the first other byte
constexpr u8 COM_FILTER_BELOW_DIGITS = 2;  // drops every byte below '0'

// 0 when baud, data bits, stop bits and the parity letter (any case) are all
// allowed, with the stop and parity codes written; -1 otherwise.
[[nodiscard]] int com_CheckPortSettings(u16 baud, u8 dataBits, u8 stopBits, u8& stopCode, u8 parityLetter,
                                        u16& parityCode);

// Opens "COMn" with the codes of com_CheckPortSettings. `inputQueue` is only
// advisory here (the kernel's queue is fixed); `outputQueue` is what callers
// pass again to com_Write. RTS is raised after opening when `rts` is set and
// the handshake is hardware; DTR when `dtr` is set. Handle or -1; a port
// that cannot be configured is closed again.
[[nodiscard]] i32 com_OpenPort(u8 portNumber, u16 baud, u8 dataBits, u8 stopCode, u16 parityCode, u16 inputQueue,
                               u16 outputQueue, u8 rts, u8 dtr, u8 handshake);
// Drops RTS, lets the transmit queue drain (at most 20 ms, then 30 ms more),
// purges, drops DTR and closes. Unknown handles are ignored.
void com_ClosePort(i32 handle);

// Bytes waiting to be read / to go out; after a line error the error is
// reported and -1 returned.
[[nodiscard]] int com_GetRxCount(i32 handle);
[[nodiscard]] int com_GetTxCount(i32 handle);

// Reads what is waiting, at most `maximum` bytes, through `filter`; the
// buffer gets a NUL behind the bytes (it needs maximum + 1 bytes). Length, or
// -1 after a failed read (a pending line error is reported).
[[nodiscard]] int com_Read(u8* buffer, u16 maximum, i32 handle, u8 filter);

// Writes all `count` bytes when the transmit queue of `queueSize` bytes has
// room for them, else nothing and -1; never waits for the port. A line error
// pending with input waiting discards that input first. `count`, or -1 (also
// when the line took only part of the bytes).
[[nodiscard]] int com_Write(const u8* data, u16 count, u16 queueSize, i32 handle);

// True when the port's device went away (unplugged, hung up) or the handle
// is unknown; meant after a call failed. It takes the line's pending errors.
[[nodiscard]] bool com_PortLost(i32 handle);

void com_SetRts(i32 handle);
void com_ClearRts(i32 handle);

// The data-I/O port (COM1 or COM2 by the data-I/O device letter, settings of
// data input/output): 0 opened, -2 already open, -1 the device is no serial
// line, -3 invalid settings, -4 the port did not open.
[[nodiscard]] int com_OpenDataIoPort();
void com_CloseDataIoPort();
i32 com_GetDataIoPort();

extern i32 g_dioPortHandle;
extern u8 g_dioPortOpen;

// Write time-outs of a port by its baud rate (ms per byte, ms constant).
struct ComWriteTimeouts {
  u32 perByteMs;
  u32 constantMs;
};
ComWriteTimeouts com_WriteTimeouts(u16 baud);

// Tests: the data-I/O port closed and forgotten.
void com_ResetForTest();
