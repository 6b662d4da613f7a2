/*
 * Sends and receives multi-line texts between classroom stations. net_SendText splits a text into
 * an open message, line messages and a close message, sent either to the whole workgroup or to
 * g_netTargetStation depending on g_netTextToAll. net_TextCommand checks each received part
 * against the mailslot's sender and files it in a fixed array of slots keyed by text id and
 * sender: open claims a free slot, lines append to its buffer, close marks it complete.
 * net_ShowNextText shows one complete text at a time in a read-only dialog, and its Answer button
 * opens the send dialog aimed at that sender.
 */
#include "control/transfer/classroom_texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "control/operator/operator_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/teacher_panel.h"
#include "platform/gui/textbox.h"
#include "platform/sys/bytes.h"

// Sender of the text shown last, copied before its dialog opens; an answer is sent to this name.
char g_netTextSender[16];
// Set while a received text's dialog is open so net_ShowNextText does not start a second one.
u8 g_netTextShown = 0;
// Set from the operator choosing Answer until the send dialog ends; it keeps a teacher in text
// mode.
u8 g_netAnswer = 0;

namespace {

constexpr u32 kTextMessageTo = 26;
constexpr u32 kTextMessageToAll = 27;
constexpr u32 kTextMessageFrom = 28;
constexpr u32 kTextFromTeacher = 83;
constexpr u32 kTextToTeacher = 86;
constexpr u32 kTextSend = 230;
constexpr u32 kTextCancel = 231;
constexpr u32 kTextClose = 232;
constexpr u32 kTextAnswer = 233;
constexpr i32 kAnswerButton = 101;

// Each slot holds one text from one sender, identified by that sender's text id.
NetTextSlot s_slots[NET_TEXT_SLOTS];
// Advanced for every net_SendText call, even for an empty text that sends nothing.
u32 s_textId = 0;      // texts this station sent
// Never restarted outside tests, so a receiver can drop a line whose serial repeats its last one.
u32 s_lineSerial = 0;  // lines this station sent since start

bool isTeacher() { return g_netRole == NET_ROLE_TEACHER; }

std::string languageText(u32 number) {
  char text[256];
  txt_LanguageText(number, text, sizeof text);
  return text;
}

void freeSlot(NetTextSlot& s) { s = NetTextSlot(); }

// [1][code][u32 text id]([u32 line serial])[sender][line]
void sendPart(u8 code, u32 serial, const char* line, size_t lineLength) {
  // The zeroed buffer supplies the NULs after the name and the line. With the name "PC7", an open
  // message is 2+4+4 = 10 bytes and a line "hi" is 2+4+4+4+3 = 17.
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, code};
  u32 n = 2;
  plat::PutU32(m + n, s_textId);
  n += 4;
  if (code == NET_CMD_TEXT_LINE) {
    plat::PutU32(m + n, serial);
    n += 4;
  }
  // The name is capped at 15 characters, so with its NUL it fits a 16-byte sender field.
  const size_t nameLength = strnlen(g_stationName, sizeof g_netTextSender - 1);
  std::memcpy(m + n, g_stationName, nameLength);
  n += u32(nameLength) + 1;
  if (code == NET_CMD_TEXT_LINE) {
    std::memcpy(m + n, line, lineLength);
    n += u32(lineLength) + 1;
  }
  if (g_netTextToAll) {
    net_WriteMailslot(g_netBroadcastPath, m, n);
  } else {
    net_SendToStation(g_netTargetStation, m, n);
  }
}

void openText(u32 id, const char* sender) {
  // A repeated open for the same id and sender keeps the text already being received.
  if (net_FindTextSlot(TEXT_RECEIVING, id, sender) >= 0) return;
  const i32 free = net_FindTextSlot(TEXT_FREE, -1, nullptr);
  if (free < 0) return;  // every slot busy: the text is lost
  NetTextSlot& s = s_slots[free];
  // If allocation fails the slot stays free, and the later lines and close find no receiving slot
  // and are ignored.
  s.buffer.reset(new (std::nothrow) char[NET_TEXT_BUFFER]);
  if (!s.buffer) return;
  s.buffer[0] = 0;
  std::snprintf(s.sender, sizeof s.sender, "%s", sender);
  s.length = 0;
  s.textId = id;
  // Serials sent start at 1, so the first line never matches this.
  s.lastSerial = 0;
  s.state = TEXT_RECEIVING;
}

