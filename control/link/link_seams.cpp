#include "control/link/link_seams.h"

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}


// DNC (control/transfer): no DNC link yet, nothing to answer or report.
void dnc_FlagCommandRefused(u16) {}
void dnc_SyncPlcMode() {}
