// The main program's global records set up as at start-up, for the targets
// that drive kamex_core: folders in the scratch folder, and the machine data
// of a sample control system loaded through the real loader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sys/types.h"

namespace kmx_fuzz {

// A few blocks of the sample dialect: moves, an arc, spindle, tool, end.
inline constexpr char kShortProgram[] =
    "N10 G0 X10 Y20 Z5\r\nN20 G1 X30 F200 S500 M3\r\nN30 G2 X40 Y30 I5 J5\r\nN40 T1 D1\r\nN50 M30\r\n";

// The build's folder of sample control system `system`, ending in "/".
std::string SampleDir(const char* system);

// Fresh global records and folders: project and setting folder `project`,
// machine and program folder in the scratch folder.
void ResetRecords(const std::string& project);

// Loads the machine data of the folders set and makes channel 0 ready for a
// program start in automatic mode. Returns the loader's fatal text number
// (0 loaded).
i32 LoadMachineData();

// ResetRecords on the sample's MACHINE folder, then LoadMachineData.
i32 LoadSampleMachine(const char* system);

// Frees what a run left in channel 0 (queues, read-ahead lines, open programs).
void ReleaseChannel();

// Selects `text` as program "MAIN" of the scratch folder; false when refused.
bool SelectProgram(const uint8_t* text, size_t size);
bool SelectProgram(const char* text);

// NC start of the selected program, then up to `ticks` pipeline passes; the
// link's part is played by taking every block frame and applying every sent
// block at once.
void RunProgram(int ticks);

}  // namespace kmx_fuzz
