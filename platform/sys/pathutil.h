// Internal helpers of plat_sys (not part of its interface).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/types.h"

namespace plat::detail {

char AsciiUpper(char c);
char AsciiLower(char c);
bool EqualIgnoreCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing ASCII letters ignoring case, bytes unsigned.
int CompareIgnoreCase(std::string_view a, std::string_view b);
// "/a/b/c" -> "/a/b/", "c"; "c" -> "", "c".
void SplitHostPath(const std::string& host, std::string& folder, std::string& name);

// Reads a whole file given by its host path.
bool ReadHostFile(const std::string& host, std::vector<u8>& out);

// Writes `size` bytes as the new content of host path `host` through a
// temporary file in the same folder, fsync and rename. The new file keeps the
// permission bits of an existing target (or of `modeFrom` when given).
bool AtomicWriteHost(const std::string& host, const void* data, size_t size,
                     const std::string* modeFrom = nullptr, const struct timespec* mtime = nullptr);

}  // namespace plat::detail
