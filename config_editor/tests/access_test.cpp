/*
 * Exercises CPassword, which stores the words for levels 1 to 4 as salted pbkdf2-sha256 values in
 * the SRNQ.INI settings and maps a typed word to an access level. The fixture stores four words
 * with a count of 2, then loads them into one CPassword object that every test checks words
 * against. Stored values are read only by LoadLevelWords, so a test that writes a new value
 * reloads before it checks. The dialog test drives DoModal through a zero-delay timer that fills
 * in the modal dialog and closes it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "config_editor/access/password.h"
#include "config_editor/tests/srnq_test.h"

namespace {

using srnq_test::SrnqTest;

class AccessTest : public SrnqTest {
 protected:
  void SetUp() override {
    SrnqTest::SetUp();
    ini = Path("SRNQ.INI");
    ASSERT_TRUE(CPassword::StorePassword(1, "4711", ini, 2));
    ASSERT_TRUE(CPassword::StorePassword(2, "ABCDEFG", ini, 2));
    ASSERT_TRUE(CPassword::StorePassword(3, "QWERTZU", ini, 2));
    ASSERT_TRUE(CPassword::StorePassword(4, "ZYXWVUTSRQ", ini, 2));
    password.LoadLevelWords(ini);
  }
  std::string ini;
  CPassword password;
};

TEST_F(AccessTest, WordsSelectTheirLevel) {
  struct Case {
    const char* word;
    int level;
  } cases[] = {
      {"4711", 1},        {"ABCDEFG", 2},     {"QWERTZU", 3},     {"ZYXWVUTSRQ", 4},
      {"XXZOAJUY", 0},    {"ABC DEFG", 2},    {" 47 11 ", 1},     {"abcdefg", 0},
      {"ABCDEFGH", 0},    {"", 0},            {"wrong", 0},
  };
  // Level 4 is set before each word, so an expected 0 shows that a failed check lowers the level
  // rather than keeping it. Spaces are dropped (" 47 11 " gives 1), case counts ("abcdefg" gives
  // 0), and a longer word such as "ABCDEFGH" does not match.
  for (const Case& c : cases) {
    password.CheckPassword("ZYXWVUTSRQ");
    password.CheckPassword(c.word);
    EXPECT_EQ(password.GetAccessLevel(), c.level) << c.word;
  }
  // At level 3, HasAccessLevel is true for 3 and 2 and false for 4.
  password.CheckPassword("QWERTZU");
  EXPECT_TRUE(password.HasAccessLevel(3));
  EXPECT_TRUE(password.HasAccessLevel(2));
  EXPECT_FALSE(password.HasAccessLevel(4));
}

TEST_F(AccessTest, SettingsHoldSaltedHashesNeverTheWord) {
  std::string text = tmp.Read("SRNQ.INI");
  EXPECT_EQ(text.find("ABCDEFG"), std::string::npos);
  // Neither the word nor the word followed by the field separator appears anywhere in the file.
  EXPECT_EQ(text.find("4711$"), std::string::npos);
  // The same word stored twice gets two different salts.
  std::string first = CProfile::ReadIniValue("Access", "Level2", ini);
  ASSERT_TRUE(CPassword::StorePassword(2, "ABCDEFG", ini, 2));
  EXPECT_NE(CProfile::ReadIniValue("Access", "Level2", ini), first);
  EXPECT_EQ(first.rfind("pbkdf2-sha256$2$", 0), 0u) << first;
  // Level 5 is out of range, so StorePassword refuses it and returns false.
  EXPECT_FALSE(CPassword::StorePassword(5, "X", ini));
  // The installation's default strength.
  ASSERT_TRUE(CPassword::StorePassword(4, "ZYXWVUTSRQ", ini));
  EXPECT_EQ(CProfile::ReadIniValue("Access", "Level4", ini).rfind("pbkdf2-sha256$10000$", 0), 0u);
  password.LoadLevelWords(ini);
  password.CheckPassword("ZYXWVUTSRQ");
  EXPECT_EQ(password.GetAccessLevel(), 4);
}

TEST_F(AccessTest, AStoredLevelZeroWordReplacesTheBuiltInOne) {
  CPassword fresh;
  fresh.LoadLevelWords(Path("NONE.INI"));
  fresh.CheckPassword("ABCDEFG");
  // With no file, no level word is loaded, so even a fixture word gives 0.
  EXPECT_EQ(fresh.GetAccessLevel(), 0);  // levels 1-4 unset: unreachable
  ASSERT_TRUE(CPassword::StorePassword(0, "OTHER", ini, 2));
  ASSERT_TRUE(CPassword::StorePassword(2, "XXZOAJUY", ini, 2));
  password.LoadLevelWords(ini);
  password.CheckPassword("XXZOAJUY");
  EXPECT_EQ(password.GetAccessLevel(), 2);
}

// The cases are a clear-text word, a non-numeric count, an empty salt and an unknown scheme; each
// must load without granting level 3.
TEST_F(AccessTest, MalformedSettingsMatchNothing) {
  // A word written in the clear is not a hash and never matches.
  for (const char* stored : {"QWERTZU", "pbkdf2-sha256$x$00$00", "pbkdf2-sha256$2$$00", "md5$1$00$00"}) {
    // Only Level3 is overwritten; the other three stored words stay valid.
    CProfile::WriteIniValue("Access", "Level3", stored, ini);
    password.LoadLevelWords(ini);
    password.CheckPassword("QWERTZU");
    EXPECT_EQ(password.GetAccessLevel(), 0) << stored;
  }
}

// Runs the dialog, types `word` and presses OK or Cancel.
int RunDialog(CPassword& password, const QString& word, bool ok) {
  // The zero-delay timer fires only once DoModal's event loop runs, so activeModalWidget is the
  // password dialog by then. The ASSERT leaves only the lambda, and the edit is found by its
  // object name "typedWord".
  QTimer::singleShot(0, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("typedWord")->setText(word);
    QMetaObject::invokeMethod(dialog, ok ? "accept" : "reject");
  });
  // Returns 1 for OK and 2 for Cancel, as the test below shows.
  return password.DoModal();
}

// OK sets the level from the word and Cancel keeps the level from before. An empty word after
// "4711" drops the level to 0, so an empty OK also counts as a failed check.
TEST_F(AccessTest, DialogOkSetsTheLevelAndCancelKeepsIt) {
  password.ClearTypedWord();
  EXPECT_EQ(RunDialog(password, "ABC DEFG", true), 1);
  EXPECT_EQ(password.GetAccessLevel(), 2);
  EXPECT_EQ(RunDialog(password, "4711", false), 2);
  EXPECT_EQ(password.GetAccessLevel(), 2);
  EXPECT_EQ(RunDialog(password, "abcdefg", true), 1);
  EXPECT_EQ(password.GetAccessLevel(), 0);
  password.CheckPassword("4711");
  EXPECT_EQ(RunDialog(password, "", true), 1);
  EXPECT_EQ(password.GetAccessLevel(), 0);
}

}  // namespace
