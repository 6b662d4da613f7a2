// Command lines of descriptions and of the project code.
#pragma once
#include <string>
#include <vector>

class CVardoDoc;
class CVardoView;

class CCmdInterpreter {
 public:
  CCmdInterpreter() = default;  // for the project code
  CCmdInterpreter(std::string entrySection, CVardoDoc* document, CVardoView* view)
      : document_(document), view_(view), entrySection_(std::move(entrySection)) {}

  // Runs one command line and returns its result text. Throws CUserException
  // (after warning 32779) for an unknown command or a line it cannot run.
  std::string Execute(const std::string& commandLine, const std::string& choice,
                      const std::string& machineFile);

 private:
  std::string KeyParam(const std::vector<std::string>& fields, const std::string& commandLine,
                       const std::string& choice, const std::string& machineFile);

  CVardoDoc* document_ = nullptr;
  CVardoView* view_ = nullptr;
  std::string entrySection_;
  std::string result_;
};
