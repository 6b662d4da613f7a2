// English texts of the configuration editor (SRNQEN.DLL).
#include "standins/resource/resource_table.h"

const ResourceText kResourceTexts[] = {
    {32779, "Error in the command description: section %1, key %2."},
    {32780, "A project file is missing: %1"},
    {32900, "%1 holds changes that were never saved. Closing without saving returns to the last saved state."},
    {32901, "Access level"},
    {32902, "Pass word:"},
    {32903, "Control system"},
    {61699, "Save changes to %1?"},
};
const size_t kResourceTextCount = sizeof kResourceTexts / sizeof kResourceTexts[0];
const u16* const kKeyIconTable = nullptr;
