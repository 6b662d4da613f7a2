// Buffered text-line reader.
//
// The window holds a stretch of the owner's file. Reading forward, `read`
// walks from the buffer start towards `end`; reading backward, `read` walks
// towards the buffer start. Either way the byte at `read` is the byte at the
// owner's logical `position`, so the bytes before `read` (back to the buffer
// start) are the file bytes just before the position:
//
//   file:    ... | buffer start ........ read ........ end | ...
//                  position - (read - buffer)   position
//
// While a file owns the window its operating-system position means nothing;
// whenever the window is reloaded, the owner's real position is first set to
// its logical one, so a file that loses the window goes on where it stood.
#include "control/nc/line_reader.h"

#include <cstdint>
#include <cstring>

#include "platform/sys/files.h"

constinit LineReaderWindow g_lineWindow{1, {}, g_lineWindow.buffer, g_lineWindow.buffer, -1, 0, 0};

namespace {

LineReaderWindow& W() { return g_lineWindow; }

// Forward step 2, first half (also used by the backward read): syncs the
// current owner's real position to its logical one and makes `handle` the
// owner. The window is invalid afterwards until the caller has loaded it.
// Returns false when `handle`'s position cannot be had.
bool TakeWindow(int handle) {
  LineReaderWindow& w = W();
  w.invalid = 1;
  if (w.owner != -1) {
    const bool ok = plat::llseek(w.owner, w.position, 0) >= 0;
    // A failed seek of another file is that file's problem (its next own
    // read fails); a failed seek of this one is this read's error.
    if (!ok && w.owner == handle) return false;
  }
  if (handle != w.owner) {
    const i32 pos = plat::llseek(handle, 0, 1);
    if (pos < 0) return false;
    w.owner = handle;
    w.position = pos;
  }
  return true;
}

// After a forward piece without a line feed: do more bytes of the file follow
// it? Bytes still in the window do; otherwise the file size decides (seeking
// the owner is harmless, its real position means nothing).
u8 MoreBytesFollow(int handle) {
  LineReaderWindow& w = W();
  if (w.read < w.end) return 1;
  const i32 size = plat::llseek(handle, 0, 2);
  if (size < 0) return 1;
  return size > w.position ? 1 : 0;
}

// After a backward piece that starts at the buffer start without a line feed
// found before it: is the byte before it the end of the previous line (or
// the start of the file)? `offset` is the piece's file offset.
u8 MoreBytesPrecede(int handle, i32 offset) {
  if (offset <= 0) return 0;
  char c = 0;
  if (plat::llseek(handle, offset - 1, 0) < 0 || plat::lread(handle, &c, 1) != 1) return 1;
  return c == '\n' ? 0 : 1;
}

}  // namespace

int prg_OpenTextFile(const char* path) {
  const int handle = plat::lopen(path, plat::OF_READ);
  if (handle == -1) return -1;
  prg_RewindTextFile(handle);
  return handle;
}

int prg_CloseTextFile(int handle) {
  LineReaderWindow& w = W();
  if (handle != -1 && handle == w.owner) {
    w.owner = -1;
    w.invalid = 1;
  }
  return plat::lclose(handle);
}

void prg_RewindTextFile(int handle) {
  LineReaderWindow& w = W();
  if (handle != -1 && handle == w.owner) {
    w.position = 0;
    w.invalid = 1;
    return;
  }
  plat::llseek(handle, 0, 0);
}

i32 prg_SeekTextFile(int handle, i32 offset, int origin) {
  LineReaderWindow& w = W();
  if (handle == -1 || handle != w.owner) return plat::llseek(handle, offset, origin);
  i64 target = 0;
  switch (origin) {
    case 0:
      target = offset;
      break;
    case 1:
      if (offset == 0) return w.position;  // asks for the position only
      target = static_cast<i64>(w.position) + offset;
      break;
    case 2: {
      const i32 size = plat::llseek(handle, 0, 2);
      if (size < 0) return -1;
      target = static_cast<i64>(size) + offset;
      break;
    }
    default:
      return -1;
  }
  if (target < 0 || target > INT32_MAX) return -1;
  // A target among the bytes the window holds moves `read` only: the reader
  // seeks back to a line it could not hand on in every step.
  const i64 held = (w.end > w.read ? w.end : w.read) - w.read;
  const i64 step = target - w.position;
  if (!w.invalid && step >= -(w.read - w.buffer) && step <= held) {
    w.read += step;
    w.position = static_cast<i32>(target);
    return w.position;
  }
  w.position = static_cast<i32>(target);
  w.invalid = 1;
  return w.position;
}

