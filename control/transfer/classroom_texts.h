// Classroom texts: a short typed text from the teacher to one or all
// students, or from a student to its teacher, travelling as an open
// message, one message per line and a close message; shown once complete.
#pragma once
#include <memory>

#include "platform/sys/types.h"

constexpr u32 NET_TEXT_SLOTS = 20;
constexpr u32 NET_TEXT_BUFFER = 3000;  // a received text and its NUL
constexpr u32 NET_TEXT_EDIT_MAX = 1000;
constexpr u32 NET_TEXT_LINE_MAX = 199;  // characters of one line message
constexpr u32 NET_TEXT_DIALOG_SEND = 103;
constexpr u32 NET_TEXT_DIALOG_SHOW = 102;

enum NetTextState : u8 { TEXT_FREE = 0, TEXT_RECEIVING = 1, TEXT_COMPLETE = 2 };

struct NetTextSlot {
  char sender[16] = {};
  std::unique_ptr<char[]> buffer;  // NET_TEXT_BUFFER bytes while in use
  u16 length = 0;
  u32 textId = 0;
  u32 lastSerial = 0;
  u8 state = TEXT_FREE;
};

extern char g_netTextSender[16];  // sender of the text on display
extern u8 g_netTextShown;         // the display dialog is open
extern u8 g_netAnswer;            // the send dialog answers a received text

// The first slot of that state (with text id -1 and no sender any such
// slot, else one of that id and sender); -1 when there is none.
i32 net_FindTextSlot(u8 state, i64 textId, const char* sender);

// Commands 67-69 (layout checked) from the named station.
void net_TextCommand(const u8* message, u32 length, const char* sender);
// Once per poll: shows the first complete text.
void net_ShowNextText();
// Sends a typed text, one line message per line, to every station when
// g_netTextToAll is set, else to g_netTargetStation.
void net_SendText(const char* text);
// The send dialog for g_netTargetStation, or for all stations.
void net_OpenSendTextDialog();
// Every slot free (start-up).
void net_ClearTextSlots();

void net_ResetTextsForTest();
