/*
 * Tests CoToken and CoTokenArray: the first setter fixes a token's type, texts and blocks are
 * copies the token owns, equality compares kind, type and value, and the archive layout
 * round-trips. The helpers build typed tokens, and Stored serializes into a fresh CArchive and
 * returns its bytes. Loading reuses Serialize on an archive built from bytes, so the archive
 * decides the direction. Contract failures are caught with ContractFails, which deletes the thrown
 * CoExObjectProgram.
 */
#include "axis_sim/BASE/core/cotoken.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "axis_sim/BASE/classlib.h"
#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/cotokenarray.h"
#include "axis_sim/tests/sim_host.h"
#include "platform/sys/bytes.h"

namespace acemu_test {
namespace {

// Kind is set before the value. The token starts empty, so SetInt is the setter that fixes the
// type to kInt.
CoToken Int(int v, int kind = 0) {
  CoToken t;
  t.SetKind(kind);
  t.SetInt(v);
  return t;
}
CoToken Double(double v, int kind = 0) {
  CoToken t;
  t.SetKind(kind);
  t.SetDouble(v);
  return t;
}
CoToken Text(const char* v, int kind = 0) {
  CoToken t;
  t.SetKind(kind);
  t.SetString(v);
  return t;
}
// Kind stays at the default 0. The size is passed explicitly, so an empty vector stores a block of
// length 0.
CoToken Binary(std::vector<u8> v) {
  CoToken t;
  t.SetBinary(v.data(), static_cast<unsigned>(v.size()));
  return t;
}

// Takes the token by value and writes it into an empty archive. The returned buffer is the whole
// stored form.
std::vector<u8> Stored(CoToken t) {
  CArchive ar;
  t.Serialize(ar);
  return ar.Buffer();
}

TEST(Token, TheFirstSetterFixesTheType) {
  CoToken empty;
  EXPECT_EQ(empty.GetType(), CoToken::kEmpty);
  // An empty token has no type yet, so every getter is a contract failure.
  EXPECT_TRUE(ContractFails([&] { empty.GetInt(); }));
  EXPECT_TRUE(ContractFails([&] { empty.GetString(); }));

  CoToken t = Int(1);
  EXPECT_EQ(t.GetInt(), 1);
  // Once the type is kInt, a setter of any other type fails, and so does a getter of another type.
  EXPECT_TRUE(ContractFails([&] { t.SetDouble(2.0); }));
  EXPECT_TRUE(ContractFails([&] { t.SetString("x"); }));
  EXPECT_TRUE(ContractFails([&] { t.SetBinary("x", 1); }));
  EXPECT_TRUE(ContractFails([&] { t.GetDouble(); }));
  EXPECT_EQ(t.GetInt(), 1);  // unchanged by the failed setters
  t.SetInt(5);
  EXPECT_EQ(t.GetInt(), 5);

  // Reset is the only way back to kEmpty, which frees the token to take a new type.
  t.Reset();
  EXPECT_EQ(t.GetType(), CoToken::kEmpty);
  t.SetString("abc");
  EXPECT_STREQ(t.GetString(), "abc");
  // The length counts the terminating NUL: "abc" gives 4.
  EXPECT_EQ(t.GetLength(), 4u);
  EXPECT_TRUE(ContractFails([&] { t.GetBinary(); }));
}

TEST(Token, TextsAndBlocksAreCopiesOwnedByTheToken) {
  char source[] = "abc";
  CoToken t = Text(source);
  source[0] = 'x';
  EXPECT_STREQ(t.GetString(), "abc");

  // The copy owns its own text, so resetting and refilling the original leaves "abc" in the copy.
  CoToken copy = t;
  t.Reset();
  t.SetString("longer text");
  EXPECT_STREQ(copy.GetString(), "abc");

  // A null text still fixes the type to kText, but with length 0 and a null pointer.
  CoToken none = Text(nullptr);
  EXPECT_EQ(none.GetType(), CoToken::kText);
  EXPECT_EQ(none.GetLength(), 0u);
  EXPECT_EQ(none.GetString(), nullptr);

  CoToken block;
  // A block with a length and no data keeps its length. Equality treats the missing bytes as
  // zeros.
  block.SetBinary(nullptr, 3);
  EXPECT_EQ(block.GetLength(), 3u);
  EXPECT_EQ(block.GetBinary(), nullptr);
  EXPECT_EQ(block, Binary({0, 0, 0}));  // an absent block reads as zeros
  EXPECT_NE(block, Binary({0, 1, 0}));
}

TEST(Token, Equality) {
  struct Case {
    const char* name;
    CoToken a, b;
    bool equal;
  } cases[] = {
      {"double within 1e-6", Double(1.0), Double(1.0000005), true},
      {"double beyond 1e-6", Double(1.0), Double(1.000002), false},
      {"kind differs", Int(3, 1), Int(3, 2), false},
      {"type differs", Int(0), Double(0), false},
      {"ints", Int(7), Int(7), true},
      {"texts", Text("abc"), Text("abc"), true},
      {"texts differ", Text("abc"), Text("abd"), false},
      {"length differs", Text("ab"), Text("abc"), false},
      {"blocks", Binary({1, 2, 3}), Binary({1, 2, 3}), true},
      {"blocks differ", Binary({1, 2, 3}), Binary({1, 2, 4}), false},
      {"blocks differ first", Binary({9, 2, 3}), Binary({1, 2, 3}), false},
      {"empty blocks", Binary({}), Binary({}), true},
      {"empty tokens", CoToken(), CoToken(), true},
  };
  // Each case checks == and != together, so the two operators must stay consistent. For doubles,
  // 1.0 against 1.0000005 differs by 5e-7 and is equal, while a difference of 2e-6 is not.
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
  }
  CoToken self = Double(2.5);
  EXPECT_TRUE(self == self);
}

TEST(Token, ArchiveBytes) {
  // Layout: u32 version 1, i32 kind, i32 type, u32 length, then the payload. Text "abc" with kind
  // 2 is 16 header bytes plus 4 bytes including the NUL, 20 in all.
  std::vector<u8> text = Stored(Text("abc", 2));
  ASSERT_EQ(text.size(), 20u);
  EXPECT_EQ(plat::GetU32(&text[0]), 1u);   // version
  EXPECT_EQ(plat::GetI32(&text[4]), 2);    // kind
  EXPECT_EQ(plat::GetI32(&text[8]), 3);    // type
  EXPECT_EQ(plat::GetU32(&text[12]), 4u);  // length
  EXPECT_EQ(std::vector<u8>(text.begin() + 16, text.end()), (std::vector<u8>{'a', 'b', 'c', 0}));

  // For an int the length field is 0 and the i32 value follows the header, again 20 bytes.
  std::vector<u8> integer = Stored(Int(-2));
  ASSERT_EQ(integer.size(), 20u);
  EXPECT_EQ(plat::GetI32(&integer[8]), 1);
  EXPECT_EQ(plat::GetU32(&integer[12]), 0u);
  EXPECT_EQ(plat::GetI32(&integer[16]), -2);

  // A double stores 8 value bytes after the header: 16 + 8 = 24.
  std::vector<u8> dbl = Stored(Double(1.5));
  ASSERT_EQ(dbl.size(), 24u);
  EXPECT_EQ(plat::GetF64(&dbl[16]), 1.5);

  // An empty token is the header alone.
  EXPECT_EQ(Stored(CoToken()).size(), 16u);
  std::vector<u8> absent;
  {
    CoToken t;
    // An absent block of length 2 is written as two zero bytes, giving 16 + 2 = 18.
    t.SetBinary(nullptr, 2);
    absent = Stored(t);
  }
  ASSERT_EQ(absent.size(), 18u);
  EXPECT_EQ(absent[16] | absent[17], 0);
}

TEST(Token, LoadGivesBackWhatWasStored) {
  for (const CoToken& t : {Int(9, 1), Double(-0.25, 2), Text("Spindel", 3), Binary({0, 255, 7}), CoToken()}) {
    CArchive in(Stored(t));
    // The token starts as an int with kind 0, so equality afterwards proves the load replaced its
    // type, kind and value.
    CoToken loaded = Int(77);  // the load replaces whatever it held
    loaded.Serialize(in);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(loaded, t);
  }
}

TEST(Token, BadArchivesLeaveTheTokenAsItWas) {
  std::vector<u8> good = Stored(Text("abc"));
  std::vector<u8> otherVersion = good;
  // A different version does not mark the archive failed, yet the token must still keep its old
  // value.
  plat::PutU32(&otherVersion[0], 2);
  // The header still announces 4 text bytes, but only 3 remain.
  std::vector<u8> shortText(good.begin(), good.end() - 1);
  std::vector<u8> noNul = good;
  noNul.pop_back();
  // All 4 bytes are present, but the last is 'd' instead of the NUL.
  noNul.push_back('d');
  std::vector<u8> hugeLength = good;
  plat::PutU32(&hugeLength[12], 0xFFFFFFF0u);

  struct Case {
    const char* name;
    std::vector<u8> bytes;
    bool failed;
  } cases[] = {
      {"other version", otherVersion, false},
      {"short text", shortText, true},
      {"text without NUL", noNul, true},
      {"length beyond the archive", hugeLength, true},
      {"empty archive", {}, true},
  };
  for (const Case& c : cases) {
    CArchive in(c.bytes);
    // Every case must leave this exact token, kind 0 and value 5, untouched.
    CoToken t = Int(5);
    t.Serialize(in);
    EXPECT_EQ(in.Failed(), c.failed) << c.name;
    EXPECT_EQ(t, Int(5)) << c.name;
  }
}

// --- Token arrays -----------------------------------------------------------

CoTokenArray Ints(std::vector<int> values) {
  CoTokenArray a;
  for (int v : values) a.Add(Int(v));
  return a;
}

std::vector<int> Values(const CoTokenArray& a) {
  std::vector<int> out;
  // Non-int elements, such as the empty tokens that fill gaps, show as -1.
  for (int i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i).GetType() == CoToken::kInt ? a.GetAt(i).GetInt() : -1);
  return out;
}

