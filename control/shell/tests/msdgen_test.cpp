// The machine-data generator refuses sources the control would misread or
// run past, naming the file, the line and the reason: dangling decision
// chains, lists without room for their end, letters and words given twice or
// never reached, codes in no group, tool kinds that do not exist.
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

// One generator run: the tail is appended to kBase, accepted says whether the tool must exit with
// 0 and write its output, and reason is a piece of text that must appear in its error output.
struct Case {
  const char* name;
  const char* tail;
  bool accepted;
  // An empty reason is found at position 0 of any message, so cases without one check only the
  // exit status and the output file.
  const char* reason = "";  // the message's end, after "file:line: "
};

// A file that cannot be opened gives an empty string, because the stream fails and the iterator
// starts at its end.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MsdGen, ChecksChainsAndTerminators) {
  // The generator is located relative to this directory, at ../tools/msdgen/msdgen.
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string tool = std::string(bin) + "/../tools/msdgen/msdgen";
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
  // pointer to a literal.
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
      {"letter mapped twice", "[LETTERS]\nN = blockNumber\nN = 43\n", false, "src.ini:20: letter N mapped twice"},
      {"G code in an unknown group", "[G]\nG4 = dwell\n", false, "src.ini:19: G4 names the unknown G group 'dwell'"},
      {"offset slot on a G code in no group", "[OFFSETSLOTS]\n0 = G54, 0x18, G54\n", false, "src.ini:19: G54 is in no G group"},
      {"condition on a G code in no group", "[LETTERS]\nX = @x\n[CHAINS]\nx = G92:72, *:0\n", false, "src.ini:21: G92 is in no G group"},
      {"tool kind that does not exist", "[TOOLS]\n1 = kind=11 length1=10mm\n", false, "src.ini:19: tool kind 11 does not exist (1-10, 20, 30)"},
      {"tool in millimetres", "[TOOLS]\n1 = kind=3 length1=10.5mm radius=0.4mm\n", true},
      {"named words and multi-letter words", "[LETTERS]\nX = multi\n[WORDS]\n\"XO=\" = offsetValue.X\n\"X\" = absolute.X\n[KMSD]\naxisLetters = 'X'\n", true},
      {"word hidden by an earlier word", "[LETTERS]\nX = multi\n[WORDS]\n\"X\" = 0\n\"XO=\" = 34\n", false, "src.ini:22: word 'XO=' is hidden by the earlier word 'X'"},
      {"word its letter never reaches", "[LETTERS]\nX = 0\n[WORDS]\n\"XO=\" = 34\n", false, "src.ini:21: word 'XO=' is never looked up: letter X is not multi"},
      {"cycle on a G code in no group", "[CYCLES]\nG81 = program=81 call=R1:Z\n", false, "src.ini:19: G81 is in no G group"},
      {"cycle with both a program and a handler", "[CYCLES]\nG0 = program=81 handler=1\n", false, "src.ini:19: a cycle has either a program or a handler"},
      {"word code above 98", "[LETTERS]\nN = 99\n", false, "src.ini:19: word code above 98"},
      {"word of nine characters", "[LETTERS]\nX = multi\n[WORDS]\n\"XABCDEFG=\" = 0\n", true},
      {"word of ten characters", "[LETTERS]\nX = multi\n[WORDS]\n\"XABCDEFGH=\" = 0\n", false, "src.ini:21: word 'XABCDEFGH=': 1-9 characters"},
      {"word on an axis the machine lacks", "[LETTERS]\nY = absolute.Y\n[KMSD]\naxisLetters = 'X'\n", false, "src.ini:19: no axis Y on this machine"},
  };
  // Every case overwrites the same src.ini, and SCOPED_TRACE labels any failure with the case
  // name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the tool runs.
    std::ofstream(dir + "/src.ini") << kBase << c.tail;
    // Only the error output is captured, into err.txt; the command runs through the shell that
    // std::system starts.
    const std::string cmd = tool + " " + dir + "/src.ini " + dir + "/out.dat 2>" + dir + "/err.txt";
    // std::system gives 0 only when the tool exits with 0, so this compares the acceptance itself.
    EXPECT_EQ(std::system(cmd.c_str()) == 0, c.accepted);
    const std::string message = ReadAll(dir + "/err.txt");
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    // A refused source must leave no out.dat behind, and an accepted one must write it.
    EXPECT_EQ(std::filesystem::exists(dir + "/out.dat"), c.accepted);
    // Without this removal, a later refused case would still find the file an earlier accepted
    // case wrote.
    std::filesystem::remove(dir + "/out.dat");
  }
  // The temporary directory goes only after all cases have run, because every case reuses it.
  std::filesystem::remove_all(dir);
}

}  // namespace
