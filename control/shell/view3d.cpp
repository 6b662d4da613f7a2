#include "control/shell/view3d.h"

// The 3D view is not built yet; nothing was started, so nothing ends.
void v3d_Exit() {}
