// File operations the whole configuration editor shares.
#pragma once
#include <string>

// The framework's file exception; `osError` is the platform's error code.
struct CFileException {
  std::string fileName;
  int osError = 0;
};

class CFileExt {
 public:
  // Replaces the target with a copy of the source through a temporary file
  // and a rename, so that a failed copy leaves the old target whole.
  // Returns false when the source cannot be read or the target not written.
  static bool CopyFile(const std::string& target, const std::string& source);
  // Deletes the file; throws CFileException when that is refused.
  static void Remove(const std::string& path);
};

// The name (without folder) of the first entry that matches the wildcard
// pattern, in the platform's listing order; 1 when found, else 0 and `name`
// is left alone.
int FindFirstMatch(const std::string& pattern, std::string& name);

// Makes the file writable again (the hidden attribute has no counterpart
// here). True when its permissions could be set.
bool ClearHiddenReadOnly(const std::string& path);
