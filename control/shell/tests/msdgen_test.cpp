// The machine-data generator refuses dialects and tables the control could
// run past: dangling decision chains and lists without room for their end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr const char* kBase =
    "[AMSD]\nchannelCount = 1\nrequiredModules = 255\n"
    "[GGROUPS]\nmotion = 0, modal, G0\ndistance = 5, modal, G90\n"
    "[G]\nG0 = motion\nG1 = motion\nG90 = distance\nG91 = distance\n"
    "[MGROUPS]\nspindle = 0, modal, M5\n[M]\nM3 = spindle\nM5 = spindle\nM30 = none\n";

struct Case {
  const char* name;
  const char* tail;
  bool accepted;
};

TEST(MsdGen, ChecksChainsAndTerminators) {
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string tool = std::string(bin) + "/../tools/msdgen/msdgen";
  char tmpl[] = "/tmp/kmx_gen_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const Case cases[] = {
      {"sound chain", "[LETTERS]\nX = @x\n[CHAINS]\nx = G91:4, *:0\n", true},
      {"no unconditional end", "[LETTERS]\nX = @x\n[CHAINS]\nx = G91:4, G90:0\n", false},
      {"unknown chain", "[LETTERS]\nX = @y\n[CHAINS]\nx = *:0\n", false},
      {"loop", "[LETTERS]\nX = @a\n[CHAINS]\na = G91:@b, *:0\nb = G90:@a, *:1\n", false},
      {"condition without group", "[LETTERS]\nX = @x\n[CHAINS]\nx = M30:4, *:0\n", false},
      {"override list without end", "[KMSD]\nspindleOverrideSteps = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n", false},
      {"required modules without end", "[AMSD]\nrequiredModules = 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir + "/src.ini") << kBase << c.tail;
    const std::string cmd = tool + " " + dir + "/src.ini " + dir + "/out.dat 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()) == 0, c.accepted);
    EXPECT_EQ(std::filesystem::exists(dir + "/out.dat"), c.accepted);
    std::filesystem::remove(dir + "/out.dat");
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
