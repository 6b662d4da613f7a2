// Stand-ins for neighbours of the interpreter that have not landed yet; see
// nc_seams.h. Frames and traces go nowhere.
#include "control/nc/nc_seams.h"

#include "control/shell/channel_data.h"

u8 g_simMotionCode;

void trace_OpenProgramInputTrace(const char*) {}
void trace_OpenPreInterpreterTrace(const char*) {}
void trace_WriteProgramInputLine(const char*) {}
void trace_WritePreInterpreterLine(const char*) {}
void ed_MdiRemoveFirstLine() {}
