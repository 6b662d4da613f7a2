// The stand-in simulation host of the tests: a configuration store on an INI
// file, the host's variable set, the alarm and event sink, the texts and the
// log. It plays the outside host's part and links against ACemu only.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/coexobject.h"
#include "axis_sim/BASE/core/covardict.h"
#include "axis_sim/acemu.h"
#include "axis_sim/host_services.h"

namespace acemu_test {

using namespace acemu;

// True when `f` throws "contract failed" (the exception is deleted).
inline bool ContractFails(const std::function<void()>& f) {
  try {
    f();
  } catch (CoExObjectProgram* e) {
    delete e;
    return true;
  }
  return false;
}

// An AC message as the host fetches it.
struct Msg {
  unsigned code;
  int value;
  std::vector<u8> data;
};

// Every AC message still queued, fetched with GetACCommand as a host without
// a variable set takes them.
std::vector<Msg> FetchMessages(CACemu& ac);

// A temporary folder, removed at the end; paths are host paths ending in "/".
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

// Node path "\R\I" and key K live in section "R\I" of the INI file, key K.
class IniConfigStore : public CoConfigStoreI {
 public:
  explicit IniConfigStore(std::string iniFile) : file_(std::move(iniFile)) {}
  bool GetDouble(const char* path, const char* key, double& out) override;
  bool GetInt(const char* path, const char* key, int& out) override;
  bool GetString(const char* path, const char* key, std::string& out) override;
  bool SetDouble(const char* path, const char* key, double value) override;
  bool SetInt(const char* path, const char* key, int value) override;
  bool SetString(const char* path, const char* key, const std::string& value) override;
  int QueryNode(const char* path) override;
  bool QueryString(const char* text, std::string& out) override;

 private:
  std::string file_;
};

// The host's variable set. Define() creates every variable that the
// controller publishes for `instance`, with room for the indices it uses
// (channel 0-2, axis slot 0-15, M group 0-23, spindle or gear 0-3), each
// element an empty token of the variable's type with kind 0.
class HostVariables : public CoVarDictionaryI {
 public:
  void Define(const std::string& instance);
  // Element values; the variable must exist with that type.
  int Int(const std::string& name, int i = 0, int j = 0, int k = 0);
  double Double(const std::string& name, int i = 0, int j = 0, int k = 0);
  std::string Text(const std::string& name, int i = 0, int j = 0, int k = 0);
  // Every SetVar that reached the host, as "name[i][j][k]".
  std::vector<std::string> writes;

  bool GetVar(const char* name, CoToken& out, CoVarIndex* index) override;
  void SetVar(const char* name, const CoToken& value, CoVarIndex* index) override;
  VarDictionary dict;
};

struct Alarm {
  std::string source;
  int alarmClass, number;
  std::string text;
  int action, flag;
  bool operator==(const Alarm&) const = default;
};

struct Event {
  std::string source, destination;
  int kind, a, b;
  bool operator==(const Event&) const = default;
};

class HostCommands : public CoCommandI {
 public:
  void SetAlarm(const char* source, int alarmClass, int number, const char* text, int action, int flag) override;
  void PostEvent(const char* source, const char* destination, int kind, int a, int b) override;
  std::vector<Alarm> alarms;
  std::vector<Event> events;
};

class HostTexts : public CoIntlI {
 public:
  const char* GetText(int number) override;
  std::map<int, std::string> texts;
  std::vector<int> asked;
};

class HostLog : public CoLogI {
 public:
  void Log(int level, int kind, const char* file, int line, const char* format, ...) override
      __attribute__((format(printf, 6, 7)));
  std::vector<std::string> lines;
};

}  // namespace acemu_test
