// Windows-style path strings and their host paths.
//
// The system keeps paths as the original did: drive letters, backslashes,
// folder paths that end in a separator. Only HostPath turns such a string into
// a Linux path: "\" and "/" both separate, a drive letter goes through the
// drive map (every drive is "/" unless mapped), and each component that does
// not exist with exactly that spelling is looked up case-insensitively.
// Components that do not exist at all keep the program's spelling, so new
// files are created with the name as the program writes it.
#pragma once
#include <string>
#include <string_view>

namespace plat {

std::string HostPath(std::string_view path);

// The drive map starts as the environment variable KMX_DRIVE_MAP describes
// it, read at first use: "C=/srv/c;D=/mnt/d" (letters in either case); drives
// not named there are "/".
// Maps drive letter `drive` (either case) to the host folder `hostRoot`; an
// empty `hostRoot` maps it back to "/".
void SetDriveMap(char drive, std::string hostRoot);
// Forgets every SetDriveMap and reads KMX_DRIVE_MAP again.
void ResetDriveMap();

// True for "\" and "/".
bool IsPathSeparator(char c);

// The folder of the running executable, as a path ending in "/".
// Tests may replace it; an empty string restores the real one.
const std::string& ProgramFolder();
void SetProgramFolder(std::string folder);

}  // namespace plat