i32 prg_ReadTextLine(char* buffer, i32 maxLength, int handle) {
  LineReaderWindow& w = W();
  w.truncated = 0;
  if (buffer == nullptr || maxLength < 1 || handle == -1) return -1;

  // Step 1: the window as it is, when it holds at least maxLength bytes.
  i32 usable = maxLength;
  if (w.invalid || w.owner != handle || w.end - w.read < maxLength) {
    // Step 2: reload from the logical position.
    if (!TakeWindow(handle)) return -1;
    const i32 count = plat::lread(handle, w.buffer, LINE_WINDOW_SIZE);
    if (count < 0) return -1;
    if (count == 0) return 0;
    w.read = w.buffer;
    w.end = w.buffer + count;
    usable = count < maxLength ? count : maxLength;
    w.invalid = 0;
  }

  // Step 3: up to and including the first line feed, else the usable bytes.
  const void* lf = std::memchr(w.read, '\n', static_cast<size_t>(usable));
  const i32 len = lf != nullptr ? static_cast<i32>(static_cast<const char*>(lf) - w.read) + 1 : usable;

  // Step 4: hand it out.
  std::memcpy(buffer, w.read, static_cast<size_t>(len));
  buffer[len] = '\0';
  w.read += len;
  w.position += len;
  if (lf == nullptr) w.truncated = MoreBytesFollow(handle);
  return len;
}

i32 prg_ReadTextLineBackward(char* buffer, i32 maxLength, int handle) {
  LineReaderWindow& w = W();
  w.truncated = 0;
  if (buffer == nullptr || maxLength < 1 || handle == -1) return -1;

  // Step 1: the window as it is, when at least maxLength bytes lie before read.
  i32 usable = maxLength;
  if (w.invalid || w.owner != handle || w.read - w.buffer < maxLength) {
    // Step 2: load the (at most) 2048 bytes before the logical position.
    if (!TakeWindow(handle)) return -1;
    const i32 count = w.position < LINE_WINDOW_SIZE ? w.position : LINE_WINDOW_SIZE;
    if (count <= 0) return 0;  // at the start of the file
    if (plat::llseek(handle, w.position - count, 0) < 0) return -1;
    const i32 got = plat::lread(handle, w.buffer, static_cast<u32>(count));
    if (got < 0) return -1;
    if (got == 0) return 0;
    if (got != count) return -1;  // the file shrank under us
    w.read = w.buffer + count;
    w.end = w.buffer;  // a following forward read reloads
    usable = count < maxLength ? count : maxLength;
    w.invalid = 0;
  }

  // Step 3: the byte just before read belongs to the wanted line: its line
  // feed (CR LF or bare LF) or, at a file end without one, its last
  // character. The line feed before that one ends the previous line. Search
  // for it from the second byte before read, no further than a line of
  // `usable` bytes reaches and never before the buffer start.
  const i32 before = static_cast<i32>(w.read - w.buffer);  // bytes before read
  i32 lowest = before - usable - 1;
  if (lowest < 0) lowest = 0;
  i32 startIndex = -1;
  for (i32 i = before - 2; i >= lowest; --i) {
    if (w.buffer[i] == '\n') {
      startIndex = i + 1;
      break;
    }
  }
  const bool partial = startIndex < 0;
  if (partial) startIndex = before - usable;
  const char* start = w.buffer + startIndex;
  const i32 len = static_cast<i32>(w.read - start);

  // Step 4: hand it out and move back.
  std::memcpy(buffer, start, static_cast<size_t>(len));
  buffer[len] = '\0';
  w.read -= len;
  w.position -= len;
  if (partial) {
    // Not found within the window: a byte before the piece that was searched
    // is no line feed; at the buffer start, the file decides.
    w.truncated = w.read > w.buffer ? 1 : MoreBytesPrecede(handle, w.position);
  }
  return len;
}

u8 prg_LastLineTruncated() { return g_lineWindow.truncated; }

void prg_ResetLineReader() {
  LineReaderWindow& w = W();
  w.invalid = 1;
  std::memset(w.buffer, 0, sizeof w.buffer);
  w.read = w.buffer;
  w.end = w.buffer;
  w.owner = -1;
  w.position = 0;
  w.truncated = 0;
}
