// Buffered text-line reader.
//
// One 2048-byte read window serves every text file the program reads line by
// line; it belongs to one file (the owner) at a time, and every other open
// file keeps only its operating-system position. Lines end in CR LF or in a
// bare LF; both are handed out with their line end, forward and backward.
//
// Mended against the original: a line longer than the caller's maximum is
// still handed out in pieces, but each read that hands out only part of a
// line sets `truncated` (see prg_LastLineTruncated), so that the caller can
// report it instead of taking the pieces for separate lines. A change of
// owner also invalidates the window, so a failed reload never leaves another
// file's bytes to be handed out.
#pragma once
#include "platform/sys/types.h"

constexpr i32 LINE_WINDOW_SIZE = 2048;

struct LineReaderWindow {
  u8 invalid;                      // 1 = the content must not be used
  char buffer[LINE_WINDOW_SIZE];   // file bytes
  char* read;      // next byte to hand out (forward) / first byte handed out (backward)
  char* end;       // end of the valid bytes (forward reading)
  int owner;       // handle the window belongs to; -1 none
  i32 position;    // logical file position of the owner: offset of the byte at `read`
  u8 truncated;    // 1 after a read that handed out only part of a line
};

extern LineReaderWindow g_lineWindow;

// Opens `path` (Windows-style) read-only and rewinds it; the handle or -1.
int prg_OpenTextFile(const char* path);

// Closes the file; when it owned the window, the window has no owner after.
// Returns the close result (0, or -1 on failure).
int prg_CloseTextFile(int handle);

// Back to the start of the file.
void prg_RewindTextFile(int handle);

// origin 0: from the start, 1: from the current position, 2: from the end.
// Returns the new position, or -1 when it would be negative or the seek
// fails (then nothing changes). Origin 1 with offset 0 asks for the position
// without invalidating the window.
i32 prg_SeekTextFile(int handle, i32 offset, int origin);

// Reads the next line into `buffer`, which must hold maxLength + 1 bytes:
// at most maxLength bytes, up to and including the line feed, then a NUL.
// Returns the length; 0 at the end of the file, -1 on a read error (also for
// maxLength < 1); then the buffer holds nothing new. A line longer than
// maxLength comes in pieces of maxLength bytes; each piece but the last
// sets the truncated flag.
i32 prg_ReadTextLine(char* buffer, i32 maxLength, int handle);

// Reads the line before the current position into `buffer` (maxLength + 1
// bytes) and moves the position back to its start. Returns the length; 0 at
// the start of the file, -1 on a read error. A line longer than maxLength
// comes in pieces from its end; each piece that does not begin at the start
// of its line sets the truncated flag.
i32 prg_ReadTextLineBackward(char* buffer, i32 maxLength, int handle);

// 1 when the last read handed out only part of a line, else 0.
[[nodiscard]] u8 prg_LastLineTruncated();

// For tests: the window without owner and content (open files stay open).
void prg_ResetLineReader();
