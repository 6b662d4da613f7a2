// The machine number of the AC41 machine data of a project folder.
#pragma once
#include <string>

// The number from the "MaschinenNummer" comment of "$MSD$.DAT" in the
// folder; empty when the file or the comment is missing.
std::string ReadMsdMachineNumber(const std::string& folder);
