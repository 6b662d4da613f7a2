/*
 * Tests VarDictionary and the CoGetVar, CoSetVar family on top of it. Variables have up to three
 * dimensions, elements are stored in one flat token array, index errors are contract failures, and
 * missing names are logged and answered false. Callbacks registered per element record into the
 * global g_calls, which the fixture clears in SetUp. g_dict gives a callback access to the
 * fixture's dictionary. The access functions are run through HostVariables, which forwards to its
 * dict member.
 */
#include "axis_sim/BASE/core/covardict.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/tests/sim_host.h"

namespace acemu_test {
namespace {

CoToken Int(int v) {
  CoToken t;
  t.SetInt(v);
  return t;
}

// CoVarIndex is {size 20, userData, i, j, k}. The same struct serves as dimensions for CreateVar
// and as an element address elsewhere.
CoVarIndex At(int i = 0, int j = 0, int k = 0, int userData = 0) { return CoVarIndex{20, userData, i, j, k}; }

// Every callback call, in order.
struct Call {
  std::string name;
  int value, userData, i, j, k;
  bool operator==(const Call&) const = default;
};
// Callbacks are plain function pointers with no context, so their record has to be global.
std::vector<Call> g_calls;

// Checks that the dictionary passes the registration's index with size 20. The value is read as an
// int, so use this only on int variables.
void Record(const char* name, const CoToken& value, CoVarIndex* index) {
  ASSERT_EQ(index->size, 20);
  g_calls.push_back({name, value.GetInt(), index->userData, index->i, index->j, index->k});
}
// A second function address, so the dictionary sees a callback distinct from Record.
void RecordToo(const char* name, const CoToken& value, CoVarIndex* index) { Record(name, value, index); }

class VarDict : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    // Without a log the missing-variable errors checked later would have nowhere to go.
    dict_.SetLog(&log_);
  }
  // A zero dimension counts as one element: dims (2,3,0) hold 6 elements and (0,0,0) hold 1.
  bool Create(const char* name, int d1, int d2 = 0, int d3 = 0, int initial = 0) {
    CoVarIndex dims = At(d1, d2, d3);
    return dict_.CreateVar(name, Int(initial), &dims);
  }
  int Get(const char* name, CoVarIndex at) {
    CoToken t;
    EXPECT_TRUE(dict_.GetVar(name, t, &at));
    return t.GetInt();
  }

  HostLog log_;
  VarDictionary dict_;
};

TEST_F(VarDict, IndexChecksWithUpToThreeIndices) {
  // Pos with dims (3,0,0) accepts i from 0 to 2 only. j and k must be 0, so At(2,1) fails.
  ASSERT_TRUE(Create("Pos", 3));
  ASSERT_TRUE(Create("Grid", 2, 3, 4));
  CoToken t;
  struct Case {
    const char* name;
    CoVarIndex at;
    bool ok;
  } cases[] = {
      {"Pos", At(2), true},      {"Pos", At(3), false},       {"Pos", At(-1), false},
      {"Pos", At(2, 1), false},  {"Pos", At(0, 0, 1), false}, {"Grid", At(1, 2, 3), true},
      {"Grid", At(2, 0, 0), false}, {"Grid", At(0, 3, 0), false}, {"Grid", At(0, 0, 4), false},
      {"Grid", At(0, -1, 0), false}, {"Grid", At(0, 0, -1), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.at.i << "," << c.at.j << "," << c.at.k);
    // GetVar, SetVar and RegisterCallback share the same range check.
    EXPECT_EQ(ContractFails([&] { dict_.GetVar(c.name, t, &c.at); }), !c.ok);
    EXPECT_EQ(ContractFails([&] { dict_.SetVar(c.name, Int(1), &c.at); }), !c.ok);
    EXPECT_EQ(ContractFails([&] { dict_.RegisterCallback(c.name, Record, &c.at); }), !c.ok);
  }
  // A null index, or a null callback, is a contract failure as well.
  EXPECT_TRUE(ContractFails([&] { dict_.GetVar("Pos", t, nullptr); }));
  EXPECT_TRUE(ContractFails([&] { dict_.SetVar("Pos", Int(1), nullptr); }));
  CoVarIndex at = At();
  EXPECT_TRUE(ContractFails([&] { dict_.RegisterCallback("Pos", nullptr, &at); }));
}

