// keytgen: the key table file from a readable source.
//
//   keytgen <source>... <_KEYT_41.DAT>
//
// Several sources are read one after the other as one table (a shared part
// and the keys of one machine).
// Source ('#' starts a comment):
//   KEY keyCode mode command [data...]   a key of table 1: mode 255 = every
//                                        operating mode, else mode x 16;
//                                        up to 5 data bytes
//   MULTI k1 k2 k3 k4 k5 k6              a multi-character key of table 2
// Table 1 gets its end entry (key code 255) behind the last key.
#include <vector>

#include "control/operator/control_definitions.h"
#include "tools/common/source_reader.h"

namespace {

void PutEntry(std::vector<u8>& keys, u16 key, u8 mode, u16 command, const std::vector<u8>& data) {
  gen::PutU16(keys, key);
  keys.push_back(mode);
  gen::PutU16(keys, command);
  keys.push_back(u8(data.size()));
  for (u32 i = 0; i < 5; ++i) keys.push_back(i < data.size() ? data[i] : 0);
}

void ReadSource(const char* path, std::vector<u8>& keys, std::vector<u8>& multi) {
  gen::SourceReader src(path);
  std::vector<gen::Token> t;
  while (src.Next(t)) {
    if (t[0].text == "KEY") {
      if (t.size() < 4 || t.size() > 9) src.Fail("KEY keyCode mode command [up to 5 data bytes]");
      const u16 key = u16(src.Number(t[1], 0, 65535));
      if (key == kKeyTableEnd) src.Fail("key code 255 ends the table");
      std::vector<u8> data;
      for (size_t i = 4; i < t.size(); ++i) data.push_back(u8(src.Number(t[i], 0, 255)));
      PutEntry(keys, key, u8(src.Number(t[2], 0, 255)), u16(src.Number(t[3], 0, 65535)), data);
    } else if (t[0].text == "MULTI") {
      if (t.size() != 7) src.Fail("MULTI takes six key events");
      for (size_t i = 1; i < 7; ++i) gen::PutU16(multi, u16(src.Number(t[i], 0, 65535)));
    } else {
      src.Fail("unknown statement " + t[0].text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: keytgen <source>... <_KEYT_41.DAT>\n");
    return 2;
  }
  std::vector<u8> keys, multi;
  for (int file = 1; file + 1 < argc; ++file) ReadSource(argv[file], keys, multi);
  PutEntry(keys, kKeyTableEnd, 0, 0, {});
  static_assert(kKeyEntrySize == 11 && kMultiKeyEntrySize == 12);
  if (keys.size() > 0xFFFF || multi.size() > 0xFFFF) {
    std::fprintf(stderr, "%s: table longer than 64 KB\n", argv[argc - 1]);
    return 1;
  }
  std::vector<u8> out(kKeyTableHeaderSize, 0);
  plat::PutU16(out.data(), u16(keys.size()));
  plat::PutU16(out.data() + 2, u16(multi.size()));
  out.insert(out.end(), keys.begin(), keys.end());
  out.insert(out.end(), multi.begin(), multi.end());
  gen::WriteFile(argv[argc - 1], out);
  return 0;
}
