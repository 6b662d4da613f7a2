#include "control/transfer/classroom_net.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "control/operator/operator_seams.h"
#include "control/screen/display_list.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/shutdown.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_files.h"
#include "control/transfer/classroom_keys.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/classroom_texts.h"
#include "control/transfer/screen_mirror.h"
#include "platform/gui/gui.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/mailslot.h"

plat::Mailslot* g_netMailslot = nullptr;
char g_netTeacherName[NET_STATION_NAME_SIZE];
u8 g_netUnlocked = 1;
u8 g_netRegistered = 0;
u8 g_netPollCount = 0;
u8 g_netLocalWork = 1;
u8 g_netDialogDepth = 0;
u32 g_netDroppedCount = 0;

u8 NetReader::byte() {
  if (!ok || at + 1 > length) return ok = false, 0;
  return data[at++];
}

u16 NetReader::word() {
  if (!ok || at + 2 > length) return ok = false, 0;
  at += 2;
  return plat::GetU16(data + at - 2);
}

u32 NetReader::dword() {
  if (!ok || at + 4 > length) return ok = false, 0;
  at += 4;
  return plat::GetU32(data + at - 4);
}

const char* NetReader::text() {
  const void* end = ok && at < length ? std::memchr(data + at, 0, length - at) : nullptr;
  if (!end) return ok = false, "";
  const char* t = reinterpret_cast<const char*>(data + at);
  at = static_cast<u32>(static_cast<const u8*>(end) - data) + 1;
  return t;
}

