// Stand-ins for neighbours of the interpreter that have not landed yet; see
// nc_seams.h. Frames and traces go nowhere.
#include "control/nc/nc_seams.h"

#include "control/shell/channel_data.h"

u8 g_acPendingMarkers[kChannelCount];
u8 g_simMotionCode;

int link_SendFrame(const u8*) { return 0; }
void link_QueueBlockFeed(i32) {}
void link_ResendUnacknowledged(u8) {}
void trace_OpenProgramInputTrace(const char*) {}
void trace_OpenPreInterpreterTrace(const char*) {}
void trace_WriteProgramInputLine(const char*) {}
void trace_WritePreInterpreterLine(const char*) {}
void nc_RecomputeSimulationOffset(u8) {}
