// msgbind's text sources: the input is linked as a control-text (".NTL") or
// PLC-text (".PTL") source (KMX_FUZZ_EXTENSION) into a table, and every
// diagnostic message is read.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_util.h"
#include "textlinker/msgbind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string src = kmx_fuzz::WriteInput("FUZZ" KMX_FUZZ_EXTENSION, data, size);
  const std::string dst = kmx_fuzz::ScratchDir() + "FUZZ.TAB";
  std::remove(dst.c_str());
  TxtLinkText(src.c_str(), dst.c_str());
  size_t total = 0;
  for (int i = 0; i < TxtGetMsgCount(); ++i) total += std::strlen(TxtGetMsg(i));
  return total == size_t(-1);
}
