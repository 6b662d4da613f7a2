// Frames that go from the PC to a channel's axis controller and PLC at once,
// outside the queues of the frame pump, and the PLC start-up (569).
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// Events of frame 'T' to the PLC.
constexpr u8 PLC_EVENT_ALARMS_ACKNOWLEDGED = 16, PLC_EVENT_RESET = 24, PLC_EVENT_REFERENCE_LOST = 32;
constexpr u32 PLC_PANEL_BYTES = 10;

// The 10 PLC output bytes of each channel sent with frame 'O' to the PLC.
extern u8 g_plcPanelBytes[kChannelCount][PLC_PANEL_BYTES];

void link_SendNcStatusToPlc(u8 channel);                     // 'N'
void link_SendAcInterrupt(u8 subLetter, u8 channel);         // 'I' 'H' / 'R' / 'T'
void link_SendPlcReset(u8 channel);                          // 'R'
void link_SendPlcEvent(u8 channel, u8 event);                // 'T'
void link_SendAcFeedOverride(u8 channel);                    // 'O'
void link_SendAcSpindleOverride(u8 channel, u16 extraBits);  // 'P'
void link_SendAcContinue(u8 channel);                        // 'c'
void link_SendAcCancelReference(u8 channel);                 // 'I' 'K'
void link_SendAcLimitSet(u8 channel, u8 set);                // 'I' 'J' (1) or 'I' 'I' (0)
void link_SendAcTraceSwitch(u8 mode);                        // '9' to every channel
void link_SendPlcMachineData(u8 channel);                    // 'A'
void link_SendSettingDataToPlc(u8 channel, u8 first, u8 last);  // 'B'
void link_SendPlcKey(u8 channel, u8 key);                    // 'P' to the PLC
void link_SendPlcPanelBytes(u8 channel);                     // 'O' to the PLC
void link_SendPlcModuleAddresses(u8 channel);                // 'I' to the PLC

// Posts 569 for every channel whose PLC address is below 31.
void link_RequestPlcStartup();
// 569 for the kernel channel.
void link_SendPlcStartupData();

void link_ResetAcFramesForTest();
