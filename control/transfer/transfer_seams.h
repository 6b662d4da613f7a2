// Calls of the shell into data transfer, DNC and the classroom network whose
// owner has not landed yet. transfer_seams.cpp holds minimal stand-ins; the
// owner replaces the definitions and keeps these declarations.
#pragma once
#include "platform/sys/types.h"

// Non-zero while DNC mode is on.
i32 dnc_IsModeOn();
void dnc_Close();
void dio_CloseAll();

// Classroom network.
void net_WriteMailslot(const char* mailslotPath, const u8* buffer, u32 length);
void net_SendToStation(const char* stationName, const u8* buffer, u32 length);
void net_FreeStationList();
// The name of the teacher station this student belongs to ("" when none).
const char* net_TeacherStationName();
// Closes the classroom receive trace when it is open.
void net_CloseTrace();

// Opens the configured DNC port (failures are messages, not fatal).
void dnc_Open();
// Opens or closes the DNC trace.
void dnc_SetTrace(u8 on);
extern u8 g_dncTraceSeen;  // stand-in: 255 untouched
void dnc_RunCycle();
void dio_RunCycle();
// Non-zero while a data transfer is active; timer 1 then runs no cycle.
i32 dio_IsActive();
// One step of the classroom network per control cycle.
void net_Poll();

// Transfer state shown by the screens: the active transfer receives; the
// running (or last) transfer is of `kind`; tool data are being received;
// the status text of data input/output; the tool number of the tool-data
// transfer record.
i32 dio_IsInput();
i32 dio_IsTransferKind(u8 kind);
i32 dio_IsReceivingToolData();
const char* dio_GetStatusText();
void dio_SetToolNumber(u16 number);
// The stand-ins read and write this state, so that screens are testable
// before data input/output lands.
struct DioStandIn {
  i32 active;
  i32 input;
  u8 kind;
  i32 toolData;
  char status[80];
  u16 toolNumber;
};
extern DioStandIn g_dioStandIn;

// Data input/output state shown and cleared by the screens: the flag byte,
// the selected item, the start flag (0 -> 2), the transfer state (1 -> 2) and
// the name of the transferred item.
extern u8 g_dioFlags;
extern i16 g_dioItemSelection;
extern u8 g_dioStartFlag;
extern u8 g_dioTransferState;
constexpr u32 kDioTransferNameSize = 32;
extern char g_dioTransferName[kDioTransferNameSize];
void dio_Stop(u8 abort);
void dio_ClearTransferName();
// Starts a transfer: mode 1 output or serial input, 2 input from a drive,
// 3 output to disk.
void dio_Start(u8 mode, const char* item);
// Stand-in bookkeeping for tests: the last dio_Start (mode 0 = none).
extern u8 g_dioStartModeSeen;
extern char g_dioStartItemSeen[kDioTransferNameSize];
