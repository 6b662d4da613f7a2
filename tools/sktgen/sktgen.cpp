// sktgen: the soft-key text file from a readable source.
//
//   sktgen <source> <out.MBT>
//
// Source ('#' starts a comment):
//   TEXT n                 starts soft-key text n (1-254)
//   KEY "line 1" "line 2"  the labels of the next soft key (at most 7)
// The file is a table of 256 u16 positions (entry n the start of text n,
// entry n + 1 its end), then the texts: 14 zero-ended strings each.
#include <array>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "tools/common/source_reader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sktgen <source> <out.MBT>\n");
    return 2;
  }
  gen::SourceReader src(argv[1]);
  std::array<std::vector<std::string>, kSoftkeyTexts> texts;
  std::vector<gen::Token> t;
  i64 current = -1;
  while (src.Next(t)) {
    if (t[0].text == "TEXT") {
      if (t.size() != 2) src.Fail("TEXT n");
      current = src.Number(t[1], 1, kSoftkeyTexts - 1);
      if (!texts[size_t(current)].empty()) src.Fail("text defined twice");
    } else if (t[0].text == "KEY") {
      if (current < 0) src.Fail("KEY before TEXT");
      if (t.size() != 3) src.Fail("KEY \"line 1\" \"line 2\"");
      auto& lines = texts[size_t(current)];
      if (lines.size() == 2 * kSoftkeys) src.Fail("more than 7 soft keys");
      for (u32 i = 1; i <= 2; ++i) {
        if (src.Text(t[i]).size() > kLabelWidthMax) src.Fail("label longer than 10 characters");
        lines.push_back(t[i].text);
      }
    } else {
      src.Fail("unknown statement " + t[0].text);
    }
  }
  constexpr u32 kEntries = kSoftkeyTexts + 1;
  std::vector<u8> out(2 * kEntries);
  std::vector<u8> body;
  for (u32 n = 0; n < kEntries; ++n) {
    const size_t position = out.size() + body.size();
    if (position > 0xFFFF) src.Fail("soft-key texts longer than 64 KB");
    plat::PutU16(out.data() + 2 * n, u16(position));
    if (n >= kSoftkeyTexts || texts[n].empty()) continue;
    texts[n].resize(2 * kSoftkeys);
    for (const std::string& line : texts[n]) {
      body.insert(body.end(), line.begin(), line.end());
      body.push_back(0);
    }
  }
  out.insert(out.end(), body.begin(), body.end());
  gen::WriteFile(argv[2], out);
  return 0;
}
