// Calls of the shell, the screens and the operator functions into data
// transfer, DNC and the classroom network. Data input/output defines its
// part in data_transfer.cpp, DNC its own in dnc.h and the classroom network
// in classroom_net.h and classroom_files.h; transfer_seams.cpp holds minimal stand-ins for
// printing, whose owners replace the definitions and keep these declarations.
#pragma once
#include "control/transfer/classroom_files.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/dnc.h"
#include "platform/sys/types.h"

void dio_CloseAll();

void dio_RunCycle();
// Non-zero while a data transfer is active; timer 1 then runs no cycle.
i32 dio_IsActive();

// Transfer state shown by the screens: the active transfer receives; the
// running (or last) transfer is of `kind` (1 serial output, 2 serial input,
// 3 output to a drive, 4 input from a drive, 5 printing); tool data are
// being received; the status text of data input/output; the tool number of
// the tool-data transfer record.
i32 dio_IsInput();
i32 dio_IsTransferKind(u8 kind);
i32 dio_IsReceivingToolData();
const char* dio_GetStatusText();
void dio_SetToolNumber(u16 number);
// The length of a name's part before the first '.' when it is all digits
// and not empty, else 0.
u32 dio_GetNumericNameLength(const char* name);

// Data input/output state shown and cleared by the screens: the transfer
// flags (DIO_ACTIVE, DIO_ITEM_DONE, ... of data_io.h), the selected item,
// the start flag (0 -> 2), the transfer state (1 -> 2) and the name of the
// transferred item.
extern u8 g_dioFlags;
extern i16 g_dioItemSelection;
extern u8 g_dioStartFlag;
extern u8 g_dioTransferState;
constexpr u32 kDioTransferNameSize = 32;
extern char g_dioTransferName[kDioTransferNameSize];
// Ends (0) or aborts (1) the running transfer. A received item that is not
// complete is dropped (operator message 65): nothing half-received reaches
// the tables or the program folder.
void dio_Stop(u8 abort);
void dio_ClearTransferName();
// Starts a transfer: mode 1 output or serial input ("EIN"), 2 input from a
// drive. Items: "EIN", "TOA", "ETX", "ZOA0", "ZOA1", "RPA0", "RPA1" and
// program ranges "O5,O12" (letter and number twice, the second part may be
// missing). Operator message 61 when the item is not possible on the device
// or in the direction, 67 when a transfer runs already, 23-26 when the
// serial port does not open.
void dio_Start(u8 mode, const char* item);

// COM owner bytes of ports COM1-COM4 (index 0-3): a function opens a port
// only while its byte is free, sets it to its own value and frees it when it
// closes the port.
constexpr u8 COM_OWNER_FREE = 0;
constexpr u8 COM_OWNER_DATA_IO = 1;
constexpr u8 COM_OWNER_INPUT_DEVICE = 2;
constexpr u8 COM_OWNER_DNC = 3;
constexpr u8 kComPortCount = 4;
extern u8 g_comOwner[kComPortCount];

// Line error bits of a port (plat::SERIAL_ERROR_*) become operator message
// 20 (overrun), 21 (parity), 22 (framing) or 23 (anything else, a lost
// device included), and the serial error flag is set.
void dio_ReportComError(u32 errorBits);
u32 dio_GetComErrorFlag();
void dio_ClearComErrorFlag();

// Settings of the data-I/O device: its letter ('1', '2' serial line, 'A'-'C'
// drive, 'P' printer) and, for a serial line, its baud rate, data bits, stop
// bits and parity letter (0xFFFF or 255 for any other device); the DTR/DSR
// handshake option [PortSettings] TransmitControl.
u8 dio_GetDeviceLetter();
u16 dio_GetBaudRate();
u8 dio_GetDataBits();
u8 dio_GetStopBits();
u8 dio_GetParity();
i32 dio_GetTransmitControl();

// Tests: owner bytes free, error flag clear, the port closed.
void dio_ResetPortsForTest();
// Tests: no transfer, nothing open, nothing staged.
void dio_ResetTransferForTest();