namespace {

constexpr u32 kNoRequest = 0xFFFFFFFFu;
constexpr u32 kMaxLoginDelay = 2000;
constexpr u32 kDialogAlarmInterval = 1000;  // ms between two "too many boxes" reports
constexpr u8 kDialogDepthAlarm = 3;
constexpr u32 kFileBlockData = 392;
constexpr u32 kBusyAnswerTime = 5000;  // ms after its announcement a teacher heeds a 65
constexpr u32 kRejoinWait = 2000;      // ms a student waits for its old teacher's 58
constexpr u32 kDropTraceInterval = 1000;  // ms between two trace lines of one drop reason

std::unique_ptr<plat::Mailslot> s_ownMailslot;
std::vector<NetStation> s_stations;  // the teacher's list, sorted by name
std::FILE* s_trace = nullptr;
bool s_refusalBoxOpen = false;
bool s_alarmBoxOpen = false;
// A student's answer to a teacher's announcement, sent once its delay ran.
struct PendingLogin {
  bool waiting = false;
  char teacher[NET_STATION_NAME_SIZE] = {};
  u32 since = 0;
  u32 delay = 0;
} s_login;
// A student whose teacher may have been replaced: it asked the old one
// again and goes to the newcomer when no 58 comes in time.
struct Rejoin {
  bool waiting = false;
  char newcomer[NET_STATION_NAME_SIZE] = {};
  u32 since = 0;
} s_rejoin;
bool s_helloSent = false;
u32 s_helloTick = 0;
u32 s_alarmNumber = 0;
bool s_alarmSent = false;
u32 s_alarmTick = 0;

// The sender of a received message as the mailslot vouches for it.
struct From {
  const char* name;
  bool fresh;     // sent after this station started (see mailslot.h)
  bool classKey;  // signed by a holder of the class key
};

// The layout of each command code: '1' byte, '2' word, '4' dword, 'T' text,
// '*' any bytes to the end; then the number of its trace text.
struct CommandShape {
  u8 code;
  const char* shape;
  u32 traceText;
};
constexpr CommandShape kCommands[] = {
    {NET_CMD_MIRROR_ON, "4", 62},        {NET_CMD_KEY_FORWARD, "", 64},     {NET_CMD_REMOTE_DISPLAY, "", 63},
    {NET_CMD_KEY_MONITOR, "", 65},       {NET_CMD_LOCAL_WORK, "", 67},      {NET_CMD_ALL_OFF, "", 66},
    {NET_CMD_REPAINT, "", 68},           {NET_CMD_REGISTER, "2TT", 69},     {NET_CMD_ACCEPT, "T", 70},
    {NET_CMD_REFUSE, "1T", 71},          {NET_CMD_LEAVE, "T", 72},          {NET_CMD_TEACHER_HELLO, "T", 73},
    {NET_CMD_TEACHER_BUSY, "T", 74},     {NET_CMD_TEACHER_GONE, "", 75},    {NET_CMD_TEXT_OPEN, "4T", 76},
    {NET_CMD_TEXT_LINE, "44TT", 77},     {NET_CMD_TEXT_CLOSE, "4T", 78},    {NET_CMD_TRANSFER_START, "4", 79},
    {NET_CMD_FILE_NAME, "4T", 80},       {NET_CMD_FILE_BLOCK, "42*", 81},   {NET_CMD_FILE_END, "4", 82},
    {NET_CMD_ACK, "4*", 83},             {NET_CMD_TRANSFER_END, "4", 84},   {NET_CMD_LIST_REQUEST, "4", 85},
    {NET_CMD_LIST_LINE, "T", 86},        {NET_CMD_FILE_REQUEST, "T", 87},   {NET_CMD_SEND_REQUESTED, "", 88},
    {NET_CMD_CLEAR_KEYS, "", 116},       {NET_CMD_CAPTION, "T", 89},        {NET_CMD_DIALOG_ALARM, "4T", 90},
};

const CommandShape* findCommand(u8 code) {
  for (const CommandShape& c : kCommands)
    if (c.code == code) return &c;
  return nullptr;
}

// The fields of a message or a drawing record as trace arguments. At most
// eight fields: a record's seven operands and its text.
struct Fields {
  static constexpr u32 kMax = 8;
  u32 count = 0;
  TextArg arg[kMax] = {"", "", "", "", "", "", "", ""};
  char data[kFileBlockData + 1] = "";  // a file block's bytes as text
  void add(TextArg a) {
    if (count < kMax) arg[count++] = a;
  }
};

// A file block's n bytes for the trace: what does not print shows as '.'.
void addBlockData(const u8* m, Fields& f) {
  const u16 n = plat::GetU16(m + 6);
  for (u16 i = 0; i < n; ++i) f.data[i] = m[8 + i] >= 0x20 && m[8 + i] < 0x7F ? char(m[8 + i]) : '.';
  f.data[n] = 0;
  f.add(f.data);
}

bool readShape(NetReader& r, const char* shape, Fields& f) {
  for (const char* s = shape; *s; ++s) {
    switch (*s) {
      case '1': f.add(r.byte()); break;
      case '2': f.add(r.word()); break;
      case '4': f.add(r.dword()); break;
      case 'T': f.add(r.text()); break;
      case '*': r.at = r.length; break;
    }
  }
  return r.ok && r.at == r.length;
}

// A file block is always 400 bytes: [1][72][u32][u16 n][n data], n <= 392.
bool fileBlockFits(const u8* m, u32 length) {
  return length == NET_MESSAGE_MAX && plat::GetU16(m + 6) <= kFileBlockData;
}

// Checks the layout of a message and gives its trace text and fields. An
// unknown type or command code is well-formed and has no trace text (0).
bool parseMessage(const u8* m, u32 length, u32& traceText, Fields& f) {
  traceText = 0;
  NetReader r(m, length, 1);
  switch (m[0]) {
    case NET_MSG_COMMAND: {
      const u8 code = r.byte();
      const CommandShape* c = r.ok ? findCommand(code) : nullptr;
      if (!c) return r.ok;
      traceText = c->traceText;
      const bool fits = readShape(r, c->shape, f) && (code != NET_CMD_FILE_BLOCK || fileBlockFits(m, length));
      if (fits && code == NET_CMD_FILE_BLOCK) addBlockData(m, f);
      // A refusal traces only its control-system name.
      if (code == NET_CMD_REFUSE) f.arg[0] = f.arg[1], f.count = 1;
      return fits;
    }
    case NET_MSG_KEY: {
      const u8 code = r.byte();
      if (code < NET_KEY_PC || code > NET_KEY_ECHO) return false;
      traceText = 112 + (code - NET_KEY_PC);
      return readShape(r, "2TT", f);
    }
    case NET_MSG_SCREEN:
      traceText = 117;
      return readShape(r, "44*", f);
    case NET_MSG_SCREEN_REQUEST:
      traceText = 115;
      return readShape(r, "4T", f);
  }
  return true;
}

void writeTraceLine(const char* line) {
  if (!s_trace) return;
  std::fputs(line, s_trace);
  std::fputs("\r\n", s_trace);
  std::fflush(s_trace);
}

// A text takes the arguments it has conversions for; the rest are unused.
void traceFields(u32 textNumber, const Fields& f) {
  char line[512] = "";
  const TextArg* a = f.arg;
  txt_FormatLibraryText(g_textCommon, textNumber, 256, line, sizeof line, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
  if (!line[0]) std::snprintf(line, sizeof line, "message %u", textNumber);
  writeTraceLine(line);
}

// Trace texts of the drawing records 100-120. The mask text (117) has a
// text of its own: the clip rectangle's (105) has no room for its text.
constexpr u8 kRecordTraceText[kRecordLast - kRecordFirst + 1] = {91,  92,  93,  94,  95,  96,  99,
                                                                 100, 101, 102, 103, 104, 105, 106,
                                                                 107, 108, 109, 111, 110, 97,  98};

// One line per record of a screen packet, up to the first that is not one.
void traceRecords(const u8* m, u32 length) {
  for (u32 at = kMirrorPacketHead; at < length;) {
    const u32 size = rec_RecordSize(m + at, length - at);
    if (size == 0) return;
    i32 operands[kRecordOperandsMax];
    const char* text = "";
    const u32 count = rec_RecordOperands(m + at, operands, &text);
    Fields f;
    for (u32 i = 0; i < count; ++i) f.add(operands[i]);
    f.add(text);
    traceFields(kRecordTraceText[m[at] - kRecordFirst], f);
    at += size;
  }
}

// A flood must not fill the disk: per reason, the first drop is traced at
// once, later ones at most once a second as a count.
struct DropTrace {
  std::string reason;
  u32 lastLine;
  u32 held;  // drops not traced yet
};
std::vector<DropTrace> s_dropTraces;

void traceHeldDrops(DropTrace& t, u32 now) {
  char line[128];
  std::snprintf(line, sizeof line, "dropped %u x %s", t.held, t.reason.c_str());
  writeTraceLine(line);
  t.held = 0;
  t.lastLine = now;
}

// Traces what every reason held for a second or more, or all when `all`.
void flushDropTraces(bool all) {
  const u32 now = plat::GetTickCount();
  for (DropTrace& t : s_dropTraces)
    if (t.held && (all || now - t.lastLine >= kDropTraceInterval)) traceHeldDrops(t, now);
}

void dropMessage(const char* reason, const char* sender) {
  ++g_netDroppedCount;
  if (!s_trace) return;
  const u32 now = plat::GetTickCount();
  auto t = std::find_if(s_dropTraces.begin(), s_dropTraces.end(), [&](const DropTrace& d) { return d.reason == reason; });
  if (t != s_dropTraces.end() && (t->held || now - t->lastLine < kDropTraceInterval)) {
    ++t->held;
    if (now - t->lastLine >= kDropTraceInterval) traceHeldDrops(*t, now);
    return;
  }
  if (t == s_dropTraces.end()) t = s_dropTraces.insert(t, {reason, now, 0});
  t->lastLine = now;
  char line[128];
  std::snprintf(line, sizeof line, "dropped: %s (from %.15s)", reason, sender);
  writeTraceLine(line);
}

bool isStudent() { return g_netRole == NET_ROLE_STUDENT; }
bool isTeacher() { return g_netRole == NET_ROLE_TEACHER; }

void copyName(char (&to)[NET_STATION_NAME_SIZE], const char* from) {
  std::snprintf(to, sizeof to, "%s", from);
}

void sendCommandText(const char* station, u8 code, const char* text) {
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, code};
  const size_t n = std::min<size_t>(std::strlen(text), NET_MESSAGE_MAX - 3);
  std::memcpy(m + 2, text, n);
  net_SendToStation(station, m, static_cast<u32>(n + 3));
}

void broadcast(const u8* m, u32 length) { net_WriteMailslot(g_netBroadcastPath, m, length); }

void broadcastCommand(u8 code) {
  const u8 m[2] = {NET_MSG_COMMAND, code};
  broadcast(m, sizeof m);
}

void broadcastSeparator() {
  const u8 separator = NET_MSG_SEPARATOR;
  broadcast(&separator, 1);
}

// [1][57][u16 version][project folder][station name]
u32 buildRegistration(u8 (&m)[NET_MESSAGE_MAX]) {
  std::memset(m, 0, sizeof m);
  const char* folder = g_projectDir ? g_projectDir : "";
  const size_t folderLength = std::strlen(folder);
  const size_t nameLength = strnlen(g_stationName, NET_STATION_NAME_SIZE - 1);
  if (6 + folderLength + nameLength > NET_MESSAGE_MAX) return 0;
  m[0] = NET_MSG_COMMAND;
  m[1] = NET_CMD_REGISTER;
  plat::PutU16(m + 2, NET_VERSION);
  std::memcpy(m + 4, folder, folderLength + 1);
  std::memcpy(m + 5 + folderLength, g_stationName, nameLength);
  m[5 + folderLength + nameLength] = 0;
  return static_cast<u32>(6 + folderLength + nameLength);
}

void registerBroadcast() {
  u8 m[NET_MESSAGE_MAX];
  if (const u32 n = buildRegistration(m)) broadcast(m, n);
  broadcastSeparator();
  g_netRegistered = 1;
  g_netUnlocked = 1;
  net_ForgetReplayClip();
}

void registerWith(const char* teacher) {
  u8 m[NET_MESSAGE_MAX];
  if (const u32 n = buildRegistration(m)) net_SendToStation(teacher, m, n);
}

// The answer to an announcement waits for the login delay.
void scheduleLogin(const char* teacher) {
  static std::minstd_rand random(static_cast<u32>(std::chrono::system_clock::now().time_since_epoch().count()));
  copyName(s_login.teacher, teacher);
  s_login.delay = g_netLoginDelay <= 0 ? random() % 100 : std::min<u32>(g_netLoginDelay, kMaxLoginDelay);
  s_login.since = plat::GetTickCount();
  s_login.waiting = true;
}

void setCaptionText(u32 textNumber) {
  char text[256];
  txt_FormatLibraryText(g_textLanguage, textNumber, sizeof text, text, sizeof text, {});
  if (g_hwndMain) plat::SetWindowText(g_hwndMain, text);
}

// The name after the last separator ("\\" or "/") before the path's final
// character; a trailing separator belongs to the name. False without one.
bool lastFolderName(const char* path, std::string& name) {
  const std::string p(path);
  if (p.size() < 2) return false;
  const size_t slash = p.find_last_of("\\/", p.size() - 2);
  if (slash == std::string::npos) return false;
  name = p.substr(slash + 1);
  return true;
}

bool stationLess(const NetStation& a, const NetStation& b) { return std::strcmp(a.name, b.name) < 0; }

// Teacher: a station asks to join.
void teacherRegistration(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 2);
  const u16 version = r.word();
  const char* folder = r.text();
  const char* name = r.text();
  if (std::strcmp(name, sender) != 0) return dropMessage("registration under another name", sender);
  // A station that ended without a farewell comes back under its name.
  if (net_FindStation(name)) return sendCommandText(name, NET_CMD_ACCEPT, g_stationName);
  if (version != NET_VERSION) net_MessageBox(32, name, 62, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  std::string theirs, ours;
  if (!lastFolderName(folder, theirs) || !lastFolderName(g_projectDir ? g_projectDir : "", ours) || theirs != ours) {
    u8 refuse[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_REFUSE, NET_REFUSE_MISMATCH};
    const size_t n = std::min<size_t>(std::strlen(g_controlSystemName), NET_MESSAGE_MAX - 4);
    std::memcpy(refuse + 3, g_controlSystemName, n);
    net_SendToStation(name, refuse, static_cast<u32>(n + 4));
    return;
  }
  // The warning's box ran cycles: the station may have been listed meanwhile.
  if (net_FindStation(name)) return;
  sendCommandText(name, NET_CMD_ACCEPT, g_stationName);
  NetStation s{};
  copyName(s.name, name);
  s.lastRequestId = kNoRequest;
  s_stations.insert(std::upper_bound(s_stations.begin(), s_stations.end(), s, stationLess), s);
  net_RedrawStationPage();
}

// Type 1 on a teacher; false ends the poll.
bool teacherCommand(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 2);
  switch (m[1]) {
    case NET_CMD_REGISTER: teacherRegistration(m, length, sender); break;
    case NET_CMD_LEAVE: {
      const char* name = r.text();
      auto it = std::find_if(s_stations.begin(), s_stations.end(),
                             [&](const NetStation& s) { return std::strcmp(s.name, name) == 0; });
      if (it == s_stations.end() || std::strcmp(name, sender) != 0) break;
      s_stations.erase(it);
      net_RedrawStationPage();
      net_StationLeft(name);
      break;
    }
    case NET_CMD_TEACHER_HELLO:
      if (std::strcmp(r.text(), g_stationName) != 0) sendCommandText(sender, NET_CMD_TEACHER_BUSY, "");
      break;
    case NET_CMD_TEACHER_BUSY:
      app_QuitWithError(33, "");
      app_Shutdown();
      return false;
    case NET_CMD_DIALOG_ALARM:
      if (s_alarmBoxOpen) break;
      r.dword();
      s_alarmBoxOpen = true;
      net_MessageBox(87, r.text(), 118, plat::MB_OK | plat::MB_ICONEXCLAMATION);
      s_alarmBoxOpen = false;
      break;
  }
  return true;
}

