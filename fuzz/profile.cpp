// The profile (INI) reader and writer: every section and key the file names
// is listed and read back whole, cut short and as a number, and one value is
// written, so that the writer's line scanner sees the same bytes.
#include <vector>

#include "fuzz/fuzz_util.h"
#include "platform/sys/profile.h"

namespace {

// Walks a NUL-separated list ended by a second NUL.
template <typename F>
void ForEachName(const std::vector<char>& list, F&& f) {
  for (const char* p = list.data(); *p != '\0'; p += std::char_traits<char>::length(p) + 1) f(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = kmx_fuzz::WriteInput("FUZZ.INI", data, size);
  std::vector<char> sections(4096, '\0');
  plat::GetProfileString(nullptr, nullptr, "", sections.data(), static_cast<u32>(sections.size()), file.c_str());
  char tiny[5];
  plat::GetProfileString(nullptr, nullptr, "", tiny, sizeof tiny, file.c_str());
  ForEachName(sections, [&](const char* section) {
    std::vector<char> keys(4096, '\0');
    plat::GetProfileString(section, nullptr, "", keys.data(), static_cast<u32>(keys.size()), file.c_str());
    std::vector<char> whole(4096, '\0');
    plat::GetProfileSection(section, whole.data(), static_cast<u32>(whole.size()), file.c_str());
    plat::GetProfileSection(section, tiny, sizeof tiny, file.c_str());
    ForEachName(keys, [&](const char* key) {
      char value[256];
      plat::GetProfileString(section, key, "", value, sizeof value, file.c_str());
      plat::GetProfileString(section, key, "", tiny, sizeof tiny, file.c_str());
      plat::GetProfileInt(section, key, -1, file.c_str());
    });
  });
  plat::WriteProfileString("Fuzz", "Key", "value", file.c_str());
  plat::WriteProfileString(sections[0] != '\0' ? sections.data() : "Fuzz", nullptr, nullptr, file.c_str());
  return 0;
}
