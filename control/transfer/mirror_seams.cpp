// Stand-ins for the screen mirror until it is built.
#include "control/transfer/screen_mirror.h"

void net_MirrorOn(const u8*, u32) {}
void net_ShowRemoteDisplay() {}
void net_ReplayScreen(const u8*, u32) {}
void net_AnswerScreenRequest(const u8*, u32) {}
void net_SendScreenRequest() {}
void net_ForgetReplayClip() {}
