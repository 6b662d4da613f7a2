// Calls between the machine link and neighbours that have not landed yet:
// the block
// executor and DNC; it also gathers the headers of the link's finished
// modules for their callers.
// Each is defined in link_seams.cpp as a minimal stand-in; its owner
// replaces the definition and keeps the declaration.
#pragma once
#include "control/link/bus_adapter.h"
#include "control/link/dispatcher.h"
#include "control/link/ac_frames.h"
#include "control/link/axis_positions.h"
#include "control/link/block_markers.h"
#include "control/link/emu_plc.h"
#include "control/link/emu_router.h"
#include "control/link/machine_data_send.h"
#include "control/link/operating_commands.h"
#include "control/link/plc_monitor.h"
#include "control/link/plc_signals.h"
#include "control/link/input_devices.h"
#include "control/link/machine_keyboard.h"
#include "control/link/usb_keyboard.h"
#include "control/link/link_traces.h"
#include "control/transfer/dnc.h"
#include "platform/sys/types.h"

// Block executor (graphic simulation commands).
void nc_HandleSimulationCommand(const u8* data, u16 length);


// The operator's switch to full emulation is cleared at NC start-up.
void link_ClearFullEmulationSwitch();
