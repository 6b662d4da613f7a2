// The bridge to the outside 3D view and simulation-host libraries.
#pragma once

// Ends the 3D view and the simulation host; nothing when they never started.
void v3d_Exit();
