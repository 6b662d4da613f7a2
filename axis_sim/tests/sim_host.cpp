/*
 * Test doubles for a host of the AC emulator: a helper that drains queued AC messages, a
 * self-deleting temporary folder, a configuration store backed by an INI-style profile file, and
 * recorders for variables, alarms, events, text lookups and log lines. Each recorder appends every
 * call it receives to a public container, so a test can drive the emulator and then inspect what
 * was asked or written. HostVariables::Define must run for an instance name before its variables
 * can be read through Int, Double or Text. IniConfigStore turns each slash-style path into a
 * profile section of file_ before any read or write.
 */
#include "axis_sim/tests/sim_host.h"

#include <stdlib.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/sys/profile.h"

namespace acemu_test {

// Drains the emulator queue while QueuedAcMessages reports entries. Only commands for which
// GetACCommand succeeds are kept, each with a copy of the first length bytes of data as its
// payload.
std::vector<Msg> FetchMessages(CACemu& ac) {
  std::vector<Msg> out;
  unsigned code = 0;
  int value = 0, length = 0;
  // Reused for every message; its full size is passed so GetACCommand knows the capacity.
  u8 data[kAcMessageDataSize];
  while (ac.QueuedAcMessages() > 0) {
    if (ac.GetACCommand(code, value, length, data, sizeof data)) out.push_back({code, value, {data, data + length}});
  }
  return out;
}

// mkdtemp replaces the trailing XXXXXX with unique characters and creates the directory. On
// failure path_ stays empty and the destructor removes nothing; on success a trailing slash lets
// Write append file names directly.
TempFolder::TempFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "acemuXXXXXX").string();
  char* made = ::mkdtemp(templ.data());
  path_ = made ? std::string(made) + "/" : std::string();
}

TempFolder::~TempFolder() {
  // The error_code overload keeps remove_all from throwing inside the destructor.
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before its path is returned; trunc replaces any earlier contents.
  std::ofstream(path_ + name, std::ios::binary | std::ios::trunc) << bytes;
  return path_ + name;
}

namespace {

// Null becomes an empty section and one leading backslash is dropped, e.g. "\Axis\X" gives
// "Axis\X".
std::string Section(const char* path) {
  std::string s = path ? path : "";
  return !s.empty() && s[0] == '\\' ? s.substr(1) : s;
}

// Default value handed to the profile lookup, so a missing key can be told apart from a key whose
// value is empty.
constexpr const char* kAbsent = "\x01";

}  // namespace

bool IniConfigStore::GetString(const char* path, const char* key, std::string& out) {
  char buf[512];
  // Values longer than the 512-byte buffer come back cut short.
  plat::GetProfileString(Section(path).c_str(), key, kAbsent, buf, sizeof buf, file_.c_str());
  if (std::string(buf) == kAbsent) return false;
  out = buf;
  return true;
}

// out is changed only when the key exists; the conversion is done on the text read by GetString.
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

// Values are stored as text, so reading them back goes through CoTextToDouble.
bool IniConfigStore::SetDouble(const char* path, const char* key, double value) {
  return SetString(path, key, CoDoubleToText(value));
}

int IniConfigStore::QueryNode(const char* path) {
  char buf[2048];
  // A null key queries the section as a whole; the result is 1 when the lookup returns any
  // characters and 0 otherwise.
  return plat::GetProfileString(Section(path).c_str(), nullptr, "", buf, sizeof buf, file_.c_str()) > 0;
}

// Always reports the entry as not found.
bool IniConfigStore::QueryString(const char*, std::string&) { return false; }

