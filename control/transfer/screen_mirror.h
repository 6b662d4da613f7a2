// Screen mirroring between classroom stations: what the poll hands over
// after its sender checks. Each call gets the whole received message and
// its length; the message is at least 1 byte and has been checked for the
// catalogue's layout ([1][50][u32], type 3 at least 9 bytes, [4][u32][name]).
#pragma once
#include "platform/sys/types.h"

// [1][50][u32 mirror id]: start recording and broadcast a full-screen dump.
void net_MirrorOn(const u8* message, u32 length);
// [1][52]: stop recording, show mirrored screens.
void net_ShowRemoteDisplay();
// [3][u32 mirror id][u32 packet counter][records]: replay a packet.
void net_ReplayScreen(const u8* message, u32 length);
// [4][u32 request id][station name]: answer with a full-screen dump.
void net_AnswerScreenRequest(const u8* message, u32 length);
// The main window of a student or the teacher's station window is painted
// while a mirrored screen is shown: broadcast a screen request.
void net_SendScreenRequest();
// A new registration forgets the replay's carried clip rectangles.
void net_ForgetReplayClip();
