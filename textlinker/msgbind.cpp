// The message-text linker.
//
// A source is read line by line. Lines before the first group line are the
// control's positional word lists (group 0): they are written in order with no
// table. Every accepted group line places that group's table of 1024 text
// offsets at the current write position; the texts follow. A group met on
// several lines gets a table place at each, and only the last place receives
// the final table, so a reader must go through the header.
//
// The table is built in memory and replaces the target in one step, so that a
// failed link never leaves an empty or short table behind.
#include "textlinker/msgbind.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/bytes.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/types.h"
#include "textlinker/ansi_oem.h"

namespace {

constexpr size_t kMaxMessages = 128;
constexpr u32 kTextsPerGroup = 1024;
constexpr size_t kTableBytes = kTextsPerGroup * 4;
constexpr int kLineRead = 255;  // one read takes at most 254 characters
constexpr size_t kNtlHeaderSlots = 9;
constexpr size_t kPtlHeaderSlots = 2;

std::vector<std::string> g_messages;

void TxtAddMessage(std::string text) {
  if (g_messages.size() < kMaxMessages) g_messages.push_back(std::move(text));
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

bool IsOemUmlaut(u8 c) {
  return c == 0x81 || c == 0x84 || c == 0x8E || c == 0x94 || c == 0x99 || c == 0x9A;
}

bool IsWindowsUmlaut(u8 c) {
  return c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC;
}

// Decimal digits after optional blanks; anything else reads as 0. Saturates
// instead of overflowing on absurd digit runs.
u32 TxtReadNumber(const char* p) {
  p = SkipBlanks(p);
  u32 n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) n = n > 99999999 ? n : n * 10 + static_cast<u32>(*p - '0');
  return n;
}

// The number of a "#tnr" or "#len" line stands after the keyword and one
// further character.
u32 TxtKeywordNumber(const char* line) {
  return std::strlen(line) < 5 ? 0 : TxtReadNumber(line + 5);
}

struct LinkJob {
  bool ptl = false;          // PLC texts: groups 2 and 5 only
  bool windowsText = false;  // Windows umlauts seen: convert to OEM
  u32 lengthLimit = 0;
  u32 group = 0;
  u32 textNo = 0;
  std::array<std::array<u32, kTextsPerGroup>, 10> tables{};  // index = group
  std::array<u32, kNtlHeaderSlots> header{};
  std::vector<u8> image;
};

// Header slot of a group, -1 when the mode keeps no table for it.
int TxtHeaderSlot(const LinkJob& job, u32 group) {
  if (job.ptl) return group == 2 ? 0 : group == 5 ? 1 : -1;
  return group >= 1 && group <= 9 ? static_cast<int>(group - 1) : -1;
}

size_t TxtHeaderSize(const LinkJob& job) { return (job.ptl ? kPtlHeaderSlots : kNtlHeaderSlots) * 4; }

void TxtAppendTable(std::vector<u8>& image, const std::array<u32, kTextsPerGroup>& table) {
  size_t at = image.size();
  image.resize(at + kTableBytes);
  for (u32 n = 0; n < kTextsPerGroup; ++n) plat::PutU32(&image[at + 4 * n], table[n]);
}

// Marks the file as DOS or Windows text; a line counts as DOS from its first
// OEM umlaut on, so nothing after it in that line is looked at.
void TxtScanCodePage(std::FILE* f, LinkJob& job) {
  bool dos = false;
  char line[kLineRead];
  while (std::fgets(line, kLineRead, f)) {
    for (const char* p = line; *p; ++p) {
      u8 c = static_cast<u8>(*p);
      if (IsOemUmlaut(c)) {
        TxtAddMessage(std::string("DOS-Format: ") + SkipBlanks(line));
        dos = true;
        break;
      }
      if (IsWindowsUmlaut(c)) job.windowsText = true;
    }
  }
  std::rewind(f);
  if (dos && job.windowsText) TxtAddMessage("WARNING mixed formatted file (WIN&DOS)");
}

// Keywords and group lines are case-blind and "-" reads as "_", but only up to
// the first "{": the rest is text. "*" before the "{" starts a comment.
void TxtNormaliseLine(char* line, bool toOem) {
  char* p = line;
  while (IsBlank(*p)) ++p;
  if (toOem) {
    for (char* q = p; *q; ++q) *q = static_cast<char>(msgbind::AnsiToOem(static_cast<u8>(*q)));
  }
  for (; *p && *p != '{'; ++p) {
    u8 c = static_cast<u8>(*p);
    if (c == '*' || c == '\r' || c == '\n') {
      *p = '\0';
      return;
    }
    if (c == '-') *p = '_';
    else if (c == 0x8E) *p = static_cast<char>(0x84);
    else if (c == 0x99) *p = static_cast<char>(0x94);
    else if (c == 0x9A) *p = static_cast<char>(0x81);
    else *p = LowerAscii(*p);
  }
}

void TxtGroupLine(const char* line, LinkJob& job) {
  std::string packed;
  for (const char* p = line; *p; ++p)
    if (!IsBlank(*p)) packed += *p;
  u32 group = TxtReadNumber(packed.c_str() + 1);
  job.group = group > 9 ? 0 : group;
  job.textNo = 0;
  int slot = TxtHeaderSlot(job, job.group);
  if (slot < 0) return;
  job.header[slot] = static_cast<u32>(job.image.size());
  TxtAppendTable(job.image, job.tables[job.group]);
}

bool TxtTakesText(const LinkJob& job, u32 number, size_t length) {
  if (number >= kTextsPerGroup) return false;
  if (job.ptl) return length > 0 && TxtHeaderSlot(job, job.group) >= 0;
  return length > 0 || job.group == 0;
}

void TxtTextLine(const char* open, const char* close, LinkJob& job) {
  size_t length = static_cast<size_t>(close - open - 1);
  u32 number = job.textNo++;
  if (!TxtTakesText(job, number, length)) return;
  if (length > job.lengthLimit) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "Text zu lang: Gruppe %1u  Nummer %3u\n", job.group, number);
    TxtAddMessage(msg);
  }
  if (job.group != 0) job.tables[job.group][number] = static_cast<u32>(job.image.size());
  job.image.insert(job.image.end(), open + 1, close);
  job.image.push_back(0);
}

