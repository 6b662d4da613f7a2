// English texts of the configuration editor (SRNQEN.DLL).
#include "standins/resource/resource_table.h"

// The same ids as the German table, one text for each, so a lookup by id finds a text in whichever
// of the two tables is linked. %1 and %2 are placeholders filled in at formatting.
const ResourceText kResourceTexts[] = {
    {32779, "Error in the command description: section %1, key %2."},
    {32780, "A project file is missing: %1"},
    {32792, "The machine data file %1 cannot be opened."},
    {32797, "This address is not defined yet. Add it to the machine data?"},
    {32805, "The saved setting data cannot be brought up to date."},
    {32811, "The saved setting data cannot be read."},
    {32812, "Data before the first group line."},
    {32813, "An address without its number."},
    {32814, "Data before the first address of the group."},
    {32815, "Unknown group."},
    {32816, "A text without its closing quote."},
    {32817, "A value that is neither a number nor a text."},
    {32818, "The value does not fit at %1 %2."},
    {32819, "Error in the machine data: "},
    {32820, " Line "},
    {32821, "Unknown machine type."},
    {32900, "%1 holds changes that were never saved. Closing without saving returns to the last saved state."},
    {32901, "Access level"},
    {32902, "Pass word:"},
    {32903, "Control system"},
    {32904, "%1 cannot be written."},
    {61699, "Save changes to %1?"},
};
// Derived from the array, so the table can grow without touching this line.
const size_t kResourceTextCount = sizeof kResourceTexts / sizeof kResourceTexts[0];
// No key icon table is given for this language.
const u16* const kKeyIconTable = nullptr;