TEST_F(VarDict, ElementsAreAddressedRowByRow) {
  ASSERT_TRUE(Create("M", 2, 3, 0, 7));
  EXPECT_EQ(dict_.Tokenarray("M")->GetSize(), 6);
  // Every element starts as a copy of the initial token.
  EXPECT_EQ(dict_.Tokenarray("M")->GetAt(5).GetInt(), 7);  // the initial value is in every element
  CoVarIndex at = At(1, 2);
  EXPECT_TRUE(dict_.SetVar("M", Int(42), &at));
  EXPECT_EQ(dict_.Tokenarray("M")->GetAt(5).GetInt(), 42);
  EXPECT_EQ(Get("M", At(1, 2)), 42);
  EXPECT_EQ(Get("M", At(0, 2)), 7);

  ASSERT_TRUE(Create("C", 2, 3, 4));
  EXPECT_EQ(dict_.Tokenarray("C")->GetSize(), 24);
  at = At(1, 2, 3);
  dict_.SetVar("C", Int(5), &at);
  // The flat index is i + d1*(j + d2*k). For (1,2,3) in 2x3x4 that is 1 + 2*(2 + 3*3) = 23, the
  // last element.
  EXPECT_EQ(dict_.Tokenarray("C")->GetAt(1 + 2 * (2 + 3 * 3)).GetInt(), 5);

  ASSERT_TRUE(Create("Scalar", 0));
  EXPECT_EQ(dict_.Tokenarray("Scalar")->GetSize(), 1);
}

TEST_F(VarDict, CallbacksPerElementInRegistrationOrder) {
  ASSERT_TRUE(Create("V", 2));
  // Callbacks are tied to one element and carry their userData. Two sit on element 1 and one on
  // element 0.
  CoVarIndex first = At(1, 0, 0, 11), second = At(1, 0, 0, 22), other = At(0, 0, 0, 33);
  dict_.RegisterCallback("V", Record, &first);
  dict_.RegisterCallback("V", RecordToo, &second);
  dict_.RegisterCallback("V", Record, &other);

  CoVarIndex at = At(1);
  dict_.SetVar("V", Int(4), &at);
  // SetVar on element 1 calls only that element's callbacks, in registration order, with the new
  // value and each registration's userData.
  EXPECT_EQ(g_calls, (std::vector<Call>{{"V", 4, 11, 1, 0, 0}, {"V", 4, 22, 1, 0, 0}}));

  // Same function, other user data: nothing removed.
  g_calls.clear();
  CoVarIndex wrongData = At(1, 0, 0, 99);
  // Removal matches both function and userData, and still answers true when nothing matched.
  EXPECT_TRUE(dict_.UnRegisterCallback("V", Record, &wrongData));
  dict_.SetVar("V", Int(5), &at);
  EXPECT_EQ(g_calls.size(), 2u);

  g_calls.clear();
  EXPECT_TRUE(dict_.UnRegisterCallback("V", Record, &first));
  dict_.SetVar("V", Int(6), &at);
  EXPECT_EQ(g_calls, (std::vector<Call>{{"V", 6, 22, 1, 0, 0}}));

  // A failing SetVar changes nothing and calls nobody.
  g_calls.clear();
  CoVarIndex bad = At(2);
  EXPECT_TRUE(ContractFails([&] { dict_.SetVar("V", Int(9), &bad); }));
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(Get("V", At(1)), 6);

  g_calls.clear();
  // Every callback runs with its element's current value, element 0 first (value 0) and then
  // element 1 (value 6).
  dict_.FireAllCallbacks();
  EXPECT_EQ(g_calls, (std::vector<Call>{{"V", 0, 33, 0, 0, 0}, {"V", 6, 22, 1, 0, 0}}));
}

VarDictionary* g_dict = nullptr;
void DeleteItself(const char* name, const CoToken&, CoVarIndex*) {
  // Deletes the variable whose callback is running, then records.
  g_dict->DeleteVar(name);
  g_calls.push_back({name, 0, 0, 0, 0, 0});
}

