// Graphics, simulation, 3D view and PLC monitor soft-key functions (soft-key
// function codes 11, 12 and 42-46); each returns the menu to show next.
#pragma once
#include "platform/sys/types.h"

// Code 12: starts (a1 1) or stops (a1 0) the PLC operand monitor of the
// operator channel. A start stays pending until the channel answers; the
// result is then a2 when the monitor runs, else 0. A stop returns a2 at once.
u8 sk_PlcMonitor(u8 a1, u8 a2);
