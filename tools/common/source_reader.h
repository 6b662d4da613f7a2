// Line reader shared by the generators of the control-system definition
// files: one statement per line, tokens separated by blanks, "quoted texts"
// kept as bytes, comments from '#' to the end of the line. Every error names
// the file and line and ends the generator with status 1.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/bytes.h"
#include "platform/sys/types.h"

namespace gen {

struct Token {
  std::string text;
  bool quoted = false;
};

class SourceReader {
 public:
  explicit SourceReader(const char* path) : path_(path), in_(path, std::ios::binary) {
    if (!in_) Fail("cannot be opened");
  }
  // The next statement's tokens; false at the end of the file.
  bool Next(std::vector<Token>& tokens) {
    std::string line;
    while (std::getline(in_, line)) {
      ++line_;
      tokens = Split(line);
      if (!tokens.empty()) return true;
    }
    return false;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    std::fprintf(stderr, "%s:%u: %s\n", path_.c_str(), line_, what.c_str());
    std::exit(1);
  }
  // A number (decimal, 0x hex, optional minus) within [lo, hi].
  i64 Number(const Token& t, i64 lo, i64 hi) const {
    if (t.quoted) Fail("number expected, text found: " + t.text);
    char* end = nullptr;
    const i64 v = std::strtoll(t.text.c_str(), &end, 0);
    if (t.text.empty() || *end) Fail("not a number: " + t.text);
    if (v < lo || v > hi) Fail("out of range: " + t.text);
    return v;
  }
  u8 Byte(const Token& t) const { return u8(Number(t, -128, 255)); }
  u16 Word(const Token& t) const { return u16(Number(t, -32768, 65535)); }
  const std::string& Text(const Token& t) const {
    if (!t.quoted) Fail("quoted text expected: " + t.text);
    return t.text;
  }

 private:
  std::vector<Token> Split(const std::string& line) const {
    std::vector<Token> out;
    for (size_t i = 0; i < line.size();) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
      if (c == '#') break;
      if (c == '"') {
        const size_t end = line.find('"', i + 1);
        if (end == std::string::npos) Fail("text without closing quote");
        out.push_back({line.substr(i + 1, end - i - 1), true});
        i = end + 1;
        continue;
      }
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
      out.push_back({line.substr(i, end - i), false});
      i = end;
    }
    return out;
  }

  std::string path_;
  std::ifstream in_;
  u32 line_ = 0;
};

inline void PutU16(std::vector<u8>& out, u16 v) {
  out.push_back(u8(v));
  out.push_back(u8(v >> 8));
}

inline void WriteFile(const char* path, const std::vector<u8>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", path);
    std::exit(1);
  }
}

}  // namespace gen