// Type 1 on a student; false ends the poll.
bool studentCommand(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 2);
  switch (m[1]) {
    case NET_CMD_ACCEPT:
      if (!g_netTeacherName[0]) {
        copyName(g_netTeacherName, sender);
        net_EnableSendText(true);
      }
      if (std::strcmp(sender, g_netTeacherName) == 0) s_rejoin.waiting = false;
      g_netUnlocked = 1;
      break;
    case NET_CMD_REFUSE:
      if (r.byte() != NET_REFUSE_MISMATCH) {
        g_netUnlocked = 0;
        break;
      }
      if (!g_netNoDialogs && !s_refusalBoxOpen) {
        s_refusalBoxOpen = true;
        g_shellUi.beep();
        const i32 answer = net_MessageBox(34, r.text(), 62, plat::MB_OKCANCEL | plat::MB_ICONEXCLAMATION);
        s_refusalBoxOpen = false;
        if (answer == plat::IDCANCEL) {
          g_netUnlocked = 1;
          g_shellUi.closeMainWindow();
        }
      }
      return false;
    case NET_CMD_TEACHER_HELLO:
      // A live teacher keeps its class; a crashed one can be replaced.
      if (g_netTeacherName[0] && std::strcmp(sender, g_netTeacherName) != 0) {
        copyName(s_rejoin.newcomer, sender);
        s_rejoin.since = plat::GetTickCount();
        s_rejoin.waiting = true;
        scheduleLogin(g_netTeacherName);
      } else {
        scheduleLogin(sender);
      }
      break;
    case NET_CMD_TEACHER_GONE:
      g_netTeacherName[0] = 0;
      net_EnableSendText(false);
      break;
  }
  return true;
}

