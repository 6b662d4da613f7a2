// The channel's machine data to its axis controller (568) after every bus
// start, and the check that refuses machine data the link cannot scale.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// Posts 568 for every channel.
void link_QueueMachineDataSend();
// 568 for the kernel channel.
void link_SendMachineData();

// The first present axis whose scale length or scale counts are 0 (the
// scaling divides by both), -1 when every present axis can be scaled.
[[nodiscard]] int link_FindUnscalableAxis(const ChannelMachineData& md);
