/*
 * Wraps the plat file layer for copying, deleting, finding and unlocking files, turning its
 * results into the return values and CFileException the editor uses.
 */
#include "config_editor/util/file_ext.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/sys/files.h"
#include "platform/sys/paths.h"

// Target comes first here but second for plat::CopyFile; a missing source fails before anything is
// copied.
bool CFileExt::CopyFile(const std::string& target, const std::string& source) {
  if (!plat::FileExists(source.c_str())) return false;
  return plat::CopyFile(source.c_str(), target.c_str(), false);
}

void CFileExt::Remove(const std::string& path) {
  // Cleared so that a failure that sets no errno reports ENOENT rather than an earlier code.
  errno = 0;
  if (plat::DeleteFile(path.c_str())) return;
  throw CFileException{path, errno != 0 ? errno : ENOENT};
}

int FindFirstMatch(const std::string& pattern, std::string& name) {
  std::vector<plat::DirEntry> found = plat::ListDirectory(pattern.c_str());
  if (found.empty()) return 0;
  name = found.front().name;
  return 1;
}

bool ClearHiddenReadOnly(const std::string& path) {
  std::string host = plat::HostPath(path);
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  // Keeps every permission bit, setuid, setgid and sticky included, and adds owner write; a path
  // that cannot be stat'ed gives false.
  return ::chmod(host.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}