// Type 1, codes either role takes; false ends the poll.
bool commonCommand(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 2);
  const u8 code = m[1];
  switch (code) {
    case NET_CMD_MIRROR_ON: net_MirrorOn(m, length); break;
    case NET_CMD_REMOTE_DISPLAY: net_ShowRemoteDisplay(); break;
    case NET_CMD_KEY_FORWARD:
    case NET_CMD_KEY_MONITOR:
    case NET_CMD_CLEAR_KEYS: net_KeyCommand(code); break;
    case NET_CMD_LOCAL_WORK:
      g_netLocalWork = 1;
      if (!isStudent()) break;
      setCaptionText(80);
      net_SetPanelStatus(81);
      net_ShowViewWindow();
      break;
    case NET_CMD_ALL_OFF:
      g_netLocalWork = g_mirrorRecording = g_netRemoteDisplay = 0;
      g_netKeyForwarding = g_netKeyMonitoring = 0;
      net_AllowTakeOver();
      break;
    case NET_CMD_REPAINT:
      if (isStudent()) net_RequestRepaint();
      return false;
    case NET_CMD_CAPTION:
      if (g_hwndMain) plat::SetWindowText(g_hwndMain, r.text());
      break;
    case NET_CMD_TEXT_OPEN:
    case NET_CMD_TEXT_LINE:
    case NET_CMD_TEXT_CLOSE: net_TextCommand(m, length, sender); break;
    default:
      if (code >= NET_CMD_TRANSFER_START && code <= NET_CMD_SEND_REQUESTED) net_ReceiveFilePacket(m, length, sender);
  }
  return true;
}