namespace {

// Picks the initial token in Define: kI starts at int 0, kF at double 0, kT at an empty string.
enum VarType { kI, kF, kT };

struct VarDef {
  const char* suffix;
  VarType type;
  // Array sizes for up to three dimensions; 0 marks an unused dimension.
  int d1, d2, d3;
};

// Channels, axis slots per channel, spindles per channel, M-code groups and gears per axis used as
// array sizes in kHostVars.
constexpr int kCh = 3, kSlots = 16, kSpindles = 4, kGroups = 24, kGears = 4;

// For example ".MinSpeed" spans kCh by kSlots by kGears, that is 3 × 16 × 4 = 192 elements, while
// machine-wide entries have no dimensions.
constexpr VarDef kHostVars[] = {
    // Machine-wide.
    {".AskForShutdown", kI, 0, 0, 0}, {".AcVersion", kT, 0, 0, 0}, {".MachineNumber", kT, 0, 0, 0},
    {".DoorState", kI, 0, 0, 0}, {".AuxOn", kI, 0, 0, 0}, {".SinglePiece", kI, 0, 0, 0},
    {".NotAus", kI, 0, 0, 0}, {".SollStueckzahl", kI, 0, 0, 0}, {".IstStueckzahl", kI, 0, 0, 0},
    {".GesamtStueckzahl", kI, 0, 0, 0}, {".AutoTuerVorhanden", kI, 0, 0, 0},
    {".SpaeneFoerdererVorhanden", kI, 0, 0, 0}, {".SchluesselSchalterVorhanden", kI, 0, 0, 0},
    {".PlcVersion", kT, 0, 0, 0}, {".Handbetrieb", kI, 0, 0, 0}, {".InitDone", kI, 0, 0, 0},
    {".PLCPerSignals", kI, 16, 0, 0}, {".PLCPerData", kF, 4, 0, 0}, {".NcChannels", kI, 0, 0, 0},
    // Per channel.
    {".AxisGrant", kI, kCh, 0, 0}, {".SpindleGrant", kI, kCh, 0, 0}, {".ReadGrant", kI, kCh, 0, 0},
    {".ActNcSatz", kI, kCh, 0, 0}, {".NcStop", kI, kCh, 0, 0}, {".Single", kI, kCh, 0, 0},
    {".NcRun", kI, kCh, 0, 0}, {".Referenced", kI, kCh, 0, 0}, {".IpoArt", kI, kCh, 0, 0},
    {".FeedOverride", kI, kCh, 0, 0}, {".SpeedOverride", kI, kCh, 0, 0}, {".ActTool", kI, kCh, 0, 0},
    {".SatzVorlauf", kI, kCh, 0, 0}, {".PosChange", kI, kCh, 0, 0}, {".Dryrun", kI, kCh, 0, 0},
    {".LimitSpeed", kF, kCh, 0, 0}, {".SonderBetrieb", kI, kCh, 0, 0}, {".MasterSpindle", kI, kCh, 0, 0},
    {".ProgSpeed", kF, kCh, 0, 0}, {".ProgSpeedVconst", kI, kCh, 0, 0}, {".ProgFeedUnitRev", kI, kCh, 0, 0},
    {".ProgFeed", kF, kCh, 0, 0}, {".JogFeed", kF, kCh, 0, 0}, {".MaxFeed", kF, kCh, 0, 0},
    {".MaxQuickFeed", kF, kCh, 0, 0}, {".MaxJogFeed", kF, kCh, 0, 0}, {".MaxJogFeedNoRef", kF, kCh, 0, 0},
    {".BetriebsArt", kI, kCh, 0, 0}, {".SkipState", kI, kCh, 0, 0}, {".OptionalStop", kI, kCh, 0, 0},
    {".SpindleWithEncoder", kI, kCh, 0, 0}, {".DryrunFeed", kF, kCh, 0, 0},
    {".WzWenderVerriegelt", kI, kCh, 0, 0}, {".SpannZustand", kI, kCh, 0, 0},
    {".PinolenStatus", kI, kCh, 0, 0}, {".Auffangschale", kI, kCh, 0, 0},
    {".KuehlmittelStatus", kI, kCh, 0, 0}, {".AusblasenAktiv", kI, kCh, 0, 0},
    {".TeilapparatVerriegelt", kI, kCh, 0, 0}, {".SchmierungAktiv", kI, kCh, 0, 0},
    {".ZangeAktiv", kI, kCh, 0, 0}, {".WzWenderVorhanden", kI, kCh, 0, 0},
    {".AutoSpannmittelVorhanden", kI, kCh, 0, 0}, {".AutoPinoleVorhanden", kI, kCh, 0, 0},
    {".KuehlmittelVorhanden", kI, kCh, 0, 0}, {".AusblasenVorhanden", kI, kCh, 0, 0},
    {".TeilapparatVorhanden", kI, kCh, 0, 0}, {".AuffangschaleVorhanden", kI, kCh, 0, 0},
    {".SingleStop", kI, kCh, 0, 0}, {".PieceTime", kF, kCh, 0, 0}, {".TotalPieceTime", kF, kCh, 0, 0},
    {".GenauhaltMode", kI, kCh, 0, 0}, {".TracylRoundaxis", kI, kCh, 0, 0},
    {".TransmitActive", kI, kCh, 0, 0}, {".TracylActive", kI, kCh, 0, 0},
    {".TransmitEnabled", kI, kCh, 0, 0}, {".TracylEnabled", kI, kCh, 0, 0},
    {".JogAndOverride0", kI, kCh, 0, 0}, {".IstFeed", kF, kCh, 0, 0}, {".AxisMoving", kI, kCh, 0, 0},
    {".FeedUnitRev", kI, kCh, 0, 0}, {".IstSpeed", kF, kCh, 0, 0}, {".AvailableAxis", kI, kCh, 0, 0},
    {".AvailableChannelAxis", kI, kCh, 0, 0}, {".BelowRotationAxis", kI, kCh, 0, 0},
    {".ChannelActive", kI, kCh, 0, 0}, {".Bearbeitungszeit", kI, kCh, 0, 0},
    // Per channel and axis slot.
    {".AxisReferenced", kI, kCh, kSlots, 0}, {".ActGear", kI, kCh, kSlots, 0},
    {".MaxGear", kI, kCh, kSlots, 0}, {".AxisDir", kI, kCh, kSlots, 0},
    {".IstPosition", kF, kCh, kSlots, 0}, {".RestWeg", kF, kCh, kSlots, 0},
    {".SwLowLimit", kF, kCh, kSlots, 0}, {".SwHighLimit", kF, kCh, kSlots, 0},
    {".ReferencePosition", kF, kCh, kSlots, 0}, {".AxisAssign", kI, kCh, kSlots, 0},
    {".AxisPower", kI, kCh, kSlots, 0}, {".AxisName", kT, kCh, kSlots, 0},
    {".AxisParameter", kI, kCh, kSlots, 0},
    {".MinSpeed", kF, kCh, kSlots, kGears}, {".MaxSpeed", kF, kCh, kSlots, kGears},
    {".MinSpeedAct", kF, kCh, kSlots, kGears}, {".MaxSpeedAct", kF, kCh, kSlots, kGears},
    // Per channel and spindle or M group.
    {".ProgSpeedN", kF, kCh, kSpindles, 0}, {".SpindleNState", kI, kCh, kSpindles, 0},
    {".IstSpeedN", kF, kCh, kSpindles, 0}, {".SpindleNGrant", kI, kCh, kSpindles, 0},
    {".SpindleNWithEncoder", kI, kCh, kSpindles, 0}, {".MCodesSpindle", kI, kCh, kSpindles, 0},
    {".RoundAxisForSpindle", kI, kCh, kSpindles, 0}, {".MCodes", kI, kCh, kGroups, 0},
};

}  // namespace