TEST(TokenArray, EditingOperations) {
  CoTokenArray a = Ints({1, 2, 3});
  EXPECT_EQ(a.GetUpperBound(), 2);

  // The third argument is a count: two copies of 9 go in at index 1.
  a.InsertAt(1, Int(9), 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9, 9, 2, 3}));
  // Index 7 on a size-5 array pads indices 5 and 6 with empty tokens.
  a.InsertAt(7, Int(8));  // past the end: the gap is filled with empty tokens
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9, 9, 2, 3, -1, -1, 8}));
  a.RemoveAt(5, 2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9, 9, 2, 3, 8}));
  a.RemoveAt(4, 10);  // stops at the end
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9, 9, 2}));

  // Append returns the index of the first appended element, which is the old size, 4.
  EXPECT_EQ(a.Append(Ints({5, 6})), 4);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9, 9, 2, 5, 6}));
  // Appending the array to itself copies its 6 elements, giving 12.
  EXPECT_EQ(a.Append(a), 6);  // appending itself doubles it
  EXPECT_EQ(a.GetSize(), 12);

  a.SetSize(2);
  EXPECT_EQ(Values(a), (std::vector<int>{1, 9}));
  a.SetSize(3);
  EXPECT_EQ(a.GetAt(2).GetType(), CoToken::kEmpty);

  a.SetAt(0, Int(4));
  a.ElementAt(1).Reset();
  // The element was an int, so it must be Reset before it can take a string.
  a.ElementAt(1).SetString("t");
  EXPECT_EQ(a.GetAt(0).GetInt(), 4);
  // GetCopy returns a new heap token owned by the caller, independent of the array element.
  std::unique_ptr<CoToken> copy(a.GetCopy(1));
  a.ElementAt(1).Reset();
  EXPECT_STREQ(copy->GetString(), "t");

  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetUpperBound(), -1);
}