bool command(const u8* m, u32 length, const char* sender) {
  if (isTeacher() && !teacherCommand(m, length, sender)) return false;
  if (isStudent() && !studentCommand(m, length, sender)) return false;
  return commonCommand(m, length, sender);
}

// Type 1 codes a student sends its teacher.
bool studentCode(u8 code) {
  switch (code) {
    case NET_CMD_REGISTER:
    case NET_CMD_LEAVE:
    case NET_CMD_TEXT_OPEN:
    case NET_CMD_TEXT_LINE:
    case NET_CMD_TEXT_CLOSE:
    case NET_CMD_TRANSFER_START:
    case NET_CMD_FILE_NAME:
    case NET_CMD_FILE_BLOCK:
    case NET_CMD_FILE_END:
    case NET_CMD_ACK:
    case NET_CMD_TRANSFER_END:
    case NET_CMD_LIST_LINE:
    case NET_CMD_DIALOG_ALARM: return true;
  }
  return false;
}

// A second teacher ends only on the answer to its own announcement, given
// by another holder of the class key that is not one of its students.
bool busyAnswerTaken(const From& from) {
  return from.classKey && !net_FindStation(from.name) && s_helloSent &&
         plat::GetTickCount() - s_helloTick < kBusyAnswerTime;
}

// Who may send what: a station always hears itself; a student its teacher,
// any teacher's announcement and, without a teacher, the handshake; a
// teacher what its listed stations send a teacher, registrations and the
// other teachers' announcements.
bool senderAllowed(const u8* m, u32 length, const From& from) {
  if (std::strcmp(from.name, g_stationName) == 0) return true;
  const u8 code = m[0] == NET_MSG_COMMAND && length >= 2 ? m[1] : 0;
  if (code == NET_CMD_TEACHER_HELLO) return true;
  if (isStudent()) {
    if (g_netTeacherName[0]) return std::strcmp(from.name, g_netTeacherName) == 0;
    return code == NET_CMD_ACCEPT || code == NET_CMD_REFUSE || code == NET_CMD_TEACHER_GONE;
  }
  if (code == NET_CMD_TEACHER_BUSY) return busyAnswerTaken(from);
  if (!net_FindStation(from.name)) return code == NET_CMD_REGISTER;
  return m[0] != NET_MSG_COMMAND || studentCode(code);
}

