// Files: old-style handles, streams, listing, copy, move, delete, replace.
#include "platform/sys/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/sys/paths.h"
#include "platform/sys/pathutil.h"

namespace plat {

namespace {

// Counts how many upcoming TempFile instances simulate a full disk. Each constructor uses up one.
std::atomic<int> g_failTempWrites{0};

// write may store fewer bytes than asked, so this loops, retrying on EINTR. Any other error
// returns false after the earlier bytes were already written.
bool WriteAll(int fd, const void* data, size_t size) {
  const u8* p = static_cast<const u8*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Syncs the folder so that a rename in it survives a crash. Best effort.
void SyncFolder(const std::string& folder) {
  // An empty folder stands for the current directory.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A temporary file beside the target; Commit renames it over the target.
class TempFile {
 public:
  // The temporary is named "." + name + ".tmp" + pid + "_" + n, so for folder "/d/", name "A.DAT",
  // pid 42 and n 7 it is "/d/.A.DAT.tmp42_7". O_EXCL refuses existing files. Only EEXIST leads to
  // another name, at most 100 times. The process-wide counter keeps threads apart.
  explicit TempFile(const std::string& target) : target_(target) {
    detail::SplitHostPath(target, folder_, name_);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      unsigned n = counter.fetch_add(1);
      path_ = folder_ + "." + name_ + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(n);
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    // The compare-exchange takes one pending failure only while the count is positive, retrying
    // when another thread changed it. expected > 0 afterwards means this instance got one.
    int expected = g_failTempWrites.load();
    while (expected > 0 && !g_failTempWrites.compare_exchange_weak(expected, expected - 1)) {
    }
    failing_ = expected > 0;
  }
  // An uncommitted temporary is closed and deleted. After Commit fd_ is -1, so the renamed file is
  // untouched.
  ~TempFile() {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(path_.c_str());
    }
  }
  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  bool Write(const void* data, size_t size) {
    if (fd_ < 0) return false;
    // The simulated failure writes half the data and reports ENOSPC, leaving a partial temporary
    // for the destructor to remove.
    if (failing_) {
      WriteAll(fd_, data, size / 2);
      errno = ENOSPC;
      return false;
    }
    return WriteAll(fd_, data, size);
  }

  // Permission bits from `modeFrom` (a host path) when it exists, else from
  // the target when it exists; else the umask's choice stays.
  void TakeMode(const std::string* modeFrom) {
    struct stat st;
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type.
    if (modeFrom != nullptr && ::stat(modeFrom->c_str(), &st) == 0) {
      ::fchmod(fd_, st.st_mode & 07777);
    } else if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::fchmod(fd_, st.st_mode & 07777);
    }
  }

  // The steps run in order: set mtime, fsync, close, rename, then sync the folder. The rename
  // comes last, so every earlier failure leaves the target as it was. fd_ is cleared before the
  // unlink after a failed close, so the destructor does not close it again.
  bool Commit(const struct timespec* mtime = nullptr) {
    if (fd_ < 0 || failing_) return false;
    if (mtime != nullptr) {
      // UTIME_OMIT keeps the access time; only the modification time is set.
      struct timespec times[2];
      times[0].tv_sec = 0;
      times[0].tv_nsec = UTIME_OMIT;
      times[1] = *mtime;
      ::futimens(fd_, times);
    }
    if (::fsync(fd_) != 0) return false;
    if (::close(fd_) != 0) {
      fd_ = -1;
      ::unlink(path_.c_str());
      return false;
    }
    fd_ = -1;
    // Within one file system, rename swaps the target in one step, so readers see either the whole
    // old file or the whole new one.
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
      ::unlink(path_.c_str());
      return false;
    }
    SyncFolder(folder_);
    return true;
  }

 private:
  std::string target_, folder_, name_, path_;
  int fd_ = -1;
  bool failing_ = false;
};

bool StatHost(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

// Copies host file `from` into a temporary beside `to` and renames it.
bool CopyHost(const std::string& from, const std::string& to) {
  // Only regular files are copied; directories and devices fail.
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  TempFile temp(to);
  if (!temp.ok()) {
    ::close(in);
    return false;
  }
  std::vector<u8> buf(1 << 16);
  bool good = true;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      good = false;
      break;
    }
    if (n == 0) break;
    if (!temp.Write(buf.data(), static_cast<size_t>(n))) {
      good = false;
      break;
    }
  }
  ::close(in);
  if (!good) return false;
  // The copy gets the source's permission bits and modification time.
  temp.TakeMode(&from);
  return temp.Commit(&st.st_mtim);
}

}  // namespace

