// The message dispatcher: module messages (500-537) and internal commands
// (550-578) of one channel, gated by the bus state and the channel's source
// tables, then carried out by a table of handlers by code.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

constexpr u16 CODE_FIRST = 500, CODE_LAST = 578;
constexpr u16 MSG_AC_RESET_QUIT = 503, MSG_AC_BUFFER_INC = 504, MSG_PLC_QUIT_LOOP = 508;
constexpr u16 MSG_AC_POSITION = 512, MSG_AC_BLOCK_MARKER = 514, MSG_AC_BLOCK_MARKER_PER = 515;
constexpr u16 MSG_AC_ERROR = 516, MSG_AC_AXIS_DIRECTION = 521, MSG_AC_S_COMMAND = 505;
constexpr u16 CMD_FIRST = 550;
constexpr u16 CMD_SEND_MACHINE_DATA = 568, CMD_PLC_STARTUP = 569, CMD_JOG_INCREMENT = 570;
constexpr u16 CMD_SIMULATION = 572, CMD_NC_START = 567, CMD_KEYBOARD_RESTART = 578;

// g_msgSourceType values.
constexpr u8 MSG_SOURCE_PC = 1, MSG_SOURCE_AC = 2, MSG_SOURCE_PLC = 3, MSG_SOURCE_KEYBOARD = 4;

constexpr u16 ALARM_NO_CHANNEL = 8;
constexpr u32 RECEIVE_FRAMES_PER_CYCLE = 20;

extern u8 g_msgSourceType;
extern u8 g_msgSourceAddress;
// The last command of the operator's queue that was not carried out here
// (refused, or handed on to the PLC); an operator function that waits for
// its command's effect clears it when posting.
extern u16 g_refusedCommand;

void link_RunReceiveCycle();
[[nodiscard]] int link_CheckMessageSource(u8 source, u16 code, const u8* data, u16 length);
void link_ForwardToPlc(u8 source, u8 owner, u16 code, const u8* data, u8 length);
void link_DispatchMessage(u16 code, const u8* data, u16 length);

// Channels the link serves: the AmsdBlock's count, bounded by the tables.
u32 link_ChannelCount();

// The channel record, null for a channel without one.
inline ChannelRecord* link_Channel(u8 channel) {
  return channel < kChannelCount ? g_channelTable[channel] : nullptr;
}
// System alarm of a missing module by its address class: 30, 31, 32 or 20.
u16 link_MissingModuleAlarm(u8 address);
void link_SetUpdateBit(u8 channel, u32 bit);

// Tests: the dispatch context back to its start.
void link_ResetDispatcherForTest();
