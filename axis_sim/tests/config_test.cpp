/*
 * Tests CoConfiguration nodes, which build backslash paths from a parent and a child name. The
 * nodes read and write keys through a host INI store, or through the factory's default store when
 * given none. It also covers the CoFactory singleton's lifetime, the default store's fixed
 * keyboard answers and the text conversion helpers. TearDown deletes the factory so that a store
 * fetched by one test does not carry into the next.
 */
#include "axis_sim/BASE/core/coconfig.h"

#include <gtest/gtest.h>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/tests/sim_host.h"

namespace acemu_test {
namespace {

class Config : public ::testing::Test {
 protected:
  void TearDown() override { CoFactory::DeleteInstance(); }

  TempFolder dir_;
  // Write returns the file's path, so ini_ must be declared after dir_ and before store_, which
  // opens it. Count has spaces around 42 to show they are trimmed on read.
  std::string ini_ = dir_.Write("host.ini",
                                "[Host]\r\nName=root\r\n"
                                "[Host\\AC1]\r\nMachineName=Mill-3\r\nFeed=12.5\r\nCount= 42 \r\n"
                                "[Host\\AC1\\Mill-3]\r\nNcChannels=2\r\n");
  IniConfigStore store_{ini_};
};

TEST_F(Config, ChildPathsAndReadsThroughTheHostStore) {
  CoConfiguration root(&store_, "Host");
  CoConfiguration ac1(root, "AC1");
  CoConfiguration machine(ac1, "Mill-3");
  EXPECT_EQ(root.GetPath(), "\\Host");
  EXPECT_EQ(machine.GetPath(), "\\Host\\AC1\\Mill-3");

  char buf[32];
  EXPECT_TRUE(ac1.GetString("MachineName", buf, sizeof buf));
  EXPECT_STREQ(buf, "Mill-3");
  int n = -1;
  EXPECT_TRUE(machine.GetInt("NcChannels", n));
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(ac1.GetInt("Count", n));
  EXPECT_EQ(n, 42);
  double d = 0;
  EXPECT_TRUE(ac1.GetDouble("Feed", d));
  EXPECT_EQ(d, 12.5);

  // A missing key answers false and leaves the out value untouched.
  n = 7;
  EXPECT_FALSE(machine.GetInt("Missing", n));
  EXPECT_EQ(n, 7);
  EXPECT_FALSE(ac1.GetString("Missing", buf, sizeof buf));
  // GetString differs from GetInt here: on a missing key it empties the buffer instead of leaving
  // it as it was.
  EXPECT_STREQ(buf, "");

  EXPECT_TRUE(machine.SetInt("NcChannels", 3));
  EXPECT_TRUE(machine.SetDouble("Limit", 1.25));
  CoConfiguration again(CoConfiguration(&store_, "Host"), "AC1\\Mill-3");
  EXPECT_TRUE(again.GetInt("NcChannels", n));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(again.GetString("Limit", buf, sizeof buf));
  EXPECT_STREQ(buf, "1.250");  // "%7.3f", trimmed by the INI file
}

TEST_F(Config, GetStringCutsToTheBuffer) {
  CoConfiguration ac1(CoConfiguration(&store_, "Host"), "AC1");
  // The size counts the terminator: 1 leaves an empty string, 4 gives three characters, and 0
  // leaves no room and answers false.
  char buf[8] = "xxxxxxx";
  EXPECT_TRUE(ac1.GetString("MachineName", buf, 1));
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(ac1.GetString("MachineName", buf, 4));
  EXPECT_STREQ(buf, "Mil");
  EXPECT_FALSE(ac1.GetString("MachineName", buf, 0));
}

TEST_F(Config, CopiesAndAssignment) {
  CoConfiguration a(CoConfiguration(&store_, "Host"), "AC1");
  CoConfiguration b(a);
  CoConfiguration c("Other");
  c = a;
  c = c;
  char buf[16];
  for (const CoConfiguration* node : {&b, &c}) {
    EXPECT_EQ(node->GetPath(), "\\Host\\AC1");
    EXPECT_TRUE(node->GetString("MachineName", buf, sizeof buf));
  }
}

// Nodes built from a name alone use the factory's default store, so every read and write here
// answers false or 0, and GetInt leaves n as it was.
TEST_F(Config, NodesWithoutStoreReadTheFactoryDefaultStore) {
  CoConfiguration root("keyboard");
  CoConfiguration child(root, "sie840ng");
  char buf[32] = "x";
  EXPECT_FALSE(child.GetString("keyboardtype", buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  int n = 5;
  EXPECT_FALSE(child.GetInt("timeout", n));
  EXPECT_EQ(n, 5);
  EXPECT_FALSE(child.SetInt("timeout", 1));
  EXPECT_EQ(child.QueryNode(), 0);
  EXPECT_FALSE(child.QueryString("x", buf, sizeof buf));

  // A node copied from a parent that has no store yet fetches one on first use.
  CoConfiguration orphan(CoConfiguration(static_cast<CoConfigStoreI*>(nullptr), "Host"), "AC1");
  EXPECT_FALSE(orphan.GetString("MachineName", buf, sizeof buf));
}

TEST_F(Config, FactoryIsASingletonThatCanStartAfresh) {
  CoFactory* first = CoFactory::Instance();
  EXPECT_EQ(CoFactory::Instance(), first);
  CoConfigStoreI* store = first->GetConfigStore();
  EXPECT_EQ(first->GetConfigStore(), store);
  try {
    // A second CoFactory throws a heap CoExObjectConstraint pointer with category code 1 and
    // severity 2, which the catch must delete; the first instance stays in place.
    CoFactory second;
    ADD_FAILURE() << "a second factory was built";
  } catch (CoExObjectConstraint* e) {
    EXPECT_EQ(e->GetCategoryCode(), 1);
    EXPECT_EQ(e->GetSeverity(), 2);
    delete e;
  }
  EXPECT_EQ(CoFactory::Instance(), first);

  CoFactory::DeleteInstance();
  CoFactory::DeleteInstance();  // nothing left to delete
  CoFactory* fresh = CoFactory::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->GetConfigStore(), nullptr);
}

TEST(DefaultConfigStore, AnswersFalseButFillsTheKeyboardKeys) {
  CoDefaultConfigStore store;
  struct Case {
    const char* path;
    const char* key;
    const char* value;
  } cases[] = {
      {"\\keyboard\\sie840ng", "keyboardtype", "keyboardusbii"},
      {"\\KEYBOARD\\Sie840NG", "KeyboardType", "keyboardusbii"},
      {"\\keyboard\\sie840ng\\keyboardusbii", "datapath", "c:\\keyboard\\sie840dt\\keybdata.dig"},
      {"\\keyboard\\sie840ng\\keyboardusbii", "timeout", "1230"},
      {"\\keyboard\\sie840ng", "timeout", "unchanged"},
      {"\\other", "keyboardtype", "unchanged"},
  };
  // Matching ignores case in both path and key. The store writes the value into out yet answers
  // false, and it leaves out unchanged for keys it does not know.
  for (const Case& c : cases) {
    std::string out = "unchanged";
    EXPECT_FALSE(store.GetString(c.path, c.key, out));
    EXPECT_EQ(out, c.value) << c.path << " " << c.key;
  }
  int n = 3;
  EXPECT_FALSE(store.GetInt("\\keyboard\\sie840ng\\keyboardusbii", "timeout", n));
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(store.SetDouble("\\a", "b", 1.0));
  std::string text = "x";
  EXPECT_FALSE(store.QueryString("x", text));
  EXPECT_EQ(text, "");

  CoStringArray keys{"old"};
  EXPECT_FALSE(store.GetSubKeys("\\KEYBOARD", keys));
  EXPECT_EQ(keys, CoStringArray{"sie840ng"});
  EXPECT_FALSE(store.GetSubKeys("\\other", keys));
  EXPECT_TRUE(keys.empty());
}

TEST(ConfigConversions, NumbersAndTexts) {
  // Parsing reads a leading number and stops at the first character that does not fit, giving 0
  // when no number is found.
  EXPECT_EQ(CoTextToInt(" 42"), 42);
  EXPECT_EQ(CoTextToInt("-7x"), -7);
  EXPECT_EQ(CoTextToInt("abc"), 0);
  EXPECT_EQ(CoTextToDouble("2.5"), 2.5);
  EXPECT_EQ(CoTextToDouble(" -0.125mm"), -0.125);
  EXPECT_EQ(CoTextToDouble(""), 0);
  EXPECT_EQ(CoDoubleToText(1.5), "  1.500");
  EXPECT_EQ(CoDoubleToText(-1234.5678), "-1234.568");
  EXPECT_EQ(CoIntToText(-12), "-12");
}

TEST(ConfigConversions, BinaryTexts) {
  struct Case {
    const char* text;
    unsigned value;
  } cases[] = {
      {"%1011", 11}, {"%%101 \r\n", 5}, {"1x0", 6} /* every character but "0" counts */, {"", 0}, {"%", 0}, {"0000", 0},
      {"1000000000000000000000000000000000000001", 1},  // places above 31 fall outside
  };
  // Leading % signs (two in one case) are skipped, and each remaining character is a binary digit,
  // most significant first: %1011 is 8 + 2 + 1 = 11.
  for (const Case& c : cases) EXPECT_EQ(CoBinaryTextToInt(c.text), c.value) << c.text;
  EXPECT_EQ(CoIntToBinaryText(11), "1011");
  EXPECT_EQ(CoIntToBinaryText(5), "101");
  EXPECT_EQ(CoIntToBinaryText(0), "");
  EXPECT_EQ(CoBinaryTextToInt(CoIntToBinaryText(0xF00DBEEF)), 0xF00DBEEFu);
}

TEST(ConfigConversions, Split) {
  // Empty fields between two separators are dropped, but a separator at either end keeps an empty
  // first or last element, and empty input gives one empty element.
  EXPECT_EQ(CoSplitText("a,b,,c", ','), (CoStringArray{"a", "b", "c"}));
  EXPECT_EQ(CoSplitText(",a", ','), (CoStringArray{"", "a"}));
  EXPECT_EQ(CoSplitText("a,", ','), (CoStringArray{"a", ""}));
  EXPECT_EQ(CoSplitText("abc", ','), (CoStringArray{"abc"}));
  EXPECT_EQ(CoSplitText("", ','), (CoStringArray{""}));
}

}  // namespace
}  // namespace acemu_test
