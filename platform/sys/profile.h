// Profile (INI) files with the semantics of the original profile functions:
// sections and keys match ignoring case, blanks around keys and values are
// trimmed, one pair of enclosing quotes is removed, values are cut to the
// caller's buffer. Writes change one line, keep every other line and comment
// and the CR LF line ends, and go through a temporary file and a rename.
// `file` is a Windows-style path (see paths.h).
#pragma once
#include <string>

#include "platform/sys/types.h"

namespace plat {

// With section == nullptr: the section names, each NUL-terminated, the list
// ended by a second NUL. With key == nullptr: the key names of the section in
// the same form. Otherwise the value, or `def` when section or key is absent.
// Returns the number of characters copied, not counting the final NUL(s);
// a cut result returns size - 1 (a value) or size - 2 (a list).
u32 GetProfileString(const char* section, const char* key, const char* def, char* out, u32 size,
                     const char* file);

// Leading blanks skipped, optional sign, then decimal digits (or "0x" and hex
// digits); stops at the first other character. `def` when absent; 0 when the
// value does not start with a number.
i32 GetProfileInt(const char* section, const char* key, i32 def, const char* file);

// All "key=value" lines of a section as NUL-terminated strings ended by a
// second NUL, with blanks around keys and values trimmed.
u32 GetProfileSection(const char* section, char* out, u32 size, const char* file);

// value == nullptr deletes the key; key == nullptr deletes the whole section.
// Creates the file and the section when needed. Returns false when the file
// cannot be written.
bool WriteProfileString(const char* section, const char* key, const char* value, const char* file);

// The platform's own profile, where the default printer is named (section
// "windows", key "device"): the file named by the environment variable
// KMX_WIN_INI, else "WIN.INI" in the program folder.
std::string PlatformProfile();

}  // namespace plat