// Before a sender has shown that it heard this station's start, only what
// opens a handshake is taken: anything else may be a recording.
bool takenUnheard(const u8* m, u32 length) {
  if (m[0] != NET_MSG_COMMAND || length < 2) return false;
  return m[1] == NET_CMD_TEACHER_HELLO || (isTeacher() && m[1] == NET_CMD_REGISTER);
}

// Announcements, acceptances and screen requests name their sender.
bool namesItsSender(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 1);
  if (m[0] == NET_MSG_SCREEN_REQUEST) {
    r.dword();
  } else if (m[0] != NET_MSG_COMMAND || (m[1] != NET_CMD_TEACHER_HELLO && m[1] != NET_CMD_ACCEPT)) {
    return true;
  } else {
    r.byte();
  }
  return std::strcmp(r.text(), sender) == 0;
}

// One received message; false ends the poll.
bool handleMessage(const u8* m, u32 length, const From& from) {
  const char* sender = from.name;
  if (length == 1 && m[0] == NET_MSG_SEPARATOR) return true;
  u32 traceText;
  Fields fields;
  if (!parseMessage(m, length, traceText, fields)) return dropMessage("malformed message", sender), true;
  if (!from.fresh && !takenUnheard(m, length)) return dropMessage("sent before this start", sender), true;
  if (!senderAllowed(m, length, from)) return dropMessage("sender not allowed", sender), true;
  if (!namesItsSender(m, length, sender)) return dropMessage("name differs from sender", sender), true;
  const bool handshake = m[0] == NET_MSG_COMMAND && (m[1] == NET_CMD_ACCEPT || m[1] == NET_CMD_REFUSE ||
                                                     m[1] == NET_CMD_TEACHER_HELLO || m[1] == NET_CMD_TEACHER_GONE);
  if (isStudent() && !g_netUnlocked && !handshake) return false;
  if (g_netTraceOn) net_TraceMessage(m, length);
  switch (m[0]) {
    case NET_MSG_COMMAND: return command(m, length, sender);
    case NET_MSG_KEY: net_KeyMessage(m, length, sender); break;
    case NET_MSG_SCREEN: net_ReplayScreen(m, length); break;
    case NET_MSG_SCREEN_REQUEST: net_AnswerScreenRequest(m, length); break;
  }
  return true;
}

