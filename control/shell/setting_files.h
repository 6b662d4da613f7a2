// Setting data "$SET$.DAT" (setting folder: the whole AsetBlock and every
// channel's ChannelSettingData) and retentive data "$SPS$.DAT" (machine
// folder: running seconds, PLC retentive bytes, reference positions).
//
// Memory is the master copy while the program runs. Each file is kept as an
// image of its last contents; a save patches the data into the image and
// replaces the file through a temporary file and a rename, so a crash never
// leaves a torn file. A lock file beside each data file ("$SET$.LCK",
// "$SPS$.LCK"), held from open to close, keeps a second running copy from
// reading or writing them. Before an old or unknown layout is rewritten the
// file is copied to "$SET$.BAK" / "$SPS$.BAK".
#pragma once
#include "platform/sys/types.h"

constexpr u16 SET_LAYOUT_MARK = 0x9EB0;
constexpr u16 SET_OLD_LAYOUT_MARK = 0x3268;
constexpr u16 SET_OLD_VERSION = 0x0E00;
constexpr u16 SPS_LAYOUT_MARK = 64;
constexpr u16 SPS_LAST_OLD_VERSION = 798;

// System alarm of a setting file rewritten from machine data for its damaged
// header; its own text names the file and the backup.
constexpr u16 ALARM_SETTING_FILE_DAMAGED = 40;

constexpr u32 SET_HEADER_SIZE = 4;
constexpr u32 SET_BLOCK_STRIDE = 20480;     // AsetBlock size and channel-area stride
constexpr u32 SET_OLD_CHANNEL_STRIDE = 10240;
constexpr u32 SET_OLD_CHANNEL_SIZE = 10184; // KSET data and R0-R699
constexpr u32 SET_OLD_ASET_SIZE = 313;      // layout mark 0x3268
constexpr u32 SET_OLD_E00_ASET_SIZE = 10768;
constexpr u32 SPS_COUNTER_OFFSET = 4;
constexpr u32 SPS_RETAIN_OFFSET = 1028;
constexpr u32 SPS_REFERENCE_OFFSET = 2052;
constexpr u32 SPS_CHANNEL_STRIDE = 2048;

// Opens "$SET$.DAT" and brings memory and file into agreement, then opens
// "$SPS$.DAT". Returns the text number of the first fatal error of this
// call (0 none); the error itself goes to msd_ReportFatal.
[[nodiscard]] i32 msd_OpenSettingFile();
[[nodiscard]] i32 msd_OpenRetentiveFile();

// Write header and body of the file from memory; 1 on success, 0 on failure.
i32 msd_WriteSettingFile();
i32 msd_WriteRetentiveFile();

// Saves both files from memory; 1 when every open file was written.
i32 msd_SaveAll();
// Saves both files one last time and closes them.
void msd_CloseSettingFile();

// Tests: forget open files and locks, and run `hook` between writing a
// temporary file and renaming it (null: no hook).
void msd_ResetSettingFilesForTests();
void msd_SetBeforeRenameHookForTests(void (*hook)());
