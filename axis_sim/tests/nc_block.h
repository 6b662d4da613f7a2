// A tokenised NC block as the host builds it: u16 codes and their operands,
// little-endian.
#pragma once
#include <vector>

#include "platform/sys/bytes.h"
#include "platform/sys/types.h"

namespace acemu_test {

struct Block {
  std::vector<u8> b;
  // Byte by byte: g++ 12 warns falsely on range inserts here in optimised builds.
  void Put(const u8* x, int n) {
    for (int i = 0; i < n; ++i) b.push_back(x[i]);
  }
  Block& Tok(int code) {
    u8 x[2];
    plat::PutU16(x, static_cast<u16>(code));
    Put(x, 2);
    return *this;
  }
  Block& I16(int v) {
    u8 x[2];
    plat::PutI16(x, static_cast<i16>(v));
    Put(x, 2);
    return *this;
  }
  Block& I32(int v) {
    u8 x[4];
    plat::PutI32(x, v);
    Put(x, 4);
    return *this;
  }
  Block& F64(double v) {
    u8 x[8];
    plat::PutF64(x, v);
    Put(x, 8);
    return *this;
  }
  Block& End() { return Tok(150); }
};

}  // namespace acemu_test
