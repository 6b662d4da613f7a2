// Soft-key functions that set values, operator mode bits, radio choices and
// the working plane, propose code words to the editor and inject keys; each
// takes (argument 1, argument 2) and returns the menu to show next.
#pragma once
#include "platform/sys/types.h"

u8 sk_RunOption(u8 a1, u8 a2);       // 3: skip blocks, run options 'B' and 'D', 552, 554
u8 sk_CodeText(u8 code, u8 a2);      // 8: "Gnn" or "Mnn" (bit 0x80) proposed to the editor
u8 sk_BlankText(u8 a1, u8 a2);       // 9: a blank proposed to the editor
u8 sk_SetParam(u8 r, u8 a2);         // 17: R[r] = number of the soft key pressed
u8 sk_SetParamX10(u8 r, u8 a2);      // 18: R[r] = 10 x that number
u8 sk_AddParam(u8 r, u8 a2);         // 19: R[r] += that number
u8 sk_SetPlane(u8 plane, u8 a2);     // 20: 1 G17, 2 G18, 3 G19
u8 sk_SetModeBitKey(u8 bit, u8 a2);  // 28
u8 sk_ClearModeBitKey(u8 bit, u8 a2);  // 29
u8 sk_ToggleModeBit(u8 bit, u8 a2);  // 30
u8 sk_ResetSelection(u8 a1, u8 a2);  // 31
u8 sk_Refresh(u8 a1, u8 a2);         // 32
u8 sk_SetRadioBit(u8 bit, u8 a2);    // 36
u8 sk_ResetCounter(u8 which, u8 a2);  // 38: 1 PLC counter, 2 running time
u8 sk_StepValue(u8 code, u8 a2);     // 34: the typed X, Z or R value up or down by 0.1, 0.01, 0.001
u8 sk_UpdateValues(u8 a1, u8 a2);    // 40
u8 sk_InjectKey(u8 high, u8 low);    // 41
u8 sk_TeachPosition(u8 a1, u8 a2);   // 48: 1 the typed axis's work position, 2 minus the typed value
u8 sk_SelectRow(u8 a1, u8 a2);       // 49: the typed row becomes the list's current row
u8 sk_TeachToolLength(u8 a1, u8 a2);  // 50: tool length from work and taught position

// One taught reference position per axis (1/10000 mm), owned by the teach
// keys.
extern i32 g_taughtPositions[4];
// Bit n: axis n has been taught since the start; a length taught against an
// axis never taught would be its plain work position.
extern u8 g_taughtAxes;
// The simulation switch of family 0x10: machine off while every module is
// emulated; the emulation mask (-1 none saved) and channel byte it replaced.
extern u8 g_machineOff;
extern i32 g_savedEmulationMask;
extern u8 g_savedChannelByte;
// Tests: the taught positions and the simulation switch back to the start.
void sk_ResetValueKeysForTest();