namespace detail {

// It reads until end of file instead of trusting st_size, which is only a reservation hint. On a
// read error out is emptied, so callers never get partial data.
bool ReadHostFile(const std::string& host, std::vector<u8>& out) {
  out.clear();
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  u8 buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  return true;
}

// modeFrom and mtime may be null. Then the permission bits come from an existing regular target,
// and the modification time is the time of writing.
bool AtomicWriteHost(const std::string& host, const void* data, size_t size,
                     const std::string* modeFrom, const struct timespec* mtime) {
  TempFile temp(host);
  if (!temp.ok()) return false;
  if (!temp.Write(data, size)) return false;
  temp.TakeMode(modeFrom);
  return temp.Commit(mtime);
}

}  // namespace detail

// Negative counts count as zero.
void FailTempWritesForTest(int count) { g_failTempWrites.store(count < 0 ? 0 : count); }

// ---- Old-style handles ----------------------------------------------------

int lopen(const char* path, int mode) {
  // The low two bits of mode choose the access and other values are refused. Directories are
  // rejected after opening, because open can succeed on them read-only.
  if (path == nullptr) return -1;
  int flags;
  switch (mode & 3) {
    case OF_READ:
      flags = O_RDONLY;
      break;
    case OF_WRITE:
      flags = O_WRONLY;
      break;
    case OF_READWRITE:
      flags = O_RDWR;
      break;
    default:
      return -1;
  }
  std::string host = HostPath(path);
  int fd = ::open(host.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int lcreat(const char* path) {
  if (path == nullptr) return -1;
  std::string host = HostPath(path);
  // This creates the file or empties an existing one. The 0666 is reduced by the umask.
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return fd < 0 ? -1 : fd;
}

i32 llseek(int handle, i32 offset, int origin) {
  if (handle < 0) return -1;
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  off_t pos = ::lseek(handle, static_cast<off_t>(offset), whence);
  // The result must fit an i32, so positions above INT32_MAX return -1.
  if (pos < 0 || pos > INT32_MAX) return -1;
  return static_cast<i32>(pos);
}

// Reads until count bytes or end of file, capped at INT32_MAX so the total fits the i32 result. An
// error after some data returns the bytes so far, and -1 only when nothing was read. 0 means end
// of file.
i32 lread(int handle, void* buf, u32 count) {
  if (handle < 0 || (buf == nullptr && count > 0)) return -1;
  size_t want = std::min<u32>(count, INT32_MAX);
  u8* p = static_cast<u8*>(buf);
  size_t done = 0;
  while (done < want) {
    ssize_t n = ::read(handle, p + done, want - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<i32>(done) : -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<i32>(done);
}

i32 lwrite(int handle, const void* buf, u32 count) {
  if (handle < 0 || (buf == nullptr && count > 0)) return -1;
  size_t want = std::min<u32>(count, INT32_MAX);
  // The result is the full count or -1. It is -1 even when part of the data already reached the
  // file.
  if (!WriteAll(handle, buf, want)) return -1;
  return static_cast<i32>(want);
}

int lclose(int handle) {
  if (handle < 0) return -1;
  return ::close(handle) == 0 ? 0 : -1;
}

int lflush(int handle) {
  if (handle < 0) return -1;
  // fsync pushes the data to the disk, not just out of a buffer.
  return ::fsync(handle) == 0 ? 0 : -1;
}

// The letters 't' and 'b' and everything from the first comma on are dropped, then "be" is
// appended. So "rt" becomes "rbe" and "r+t,ccs=UTF-8" becomes "r+be".
std::FILE* fopen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  std::string m;
  for (const char* c = mode; *c != '\0' && *c != ','; ++c) {
    if (*c == 't' || *c == 'b') continue;
    m += *c;
  }
  m += 'b';
  m += 'e';  // close on exec (glibc)
  std::string host = HostPath(path);
  return std::fopen(host.c_str(), m.c_str());
}

// ---- Files and folders ----------------------------------------------------

bool FileExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return StatHost(HostPath(path), st) && !S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const char* path) {
  // A file counts as read-only when the owner write bit is clear or this process may not write it.
  // A stat failure after the existence check also counts.
  if (!FileExists(path)) return false;
  const std::string host = HostPath(path);
  struct stat st;
  return !StatHost(host, st) || !(st.st_mode & S_IWUSR) || ::access(host.c_str(), W_OK) != 0;
}

bool DirectoryExists(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  struct stat st;
  return StatHost(HostPath(path), st) && S_ISDIR(st.st_mode);
}

i64 FileSize(const char* path) {
  if (path == nullptr || *path == '\0') return -1;
  struct stat st;
  if (!StatHost(HostPath(path), st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<i64>(st.st_size);
}

bool CreateDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::string host = HostPath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // Trailing slashes are stripped first, keeping a lone "/". Only the last level is created, so
  // missing parents or an existing folder mean failure.
  return ::mkdir(host.c_str(), 0777) == 0;
}

bool DeleteFile(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::string host = HostPath(path);
  struct stat st;
  // lstat makes a symbolic link be removed itself rather than its target. Directories are refused.
  if (::lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(host.c_str()) == 0;
}

bool CopyFile(const char* from, const char* to, bool failIfExists) {
  if (from == nullptr || to == nullptr) return false;
  std::string src = HostPath(from);
  std::string dst = HostPath(to);
  struct stat st;
  // An existing directory target is always refused. An existing file is replaced atomically unless
  // failIfExists is set.
  if (StatHost(dst, st)) {
    if (failIfExists || S_ISDIR(st.st_mode)) return false;
  }
  return CopyHost(src, dst);
}

bool MoveFile(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  std::string src = HostPath(from);
  std::string dst = HostPath(to);
  while (src.size() > 1 && src.back() == '/') src.pop_back();
  while (dst.size() > 1 && dst.back() == '/') dst.pop_back();
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0) return false;
  if (src == dst) {
    // The target was found as the source itself under another spelling: a
    // rename that changes only the case of the name.
    std::string folder, name;
    detail::SplitHostPath(dst, folder, name);
    std::string_view spelled(to);
    while (!spelled.empty() && IsPathSeparator(spelled.back())) spelled.remove_suffix(1);
    size_t cut = 0;
    for (size_t i = 0; i < spelled.size(); ++i) {
      if (IsPathSeparator(spelled[i])) cut = i + 1;
    }
    // The new name is the source folder plus the last component exactly as typed in `to`. When
    // that equals the source, nothing is renamed and true is returned.
    std::string wanted = folder + std::string(spelled.substr(cut));
    if (wanted == src) return true;
    return ::rename(src.c_str(), wanted.c_str()) == 0;
  }
  // The original refuses to move onto an existing name.
  struct stat dt;
  if (::lstat(dst.c_str(), &dt) == 0) return false;
  // RENAME_NOREPLACE also refuses a target that appears between the lstat and the rename.
  if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  // When the kernel or file system lacks RENAME_NOREPLACE support, it falls back to a plain
  // rename.
  if (errno == EINVAL || errno == ENOSYS) {
    if (::rename(src.c_str(), dst.c_str()) == 0) return true;
  }
  // Only regular files are moved across file systems. Folders and links fail with EXDEV.
  if (errno != EXDEV || !S_ISREG(st.st_mode)) return false;
  // Across file systems: copy through a temporary, then remove the source.
  if (!CopyHost(src, dst)) return false;
  return ::unlink(src.c_str()) == 0;
}

bool RenameOver(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  const std::string src = HostPath(from);
  const std::string dst = HostPath(to);
  struct stat st;
  if (::lstat(src.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Unlike MoveFile, this replaces an existing target. The folder sync below keeps the rename
  // after a crash.
  if (::rename(src.c_str(), dst.c_str()) != 0) return false;
  std::string folder, name;
  detail::SplitHostPath(dst, folder, name);
  SyncFolder(folder);
  return true;
}

bool ReplaceFile(const char* path, const void* data, size_t size) {
  if (path == nullptr || (data == nullptr && size > 0)) return false;
  std::string host = HostPath(path);
  struct stat st;
  // A directory target is refused. The new content replaces the file in one step and keeps its
  // permission bits.
  if (StatHost(host, st) && S_ISDIR(st.st_mode)) return false;
  return detail::AtomicWriteHost(host, data, size);
}

// Deletes temporaries of this target left by processes that are gone. The digits after ".tmp" must
// form a positive pid followed by '_'. A file is removed only when kill(pid, 0) fails with ESRCH,
// so temporaries of running processes, this one included, stay.
void RemoveLeftoverTempFiles(const char* path) {
  if (path == nullptr) return;
  std::string folder, name;
  detail::SplitHostPath(HostPath(path), folder, name);
  const std::string prefix = "." + name + ".tmp";  // as TempFile names them
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string leftover = entry->d_name;
    if (leftover.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(leftover.c_str() + prefix.size(), &end, 10);
    if (*end != '_' || pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink((folder + leftover).c_str());
  }
  ::closedir(dir);
}

bool ReadWholeFile(const char* path, std::vector<u8>& out) {
  out.clear();
  if (path == nullptr) return false;
  return detail::ReadHostFile(HostPath(path), out);
}

// ---- Wildcards and listing ------------------------------------------------

namespace {

// "*" any run (also empty), "?" exactly one character; case ignored.
bool GlobMatch(std::string_view p, std::string_view n) {
  // The matcher remembers the last '*' and where in the name its run began. On a mismatch that
  // star takes one more character and matching resumes. For "A*C" against "ABXC" the star grows
  // over "B", then "X", and 'C' then matches at the end.
  size_t pi = 0, ni = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() &&
               (p[pi] == '?' || detail::AsciiLower(p[pi]) == detail::AsciiLower(n[ni]))) {
      ++pi;
      ++ni;
    } else if (starP != std::string_view::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Leftover stars in the pattern match the empty rest of the name.
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(const char* pattern, const char* name) {
  // An empty name or an empty pattern never matches.
  if (pattern == nullptr || name == nullptr || *name == '\0') return false;
  std::string_view p(pattern);
  std::string_view n(name);
  if (p.empty()) return false;
  // A pattern ending in "." (but not "." or ".." themselves, which name the
  // folders): the name must have no extension, i.e. no dot at all.
  if (p.back() == '.' && p != "." && p != "..") {
    while (!p.empty() && p.back() == '.') p.remove_suffix(1);
    // So "NAME." matches "NAME" but not "NAME.TXT", and a pattern of only dots matches nothing.
    if (n.find('.') != std::string_view::npos) return false;
    if (p.empty()) return false;
    return GlobMatch(p, n);
  }
  if (GlobMatch(p, n)) return true;
  // ".*" at the end also matches "no extension": "*.*" is everything and
  // "NAME.*" matches "NAME".
  if (p.size() >= 2 && p.substr(p.size() - 2) == ".*" && n.find('.') == std::string_view::npos) {
    // For example "*.*" against "README" retries with "*", and "NAME.*" against "NAME" retries
    // with "NAME".
    return GlobMatch(p.substr(0, p.size() - 2), n);
  }
  return false;
}

// The folder part runs up to the last separator or past an "X:" prefix, and the rest is the mask.
// A pattern ending in a separator has an empty mask and lists nothing.
std::vector<DirEntry> ListDirectory(const char* pattern) {
  std::vector<DirEntry> result;
  if (pattern == nullptr || *pattern == '\0') return result;
  std::string_view p(pattern);
  size_t cut = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (IsPathSeparator(p[i])) cut = i + 1;
  }
  if (cut == 0 && p.size() >= 2 && p[1] == ':') cut = 2;  // "C:*.NC"
  std::string mask(p.substr(cut));
  if (mask.empty()) return result;
  std::string folder = HostPath(p.substr(0, cut));
  if (!folder.empty() && folder.back() != '/') folder += '/';
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return result;
  while (dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
    if (!WildcardMatch(mask.c_str(), n)) continue;
    std::string full = folder + n;
    struct stat st;
    // stat follows symbolic links. A broken link falls back to lstat, so it is still listed.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    DirEntry entry;
    entry.name = n;
    entry.isDirectory = S_ISDIR(st.st_mode);
    // Folders report size 0, and files above 4 GiB report UINT32_MAX.
    entry.size = entry.isDirectory                             ? 0
                 : st.st_size > static_cast<off_t>(UINT32_MAX) ? UINT32_MAX
                                                               : static_cast<u32>(st.st_size);
    entry.modified = static_cast<i64>(st.st_mtime);
    result.push_back(std::move(entry));
  }
  ::closedir(dir);
  // Sorting ignores case, and ties fall back to byte order. So names differing only in case keep a
  // fixed order.
  std::sort(result.begin(), result.end(), [](const DirEntry& a, const DirEntry& b) {
    int c = detail::CompareIgnoreCase(a.name, b.name);
    if (c != 0) return c < 0;
    return a.name < b.name;
  });
  return result;
}

}  // namespace plat
