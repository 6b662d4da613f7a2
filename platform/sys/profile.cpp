// Profile (INI) files with the semantics of the original profile functions.
#include "platform/sys/profile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/paths.h"
#include "platform/sys/pathutil.h"

namespace plat {

namespace {

// Case folding of the ANSI code page (CP1252), as the original compares
// section and key names.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // Bytes from 0xC0 to 0xDE move up by 0x20, except 0xD7, which is left as is.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A:
      return 0x9A;  // S caron
    case 0x8C:
      return 0x9C;  // OE
    case 0x8E:
      return 0x9E;  // Z caron
    case 0x9F:
      return 0xFF;  // Y diaeresis
    default:
      return c;
  }
}

// Names are equal only at the same byte length, with each byte compared after Fold.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Kind { Blank, Comment, Section, Key };

// text keeps the line byte for byte, so a write reproduces every line it does not change.
struct Line {
  std::string text;  // without the line end
  std::string eol;   // "\r\n", "\n" or "" (last line without a line end)
  Kind kind = Kind::Blank;
  std::string name;   // section or key name, trimmed
  std::string value;  // trimmed value of a key line
  bool hasValue = false;
};

struct Profile {
  std::vector<Line> lines;
  // Stays CR LF when the file is empty or has no line end; otherwise Parse sets it from the first
  // line end.
  std::string eol = "\r\n";  // the file's line end, for new lines
  bool unreadable = false;   // the file exists but could not be read
};

// Example: "  Port = 3 " is a Key named "Port" with value "3"; "Port" alone is a Key without a
// value; "[a]b]" is section "a]b", because the last "]" closes the header.
void Classify(Line& line) {
  std::string_view t = Trim(line.text);
  line.name.clear();
  line.value.clear();
  line.hasValue = false;
  if (t.empty()) {
    line.kind = Kind::Blank;
    return;
  }
  if (t.front() == ';') {
    line.kind = Kind::Comment;
    return;
  }
  if (t.front() == '[') {
    size_t close = t.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = Kind::Section;
      line.name = std::string(Trim(t.substr(1, close - 1)));
      return;
    }
    // "[name" without "]" is no section header; the original reads it as a key.
  }
  line.kind = Kind::Key;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) {
    line.name = std::string(t);
  } else {
    line.name = std::string(Trim(t.substr(0, eq)));
    line.value = std::string(Trim(t.substr(eq + 1)));
    line.hasValue = true;
  }
}

// Lines split at LF; a CR just before the LF becomes part of eol, and any other CR stays in text.
// An empty file gives no lines.
Profile Parse(const std::vector<u8>& bytes) {
  Profile p;
  bool eolSeen = false;
  size_t pos = 0;
  const char* data = reinterpret_cast<const char*>(bytes.data());
  while (pos < bytes.size()) {
    const void* nl = std::memchr(data + pos, '\n', bytes.size() - pos);
    size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - data) : bytes.size();
    Line line;
    size_t textEnd = end;
    if (nl) {
      if (end > pos && data[end - 1] == '\r') {
        line.eol = "\r\n";
        --textEnd;
      } else {
        line.eol = "\n";
      }
      if (!eolSeen) {
        p.eol = line.eol;
        eolSeen = true;
      }
    }
    line.text.assign(data + pos, textEnd - pos);
    Classify(line);
    p.lines.push_back(std::move(line));
    pos = nl ? end + 1 : bytes.size();
  }
  return p;
}

// ---- A small cache of parsed files, checked against the file's status ----

struct Stamp {
  bool exists = false;
  // dev and ino notice a file replaced by a rename; size and the two times notice an edit in
  // place.
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const Stamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

Stamp StampOf(const std::string& host) {
  Stamp s;
  struct stat st;
  // A missing path or a non-regular file gives the all-default stamp, so its empty profile is
  // cached and reused until the file appears.
  if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
  }
  return s;
}

struct CacheEntry {
  Stamp stamp;
  std::shared_ptr<const Profile> profile;
};

