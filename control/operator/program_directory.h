// The program directory: the NC program files of a folder, a drive or the
// project folder with their sizes and first-line comments, read into
// g_programList, sorted, and drawn page by page into the page's directory
// field (field order 204 with a non-zero flag nibble).
#pragma once
#include "platform/sys/types.h"

constexpr u32 kDirEntrySize = 60;
constexpr u32 kDirEntries = 400;
constexpr u32 kDirNameSize = 12;
constexpr u32 kDirSizeOffset = 12;
constexpr u32 kDirCommentOffset = 16;
constexpr u32 kDirCommentMax = 40;

// Directory field flags (operand byte 7).
constexpr u8 DIR_NUMBERS_ONLY = 0x80;
constexpr u8 DIR_PAD_BLANKS = 0x40;
constexpr u8 DIR_SIZES = 0x20;
constexpr u8 DIR_COMMENTS = 0x04;

// Input message when the folder to list cannot be read.
constexpr u8 kInputFolderNotFound = 6;

extern char g_dirFolder[260];
extern u8 g_dirLetter;     // '?' any name
extern u16 g_dirFirstShown;  // 1-based position of the first entry shown
extern u32 g_dirCount;

// Fills g_programList from `folder` (names beginning with `letter` and a
// digit, '?' any) and sorts it; folder "?" lists the previous folder again.
// A folder that cannot be read leaves the list empty and sets input
// message 6.
void dir_ReadProgramList(const char* folder, u8 letter);
int dir_CompareEntries(const void* a, const void* b);
void dir_SortEntries(u8* entries, u32 count, u32 entrySize, int (*compare)(const void*, const void*));
// Draws the directory field registered by the field list.
void dir_ShowProgramList();
// One row of a field `width` characters wide with `columns` columns, its
// first entry `entry` (0-based); `line` holds width + 1 characters.
void dir_FormatRow(char* line, u32 width, u32 columns, u8 flags, u32 entry);

// Soft-key function 10: a1 1 program folder (or the data device), 2 program
// files by prefix, 3 the project folder.
u8 sk_Directory(u8 a1, u8 a2);
// Soft-key function 249: Enter creates the typed program sub-folder.
u8 sk_MakeDirectory(u8 a1, u8 a2);

void dir_ResetForTest();
