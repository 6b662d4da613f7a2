// The machine number of the AC41 machine data of a project folder.
#pragma once
#include <string>

// FIXME: the AC41 machine-data reader is not built yet; until it is, the
// number is empty and the machine type comes from [Machines] MachineType.
std::string ReadMsdMachineNumber(const std::string& folder);
