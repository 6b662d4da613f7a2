// The header of the PLC's operand areas, which the operand monitor needs
// before it can start; requested at every PLC start-up.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

struct PlcMonitorHeader {
  u8 valid;      // 1 after code 573, 0 after the request
  u8 bytes[4];   // outputs, inputs, markers, first marker
};
extern PlcMonitorHeader g_plcMonitorHeader[kChannelCount];

// Marks the header not valid and sends 'D' 'M' 'A' to the channel's PLC.
void link_RequestPlcMonitorHeader(u8 channel);
// Code 573 for the kernel channel: the four header bytes.
void link_StorePlcMonitorHeader(const u8* data);
