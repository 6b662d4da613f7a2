#include "control/nc/macro.h"

#include <cstring>

namespace {

bool StartsWithIgnoringCase(const char* text, const char* keyword) {
  for (; *keyword; ++text, ++keyword) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *keyword) return false;
  }
  return true;
}

}  // namespace

// FIXME: macro lines are not translated yet; every line passes unchanged.
void mac_TranslateLine(char*, u8) {}

u32 mac_IsKeyword(const char* text) {
  if (!mac_MayStartKeyword(text[0])) return 0;
  const char first = (text[0] >= 'a' && text[0] <= 'z') ? static_cast<char>(text[0] - 'a' + 'A') : text[0];
  for (const char* k : mac_detail::kKeywords) {
    if (k[0] == first && StartsWithIgnoringCase(text, k)) return static_cast<u32>(std::strlen(k));
  }
  return 0;
}
