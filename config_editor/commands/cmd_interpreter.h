// Command lines of descriptions and of the project code.
//
// FIXME: only CMD_KEYPARAM with a given key is built; the value chooser
// (a key of two double quotes) and CMD_RS485DEVICE end with the abort
// exception until the command interpreter is built in full.
#pragma once
#include <string>

class CCmdInterpreter {
 public:
  // Runs one command line and returns its result text. Throws CUserException
  // (after warning 32779) for an unknown command or a line it cannot run.
  std::string Execute(const std::string& commandLine, const std::string& choice,
                      const std::string& machineFile);

 private:
  std::string result_;
};