void appendLine(u32 id, u32 serial, const char* sender, const char* line) {
  const i32 at = net_FindTextSlot(TEXT_RECEIVING, id, sender);
  if (at < 0) return;
  NetTextSlot& s = s_slots[at];
  // Only an immediate repeat of the last stored line is skipped.
  if (serial == s.lastSerial) return;
  const size_t n = std::strlen(line);
  // A line that would not fit with its NUL is skipped; shorter later lines can still be appended.
  if (s.length + n + 1 > NET_TEXT_BUFFER) return;
  std::memcpy(s.buffer.get() + s.length, line, n + 1);
  // The length leaves out the NUL, so the next line overwrites it and the buffer stays terminated.
  s.length = u16(s.length + n);
  s.lastSerial = serial;
}

void closeText(u32 id, const char* sender) {
  const i32 at = net_FindTextSlot(TEXT_RECEIVING, id, sender);
  if (at >= 0) s_slots[at].state = TEXT_COMPLETE;
  g_netTextToAll = 0;
}

// Dialog 102: true when the operator answers.
bool showTextDialog(const std::string& caption, const char* text) {
  plat::TextBoxSpec box;
  box.caption = caption;
  box.text = text;
  box.readOnly = true;
  // Close and Escape both return IDOK; only Answer returns kAnswerButton.
  box.buttons = {{plat::IDOK, languageText(kTextClose)}, {kAnswerButton, languageText(kTextAnswer)}};
  box.escapeId = plat::IDOK;
  return plat::TextBox(g_hwndMain, box) == kAnswerButton;
}

// Dialog 103: true with the typed text when the operator sends it.
bool askText(const std::string& caption, std::string& text) {
  plat::TextBoxSpec box;
  box.caption = caption;
  box.limit = NET_TEXT_EDIT_MAX;
  box.buttons = {{plat::IDOK, languageText(kTextSend)}, {plat::IDCANCEL, languageText(kTextCancel)}};
  if (plat::TextBox(g_hwndMain, box) != plat::IDOK) return false;
  text = box.text.substr(0, NET_TEXT_EDIT_MAX);
  return true;
}

std::string sendCaption() {
  if (!isTeacher()) return languageText(kTextToTeacher);
  if (g_netTextToAll) return languageText(kTextMessageToAll);
  return languageText(kTextMessageTo) + g_netTargetStation;
}

}  // namespace

// With id -1 and no sender this returns the first slot in the state; otherwise id and sender must
// both match. Returns -1 when none does.
i32 net_FindTextSlot(u8 state, i64 textId, const char* sender) {
  for (u32 i = 0; i < NET_TEXT_SLOTS; ++i) {
    const NetTextSlot& s = s_slots[i];
    if (s.state != state) continue;
    if (textId == -1 && !sender) return i32(i);
    if (i64(s.textId) == textId && sender && std::strcmp(s.sender, sender) == 0) return i32(i);
  }
  return -1;
}

void net_TextCommand(const u8* m, u32 length, const char* sender) {
  // Reading starts after the type and code bytes; any read past the end clears r.ok.
  NetReader r(m, length, 2);
  const u32 id = r.dword();
  const u32 serial = m[1] == NET_CMD_TEXT_LINE ? r.dword() : 0;
  const char* name = r.text();
  const char* line = m[1] == NET_CMD_TEXT_LINE ? r.text() : "";
  // A text names its sender; the mailslot has authenticated who sent it.
  if (!r.ok || std::strcmp(name, sender) != 0) return net_TraceDropped(m, length);
  if (isTeacher() && std::strcmp(sender, g_stationName) == 0) return;  // its own broadcast came back
  switch (m[1]) {
    case NET_CMD_TEXT_OPEN: openText(id, sender); break;
    case NET_CMD_TEXT_LINE: appendLine(id, serial, sender, line); break;
    case NET_CMD_TEXT_CLOSE: closeText(id, sender); break;
  }
}