TEST_F(VarDict, ACallbackMayDeleteItsOwnVariable) {
  g_dict = &dict_;
  ASSERT_TRUE(Create("A", 2));
  ASSERT_TRUE(Create("B", 0));
  for (int i = 0; i < 2; ++i) {
    CoVarIndex at = At(i);
    dict_.RegisterCallback("A", DeleteItself, &at);
    dict_.RegisterCallback("A", Record, &at);
  }
  dict_.FireAllCallbacks();
  EXPECT_EQ(dict_.Tokenarray("A"), nullptr);
  EXPECT_NE(dict_.Tokenarray("B"), nullptr);
  // The count of 2 means element 0's later callback still runs after the deletion, but none of
  // element 1's callbacks run. Variable B survives.
  EXPECT_EQ(g_calls.size(), 2u);  // both callbacks of element 0, then the variable is gone
}

TEST_F(VarDict, MissingVariablesAreLoggedAndAnsweredFalse) {
  ASSERT_TRUE(Create("X", 0, 0, 0, 3));
  // A duplicate CreateVar answers false and keeps the existing dims and value.
  EXPECT_FALSE(Create("X", 5));
  EXPECT_EQ(Get("X", At()), 3);  // the existing value stays

  CoToken t;
  CoVarIndex at = At();
  EXPECT_FALSE(dict_.GetVar("Y", t, &at));
  EXPECT_FALSE(dict_.SetVar("Y", Int(1), &at));
  EXPECT_FALSE(dict_.RegisterCallback("Y", Record, &at));
  EXPECT_FALSE(dict_.UnRegisterCallback("Y", Record, &at));
  EXPECT_EQ(dict_.Tokenarray("Y"), nullptr);
  EXPECT_EQ(dict_.GetPersistName("Y"), nullptr);
  EXPECT_FALSE(dict_.SetPersistName("Y", "p"));
  EXPECT_FALSE(dict_.DeleteVar("Y"));
  // One ERROR line per failing call, in call order, compared by exact text. Any change to a
  // message breaks this test.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{
                            "ERROR: VarDictionary::CreateVar: Variable X already defined\n",
                            "ERROR: VarDictionary::VarDictionary::GetVar: Variable Y not found\n",
                            "ERROR: VarDictionary::SetVar: Variable Y not found\n",
                            "ERROR: VarDictionary::RegisterCallback: Variable Y not found\n",
                            "ERROR: VarDictionary::UnRegisterCallback: Variable Y not found\n",
                            "ERROR: VarDictionary::Tokenarray Y not found\n",
                            "ERROR: VarDictionary::GetPersistName Y not found\n",
                            "ERROR: VarDictionary::SetPersistName Y not found\n",
                            "ERROR: VarDictionary::DeleteVar: Variable Y not found\n",
                        }));

  // A new variable's persist name is the empty string, not null.
  EXPECT_STREQ(dict_.GetPersistName("X"), "");
  EXPECT_TRUE(dict_.SetPersistName("X", "persist.x"));
  EXPECT_STREQ(dict_.GetPersistName("X"), "persist.x");
  EXPECT_TRUE(dict_.DeleteVar("X"));
  EXPECT_EQ(dict_.Tokenarray("X"), nullptr);
}

TEST_F(VarDict, BadDimensionsAreRefused) {
  // A null dims pointer or a negative dimension is a contract failure, and no variable is left
  // behind.
  EXPECT_TRUE(ContractFails([&] { dict_.CreateVar("N", Int(0), nullptr); }));
  EXPECT_TRUE(ContractFails([&] { Create("N", 2, -1); }));
  EXPECT_EQ(dict_.Tokenarray("N"), nullptr);
}

