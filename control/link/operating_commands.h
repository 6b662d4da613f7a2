// Operating commands of the kernel channel turned into channel state and
// frames: overrides, feed, spindle, T/H/M words, reference run, operating
// mode and incremental jog.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

// The increment moves of incremental jog (570) of one channel.
struct IncrementState {
  i32 target[kAxisCount];
  u8 tag[kAxisCount];   // sequence byte of the axis's open increment, 0 none
  u8 seq;               // 1-255
  u8 doneMask;          // axes whose increment the axis controller reported
};
extern IncrementState g_incState[kChannelCount];
// Axes of the running reference run.
extern u8 g_referenceRequest[kChannelCount];

constexpr u16 ALARM_SPEED_ABOVE_GEAR = 123, ALARM_FEED_LIMIT = 126;
constexpr u8 SPINDLE_POSITIONING = 19;

void link_SetFeedOverride(u16 value);     // 506
void link_SetSpindleOverride(u16 value);  // 507
void link_SendFeed(i32 feed);             // 556
// The feed of the program stream (dry run, external feed), into the block queue.
void link_QueueBlockFeed(i32 feed);
void link_SendSpindleSpeed(i32 speed);    // 557
void link_SendSpindlePosition(i32 position);
void link_SendSpindleDirection(u8 mCode);
void link_SendPlcT(u16 value);            // 558
void link_SendPlcH(u16 value);            // 559
void link_SendPlcM(u16 value);            // 560
void link_StartReferenceRun(u8 axisMask); // 555
void link_ChangeOperatingMode(u8 modeClass, u8 mode);  // 550, 551
void link_QueueIncrement(const u8* data, u8 length);   // 570

// The active code of the G group that holds G `number`, 255 when none.
u8 link_ActiveGCode(const ChannelRecord& ch, u8 number);
// Whether every axis that needs a reference run is referenced.
bool link_AllAxesReferenced(const ChannelRecord& ch);

void link_ResetOperatingCommandsForTest();
