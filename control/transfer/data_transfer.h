// Transfer control of data input/output: the result handlers shared by the
// serial and file cycles, the cycles themselves, the disk files they open
// and the program lines of a range. The start, stop and queries the rest of
// the control calls are declared in transfer_seams.h.
#pragma once
#include "control/transfer/data_io.h"

// Results of a start line, a received start line and a stored line; each
// returns false when the transfer failed (the failed flag is set).
bool dio_HandleStartResult(i32 status);
bool dio_HandleRecognizeResult(i32 result);
bool dio_HandleStoreResult(i32 result);

// One step of the running transfer over the serial line or the disk.
void dio_RunSerialCycle();
void dio_RunFileCycle();

// Opens the disk file of the running item on the chosen drive: 0 open, -2
// does not open; for program input also -1 (no file at all), 1 (no further
// file) and -3 (search not finished).
i32 dio_OpenDiskFile();
// Closes the disk file; false when closing failed (an output file is then
// deleted).
bool dio_CloseDiskFile();
// The serial line buffer and the disk cycles' state back to the start.
void dio_ResetCycles();

