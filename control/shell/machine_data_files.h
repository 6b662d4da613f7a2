// Machine-data text files: "_MSD<n>_41.dat" (n = 1-9) from the project and
// the setting folder and "$MSD$.dat" from the machine folder, loaded into the
// AmsdBlock, the AsetBlock and the machine-data parts of the channel record.
//
// A file holds group lines ("$KMSD0"), addresses ("B12", "W3", "L5") and
// data (numbers, "U"/"X"/"Y" numbers, strings, characters, size patterns
// "<BWL>"); data after an address fill the following addresses.
#pragma once
#include "platform/sys/types.h"

// Fatal start-up error texts of the language library used while loading.
constexpr i32 FATAL_CANNOT_CREATE = 2;
constexpr i32 FATAL_FILE_MISSING = 3;
constexpr i32 FATAL_READ_ERROR = 4;
constexpr i32 FATAL_WRITE_ERROR = 5;
constexpr i32 FATAL_MSD_SYNTAX = 9;
constexpr i32 FATAL_FILE_DAMAGED = 201;
constexpr i32 FATAL_FOLDER_MISSING = 202;
constexpr i32 FATAL_FOLDER_IN_USE = 203;

// The first fatal error met while loading machine and setting data. The
// fatal-error handling shows it and ends the program after start-up.
constexpr u32 MSD_ERROR_TEXT_SIZE = 256;
struct MsdFatalError {
  i32 textNumber;                     // 0 none
  char context[MSD_ERROR_TEXT_SIZE];  // the string the text is formatted with
};
extern MsdFatalError g_msdFatalError;

// Records a fatal start-up error; only the first one is kept.
void msd_ReportFatal(i32 textNumber, const char* context);
void msd_ClearFatal();

// Parses the whole file set into the (zero-filled) global blocks and channel
// records, then builds the reverse code tables. Returns the text number of
// the first fatal error, 0 when all went well.
[[nodiscard]] i32 msd_LoadAll();

// Parses the file of the current file number in `folder` (ending in "\").
// Returns false when the file cannot be opened.
bool msd_ParseFile(const char* folder);

// Reports `message` as error text 9 with file and line number, and stops all
// further parsing.
void msd_ReportSyntaxError(const char* message);

// Derives gNumberOfIndex and mNumberOfIndex of every channel from the
// loaded dialect tables.
void msd_BuildCodeIndexTables();
