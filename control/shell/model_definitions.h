// 3D model definitions: the solid models of tools, fixtures and the
// tailstock that the 3D view simulates, read from definition files of the 3D
// view folder in a small geometry language and built with the outside
// solid-modelling library "solsim32" (loaded by name from the program
// folder), which keeps them.
//
// Each entry point returns 0 when its section ran to its end line or to the
// end of the file, n > 0 when the definition failed on line n, and 1 when the
// file, its section or the library is missing.
#pragma once
#include "platform/sys/types.h"

// Tool of holder 0-24 (its number is the setting block's holder byte), from
// "VQ3DTOOLS.INI"; its section may continue in a named section of the model
// file ("TOOLMODEL = name").
i32 v3d_LoadToolModel(u8 holderIndex);
// Fixture `number` and the tailstock, from "3DMODELM.DAT" (metric default)
// or "3DMODELI.DAT".
i32 v3d_LoadFixtureModel(i32 number);
i32 v3d_LoadTailstockModel(i32 flag);

// A length of a definition in mm: x 25.4 when the channel's default is G70.
f64 v3d_ModelLength(f64 value);

// Turning direction of the registered turning tools (+1 when set, else -1).
extern u8 g_view3dTurnDirection;

// Back to the state after program start (tests).
void v3d_ResetModels();
