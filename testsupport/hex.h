// Byte strings in tests written as space-separated hex bytes ("0A FF 02").
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/types.h"

namespace kmx_test {

inline std::string Hex(const u8* bytes, u32 n) {
  std::string s;
  char b[4];
  for (u32 i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    s += b;
  }
  return s;
}

inline std::vector<u8> Bytes(const std::string& hex) {
  std::vector<u8> out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<u8>(std::stoul(byte, nullptr, 16)));
  return out;
}

}  // namespace kmx_test
