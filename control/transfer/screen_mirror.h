// Screen mirroring between classroom stations: a station sends its operator
// screen as display-list packets (control/screen/display_list.h) and another
// replays them, the teacher into its "STUDENT" window, a student into its
// main window. The poll hands each message over after its sender checks;
// each call gets the whole received message and its length, and checks the
// bytes it reads itself.
#pragma once
#include "platform/sys/types.h"

constexpr i64 kNoPacket = -1;

extern u8 g_netRemoteDisplay;      // the station shows a mirrored screen
extern u32 g_netMirrorId;          // teacher: id of its latest mirror start
extern i64 g_netLastPacket;        // counter of the last replayed packet
extern u32 g_netScreenRequestId;   // running id of this station's screen requests

// [1][50][u32 mirror id]: start recording and broadcast a full-screen dump;
// nothing when recording already.
void net_MirrorOn(const u8* message, u32 length);
// [1][52]: stop recording, show mirrored screens.
void net_ShowRemoteDisplay();
// [3][u32 mirror id][u32 packet counter][records]: replay a packet. One
// whose records do not all end inside it is dropped and traced before
// anything changes.
void net_ReplayScreen(const u8* message, u32 length);
// [4][u32 request id][station name]: answer with a full-screen dump to that
// station alone.
void net_AnswerScreenRequest(const u8* message, u32 length);
// The main window of a student or the teacher's station window is painted
// while a mirrored screen is shown: broadcast a screen request.
void net_SendScreenRequest();
// A new registration forgets the replay's carried clip rectangles.
void net_ForgetReplayClip();
// Redraws the whole screen in record-only mode and sends it, to
// g_mirrorStation when set, else to the workgroup.
void net_FullScreenDump();

// Tests: mirroring state back to the start.
void net_ResetMirrorForTest();
