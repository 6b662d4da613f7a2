// Windows-style path strings to host paths; the drive map; the program folder.
#include "platform/sys/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/sys/pathutil.h"

namespace plat {

namespace {

// One map for the whole process, guarded by mutex; loaded makes the environment variable be parsed
// only once, by the first call that needs it.
struct DriveMap {
  std::mutex mutex;
  bool loaded = false;
  // Index 0 is drive A; fromEnv holds the parsed variable, and current starts as a copy of it and
  // takes the SetDriveMap changes.
  std::array<std::string, 26> fromEnv;  // empty = "/"
  std::array<std::string, 26> current;
};

DriveMap& Drives() {
  static DriveMap map;
  return map;
}

// Parses KMX_DRIVE_MAP="C=/srv/c;D=/mnt/d" (letters in either case; entries
// that do not have the form "<letter>=<non-empty folder>" are ignored).
void LoadDriveMapLocked(DriveMap& map) {
  if (map.loaded) return;
  // Set before parsing, so a variable without a single usable entry is still not read again.
  map.loaded = true;
  const char* env = std::getenv("KMX_DRIVE_MAP");
  if (env != nullptr) {
    std::string_view rest(env);
    while (!rest.empty()) {
      size_t end = rest.find(';');
      std::string_view entry = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
        entry.remove_prefix(1);
      while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t'))
        entry.remove_suffix(1);
      // Example: "C=" (size 2) and "CD=/x" are skipped; "d=/mnt/d" maps drive D.
      if (entry.size() < 3 || entry[1] != '=') continue;
      int letter = detail::AsciiUpper(entry[0]) - 'A';
      if (letter < 0 || letter >= 26) continue;
      map.fromEnv[letter] = std::string(entry.substr(2));
    }
  }
  map.current = map.fromEnv;
}

// Always returns a folder ending in "/": an unmapped drive or a non-letter gives "/", and "/srv/c"
// becomes "/srv/c/".
std::string DriveRoot(char drive) {
  DriveMap& map = Drives();
  std::lock_guard lock(map.mutex);
  LoadDriveMapLocked(map);
  int letter = detail::AsciiUpper(drive) - 'A';
  std::string root = (letter >= 0 && letter < 26) ? map.current[letter] : std::string();
  if (root.empty()) root.assign(1, '/');
  if (root.back() != '/') root += '/';
  return root;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Looks up `name` in host folder `folder` (ending in "/", or empty for the
// current directory): exact spelling first, else the first of the names that
// match ignoring case in byte order. Returns the spelling to use and whether
// the entry exists.
bool LookUp(const std::string& folder, std::string& name) {
  // "." and ".." keep their spelling and are reported as existing without a lookup.
  if (name == "." || name == "..") return true;
  std::string exact = folder + name;
  if (Exists(exact)) return true;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  // When the folder cannot be opened, name stays unchanged and is reported missing.
  if (dir == nullptr) return false;
  std::string best;
  bool found = false;
  while (dirent* e = ::readdir(dir)) {
    const char* n = e->d_name;
    if (!detail::EqualIgnoreCase(n, name)) continue;
    // Example: with "DATA" and "Data" on disk and "data" asked for, "DATA" wins because it sorts
    // first by byte.
    if (!found || best.compare(n) > 0) {
      best = n;
      found = true;
    }
  }
  ::closedir(dir);
  if (found) name = best;
  return found;
}

}  // namespace

namespace detail {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

int CompareIgnoreCase(std::string_view a, std::string_view b) {
  // Characters are compared only over the common prefix; after that the shorter string sorts
  // first, so "ab" < "abc".
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(AsciiLower(a[i]));
    unsigned char y = static_cast<unsigned char>(AsciiLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

void SplitHostPath(const std::string& host, std::string& folder, std::string& name) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = host;
  } else {
    folder = host.substr(0, slash + 1);
    name = host.substr(slash + 1);
  }
}

}  // namespace detail

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Example: with C mapped to "/srv/c", "C:\Data\conf.ini" starts from "/srv/c/", then "Data" and
// "conf.ini" are looked up in turn, giving "/srv/c/data/conf.ini" if only "data" exists. A path
// with neither a drive nor a leading separator stays relative to the current directory.
std::string HostPath(std::string_view path) {
  if (path.empty()) return std::string();
  std::string result;
  size_t pos = 0;
  // Only an ASCII letter before ":" counts as a drive; what follows the colon is appended to the
  // mapped root, so "C:x" and "C:\x" give the same result.
  bool isDrive = path.size() >= 2 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (isDrive) {
    result = DriveRoot(path[0]);
    pos = 2;
  } else if (IsPathSeparator(path[0])) {
    result.assign(1, '/');
  }
  // Components; the mapped root (or the current directory) is taken as is.
  std::vector<std::string_view> parts;
  while (pos < path.size()) {
    while (pos < path.size() && IsPathSeparator(path[pos])) ++pos;
    size_t start = pos;
    while (pos < path.size() && !IsPathSeparator(path[pos])) ++pos;
    if (pos > start) parts.push_back(path.substr(start, pos - start));
  }
  bool trailing = IsPathSeparator(path.back());
  bool exists = true;  // while every component so far exists
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string name(parts[i]);
    // After the first missing component no more lookups are done, since nothing can exist below
    // it; the later components keep the given spelling.
    if (exists) exists = LookUp(result, name);
    result += name;
    if (i + 1 < parts.size() || trailing) result += '/';
  }
  return result;
}

void SetDriveMap(char drive, std::string hostRoot) {
  DriveMap& map = Drives();
  std::lock_guard lock(map.mutex);
  // Loaded first, so that a later first load cannot overwrite this change with the environment's
  // value.
  LoadDriveMapLocked(map);
  int letter = detail::AsciiUpper(drive) - 'A';
  if (letter < 0 || letter >= 26) return;
  map.current[letter] = std::move(hostRoot);
}

void ResetDriveMap() {
  DriveMap& map = Drives();
  std::lock_guard lock(map.mutex);
  // Clearing loaded and fromEnv makes LoadDriveMapLocked parse the variable again and copy it over
  // current, which drops every SetDriveMap.
  map.loaded = false;
  map.fromEnv = {};
  LoadDriveMapLocked(map);
}

namespace {

std::string& ProgramFolderOverride() {
  static std::string folder;
  return folder;
}

const std::string& RealProgramFolder() {
  static const std::string folder = [] {
    std::vector<char> buf(4096);
    // readlink writes no terminating NUL, so the string is built from the returned length n; a
    // failure gives an empty path and then "./".
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string exe = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return std::string("./");
    return exe.substr(0, slash + 1);
  }();
  return folder;
}

}  // namespace

const std::string& ProgramFolder() {
  const std::string& over = ProgramFolderOverride();
  // A non-empty override set by SetProgramFolder hides the executable's folder.
  return over.empty() ? RealProgramFolder() : over;
}

void SetProgramFolder(std::string folder) {
  // Example: "/tmp/prog" is stored as "/tmp/prog/"; an empty string is stored as is and brings
  // back the real folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  ProgramFolderOverride() = std::move(folder);
}

}  // namespace plat
