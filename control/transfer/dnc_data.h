// What the DNC command interpreter and sequences call of the data transfer
// (dnc_data.cpp) beyond dnc.h.
#pragma once
#include "control/transfer/dnc.h"

// The data commands 'D','A', 'D','P', 'D','R', 'D','S' and the host's
// answers to data frames 'Q','P' and 'N','D', admitted by the interpreter.
void dnc_ExecuteDataCommand(const DncFrame& frame);
// Ends a running send or reception without an answer: the data file is
// closed, the request copy released, and a reception leaves the program
// folder and the tables as they were.
void dnc_EndTransfer();