std::mutex g_cacheMutex;
std::map<std::string, CacheEntry> g_cache;
constexpr size_t kCacheMax = 32;

// Returns a shared, immutable profile that stays valid for the caller even after the cache drops
// it; writers copy it before changing anything.
std::shared_ptr<const Profile> Load(const std::string& host) {
  Stamp stamp = StampOf(host);
  {
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(host);
    if (it != g_cache.end() && it->second.stamp == stamp) return it->second.profile;
  }
  auto profile = std::make_shared<Profile>();
  if (stamp.exists) {
    std::vector<u8> bytes;
    if (detail::ReadHostFile(host, bytes)) {
      *profile = Parse(bytes);
    } else {
      // An unreadable file is not cached, so the next call tries again.
      profile->unreadable = true;  // reads give defaults; writes refuse
      return profile;
    }
    // The stamp after reading: a change while reading is seen next time.
    Stamp after = StampOf(host);
    // The parsed result is still returned, but it is not cached when the file changed during the
    // read.
    if (!(after == stamp)) return profile;
  }
  std::lock_guard lock(g_cacheMutex);
  // Once 32 files are cached, the whole cache is cleared instead of evicting one entry.
  if (g_cache.size() >= kCacheMax) g_cache.clear();
  g_cache[host] = CacheEntry{stamp, profile};
  return profile;
}

void Forget(const std::string& host) {
  std::lock_guard lock(g_cacheMutex);
  g_cache.erase(host);
}

