// menugen: the menu file from a readable source.
//
//   menugen <source>... <out.MBB>     the menus of every source, in order
//
// Source ('#' starts a comment):
//   MENU id textNo pageNo nextMenu    starts a menu record
//   KEY slot function arg1 arg2       a soft-key action of the menu: slot 1-7
//                                     the soft keys, RECALL, HELP
// The file is a 2-byte header (byte 1 = its length) and 31-byte records.
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "tools/common/source_reader.h"

namespace {

void ReadSource(const char* path, std::vector<u8>& out) {
  gen::SourceReader src(path);
  std::vector<gen::Token> t;
  u8* menu = nullptr;
  while (src.Next(t)) {
    if (t[0].text == "MENU") {
      if (t.size() != 5) src.Fail("MENU id textNo pageNo nextMenu");
      out.resize(out.size() + kMenuRecordSize, 0);
      menu = out.data() + out.size() - kMenuRecordSize;
      menu[MENU_ID] = u8(src.Number(t[1], 1, 255));
      menu[MENU_TEXT_NO] = u8(src.Number(t[2], 1, 255));
      menu[MENU_PAGE_NO] = u8(src.Number(t[3], 0, 255));
      menu[MENU_NEXT_MENU] = u8(src.Number(t[4], 0, 255));
    } else if (t[0].text == "KEY") {
      if (!menu) src.Fail("KEY before MENU");
      if (t.size() != 5) src.Fail("KEY slot function arg1 arg2");
      const std::string& s = t[1].text;
      const u32 slot = s == "RECALL" ? 8 : s == "HELP" ? 9 : u32(src.Number(t[1], 1, 7));
      u8* action = menu + MENU_SLOTS + 3 * (slot - 1);
      for (u32 i = 0; i < 3; ++i) action[i] = u8(src.Number(t[i + 2], 0, 255));
    } else {
      src.Fail("unknown statement " + t[0].text);
    }
  }
  if (out.size() / kMenuRecordSize > 255) src.Fail("more than 255 menus");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: menugen <source>... <out.MBB>\n");
    return 2;
  }
  std::vector<u8> out = {0, 2};
  for (int file = 1; file + 1 < argc; ++file) ReadSource(argv[file], out);
  gen::WriteFile(argv[argc - 1], out);
  return 0;
}
