// Numbers of the texts that the editor takes from its language library.
#pragma once
#include "platform/sys/types.h"

inline constexpr u32 kStrDescriptionError = 32779;   // %1 section, %2 key
inline constexpr u32 kStrProjectFileMissing = 32780;
inline constexpr u32 kStrSaveChanges = 61699;        // %1 document
// Texts of our own dialogs and notes (no fixed number elsewhere).
inline constexpr u32 kStrLeftoverBackup = 32900;     // %1 data file
inline constexpr u32 kStrAccessTitle = 32901;
inline constexpr u32 kStrAccessPrompt = 32902;
inline constexpr u32 kStrControlTitle = 32903;
