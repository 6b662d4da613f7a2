// Conversions between the two 8-bit code pages of the system: the OEM page
// (CP850) of the text tables and the ANSI page (CP1252) of everything shown.
#pragma once

namespace plat {

// In place, up to the NUL. Characters without an ANSI form become '?'.
void OemToAnsi(char* text);

}  // namespace plat
