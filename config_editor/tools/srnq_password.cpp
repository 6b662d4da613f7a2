// Sets the pass word of an access level of SRNQ:
//   srnq_password LEVEL [INIFILE]
// reads the word from standard input (without echo on a terminal) and
// stores its salted hash in [Access] of INIFILE (default: SRNQ.INI in the
// program folder). The word never appears on a command line.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "config_editor/access/password.h"
#include "config_editor/profile/profile.h"

namespace {

std::string ReadWord() {
  termios saved{};
  bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::fputs("Pass word: ", stderr);
  }
  std::string word;
  std::getline(std::cin, word);
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  if (!word.empty() && word.back() == '\r') word.pop_back();
  return word;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: srnq_password LEVEL [INIFILE]   (the word is read from standard input)\n");
    return 2;
  }
  char* end = nullptr;
  long level = std::strtol(argv[1], &end, 10);
  if (*end != '\0' || level < 0 || level >= kAccessLevels) {
    std::fprintf(stderr, "srnq_password: the level is 0 to %d\n", kAccessLevels - 1);
    return 2;
  }
  std::string ini = argc == 3 ? argv[2] : CProfile::GetProgramDirectory() + CProfile::ProgramIniName();
  std::string word = ReadWord();
  if (word.empty()) {
    std::fprintf(stderr, "srnq_password: empty pass word, nothing stored\n");
    return 1;
  }
  if (!CPassword::StorePassword(static_cast<int>(level), word, ini)) {
    std::fprintf(stderr, "srnq_password: cannot write %s\n", ini.c_str());
    return 1;
  }
  return 0;
}
