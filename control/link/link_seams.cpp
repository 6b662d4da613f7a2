#include "control/link/link_seams.h"

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}


// DNC link (control/transfer): not built yet.
void dnc_FlagCommandRefused(u16) {}
