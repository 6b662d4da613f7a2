// Graphics, simulation, 3D view and PLC monitor soft-key functions (soft-key
// function codes 11, 12 and 42-46); each returns the menu to show next.
#pragma once
#include "platform/sys/types.h"

// Code 11: the line graphics and the graphic simulation by sub-code 0-34.
// Most sub-codes post CMD_SIMULATION with a sub-command for the channel;
// a start (1) stays pending, outside family 0x10, until the channel answers
// and gives a2 only when the simulation then runs. A start the link refused,
// or one without an answer within three seconds, ends the wait with 0.
u8 sk_GraphicsControl(u8 sub, u8 a2);
// Code 12: starts (a1 1) or stops (a1 0) the PLC operand monitor of the
// operator channel. A start stays pending until the channel answers, the
// link refuses it or three seconds pass; the result is then a2 when the
// monitor runs, else 0. A stop returns a2 at once.
u8 sk_PlcMonitor(u8 a1, u8 a2);
// Codes 42-46 of the 3D view: 43 stores a1 as its option byte, 45 stops a
// running simulation and tells the view; 42, 44 and 46 (a1 on/off) are the
// bridge's hooks. All give 0.
u8 sk_View3dHook42(u8 a1, u8 a2);
u8 sk_View3dOption(u8 a1, u8 a2);
u8 sk_View3dHook44(u8 a1, u8 a2);
u8 sk_View3dShow(u8 a1, u8 a2);
u8 sk_View3dState(u8 a1, u8 a2);

// Tests: no wait in progress.
void sk_ResetGraphicsForTest();
