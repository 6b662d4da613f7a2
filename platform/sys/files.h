// Files: old-style handles, buffered streams, directory listing, copy, move,
// delete and replace-by-rename. Every path argument is Windows-style.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/types.h"

namespace plat {

// Old-style handles. Open modes as the original: 0 read, 1 write, 2 read and
// write. Every call returns -1 on failure (HFILE_ERROR).
constexpr int OF_READ = 0;
constexpr int OF_WRITE = 1;
constexpr int OF_READWRITE = 2;
int lopen(const char* path, int mode);
int lcreat(const char* path);  // create or truncate; open for reading and writing, as the original
i32 llseek(int handle, i32 offset, int origin);  // 0 start, 1 current, 2 end
i32 lread(int handle, void* buf, u32 count);
i32 lwrite(int handle, const void* buf, u32 count);
int lclose(int handle);
// Pushes what was written through the handle to the disk (0, or -1).
int lflush(int handle);

// Buffered stream on a mapped path; binary, whatever the mode says.
std::FILE* fopen(const char* path, const char* mode);

bool FileExists(const char* path);
// An existing file that may not be written: no write permission for its owner
// (the read-only attribute) or none for this process. A replace through a
// temporary file and a rename would not notice; callers that must respect it
// ask first.
bool IsReadOnlyFile(const char* path);
bool DirectoryExists(const char* path);
bool CreateDirectory(const char* path);
bool DeleteFile(const char* path);
// Both copy and move replace an existing target only when allowed, through a
// temporary file and a rename, so that a failure never leaves a short target.
bool CopyFile(const char* from, const char* to, bool failIfExists);
bool MoveFile(const char* from, const char* to);
// Renames `from` over `to` in one step, replacing an existing `to`; the
// folder is synced so that the rename survives a crash.
bool RenameOver(const char* from, const char* to);
// Writes `size` bytes as the whole new content of `path` (temporary + rename).
bool ReplaceFile(const char* path, const void* data, size_t size);
// Removes the temporary files that replacements of `path` by processes no
// longer running left behind (a replacement killed before its rename).
void RemoveLeftoverTempFiles(const char* path);
bool ReadWholeFile(const char* path, std::vector<u8>& out);
// The size of a file in bytes, or -1 when it does not exist or is a folder.
i64 FileSize(const char* path);

// Test hook: the next `count` writes through a temporary file (ReplaceFile,
// CopyFile, MoveFile across file systems, profile writes) fail after part of
// the data was written, as a full disk would; the target stays untouched.
void FailTempWritesForTest(int count);

struct DirEntry {
  std::string name;  // as it is spelled on disk
  u32 size = 0;
  bool isDirectory = false;
  i64 modified = 0;  // seconds since the epoch
};

// The original wildcard rules: "*" any run, "?" one character, "*." only
// names without an extension, "*.*" everything; case ignored.
bool WildcardMatch(const char* pattern, const char* name);

// Lists the entries of the folder in `pattern` ("C:\DATA\*.NC") that match
// its last component, sorted by name ignoring case. "." and ".." are left out.
std::vector<DirEntry> ListDirectory(const char* pattern);

}  // namespace plat
