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
void dnc_RunCycle();
void dio_RunCycle();
// Non-zero while a data transfer is active; timer 1 then runs no cycle.
i32 dio_IsActive();
// One step of the classroom network per control cycle.
void net_Poll();
