// The channel's alarm list, the alarm raisers with their reactions, the reset
// request and the full reset of a channel, and the operator message bits.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// Class bits of an alarm code.
constexpr u16 ALARM_SYSTEM = 0x8000;
constexpr u16 ALARM_AC = 0x4000;
constexpr u16 ALARM_PLC = 0x2000;
constexpr u16 ALARM_PROGRAM = 0x1000;

constexpr u32 OP_MESSAGE_COUNT = 80;
constexpr u32 PLC_ALARM_BYTES = 10;

extern u8 g_opMessages[OP_MESSAGE_COUNT / 8];
extern u8 g_opMessagePending;
extern u16 g_screenUpdate;  // screen parts to redraw; bit 0: the message line

// Re-entry guards per channel.
struct ResetGuards {
  u8 request;
  u8 reset;
};
extern ResetGuards g_resetGuard[kChannelCount];

void alm_AddAlarm(u16 code, u8 channel, const char* text);
void alm_RemoveAlarm(u16 code, u8 channel);
void alm_ClearAlarms();

void alm_RaiseSystemAlarm(u16 number, u8 channel);
void alm_RaiseAcAlarm(u16 number, u8 channel);
void alm_RaiseProgramAlarm(u16 number, u8 channel, const char* text);
void alm_UpdatePlcAlarms(const u8* alarmBytes, u8 channel);

// Both work on the current channel of the machine link (g_kernelChannel).
void alm_RequestChannelReset(u8 type);
void alm_ResetChannel();

void alm_ResetModalState(u8 channel);
void alm_FreeChannelBlocks(u8 channel);

// Operator messages 0-79; other numbers are ignored.
void alm_SetMessage(u32 number);
// Returns whether any message bit is still set.
u8 alm_ClearMessage(u32 number);

// Tests: messages and guards back to the start.
void alm_ResetForTest();
