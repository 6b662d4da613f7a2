// Stand-ins for neighbours of the interpreter that have not landed yet; see
// nc_seams.h. Frames go nowhere.
#include "control/nc/nc_seams.h"

#include "control/shell/channel_data.h"

u8 g_simMotionCode;

