// The page assembler refuses field lists that the control would take without
// a message but never draw right: list rows outside their list, lists left
// open, message rows, names and program block windows without a width.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// reason is searched for as a substring of the tool's error output.
struct Case {
  const char* name;
  const char* fields;
  const char* reason;  // empty: accepted
};

// A file that cannot be opened yields an empty string, because the stream is in a failed state and
// the iterator range is empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageAsm, RefusesListsAndFieldsThatWouldNeverShow) {
  // The tool is found relative to this directory, so the variable must be set when the test runs.
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string tool = std::string(bin) + "/../tools/pageasm/pageasm";
  // mkdtemp fills in the XXXXXX in place, so tmpl then names the created directory.
  char tmpl[] = "/tmp/kmx_pageasm_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const Case cases[] = {
      {"alarm rows in a list", "FIELD 202 w:1 w:1 w:0 w:20 4 0\nFIELD 49 60 0x0E w:12 w:118\nFIELD 254\n", ""},
      {"alarm row outside a list", "FIELD 49 60 0x0E w:12 w:118\n",
       "pages.pgs:3: field opcode 49 draws only inside a list (FIELD 202 ... FIELD 254)"},
      {"row number outside a list", "FIELD 203 3 0x0F w:12 w:118 0\n", "field opcode 203 draws only inside a list"},
      {"alarm row of no width", "FIELD 202 w:1 w:1 w:0 w:20 4 0\nFIELD 49 0 0x0E w:12 w:118\nFIELD 254\n",
       "pages.pgs:4: field opcode 49 has no width"},
      {"list left open", "FIELD 202 w:1 w:1 w:0 w:20 4 0\nFIELD 49 60 0x0E w:12 w:118\n",
       "the list is not ended by FIELD 254"},
      {"row end without a list", "FIELD 254\n", "FIELD 254 without its list header FIELD 202"},
      {"list inside a list", "FIELD 202 w:1 w:1 w:0 w:20 4 0\nFIELD 202 w:1 w:1 w:0 w:20 4 0\nFIELD 254\n",
       "a list inside a list"},
      {"mode name of no width", "FIELD 200 0 0x1E w:432 w:28\n", "field opcode 200 has no width"},
      {"block window", "FIELD 204 0x0F w:12 w:302 73 6 0x00 18 62\n", ""},
      {"block window of no width", "FIELD 204 0 0 0 0 0 0 0 0 0 0\n",
       "the program block window needs a width, rows and a row height"},
      {"program directory", "FIELD 204 0 0 0 0 0 0 0 0x10 0 0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool reads it. Each case sits between a one-page header and the closing FIELD 255.
    std::ofstream(dir + "/pages.pgs") << "PAGE 1\nEND\n" << c.fields << "FIELD 255\n";
    // Error output is redirected to err.txt so the refusal message can be searched.
    const std::string cmd = tool + " pages " + dir + "/pages.pgs " + dir + "/out.bbv 2>" + dir + "/err.txt";
    const bool accepted = c.reason[0] == 0;
    // An exit status of zero counts as accepting the fields.
    EXPECT_EQ(std::system(cmd.c_str()) == 0, accepted);
    const std::string message = ReadAll(dir + "/err.txt");
    if (!accepted) {
      EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
    // A refused list must leave no output file. It is removed after each case so the next check
    // does not see an earlier case's output.
    EXPECT_EQ(std::filesystem::exists(dir + "/out.bbv"), accepted);
    std::filesystem::remove(dir + "/out.bbv");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
