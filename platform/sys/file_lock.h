// Lock files that keep two programs from writing the same data files: an
// exclusive advisory lock on a file beside them, held while its descriptor
// stays open (closing it drops the lock, also when the process dies).
#pragma once
#include <string>

namespace plat {

// Opens (creating when missing) and locks the file at a host path without
// waiting: the descriptor, or -1 with errno EWOULDBLOCK when another
// descriptor holds the lock, or the error of the open.
int TryLockFile(const std::string& hostPath);

}  // namespace plat