// Creates one variable per table entry named instance plus suffix, e.g. "AC1" and ".DoorState"
// give "AC1.DoorState".
void HostVariables::Define(const std::string& instance) {
  for (const VarDef& v : kHostVars) {
    CoToken initial;
    if (v.type == kI) initial.SetInt(0);
    if (v.type == kF) initial.SetDouble(0);
    if (v.type == kT) initial.SetString("");
    // The last three fields carry the table's dimension sizes; reads later pass indices in the
    // same positions.
    CoVarIndex dims{20, 0, v.d1, v.d2, v.d3};
    dict.CreateVar((instance + v.suffix).c_str(), initial, &dims);
  }
}

// The result of dict.GetVar is ignored, so the returned int is whatever the token holds after the
// call.
int HostVariables::Int(const std::string& name, int i, int j, int k) {
  CoToken t;
  CoVarIndex at{20, 0, i, j, k};
  dict.GetVar(name.c_str(), t, &at);
  return t.GetInt();
}

double HostVariables::Double(const std::string& name, int i, int j, int k) {
  CoToken t;
  CoVarIndex at{20, 0, i, j, k};
  dict.GetVar(name.c_str(), t, &at);
  return t.GetDouble();
}

std::string HostVariables::Text(const std::string& name, int i, int j, int k) {
  CoToken t;
  CoVarIndex at{20, 0, i, j, k};
  dict.GetVar(name.c_str(), t, &at);
  // A token with no string is returned as an empty string.
  return t.GetString() ? t.GetString() : "";
}

bool HostVariables::GetVar(const char* name, CoToken& out, CoVarIndex* index) {
  return dict.GetVar(name, out, index);
}

// Logs the write as "name[i][j][k]", e.g. "AC1.NcRun[2][0][0]", before passing it on, so the log
// holds writes whether or not dict.SetVar succeeds; index must not be null.
void HostVariables::SetVar(const char* name, const CoToken& value, CoVarIndex* index) {
  writes.push_back(std::string(name) + "[" + std::to_string(index->i) + "][" + std::to_string(index->j) + "][" +
                   std::to_string(index->k) + "]");
  dict.SetVar(name, value, index);
}

void HostCommands::SetAlarm(const char* source, int alarmClass, int number, const char* text, int action,
                            int flag) {
  // Each alarm is appended in call order with all its arguments.
  alarms.push_back({source, alarmClass, number, text, action, flag});
}

void HostCommands::PostEvent(const char* source, const char* destination, int kind, int a, int b) {
  // Each event is appended in call order.
  events.push_back({source, destination, kind, a, b});
}

// Every requested number is recorded, including misses; unknown numbers return nullptr. The
// returned pointer belongs to the map entry.
const char* HostTexts::GetText(int number) {
  asked.push_back(number);
  auto it = texts.find(number);
  return it == texts.end() ? nullptr : it->second.c_str();
}

// Only the format and its arguments are used; the output is cut to 511 characters plus the
// terminator before it is stored as one line.
void HostLog::Log(int, int, const char*, int, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  lines.push_back(buf);
}

}  // namespace acemu_test
