// The class-library parts of vq3dbase: run-time class records and the archive.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "model3d/vq3dbase.h"

using namespace vq3d;

// Writes one value of each width into a storing archive, then reads them back from a loading
// archive built on the same buffer, so both the byte layout and the values are checked.
TEST(ClassLib3d, ArchiveRoundTripIsLittleEndian) {
  CArchive out;
  EXPECT_TRUE(out.IsStoring());
  out.WriteU8(0x11);
  out.WriteU16(0x2233);
  out.WriteU32(0x44556677);
  out.WriteI32(-2);
  out.WriteF64(1.5);
  // Each value is laid out lowest byte first: 0x2233 becomes 0x33, 0x22, and -2 as a 32-bit
  // two's-complement value becomes 0xFE followed by three 0xFF bytes; the last eight bytes hold
  // 1.5.
  const std::vector<u8> expected = {0x11, 0x33, 0x22, 0x77, 0x66, 0x55, 0x44, 0xFE, 0xFF, 0xFF, 0xFF,
                                    0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(out.Buffer(), expected);

  CArchive in(out.Buffer());
  EXPECT_TRUE(in.IsLoading());
  u8 a = 0;
  u16 b = 0;
  u32 c = 0;
  i32 d = 0;
  f64 e = 0;
  EXPECT_TRUE(in.ReadU8(a));
  EXPECT_TRUE(in.ReadU16(b));
  EXPECT_TRUE(in.ReadU32(c));
  EXPECT_TRUE(in.ReadI32(d));
  EXPECT_TRUE(in.ReadF64(e));
  EXPECT_EQ(a, 0x11);
  EXPECT_EQ(b, 0x2233);
  EXPECT_EQ(c, 0x44556677u);
  EXPECT_EQ(d, -2);
  EXPECT_EQ(e, 1.5);
  EXPECT_FALSE(in.Failed());
}

// Each row offers one byte fewer than the read needs. A short read must fail, zero its output
// (preset to 9 so a write shows), set Failed and leave the position at 0.
TEST(ClassLib3d, ArchiveShortReadsAreBounded) {
  struct Row {
    std::vector<u8> data;
    int width;  // bytes asked
  };
  const Row rows[] = {{{}, 1}, {{1}, 2}, {{1, 2, 3}, 4}, {{1, 2, 3, 4, 5, 6, 7}, 8}};
  for (const Row& r : rows) {
    CArchive in(r.data);
    bool ok = true;
    u8 v8 = 9;
    u16 v16 = 9;
    u32 v32 = 9;
    f64 v64 = 9;
    switch (r.width) {
      case 1: ok = in.ReadU8(v8); EXPECT_EQ(v8, 0); break;
      case 2: ok = in.ReadU16(v16); EXPECT_EQ(v16, 0); break;
      case 4: ok = in.ReadU32(v32); EXPECT_EQ(v32, 0u); break;
      default: ok = in.ReadF64(v64); EXPECT_EQ(v64, 0.0); break;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(in.Position(), 0u);
  }
  // A default-constructed archive is in storing mode, so reading from it fails.
  CArchive store;
  u8 x = 0;
  EXPECT_FALSE(store.ReadU8(x));  // a store archive does not read
}

// CPoint3d keeps the CObject defaults: its runtime class is the CObject record, Dump, AssertValid
// and Serialize write nothing, and a null class never matches in IsKindOf.
TEST(ClassLib3d, ObjectBaseDoesNothingByDefault) {
  CPoint3d p(1, 2, 3);
  EXPECT_EQ(p.GetRuntimeClass(), &CObject::classCObject);
  EXPECT_TRUE(p.IsKindOf(&CObject::classCObject));
  EXPECT_FALSE(p.IsKindOf(nullptr));
  std::ostringstream text;
  CDumpContext dc(&text);
  p.Dump(dc);
  p.AssertValid();
  CArchive ar;
  p.Serialize(ar);
  EXPECT_TRUE(text.str().empty());
  EXPECT_TRUE(ar.Buffer().empty());
  // CDumpContext passes C strings and std::string to the wrapped stream unchanged and with no
  // separator.
  dc << "x" << std::string("y");
  EXPECT_EQ(text.str(), "xy");
}
