// Screen mirroring between classroom stations: what the poll hands over
// after the sender checks. The message bytes are bounded by the caller to
// the received length.
#pragma once
#include "platform/sys/types.h"

// [1][50][u32 mirror id]: start recording and broadcast a full-screen dump.
void net_StartMirror(u32 mirrorId);
// [1][52]: stop recording, show mirrored screens.
void net_ShowRemoteDisplay();
// [3][u32 mirror id][u32 packet counter][records]: replay a packet; the
// records are `length` - 9 bytes from message + 9 (length is at least 9).
void net_ReplayScreen(const u8* message, u32 length);
// [4][u32 request id][station name]: answer with a full-screen dump.
void net_AnswerScreenRequest(u32 requestId, const char* station);
// A new registration forgets the replay's carried clip rectangles.
void net_ForgetReplayClip();