TEST_F(VarDict, NamesIterateInMapOrder) {
  // Created as b, a, c. Iteration returns names sorted and ends when the position becomes 0.
  for (const char* n : {"b", "a", "c"}) Create(n, 0);
  std::vector<std::string> names;
  std::string name;
  for (VarDictionary::Position p = dict_.GetStartPosition(); p != 0;) {
    dict_.GetNextName(p, name);
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  VarDictionary empty;
  EXPECT_EQ(empty.GetStartPosition(), 0u);
}

// --- Variable-access functions over the host's dictionary --------------------

TEST(VarAccess, ParseVarName) {
  // The base runs up to the first '[' after the first character. At most three bracketed indices
  // are read, leading digits only, so "x" gives 0 and "7a" gives 7. Missing indices keep the prior
  // value, 9 here.
  struct Case {
    const char* name;
    const char* base;
    CoVarIndex index;
  } cases[] = {
      {"Pos[2][1]", "Pos", At(2, 1, 9)},
      {"Pos", "Pos", At(9, 9, 9)},
      {"P[1][2][3][4]", "P", At(1, 2, 3)},
      {"P[x][7a]", "P", At(0, 7, 9)},
      {"P[12", "P", At(12, 9, 9)},
      {"[1]", "[1]", At(9, 9, 9)},  // no "[" after the first character
  };
  for (const Case& c : cases) {
    std::string base;
    CoVarIndex index = At(9, 9, 9);
    CoParseVarName(c.name, base, &index);
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_EQ(index.i, c.index.i) << c.name;
    EXPECT_EQ(index.j, c.index.j) << c.name;
    EXPECT_EQ(index.k, c.index.k) << c.name;
  }
}

TEST(VarAccess, SetAndGetThroughTheHost) {
  HostVariables host;
  CoVarIndex dims = At(3, 2, 2);
  CoToken zero;
  zero.SetInt(0);
  host.dict.CreateVar("I", zero, &dims);
  CoToken dzero;
  dzero.SetDouble(0);
  host.dict.CreateVar("D", dzero, &dims);
  CoToken text;
  text.SetString("");
  CoVarIndex scalar = At();
  host.dict.CreateVar("S", text, &scalar);

  // The same number of indices on set and get reaches the same element.
  CoSetVar(&host, "I", 2, 1, 1, 17);
  int i = 0;
  EXPECT_TRUE(CoGetVar(&host, "I", 2, 1, 1, i));
  EXPECT_EQ(i, 17);
  CoSetVar(&host, "I", 1, 5);
  EXPECT_TRUE(CoGetVar(&host, "I", 1, i));
  EXPECT_EQ(i, 5);
  CoSetVar(&host, "D", 1, 1, 2.5);
  double d = 0;
  EXPECT_TRUE(CoGetVar(&host, "D", 1, 1, d));
  EXPECT_EQ(d, 2.5);
  CoSetVar(&host, "S", std::string("X1"));
  std::string s;
  EXPECT_TRUE(CoGetVar(&host, "S", s));
  EXPECT_EQ(s, "X1");

  // The Parsed forms take their indices from the name, so "I[0][1][1]" is element (0,1,1).
  CoSetVarParsed(&host, "I[0][1][1]", 8);
  EXPECT_TRUE(CoGetVarParsed(&host, "I[0][1][1]", i));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(CoGetVar(&host, "I", 0, 1, 1, i));
  EXPECT_EQ(i, 8);

  // Missing variable or dictionary: false and out untouched.
  i = 99;
  EXPECT_FALSE(CoGetVar(&host, "Missing", i));
  EXPECT_FALSE(CoGetVar(nullptr, "I", i));
  EXPECT_EQ(i, 99);
  // A null host is ignored on set instead of failing.
  CoSetVar(nullptr, "I", 1);

  // A type mismatch is the token's contract failure.
  EXPECT_TRUE(ContractFails([&] { CoGetVar(&host, "S", i); }));
  EXPECT_TRUE(ContractFails([&] { CoGetVar(&host, "I", 0, s); }));
}

TEST(VarAccess, SetVarBit) {
  HostVariables host;
  CoVarIndex dims = At(2, 2);
  host.dict.CreateVar("Bits", Int(0), &dims);
  CoSetVarBit(&host, "Bits", 1, 1, 3, true);
  // The bit number is taken modulo 32, so 63 sets bit 31. With bit 3 that gives 0x80000008.
  CoSetVarBit(&host, "Bits", 1, 1, 31 + 32, true);  // modulo 32
  int v = 0;
  EXPECT_TRUE(CoGetVar(&host, "Bits", 1, 1, v));
  EXPECT_EQ(static_cast<unsigned>(v), 0x80000008u);
  CoSetVarBit(&host, "Bits", 1, 1, 3, false);
  EXPECT_TRUE(CoGetVar(&host, "Bits", 1, 1, v));
  EXPECT_EQ(static_cast<unsigned>(v), 0x80000000u);
  // Element (0,1) is untouched by the writes to (1,1).
  EXPECT_TRUE(CoGetVar(&host, "Bits", 0, 1, v));
  EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace acemu_test