TEST(TokenArray, CopiesAreDeepAndCompareByElement) {
  CoTokenArray a = Ints({1, 2});
  CoTokenArray b = a;
  b.ElementAt(0).SetInt(5);
  EXPECT_EQ(a.GetAt(0).GetInt(), 1);
  EXPECT_NE(a, b);
  b = a;
  EXPECT_EQ(a, b);
  // Self-assignment must keep the contents.
  b = b;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, Ints({1, 2, 3}));
  EXPECT_NE(Ints({1, 2}), Ints({2, 1}));
}

TEST(TokenArray, ArchiveRoundTripAndBadCounts) {
  CoTokenArray a;
  a.Add(Int(1, 1));
  a.Add(Double(2.5, 2));
  a.Add(Text("drei", 3));
  CArchive out;
  a.Serialize(out);
  ASSERT_GE(out.Buffer().size(), 8u);
  EXPECT_EQ(plat::GetU32(&out.Buffer()[0]), 1u);
  // The array archive starts with u32 version 1 and a u32 token count of 3, followed by each token
  // in its own layout.
  EXPECT_EQ(plat::GetU32(&out.Buffer()[4]), 3u);

  CArchive in(out.Buffer());
  CoTokenArray loaded = Ints({7});
  loaded.Serialize(in);
  EXPECT_FALSE(in.Failed());
  EXPECT_EQ(loaded, a);

  std::vector<u8> bad = out.Buffer();
  // A count far beyond the bytes present makes the load fail. The target array keeps its single
  // element 7.
  plat::PutU32(&bad[4], 0x10000000u);  // more tokens than bytes
  CArchive badIn(bad);
  CoTokenArray kept = Ints({7});
  kept.Serialize(badIn);
  EXPECT_TRUE(badIn.Failed());
  EXPECT_EQ(kept, Ints({7}));

  // Cutting 2 bytes truncates the last token only. The whole load still fails without replacing
  // any element.
  std::vector<u8> cut(out.Buffer().begin(), out.Buffer().end() - 2);
  CArchive cutIn(cut);
  kept.Serialize(cutIn);
  EXPECT_TRUE(cutIn.Failed());
  EXPECT_EQ(kept, Ints({7}));
}

}  // namespace
}  // namespace acemu_test
