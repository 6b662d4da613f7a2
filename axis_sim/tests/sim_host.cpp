#include "axis_sim/tests/sim_host.h"

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/sys/profile.h"

namespace acemu_test {

TempFolder::TempFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "acemuXXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  path_ = made ? std::string(made) + "/" : std::string();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path_ + name, std::ios::binary | std::ios::trunc) << bytes;
  return path_ + name;
}

namespace {

std::string Section(const char* path) {
  std::string s = path ? path : "";
  return !s.empty() && s[0] == '\\' ? s.substr(1) : s;
}

constexpr const char* kAbsent = "\x01";

}  // namespace

bool IniConfigStore::GetString(const char* path, const char* key, std::string& out) {
  char buf[512];
  plat::GetProfileString(Section(path).c_str(), key, kAbsent, buf, sizeof buf, file_.c_str());
  if (std::string(buf) == kAbsent) return false;
  out = buf;
  return true;
}

bool IniConfigStore::GetInt(const char* path, const char* key, int& out) {
  std::string text;
  if (!GetString(path, key, text)) return false;
  out = CoTextToInt(text);
  return true;
}

bool IniConfigStore::GetDouble(const char* path, const char* key, double& out) {
  std::string text;
  if (!GetString(path, key, text)) return false;
  out = CoTextToDouble(text);
  return true;
}

bool IniConfigStore::SetString(const char* path, const char* key, const std::string& value) {
  return plat::WriteProfileString(Section(path).c_str(), key, value.c_str(), file_.c_str());
}

bool IniConfigStore::SetInt(const char* path, const char* key, int value) {
  return SetString(path, key, CoIntToText(value));
}

bool IniConfigStore::SetDouble(const char* path, const char* key, double value) {
  return SetString(path, key, CoDoubleToText(value));
}

int IniConfigStore::QueryNode(const char* path) {
  char buf[2048];
  return plat::GetProfileString(Section(path).c_str(), nullptr, "", buf, sizeof buf, file_.c_str()) > 0;
}

bool IniConfigStore::QueryString(const char*, std::string&) { return false; }

bool HostVariables::GetVar(const char* name, CoToken& out, CoVarIndex* index) {
  return dict.GetVar(name, out, index);
}

void HostVariables::SetVar(const char* name, const CoToken& value, CoVarIndex* index) {
  dict.SetVar(name, value, index);
}

void HostCommands::SetAlarm(const char* source, int alarmClass, int number, const char* text, int action,
                            int flag) {
  alarms.push_back({source, alarmClass, number, text, action, flag});
}

void HostCommands::PostEvent(const char* source, const char* destination, int kind, int a, int b) {
  events.push_back({source, destination, kind, a, b});
}

const char* HostTexts::GetText(int number) {
  asked.push_back(number);
  auto it = texts.find(number);
  return it == texts.end() ? nullptr : it->second.c_str();
}

void HostLog::Log(int, int, const char*, int, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  lines.push_back(buf);
}

}  // namespace acemu_test
