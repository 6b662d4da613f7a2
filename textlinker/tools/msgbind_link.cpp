// Build-time linker of the sample's text sources: msgbind_link <source> <target>.
// The build decides when a table is due, so an existing target is replaced
// whatever its time stamp.
#include <cstdio>

#include "platform/sys/files.h"
#include "textlinker/msgbind.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msgbind_link <source> <target>\n");
    return 2;
  }
  plat::DeleteFile(argv[2]);
  int linked = TxtLinkText(argv[1], argv[2]);
  for (int i = 0; i < TxtGetMsgCount(); ++i) std::fprintf(stderr, "msgbind: %s\n", TxtGetMsg(i));
  return linked == 1 ? 0 : 1;
}
