#include "control/link/link_seams.h"

// Operator functions (full emulation switch): nothing to clear yet.
void link_ClearFullEmulationSwitch() {}

