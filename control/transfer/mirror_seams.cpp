// Stand-ins for the screen mirror until it is built.
#include "control/transfer/screen_mirror.h"

void net_StartMirror(u32) {}
void net_ShowRemoteDisplay() {}
void net_ReplayScreen(const u8*, u32) {}
void net_AnswerScreenRequest(u32, const char*) {}
void net_ForgetReplayClip() {}
