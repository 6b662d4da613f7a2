/*
 * Returns an empty machine number for every folder, whatever the folder holds.
 */
#include "config_editor/machine_data/msd_machine_number.h"

std::string ReadMsdMachineNumber(const std::string&) { return ""; }