void pollRegistration() {
  if (!isStudent()) return;
  if (s_login.waiting && plat::GetTickCount() - s_login.since >= s_login.delay) {
    s_login.waiting = false;
    registerWith(s_login.teacher);
  }
  if (s_rejoin.waiting && plat::GetTickCount() - s_rejoin.since >= kRejoinWait) {
    s_rejoin.waiting = false;
    g_netTeacherName[0] = 0;
    net_EnableSendText(false);
    registerWith(s_rejoin.newcomer);
  }
  if (g_mainNotDrawn || g_netRegistered) return;
  if (++g_netPollCount >= 10) registerBroadcast();
}

}  // namespace

i32 net_MessageBox(u32 textNumber, const char* arg, u32 captionNumber, u32 type) {
  char text[512], caption[128];
  txt_FormatLibraryText(g_textLanguage, textNumber, 256, text, sizeof text, {arg});
  txt_FormatLibraryText(g_textLanguage, captionNumber, sizeof caption, caption, sizeof caption, {});
  ++g_netDialogDepth;
  const i32 answer = plat::MessageBox(g_hwndMain, text, caption, type);
  --g_netDialogDepth;
  return answer;
}

i32 net_WriteMailslot(const char* mailslotPath, const u8* buffer, u32 length) {
  return g_netMailslot && g_netMailslot->Write(mailslotPath, buffer, length) ? 1 : 0;
}

i32 net_SendToStation(const char* stationName, const u8* buffer, u32 length) {
  const std::string path = std::string("\\\\") + stationName + "\\MAILSLOT\\" + g_mailslotName;
  if (path.size() > 259) return 0;
  return net_WriteMailslot(path.c_str(), buffer, length);
}

i32 net_OpenMailslot(u32& fatalText) {
  plat::NetworkConfig config;
  switch (plat::ReadNetworkConfig(config)) {
    case plat::NetworkConfigError::kUnreadable: fatalText = 97; return 0;
    case plat::NetworkConfigError::kNoWorkgroup: fatalText = 116; return 0;
    case plat::NetworkConfigError::kNone: break;
  }
  std::snprintf(g_stationName, sizeof g_stationName, "%s", config.computerName.c_str());
  std::snprintf(g_netBroadcastPath, sizeof g_netBroadcastPath, "\\\\%s\\MAILSLOT\\%s", config.workgroup.c_str(),
                g_mailslotName);
  s_ownMailslot = std::make_unique<plat::Mailslot>();
  if (!s_ownMailslot->Create(config, g_mailslotName)) {
    s_ownMailslot.reset();
    fatalText = 37;
    return 0;
  }
  s_ownMailslot->onDrop = [](const char* reason) { dropMessage(reason, "?"); };
  g_netMailslot = s_ownMailslot.get();
  return 1;
}

void net_CloseMailslot() {
  g_netMailslot = nullptr;
  s_ownMailslot.reset();
}

void net_Init() {
  if (g_netTraceOn) net_OpenTrace();
  net_ClearTextSlots();
  if (!isTeacher()) return;
  u8 hello[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_TEACHER_HELLO};
  const size_t n = strnlen(g_stationName, NET_STATION_NAME_SIZE - 1);
  std::memcpy(hello + 2, g_stationName, n);
  broadcast(hello, static_cast<u32>(n + 3));
  broadcastSeparator();
  s_helloSent = true;
  s_helloTick = plat::GetTickCount();
}