// Index of the first section line named `section`, or -1.
long FindSection(const Profile& p, std::string_view section) {
  // With duplicate headers, key lookups and writes use only the first one.
  for (size_t i = 0; i < p.lines.size(); ++i) {
    if (p.lines[i].kind == Kind::Section && SameName(p.lines[i].name, section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const Profile& p, size_t header) {
  // Blank and comment lines up to the next header belong to the section; the last section ends at
  // the end of the file.
  size_t i = header + 1;
  while (i < p.lines.size() && p.lines[i].kind != Kind::Section) ++i;
  return i;
}

long FindKey(const Profile& p, size_t header, std::string_view key) {
  size_t end = SectionEnd(p, header);
  for (size_t i = header + 1; i < end; ++i) {
    const Line& l = p.lines[i];
    // Lines such as "=x" have an empty name and never match.
    if (l.kind == Kind::Key && !l.name.empty() && SameName(l.name, key))
      return static_cast<long>(i);
  }
  return -1;
}

// Copies a string cut to the buffer: size - 1 characters and a NUL at most.
u32 CopyValue(std::string_view v, char* out, u32 size) {
  if (out == nullptr || size == 0) return 0;
  // Example: "abcdef" into size 4 gives "abc" and returns 3.
  size_t n = v.size() < size - 1 ? v.size() : size - 1;
  if (n > 0) std::memcpy(out, v.data(), n);
  out[n] = '\0';
  return static_cast<u32>(n);
}

// Copies a double-NUL list of `items`; a cut list keeps as much as fits,
// ends in two NULs and returns size - 2.
u32 CopyList(const std::vector<std::string>& items, char* out, u32 size) {
  if (out == nullptr || size == 0) return 0;
  std::string full;
  for (const std::string& s : items) {
    full += s;
    full += '\0';
  }
  u32 count = static_cast<u32>(full.size());  // without the final NUL
  // An empty list still gets two NULs and returns 0.
  if (full.empty()) full += '\0';
  full += '\0';
  // Example: {"a", "bc"} builds "a\0bc\0\0" (6 bytes) and returns 5 when size is 6; with size 5 it
  // writes "a\0b\0\0" and returns 3.
  if (full.size() <= size) {
    std::memcpy(out, full.data(), full.size());
    return count;
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, full.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

std::string_view StripQuotes(std::string_view v) {
  // Only one matching pair is removed: "'x'" gives x, while "\"x'" and a lone quote stay as they
  // are.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

bool HasLineBreak(const char* s) { return s != nullptr && std::strpbrk(s, "\r\n") != nullptr; }

}  // namespace

// Without a file name an empty profile is used, so the call returns only the default or an empty
// list.
u32 GetProfileString(const char* section, const char* key, const char* def, char* out, u32 size,
                     const char* file) {
  if (out == nullptr || size == 0) return 0;
  std::shared_ptr<const Profile> p;
  if (file != nullptr && *file != '\0') p = Load(HostPath(file));
  if (p == nullptr) p = std::make_shared<const Profile>();

  if (section == nullptr) {
    std::vector<std::string> names;
    for (const Line& l : p->lines) {
      // Every header is listed, duplicates included; headers with an empty name, such as "[]", are
      // not.
      if (l.kind == Kind::Section && !l.name.empty()) names.push_back(l.name);
    }
    return CopyList(names, out, size);
  }
  long header = FindSection(*p, section);
  if (key == nullptr) {
    std::vector<std::string> names;
    if (header >= 0) {
      size_t end = SectionEnd(*p, static_cast<size_t>(header));
      for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const Line& l = p->lines[i];
        // Only the first section of that name is listed; a duplicate key name appears as often as
        // it occurs.
        if (l.kind == Kind::Key && !l.name.empty()) names.push_back(l.name);
      }
    }
    return CopyList(names, out, size);
  }
  if (header >= 0) {
    long k = FindKey(*p, static_cast<size_t>(header), key);
    // A key line without "=" counts as absent and gives the default.
    if (k >= 0 && p->lines[static_cast<size_t>(k)].hasValue) {
      return CopyValue(StripQuotes(p->lines[static_cast<size_t>(k)].value), out, size);
    }
  }
  // The default loses its trailing blanks, as in the original.
  std::string_view d = def != nullptr ? std::string_view(def) : std::string_view();
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
  return CopyValue(d, out, size);
}

i32 GetProfileInt(const char* section, const char* key, i32 def, const char* file) {
  if (section == nullptr || key == nullptr) return def;
  char buf[256];
  // The empty default makes an absent key and an empty value both return def; buf cuts longer
  // values to 255 characters.
  if (GetProfileString(section, key, "", buf, sizeof buf, file) == 0) return def;
  const char* s = buf;
  while (IsBlank(*s)) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') {
    negative = *s == '-';
    ++s;
  }
  u32 result = 0;  // wraps like the original's unsigned accumulator
  // Example: "-0x1F" gives 31 and then -31; "4294967297" wraps to 1; "12ab" gives 12.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s += 2;
    for (;; ++s) {
      u32 d;
      if (*s >= '0' && *s <= '9') {
        d = static_cast<u32>(*s - '0');
      } else if (*s >= 'a' && *s <= 'f') {
        d = static_cast<u32>(*s - 'a' + 10);
      } else if (*s >= 'A' && *s <= 'F') {
        d = static_cast<u32>(*s - 'A' + 10);
      } else {
        break;
      }
      result = result * 16u + d;
    }
  } else {
    for (; *s >= '0' && *s <= '9'; ++s) result = result * 10u + static_cast<u32>(*s - '0');
  }
  if (negative) result = 0u - result;
  return static_cast<i32>(result);
}

// Unlike GetProfileString, this keeps the quotes around values; a key without "=" is listed by its
// name alone.
u32 GetProfileSection(const char* section, char* out, u32 size, const char* file) {
  if (out == nullptr || size == 0) return 0;
  std::vector<std::string> items;
  if (section != nullptr && file != nullptr && *file != '\0') {
    std::shared_ptr<const Profile> p = Load(HostPath(file));
    long header = FindSection(*p, section);
    if (header >= 0) {
      size_t end = SectionEnd(*p, static_cast<size_t>(header));
      for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        const Line& l = p->lines[i];
        if (l.kind != Kind::Key || l.name.empty()) continue;
        items.push_back(l.hasValue ? l.name + "=" + l.value : l.name);
      }
    }
  }
  return CopyList(items, out, size);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (file == nullptr || *file == '\0') return false;
  if (section == nullptr) return true;  // the original's "flush the cache"
  // A CR or LF in any argument would split the written line into several; these, a "]" in the
  // section, and a key that is blank or holds "=" are refused before the file is touched.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (std::strchr(section, ']') != nullptr) return false;
  if (key != nullptr && (std::strchr(key, '=') != nullptr || Trim(key).empty())) return false;

  std::string host = HostPath(file);
  // Runs the load, change and write one at a time within this process, so two writers cannot lose
  // each other's change.
  static std::mutex writeMutex;  // one read-modify-write at a time
  std::lock_guard writeLock(writeMutex);
  std::shared_ptr<const Profile> cached = Load(host);
  if (cached->unreadable) return false;  // never replace what we could not read
  // The cached profile is shared and const, so changes go to a copy.
  Profile p = *cached;
  long header = FindSection(p, section);

  // Gives a line that has no line end the file's line end before a new line is placed after it.
  auto giveEol = [&p](size_t index) {
    if (p.lines[index].eol.empty()) p.lines[index].eol = p.eol;
  };
  auto makeLine = [&p](std::string text) {
    Line l;
    l.text = std::move(text);
    l.eol = p.eol;
    Classify(l);
    return l;
  };

  if (key == nullptr) {
    if (header < 0) return true;
    size_t end = SectionEnd(p, static_cast<size_t>(header));
    // Removes the first section of that name with every line up to the next header, its comments
    // and blank lines included.
    p.lines.erase(p.lines.begin() + header, p.lines.begin() + static_cast<long>(end));
  } else if (value == nullptr) {
    if (header < 0) return true;
    long k = FindKey(p, static_cast<size_t>(header), key);
    if (k < 0) return true;
    // Only the first matching key in the first such section is removed.
    p.lines.erase(p.lines.begin() + k);
  } else if (header < 0) {
    if (!p.lines.empty()) giveEol(p.lines.size() - 1);
    p.lines.push_back(makeLine("[" + std::string(section) + "]"));
    p.lines.push_back(makeLine(std::string(Trim(key)) + "=" + value));
  } else {
    long k = FindKey(p, static_cast<size_t>(header), key);
    if (k >= 0) {
      Line& l = p.lines[static_cast<size_t>(k)];
      // Keep the line up to the "=" and the blanks after it; replace the rest.
      std::string text;
      // Example: "Port = 3 ; old" becomes "Port = " followed by the value, so everything after the
      // value, the comment included, is replaced; "Port" without "=" becomes "Port=" followed by
      // the value.
      size_t eq = l.text.find('=');
      if (eq == std::string::npos) {
        text = l.text;
        while (!text.empty() && IsBlank(text.back())) text.pop_back();
        text += '=';
      } else {
        size_t start = eq + 1;
        while (start < l.text.size() && IsBlank(l.text[start])) ++start;
        text = l.text.substr(0, start);
      }
      text += value;
      // Identical text means no write at all, so the file keeps its times.
      if (text == l.text) return true;  // nothing changes
      l.text = std::move(text);
      Classify(l);
    } else {
      // After the last key of the section, or right after its header.
      size_t end = SectionEnd(p, static_cast<size_t>(header));
      // Placing the key after the last key leaves the section's trailing blank or comment lines
      // after the new key.
      size_t after = static_cast<size_t>(header);
      for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (p.lines[i].kind == Kind::Key) after = i;
      }
      giveEol(after);
      p.lines.insert(p.lines.begin() + static_cast<long>(after) + 1,
                     makeLine(std::string(Trim(key)) + "=" + value));
    }
  }

  std::string bytes;
  for (const Line& l : p.lines) {
    bytes += l.text;
    bytes += l.eol;
  }
  // Dropped before the write, so the next Load parses the file again.
  Forget(host);
  return detail::AtomicWriteHost(host, bytes.data(), bytes.size());
}

std::string PlatformProfile() {
  const char* named = std::getenv("KMX_WIN_INI");
  // An empty KMX_WIN_INI counts as unset.
  return named && *named ? std::string(named) : ProgramFolder() + "WIN.INI";
}

}  // namespace plat
