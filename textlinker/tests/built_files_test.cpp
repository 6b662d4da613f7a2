// What the build leaves in the program folder: the library as the control
// loads it, and the sample control system's text tables.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/bytes.h"
#include "platform/sys/types.h"
#include "textlinker/msgbind.h"

namespace fs = std::filesystem;

namespace {

// ctest names the folders; the build's own are the default, so that the
// test program also runs on its own.
std::string EnvDir(const char* name, const char* buildDefault) {
  const char* dir = std::getenv(name);
  return dir && *dir ? dir : buildDefault;
}

std::string BinDir() { return EnvDir("KMX_BIN_DIR", KMX_BUILD_BIN_DIR); }
std::string SourceDir() { return EnvDir("KMX_SOURCE_DIR", KMX_BUILD_SOURCE_DIR); }

std::vector<u8> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The control reads the word lists right behind the header, one
// NUL-terminated word after the other, each into a slot of fixed size.
struct WordLists {
  std::vector<std::string> modes, functions, states, channelStates;
};

WordLists ReadWordLists(const std::vector<u8>& ntb) {
  WordLists lists;
  size_t at = 36;
  auto take = [&](std::vector<std::string>& list, int count, size_t slot) {
    for (int i = 0; i < count && at < ntb.size(); ++i) {
      std::string word(reinterpret_cast<const char*>(&ntb[at]));
      EXPECT_LT(word.size(), slot) << word;
      list.push_back(word);
      at += word.size() + 1;
    }
  };
  take(lists.modes, 16, 16);
  take(lists.functions, 16, 16);
  take(lists.states, 3, 16);
  take(lists.channelStates, 6, 32);
  return lists;
}

// Text `number` of header slot `slot`, as the control's reader finds it.
std::string Text(const std::vector<u8>& table, int slot, u32 number) {
  u32 groupTable = plat::GetU32(&table[4 * slot]);
  if (groupTable == 0 || groupTable + 4 * number + 4 > table.size()) return "<no table>";
  u32 text = plat::GetU32(&table[groupTable + 4 * number]);
  if (text == 0 || text >= table.size()) return "<no text>";
  return reinterpret_cast<const char*>(&table[text]);
}

// The control loads the library by path and binds its functions by name.
TEST(BuiltLibrary, ExportsTheTextFunctionsByPlainName) {
  void* lib = dlopen((BinDir() + "/libmsgbind.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"TxtLinkText", "TxtGetMsgCount", "TxtGetMsg"}) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
}

struct LanguageCase {
  const char* lang;
  const char* automaticMode;
  const char* mergeWord;  // OEM bytes
  const char* stateStopped;
  const char* systemAlarm4;
  const char* blockSearchPrompt;
  const char* plcAlarm0;
  const char* plcMessage17;
};

const LanguageCase kLanguages[] = {
    {"EN", "AUTOMATIC", "MERGE", "STOP", "Out of memory for block lists", "N  block number to search",
     "EMERGENCY STOP pressed", "Reference the axes"},
    {"DT", "AUTOMATIK", "EINF\x9AGEN", "HALT", "Kein Speicher f\x81r Satzlisten", "N  Satznummer f\x81r Suchlauf",
     "NOT-AUS bet\x84tigt", "Achsen referenzieren"},
};

TEST(SampleTexts, BuiltControlTablesReadBack) {
  std::string sample = BinDir() + "/SAMPLE/";
  for (const LanguageCase& c : kLanguages) {
    SCOPED_TRACE(c.lang);
    std::vector<u8> ntb = ReadFile(sample + "0" + c.lang + "_41.NTB");
    ASSERT_GT(ntb.size(), 36u) << "table not built";

    WordLists lists = ReadWordLists(ntb);
    ASSERT_EQ(lists.channelStates.size(), 6u);
    EXPECT_EQ(lists.modes[4], c.automaticMode);
    EXPECT_EQ(lists.modes[15], "");
    EXPECT_EQ(lists.functions[3], c.mergeWord);
    EXPECT_EQ(lists.states[1], c.stateStopped);

    EXPECT_EQ(Text(ntb, 0, 4), c.systemAlarm4);            // kind 1
    EXPECT_EQ(Text(ntb, 5, 44), c.blockSearchPrompt);      // kind 6
    size_t placeholder = Text(ntb, 0, 126).find("NXXXX");  // filled only from column 2 to 9
    EXPECT_TRUE(placeholder >= 2 && placeholder <= 9) << placeholder;
    EXPECT_EQ(Text(ntb, 0, 11), "<no text>");
    EXPECT_EQ(plat::GetU32(&ntb[4 * 1]), 0u) << "PLC alarms come from the machine's table";
  }
}

// Every message the editor and the MDI list show has a text in both
// languages: the input messages of their refusals, the operator messages of
// their errors, and the program alarm of a program without an end word.
TEST(SampleTexts, EditorMessagesHaveTexts) {
  struct Message {
    int slot;
    u32 number;
  } messages[] = {{5, 10}, {5, 11}, {5, 13}, {5, 14}, {5, 16}, {5, 51}, {5, 52}, {6, 0},
                  {6, 1},  {6, 2},  {6, 3},  {6, 4},  {0, 100}};
  for (const LanguageCase& c : kLanguages) {
    std::vector<u8> ntb = ReadFile(BinDir() + "/SAMPLE/0" + c.lang + "_41.NTB");
    ASSERT_GT(ntb.size(), 36u) << "table not built";
    for (const Message& m : messages) {
      const std::string text = Text(ntb, m.slot, m.number);
      EXPECT_TRUE(text.size() > 2 && text[0] != '<') << c.lang << " " << m.slot << "/" << m.number << ": " << text;
    }
  }
}

// Every program error the NC dialect raises reads as a text in both
// languages, never as "TEXT MISSING".
TEST(SampleTexts, ProgramErrorsHaveTexts) {
  const u32 errors[] = {60,  61,  62,  100, 110, 111, 123, 126, 131, 137, 139, 140, 149, 156, 157, 192, 193, 194,
                        200, 201, 203, 303, 304, 306, 307, 308, 309, 310, 330, 331, 336, 337, 400, 401, 402,
                        403, 451, 452, 453, 455, 456, 457, 504};
  for (const LanguageCase& c : kLanguages) {
    std::vector<u8> ntb = ReadFile(BinDir() + "/SAMPLE/0" + c.lang + "_41.NTB");
    ASSERT_GT(ntb.size(), 36u) << "table not built";
    for (u32 number : errors) {
      const std::string text = Text(ntb, 0, number);
      EXPECT_TRUE(text.size() > 2 && text[0] != '<') << c.lang << " " << number << ": " << text;
    }
  }
}

// The sources are clean (no report) and the build's tables are exactly what
// the library links from them; the PLC texts link as the control will.
TEST(SampleTexts, SourcesLinkCleanly) {
  std::string sources = SourceDir() + "/samples/texts/";
  std::string sample = BinDir() + "/SAMPLE/";
  fs::path tmp = fs::temp_directory_path() / ("msgbind_sample_" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  fs::create_directories(tmp);
  for (const LanguageCase& c : kLanguages) {
    SCOPED_TRACE(c.lang);
    std::string ntb = (tmp / (std::string(c.lang) + ".NTB")).string();
    ASSERT_EQ(TxtLinkText((sources + "0" + c.lang + "_41.NTL").c_str(), ntb.c_str()), 1);
    EXPECT_EQ(TxtGetMsgCount(), 0) << TxtGetMsg(0);
    EXPECT_EQ(ReadFile(ntb), ReadFile(sample + "0" + c.lang + "_41.NTB"));

    std::string ptb = (tmp / (std::string(c.lang) + ".PTB")).string();
    ASSERT_EQ(TxtLinkText((sources + "0" + c.lang + ".PTL").c_str(), ptb.c_str()), 1);
    EXPECT_EQ(TxtGetMsgCount(), 0) << TxtGetMsg(0);
    std::vector<u8> table = ReadFile(ptb);
    EXPECT_EQ(Text(table, 0, 0), c.plcAlarm0);
    EXPECT_EQ(Text(table, 1, 17), c.plcMessage17);
  }
  fs::remove_all(tmp);
}

}  // namespace
