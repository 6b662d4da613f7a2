/*
 * Runs the command lines of descriptions. A line is split into fields: CMD_RS485DEVICE opens the
 * bus device dialog, and CMD_KEYPARAM reads one or two INI values through CCmdKeyParam, keeping
 * the text in result_. Any other command, an empty line or too deep a chain of nested calls shows
 * the description warning and throws CUserException.
 */
#include "config_editor/commands/cmd_interpreter.h"

#include <vector>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/commands/key_param.h"
#include "config_editor/commands/rs485_device.h"
#include "config_editor/description/description_file.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/vardo_error.h"

namespace {

constexpr const char* kQuotedEmpty = "\"\"";
// Folder expressions may run commands that look up folders that run
// commands; a description that refers to itself must not recurse forever.
constexpr int kMaxNesting = 8;
// Depth of the Execute calls now running, shared by every interpreter object.
int g_nesting = 0;

struct NestingGuard {
  NestingGuard() { ++g_nesting; }
  ~NestingGuard() { --g_nesting; }
};

[[noreturn]] void Refuse(const std::string& line) {
  CVardoError::ShowWarning(kStrDescriptionError, line, "");
  throw CUserException{};
}

}  // namespace

std::string CCmdInterpreter::Execute(const std::string& commandLine, const std::string& choice,
                                     const std::string& machineFile) {
  // Made before the depth check, so the count drops again even when Refuse throws; the ninth
  // nested call is the first one refused.
  NestingGuard guard;
  std::vector<std::string> fields = SplitDescriptionList(commandLine, true);
  if (g_nesting > kMaxNesting || fields.empty()) Refuse(commandLine);
  if (fields[0] == "CMD_RS485DEVICE") {
    CCmdRS485Device editor(entrySection_, document_, view_);
    editor.DoModal();
    // The dialog does not set result_, so this is whatever an earlier KeyParam run left on this
    // object, or empty for a fresh one.
    return result_;
  }
  if (fields[0] != "CMD_KEYPARAM") Refuse(commandLine);
  return KeyParam(fields, commandLine, choice, machineFile);
}

std::string CCmdInterpreter::KeyParam(const std::vector<std::string>& fields, const std::string& commandLine,
                                      const std::string& choice, const std::string& machineFile) {
  if (fields.size() < 4) Refuse(commandLine);
  const std::string& section = fields[2];
  const std::string& key = fields[3];
  // The fields after the command are file, section, key and an optional second key.
  std::string secondKey = fields.size() > 4 ? fields[4] : "";
  std::string file = fields[1];
  // A file given as two quotes means the program's own INI in the program folder.
  if (file == kQuotedEmpty) {
    file = CProfile::ResolvePath(CProfile::ProgramIniName(), CProfile::GetProgramDirectory());
  } else if (CVardoApp* app = CVardoApp::Current()) {
    // The folder comes from the project's file list for this file, choice and machine file;
    // without a current application the file name is used as written.
    file = CProfile::ResolvePath(file, app->project.FileList().GetFolderOf(file, choice, machineFile));
  }
  result_ = CCmdKeyParam(file, section, key).Execute();
  if (!secondKey.empty()) {
    std::string second = CCmdKeyParam(file, section, secondKey).Execute();
    // Two keys give both values joined by a backslash, e.g. 10 and 20 give "10\20".
    result_ += '\\';
    result_ += second;
  }
  return result_;
}
