// Classroom network: the stations' mailslot messages, registration with the
// teacher and the poll that drains the own mailslot once per control cycle.
//
// A message is [type][...] of 1-400 bytes, numbers little-endian, texts
// NUL-terminated one after the other. Everything runs on the control thread;
// nothing here waits.
#pragma once
#include <string>

#include "platform/sys/types.h"

namespace plat {
class Mailslot;
struct WindowTag;
}

// Message types.
constexpr u8 NET_MSG_COMMAND = 1;
constexpr u8 NET_MSG_KEY = 2;
constexpr u8 NET_MSG_SCREEN = 3;
constexpr u8 NET_MSG_SCREEN_REQUEST = 4;
// A lone 255 follows the announcement and the registration broadcast.
constexpr u8 NET_MSG_SEPARATOR = 255;
constexpr u32 NET_MESSAGE_MAX = 400;

// Command codes of type 1.
enum NetCommandCode : u8 {
  NET_CMD_MIRROR_ON = 50,
  NET_CMD_KEY_FORWARD = 51,
  NET_CMD_REMOTE_DISPLAY = 52,
  NET_CMD_KEY_MONITOR = 53,
  NET_CMD_LOCAL_WORK = 54,
  NET_CMD_ALL_OFF = 55,
  NET_CMD_REPAINT = 56,
  NET_CMD_REGISTER = 57,
  NET_CMD_ACCEPT = 58,
  NET_CMD_REFUSE = 59,
  NET_CMD_LEAVE = 63,
  NET_CMD_TEACHER_HELLO = 64,
  NET_CMD_TEACHER_BUSY = 65,
  NET_CMD_TEACHER_GONE = 66,
  NET_CMD_TEXT_OPEN = 67,
  NET_CMD_TEXT_LINE = 68,
  NET_CMD_TEXT_CLOSE = 69,
  NET_CMD_TRANSFER_START = 70,
  NET_CMD_FILE_NAME = 71,
  NET_CMD_FILE_BLOCK = 72,
  NET_CMD_FILE_END = 73,
  NET_CMD_ACK = 74,
  NET_CMD_TRANSFER_END = 75,
  NET_CMD_LIST_REQUEST = 76,
  NET_CMD_LIST_LINE = 78,
  NET_CMD_FILE_REQUEST = 81,
  NET_CMD_SEND_REQUESTED = 83,
  NET_CMD_CLEAR_KEYS = 84,
  NET_CMD_CAPTION = 85,
  NET_CMD_DIALOG_ALARM = 86,
};
constexpr u8 NET_REFUSE_MISMATCH = 61;
// Key codes of type 2.
constexpr u8 NET_KEY_PC = 150;
constexpr u8 NET_KEY_MACHINE = 151;
constexpr u8 NET_KEY_ECHO = 152;

constexpr u8 NET_ROLE_TEACHER = 4;
constexpr u8 NET_ROLE_STUDENT = 5;
constexpr u16 NET_VERSION = 0x0E0E;
constexpr u32 NET_STATION_NAME_SIZE = 16;  // 15 characters and the NUL

// Reads a received message strictly within its length: a number or a text
// that does not end inside the message makes the reader bad and yields 0
// or "".
struct NetReader {
  const u8* data;
  u32 length;
  u32 at = 0;
  bool ok = true;

  NetReader(const u8* d, u32 n, u32 start = 0) : data(d), length(n), at(start) {}
  u8 byte();
  u16 word();
  u32 dword();
  const char* text();
  u32 left() const { return at < length ? length - at : 0; }
};

// Station state. g_netState, g_netRole, the slot name, the station name and
// the broadcast path are the shell's (app_globals.h); the mode flags of the
// keys and the mirror are the operator's (operator_seams.h).
extern plat::Mailslot* g_netMailslot;  // the own mailslot; null: the poll does nothing
extern char g_netTeacherName[NET_STATION_NAME_SIZE];
extern u8 g_netUnlocked;
extern u8 g_netRegistered;
extern u8 g_netPollCount;
extern u8 g_netLocalWork;
extern u8 g_netDialogDepth;  // modal boxes of the network open now
extern u32 g_netDroppedCount;  // messages dropped by the checks (bad, foreign or replayed)

// Writes a message to the mailslot the path names (g_netBroadcastPath: the
// whole workgroup); non-zero when it was sent. Lost otherwise, unreported.
i32 net_WriteMailslot(const char* mailslotPath, const u8* buffer, u32 length);
// Writes a message to one station's mailslot.
i32 net_SendToStation(const char* stationName, const u8* buffer, u32 length);

// Start-up: opens the own mailslot from the platform's network settings
// (the shell has read [Net] of the INI files); 0 with the fatal text number
// in `fatalText` (97 no workgroup settings, 116 no workgroup name, 37 the
// mailslot cannot be opened).
i32 net_OpenMailslot(u32& fatalText);
void net_CloseMailslot();
// Once at start-up: the trace, the cleared state, the teacher's announcement.
void net_Init();
// One poll step per control cycle.
void net_Poll();
// At exit: a teacher sends its students back to local work and then says
// it is gone; a student leaves its teacher.
void net_SayGoodbye();
// Cycle step 2 on a student: reports to the teacher that too many network
// boxes are open, at most once a second.
void net_ReportDialogDepth();

// The teacher's station list, sorted by name.
struct NetStation {
  char name[NET_STATION_NAME_SIZE];
  u32 lastRequestId;  // id of the last screen request served; 0xFFFFFFFF none
  u32 selected;       // takes part in the file transfer being sent
  u32 acked;          // acknowledged the file block last sent
};
NetStation* net_FindStation(const char* name);
bool net_IsListedStation(const char* name);
u32 net_StationCount();
NetStation* net_StationAt(u32 index);
void net_FreeStationList();
// The name of the teacher station this student belongs to ("" when none).
const char* net_TeacherStationName();

// A message box of the network (text and caption from the language
// library, the text formatted with `arg`), counted in g_netDialogDepth.
i32 net_MessageBox(u32 textNumber, const char* arg, u32 captionNumber, u32 type);

// Receive trace "_NLVTR.DBG" in the program folder.
void net_OpenTrace();
void net_TraceMessage(const u8* message, u32 length);
void net_CloseTrace();
// A datagram dropped by a check: counted and written to the trace.
void net_TraceDropped(const u8* message, u32 length);

// The teacher's station window ("STUDENT"), where an observed station's
// screen is drawn; null when there is none.
plat::WindowTag* net_StudentWindow();

// Tests: every classroom state back to its start value, the mailslot
// pointer not owned.
void net_ResetForTest();
