// What the DNC command interpreter (dnc_commands.cpp), the machine-command
// sequences (dnc_sequences.cpp) and the data transfer (dnc_data.cpp) share
// beyond dnc.h.
#pragma once
#include "control/transfer/dnc.h"

// Posts internal command `code` with `length` data bytes (at most 32).
void dnc_PostCommand(u16 code, const u8* data, u8 length);
// The data byte of CMD_SET_MODE_A that asks for automatic mode.
constexpr u8 kDncAutomaticMode = 0x40;
// The channel is in automatic mode and the operator screen shows operating
// mode 4: DNC needs no mode change.
bool dnc_IsAutomaticDncMode();

// The data commands 'D','A', 'D','P', 'D','R', 'D','S' and the host's
// answers to data frames 'Q','P' and 'N','D', admitted by the interpreter.
void dnc_ExecuteDataCommand(const DncFrame& frame);
// Ends a running send or reception without an answer: the data file is
// closed, the request copy released, and a reception leaves the program
// folder and the tables as they were.
void dnc_EndTransfer();