// The teacher leaves its students working locally and says it is gone
// last: a student takes nothing from a teacher it has forgotten.
void net_SayGoodbye() {
  if (isTeacher()) {
    if (g_netState == 3) broadcastCommand(NET_CMD_CLEAR_KEYS);
    for (u8 code : {NET_CMD_ALL_OFF, NET_CMD_LOCAL_WORK, NET_CMD_REPAINT, NET_CMD_TEACHER_GONE}) broadcastCommand(code);
    net_FreeStationList();
  } else if (isStudent() && g_netTeacherName[0]) {
    sendCommandText(g_netTeacherName, NET_CMD_LEAVE, g_stationName);
  }
}

void net_Poll() {
  if (!g_netMailslot) return;
  pollRegistration();
  net_CheckReceiveTimeout();
  net_ShowNextText();
  u8 m[NET_MESSAGE_MAX];
  u32 length;
  std::string sender;
  while (g_netMailslot->NextSize() != plat::kMailslotNoMessage) {
    if (!g_netMailslot->Read(m, sizeof m, length, sender)) return;
    const From from{sender.c_str(), g_netMailslot->lastFresh(), g_netMailslot->lastFromClassKey()};
    if (!handleMessage(m, length, from)) break;
  }
  flushDropTraces(false);
}

void net_ReportDialogDepth() {
  if (!isStudent() || g_netDialogDepth <= kDialogDepthAlarm || !g_netTeacherName[0]) return;
  const u32 now = plat::GetTickCount();
  if (s_alarmSent && now - s_alarmTick < kDialogAlarmInterval) return;
  s_alarmSent = true;
  s_alarmTick = now;
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_DIALOG_ALARM};
  plat::PutU32(m + 2, s_alarmNumber++);
  const size_t n = strnlen(g_stationName, NET_STATION_NAME_SIZE - 1);
  std::memcpy(m + 6, g_stationName, n);
  net_SendToStation(g_netTeacherName, m, static_cast<u32>(n + 7));
}

NetStation* net_FindStation(const char* name) {
  for (NetStation& s : s_stations)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

u32 net_StationCount() { return static_cast<u32>(s_stations.size()); }
NetStation* net_StationAt(u32 index) { return index < s_stations.size() ? &s_stations[index] : nullptr; }
void net_FreeStationList() { s_stations.clear(); }
const char* net_TeacherStationName() { return g_netTeacherName; }

void net_OpenTrace() {
  net_CloseTrace();
  const std::string path = std::string(g_programFolder ? g_programFolder : "") + "_NLVTR.DBG";
  s_trace = plat::fopen(path.c_str(), "wb");
  const std::string rule(78, '=');
  writeTraceLine(rule.c_str());
  writeTraceLine("===             Aufzeichnung der empfangenen Nelvo-Netzkommandos          ===");
  writeTraceLine(rule.c_str());
  writeTraceLine("");
}

void net_TraceMessage(const u8* message, u32 length) {
  u32 traceText;
  Fields fields;
  if (length == 0 || !parseMessage(message, length, traceText, fields) || !traceText) return;
  traceFields(traceText, fields);
  if (message[0] != NET_MSG_SCREEN) return;
  traceRecords(message, length);
  traceFields(118, Fields());
}

void net_TraceDropped(const u8* message, u32 length) {
  char reason[64];
  std::snprintf(reason, sizeof reason, "bad message of %u bytes, type %u", length, length ? message[0] : 0u);
  dropMessage(reason, "");
}

bool net_IsListedStation(const char* name) { return net_FindStation(name) != nullptr; }

plat::HWND net_StudentWindow() { return g_hwndStudent; }

void net_CloseTrace() {
  flushDropTraces(true);
  s_dropTraces.clear();
  if (s_trace) std::fclose(s_trace);
  s_trace = nullptr;
}

void net_ResetForTest() {
  net_CloseTrace();
  g_netMailslot = nullptr;
  s_ownMailslot.reset();
  s_stations.clear();
  g_netTeacherName[0] = 0;
  g_netUnlocked = 1;
  g_netRegistered = g_netPollCount = g_netDialogDepth = 0;
  g_netLocalWork = 1;
  g_netDroppedCount = 0;
  s_refusalBoxOpen = s_alarmBoxOpen = s_alarmSent = false;
  s_login = PendingLogin();
  s_rejoin = Rejoin();
  s_helloSent = false;
  s_helloTick = 0;
  s_alarmNumber = s_alarmTick = 0;
  net_ResetFilesForTest();
}
