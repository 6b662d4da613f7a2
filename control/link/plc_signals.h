// The PLC's signal words (508, 510, 511) and the software versions every
// module reports (519, and the adapter's hello at bus start).
#pragma once
#include "platform/sys/types.h"

// Ours: a module older than the control needs reported while the bus runs.
constexpr u16 ALARM_MODULE_TOO_OLD = 33;
constexpr u32 TEXT_MODULE_TOO_OLD = 7;

void link_HandlePlcSignals(u16 w0, u16 w1, u16 w2, u16 w3);
void link_CheckModuleVersion(u16 version, u16 secondVersion);
