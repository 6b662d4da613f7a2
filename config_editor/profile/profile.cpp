/*
 * Resolves Windows-style INI paths against the program folder and reads and writes values through
 * the platform profile layer. Before any access, a file name containing * or ? is replaced by the
 * first file that matches it. GetControlSystemIni runs the CControlDlg chooser on first use and
 * caches its answer in g_controlSystemIni. ReadConfigValue and WriteConfigValue send every
 * configuration access to that INI, so the first of these calls may open the chooser dialog.
 */
#include "config_editor/profile/profile.h"

#include <unistd.h>

#include "config_editor/util/file_ext.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/profile.h"

namespace {

// Read buffer for a single value; one of its bytes holds the terminating NUL.
constexpr unsigned kValueBuffer = 256;

// An empty value means no choice yet; an empty answer from the chooser is never stored, so the
// next call asks again.
std::string g_controlSystemIni;  // chosen once per run

bool IsSep(char c) { return plat::IsPathSeparator(c); }

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// Tests readability by opening the file for reading and closing it at once.
bool Readable(const std::string& path) {
  int handle = plat::lopen(path.c_str(), plat::OF_READ);
  if (handle < 0) return false;
  plat::lclose(handle);
  return true;
}

// A wildcard name becomes the first matching file in the pattern's folder
// (resolved against the program folder); false when nothing matches.
bool ResolveWildcard(std::string& file) {
  // A name without wildcards passes unchanged.
  if (!HasWildcard(file)) return true;
  std::string pattern = CProfile::ResolvePath(file, CProfile::GetProgramDirectory());
  size_t sep = LastSeparator(pattern);
  std::string found;
  // Fails when the resolved pattern has no separator or nothing matches. Otherwise the match is
  // joined to the pattern's folder, so "C:\P\S*.INI" matching "SRNQ.INI" becomes "C:\P\SRNQ.INI".
  if (sep == std::string::npos || FindFirstMatch(pattern, found) == 0) return false;
  file = pattern.substr(0, sep + 1) + found;
  return true;
}

}  // namespace

std::string CProfile::GetProgramDirectory() {
  const std::string& folder = plat::ProgramFolder();
  // A program folder with no separator at all gives "", and an empty base makes ResolvePath return
  // names unchanged.
  return LastSeparator(folder) == std::string::npos ? std::string() : folder;
}

std::string CProfile::ProgramIniName() { return "SRNQ.INI"; }

// Tries the program folder first, then the current directory, and otherwise returns the bare name.
std::string CProfile::LocateProgramFile(const std::string& name) {
  std::string inProgram = GetProgramDirectory() + name;
  if (Readable(inProgram)) return inProgram;
  char cwd[1024];
  // If getcwd fails, for example because the path is longer than the 1024-byte buffer, the
  // current-directory step is skipped.
  if (::getcwd(cwd, sizeof cwd) != nullptr) {
    std::string inCurrent = std::string(cwd) + "\\" + name;
    if (Readable(inCurrent)) return inCurrent;
  }
  return name;
}

// Any colon, such as a drive letter, counts as absolute, and so does a leading double separator; a
// single leading separator does not.
bool CProfile::IsAbsolutePath(const std::string& path) {
  if (path.find(':') != std::string::npos) return true;
  return path.size() >= 2 && IsSep(path[0]) && IsSep(path[1]);
}

std::string CProfile::ResolvePath(const std::string& name, const std::string& base) {
  // An empty name or base, or an absolute name, is returned as it is.
  if (name.empty() || base.empty() || IsAbsolutePath(name)) return name;
  std::string joinedBase = base;
  std::string rest = name;
  if (IsSep(rest[0])) {
    // Rooted name: only the base's drive stays. A host base ("/srv/...")
    // has no drive, so the name stays rooted.
    size_t colon = joinedBase.find(':');
    if (colon != std::string::npos) {
      joinedBase.resize(colon + 1);
    } else if (IsSep(joinedBase[0]) && !IsAbsolutePath(joinedBase)) {
      joinedBase.clear();
    }
    // All leading separators are removed so the join below adds exactly one; a name made only of
    // separators leaves rest empty.
    size_t first = rest.find_first_not_of("\\/");
    rest.erase(0, first);
  }
  while (!joinedBase.empty() && IsSep(joinedBase.back())) joinedBase.pop_back();
  return joinedBase + "\\" + rest;
}

// The result always ends in exactly one backslash, except when both inputs are empty, which gives
// "". An empty folder takes the base, and ("Data", "C:\P\") gives "C:\P\Data\".
std::string CProfile::ResolveFolder(const std::string& folder, const std::string& base) {
  if (folder.empty() && base.empty()) return "";
  std::string result = folder;
  if (folder.empty()) {
    result = base;
  } else if (!base.empty() && !IsAbsolutePath(folder)) {
    result = ResolvePath(folder, base);
  }
  while (!result.empty() && IsSep(result.back())) result.pop_back();
  return result + "\\";
}

std::string CProfile::ReadIniValue(const std::string& section, const std::string& key,
                                   const std::string& file) {
  std::string name = file;
  // An unmatched wildcard, an empty section or an empty key returns "" without opening any file.
  if (!ResolveWildcard(name) || section.empty() || key.empty()) return "";
  std::string path = ResolvePath(name, GetProgramDirectory());
  if (path.empty()) return "";
  char value[kValueBuffer];
  // The default "" makes a missing file, section or key read as empty.
  plat::GetProfileString(section.c_str(), key.c_str(), "", value, kValueBuffer, path.c_str());
  return value;
}

int CProfile::WriteIniValue(const std::string& section, const std::string& key,
                            const std::string& value, const std::string& file) {
  std::string name = file;
  if (!ResolveWildcard(name) || section.empty() || key.empty()) return -1;
  std::string path = ResolvePath(name, GetProgramDirectory());
  // The value goes to the name resolved against the program folder, after any wildcard has been
  // replaced by its match.
  bool ok = plat::WriteProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str());
  return ok ? 0 : -1;
}

std::string CProfile::GetControlSystemIni() {
  if (!g_controlSystemIni.empty()) return g_controlSystemIni;
  // The same program INI, found in the program folder or the current directory, is both the
  // fallback the dialog returns on cancel and the INI whose [ControlSystems] is listed.
  CControlDlg chooser(LocateProgramFile(ProgramIniName()));
  chooser.LoadControlSystems(LocateProgramFile(ProgramIniName()));
  std::string chosen = chooser.ChooseControlSystem();
  // An empty answer is returned but not cached.
  if (!chosen.empty()) g_controlSystemIni = chosen;
  return chosen;
}

std::string CProfile::ReadConfigValue(const std::string& section, const std::string& key) {
  return ReadIniValue(section, key, GetControlSystemIni());
}

int CProfile::WriteConfigValue(const std::string& section, const std::string& key,
                               const std::string& value) {
  return WriteIniValue(section, key, value, GetControlSystemIni());
}

void CProfile::ResetControlSystemForTest() { g_controlSystemIni.clear(); }