void TxtLinkLine(char* line, LinkJob& job) {
  TxtNormaliseLine(line, job.windowsText);
  if (line[0] == '\0' || line[0] == 26) return;
  if (std::strncmp(line, "#tnr", 4) == 0) {
    job.textNo = std::min(TxtKeywordNumber(line), kTextsPerGroup - 1);
  } else if (std::strncmp(line, "#len", 4) == 0) {
    job.lengthLimit = TxtKeywordNumber(line);
  } else if (line[0] == '#') {
    TxtGroupLine(line, job);
  } else if (const char* open = std::strchr(line, '{')) {
    if (const char* close = std::strchr(open + 1, '}')) TxtTextLine(open, close, job);
  }
}

// Header and final tables over the placeholders.
void TxtFinishImage(LinkJob& job) {
  size_t slots = TxtHeaderSize(job) / 4;
  for (size_t s = 0; s < slots; ++s) plat::PutU32(&job.image[4 * s], job.header[s]);
  for (u32 group = 1; group <= 9; ++group) {
    int slot = TxtHeaderSlot(job, group);
    if (slot < 0 || job.header[slot] == 0) continue;
    const auto& table = job.tables[group];
    for (u32 n = 0; n < kTextsPerGroup; ++n) plat::PutU32(&job.image[job.header[slot] + 4 * n], table[n]);
  }
}

bool TxtCanOpen(const std::string& path) {
  std::FILE* f = plat::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

bool TxtWriteTime(const std::string& path, timespec& out) {
  struct stat st {};
  if (::stat(plat::HostPath(path).c_str(), &st) != 0) return false;
  out = st.st_mtim;
  return true;
}

// A source that cannot be opened still links, so that the caller hears
// "Can't find" instead of being told the table is up to date.
bool TxtNeedsLink(const std::string& src, const std::string& dst) {
  if (!TxtCanOpen(src) || !TxtCanOpen(dst)) return true;
  timespec s{}, d{};
  if (!TxtWriteTime(src, s) || !TxtWriteTime(dst, d)) return false;
  return s.tv_sec != d.tv_sec ? s.tv_sec > d.tv_sec : s.tv_nsec > d.tv_nsec;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return *a == *b;
}

}  // namespace

extern "C" int TxtLinkText(const char* src, const char* dst) {
  // 1. Fresh state for this call.
  g_messages.clear();
  if (!src) return 0;
  LinkJob job;

  // 2. Mode from the extension; the target derived when none is given.
  const char* dot = std::strrchr(src, '.');
  job.ptl = !(dot && EqualsNoCase(dot, ".NTL"));
  std::string target;
  if (dst) {
    target = dst;
  } else {
    if (!dot) return 0;
    target.assign(src, dot);
    target += job.ptl ? ".PTB" : ".NTB";
  }

  // 3. Only a missing or older target is linked.
  if (!TxtNeedsLink(src, target)) {
    TxtAddMessage("No need to link file");
    return 0;
  }

  // 4. The source must open; the target is not touched before the end.
  std::FILE* in = plat::fopen(src, "rb");
  if (!in) {
    TxtAddMessage(std::string("Can't find <") + src + ">");
    return 0;
  }

  // 5. Code-page scan, then 6. the zero header, then 7. every line.
  TxtScanCodePage(in, job);
  job.image.assign(TxtHeaderSize(job), 0);
  char line[kLineRead];
  while (std::fgets(line, kLineRead, in)) TxtLinkLine(line, job);
  std::fclose(in);

  // 8. Header and tables, then the target replaced whole; a target that may
  // not be written is refused as opening it for writing would be.
  TxtFinishImage(job);
  if (plat::IsReadOnlyFile(target.c_str()) ||
      !plat::ReplaceFile(target.c_str(), job.image.data(), job.image.size())) {
    g_messages.clear();  // a failed link reports only why it failed
    TxtAddMessage("Can't open <" + target + "> -- please check out first!");
    return 0;
  }
  return 1;
}

extern "C" int TxtGetMsgCount(void) { return static_cast<int>(g_messages.size()); }

extern "C" const char* TxtGetMsg(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g_messages.size()) return "";
  return g_messages[static_cast<size_t>(index)].c_str();
}