void net_ShowNextText() {
  // The complete text stays in its slot and is shown on a later call once these conditions clear.
  if (g_netSending || net_ReceivingRequestedFiles() || g_netTextShown) return;
  const i32 at = net_FindTextSlot(TEXT_COMPLETE, -1, nullptr);
  if (at < 0) return;
  NetTextSlot& slot = s_slots[at];
  std::snprintf(g_netTextSender, sizeof g_netTextSender, "%s", slot.sender);
  // Without dialogs the text is discarded, though its sender is still recorded.
  if (g_netNoDialogs) return freeSlot(slot);
  const bool fromTeacher = !isTeacher() && std::strcmp(slot.sender, g_netTeacherName) == 0;
  const std::string caption = fromTeacher ? languageText(kTextFromTeacher) : languageText(kTextMessageFrom) + slot.sender;
  // A teacher whose focused child is the station window gets focus back there; otherwise the main
  // window gets it.
  const plat::HWND back = isTeacher() && g_frameFocusChild == g_hwndStudent && g_hwndStudent ? g_hwndStudent : g_hwndMain;
  g_netTextShown = 1;
  ++g_netDialogDepth;
  // The cycle runs on while the dialog is open: the slot stays busy (state
  // 2) until it is freed here, so no other text takes it meanwhile.
  const bool answer = showTextDialog(caption, slot.buffer.get());
  if (answer) {
    g_netAnswer = 1;
    std::snprintf(g_netTargetStation, sizeof g_netTargetStation, "%s", g_netTextSender);
    net_OpenSendTextDialog();
  }
  freeSlot(slot);
  --g_netDialogDepth;
  g_netTextShown = 0;
  app_ActivateMdiChild(back);
}

void net_SendText(const char* text) {
  // An empty text only uses up an id; no message is sent.
  ++s_textId;
  if (!text[0]) return;
  sendPart(NET_CMD_TEXT_OPEN, 0, nullptr, 0);
  // Lines longer than a line message go as several, so nothing is cut off.
  for (const char* p = text; *p;) {
    // Lines end at CR, LF or CRLF. "ab\r\n\ncd" goes as the lines "ab", "" and "cd"; a trailing
    // break adds no empty line.
    const size_t lineLength = std::strcspn(p, "\r\n");
    // An empty line goes as one empty message; a line of 2*NET_TEXT_LINE_MAX+1 characters goes as
    // three, the last holding one character, each with its own serial.
    for (size_t at = 0; at < lineLength || lineLength == 0; at += NET_TEXT_LINE_MAX) {
      sendPart(NET_CMD_TEXT_LINE, ++s_lineSerial, p + at, std::min<size_t>(NET_TEXT_LINE_MAX, lineLength - at));
      if (lineLength == 0) break;
    }
    p += lineLength;
    if (*p == '\r' && p[1] == '\n') ++p;
    if (*p) ++p;
  }
  sendPart(NET_CMD_TEXT_CLOSE, 0, nullptr, 0);
}

void net_OpenSendTextDialog() {
  std::string text;
  const bool send = askText(sendCaption(), text);
  if (send) net_SendText(text.c_str());
  // A teacher leaves text mode after sending, unless it answered.
  if (send && isTeacher() && !g_netAnswer && g_netTextMode) net_HandleTeacherCommand(PANEL_TEXT_MODE);
  // Both flags reset whether the text was sent or cancelled.
  g_netTextToAll = 0;
  g_netAnswer = 0;
}

void net_ClearTextSlots() {
  // Texts still being received are dropped as well.
  for (NetTextSlot& s : s_slots) freeSlot(s);
}

void net_ResetTextsForTest() {
  net_ClearTextSlots();
  g_netTextSender[0] = 0;
  g_netTextShown = g_netAnswer = 0;
  s_textId = s_lineSerial = 0;
}
