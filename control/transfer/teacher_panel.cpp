/*
 * Runs the classroom panel window for both roles. The wanted enabled, held and text state of each
 * control is kept in s_items and pushed to the real control by showItem, so every change goes
 * through enable or setText. The teacher's buttons switch modes (g_netState 3 for demonstration, 2
 * for normal) and toggle control, text mode and request mode. They also pick stations on a paged
 * grid and send [1][code] command messages either to the broadcast mailslot or to single stations.
 * After each teacher command, showLatches applies the pressed look again. On WM_SIZE the layout is
 * computed from the panel size and kept in s_places for painting the frames. Only one panel exists
 * at a time, since s_panel is a single handle.
 */
#include "control/transfer/teacher_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/operator/operator_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/frame_window.h"
#include "control/shell/main_window.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_keys.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/classroom_seams.h"
#include "control/transfer/classroom_texts.h"
#include "control/transfer/screen_mirror.h"
#include "platform/gui/controls.h"
#include "platform/gui/gdi.h"
#include "platform/sys/bytes.h"

// Set while the teacher's keys go to the observed student; while it is set, the station buttons
// and keyboard-back are ignored.
u8 g_netControl = 0;
u8 g_netTextMode = 0;
u8 g_netRequestMode = 0;
u8 g_netTextToAll = 0;
// Cleared when the teacher's keys are monitored while it is not forwarding them, and set again by
// net_AllowTakeOver. restoreButtons re-enables take-over only while it is set.
u8 g_netTakeOverAllowed = 1;
// Index of the first station on the shown page, not a page number; it moves in steps of
// PANEL_STATIONS.
u16 g_netStationPage = 0;
// An empty name means nobody is observed; sendTo sends nothing then.
char g_netObservedStation[NET_NAME_BUFFER];
char g_netTargetStation[NET_NAME_BUFFER];
char g_netKeyboardStation[NET_NAME_BUFFER];

namespace {

// Texts of the language library.
constexpr u32 kTextKeyboardAt = 19;
constexpr u32 kTextDemonstrationCaption = 20;
constexpr u32 kTextStationCaption = 21;
constexpr u32 kTextStatusDemonstration = 22;
constexpr u32 kTextStatusNormal = 23;
constexpr u32 kTextStatusControl = 24;
constexpr u32 kTextStatusTextMode = 25;
constexpr u32 kTextStatusRequestMode = 65;
constexpr u32 kTextOwnControl = 17;
constexpr u32 kTextNobodyObserved = 18;
constexpr u32 kTextStudentStatus = 81;
// Longer station names are cut to this length on their buttons.
constexpr u32 kStationLabel = 10;  // characters of a name on its button

// The wanted state of one control. s_items is indexed by control id, so ids must stay below
// PANEL_CONTROL_COUNT.
struct PanelItem {
  bool enabled = false;
  bool held = false;
  std::string text;
};
PanelItem s_items[PANEL_CONTROL_COUNT];
plat::HWND s_panel = nullptr;
plat::HFONT s_font = nullptr;

// Texts on the teacher's controls and whether they start enabled.
struct ControlStart {
  u32 id;
  u32 text;
  bool enabled;
};
// Controls not listed here (the station buttons) start disabled with no text; net_ShowStationPage
// fills them in.
constexpr ControlStart kTeacherControls[] = {
    {PANEL_KEYBOARD_BACK, 17, false}, {PANEL_TEXT_TO_ALL, 59, false}, {PANEL_PAGE_BACK, 60, false},
    {PANEL_PAGE_NEXT, 61, false},     {PANEL_DEMONSTRATION, 10, true}, {PANEL_NORMAL, 11, true},
    {PANEL_CONTROL, 12, false},       {PANEL_TEXT_MODE, 14, true},     {PANEL_SEND_FILES, 16, true},
    {PANEL_REQUEST_MODE, 30, true},   {PANEL_TAKE_OVER, 70, true},     {PANEL_STATUS, 23, true},
};
// The student panel has only these three controls. Its text-mode button stays disabled until
// net_EnableSendText enables it.
constexpr ControlStart kStudentControls[] = {
    {PANEL_TEXT_MODE, 14, false},
    {PANEL_TAKE_OVER, 70, true},
    {PANEL_STATUS, kTextStudentStatus, true},
};

std::string languageText(u32 number) {
  char text[256];
  txt_LanguageText(number, text, sizeof text);
  // The text is cut to the 256-byte buffer.
  return text;
}

bool isTeacher() { return g_netRole == NET_ROLE_TEACHER; }

// Truncates to NET_NAME_BUFFER - 1 characters and always terminates the name.
void setName(char (&to)[NET_NAME_BUFFER], const char* from) { std::snprintf(to, sizeof to, "%s", from); }

// ---- What the panel shows -------------------------------------------------------------

void showItem(u32 id) {
  plat::HWND c = plat::GetDlgItem(s_panel, id);
  // Ids the panel has no control for (most teacher ids on the student panel) only update s_items.
  if (!c) return;
  char shown[256];
  plat::GetWindowText(c, shown, sizeof shown);
  // The text is replaced and repainted only when it differs, which avoids flicker on repeated
  // updates.
  if (s_items[id].text != shown) {
    plat::SetWindowText(c, s_items[id].text.c_str());
    plat::InvalidateRect(c, nullptr, false);
  }
  if (plat::IsWindowEnabled(c) != s_items[id].enabled) plat::EnableWindow(c, s_items[id].enabled);
  // The pressed state is sent on every update, whatever it was before.
  plat::SendMessage(c, plat::BM_SETSTATE, s_items[id].held ? 1 : 0, 0);
}

void enable(u32 id, bool on) {
  s_items[id].enabled = on;
  showItem(id);
}

void setText(u32 id, const std::string& text) {
  s_items[id].text = text;
  showItem(id);
}

void setStatus(u32 textNumber) { setText(PANEL_STATUS, languageText(textNumber)); }

// The latching buttons stay pressed while their mode is on.
void showLatches() {
  const struct {
    u32 id;
    bool on;
  } latches[] = {
      {PANEL_DEMONSTRATION, g_netState == 3}, {PANEL_NORMAL, g_netState == 2}, {PANEL_CONTROL, g_netControl != 0},
      {PANEL_TEXT_MODE, g_netTextMode != 0},  {PANEL_REQUEST_MODE, g_netRequestMode != 0},
  };
  for (const auto& l : latches) {
    // Only the teacher shows latched buttons; on a student panel they are always released.
    s_items[l.id].held = isTeacher() && l.on;
    showItem(l.id);
  }
}

void setCaption(plat::HWND window, const std::string& text) {
  if (plat::IsWindow(window)) plat::SetWindowText(window, text.c_str());
}

void activate(plat::HWND window) { app_ActivateMdiChild(window); }

// ---- Messages ----------------------------------------------------------------------------

void sendAll(u8 code) {
  const u8 m[2] = {NET_MSG_COMMAND, code};
  net_WriteMailslot(g_netBroadcastPath, m, sizeof m);
}

void sendTo(const char* station, u8 code) {
  if (!station[0]) return;  // nobody to address
  const u8 m[2] = {NET_MSG_COMMAND, code};
  net_SendToStation(station, m, sizeof m);
}

void sendSelf(u8 code) { sendTo(g_stationName, code); }

// [1][50][u32 mirror id], a new id each time.
void sendMirrorOn(const char* station) {
  // The id is incremented before it is sent, so each mirror start carries an id different from the
  // one before.
  u8 m[6] = {NET_MSG_COMMAND, NET_CMD_MIRROR_ON};
  plat::PutU32(m + 2, ++g_netMirrorId);
  net_SendToStation(station, m, sizeof m);
}

void sendCaptionToAll(const std::string& caption) {
  // The array is zero-filled, so the byte after the copied caption is 0. The length n + 3 covers
  // the two header bytes, the text and that terminator. The caption is clipped to NET_MESSAGE_MAX
  // - 3 characters.
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_CAPTION};
  const size_t n = std::min<size_t>(caption.size(), NET_MESSAGE_MAX - 3);
  std::memcpy(m + 2, caption.data(), n);
  net_WriteMailslot(g_netBroadcastPath, m, u32(n + 3));
}

// Every student shows the teacher's screen; the teacher records it and runs
// the keys that come back from the station holding the keyboard.
void demonstrateTo(const char* keyboardStation, bool clearKeys) {
  // Every station first drops its current mode. Then all of them show the mirror, and only after
  // that does this station start recording.
  sendAll(NET_CMD_ALL_OFF);
  sendAll(NET_CMD_REMOTE_DISPLAY);
  sendMirrorOn(g_stationName);
  if (clearKeys) sendAll(NET_CMD_CLEAR_KEYS);
  // With no keyboard station named, the teacher forwards keys to itself.
  sendTo(keyboardStation[0] ? keyboardStation : g_stationName, NET_CMD_KEY_FORWARD);
  sendSelf(NET_CMD_KEY_MONITOR);
  setName(g_netKeyboardStation, keyboardStation);
}

// ---- Buttons ------------------------------------------------------------------------------

const NetStation* stationOnPage(u32 button) { return net_StationAt(g_netStationPage + button); }

// Returns from control to observing. The observed station gets a new mirror start and works
// locally again, and the teacher stops forwarding keys and shows the mirrored screen.
void controlOff() {
  g_netControl = 0;
  setStatus(kTextStatusNormal);
  enable(PANEL_NORMAL, true);
  activate(g_hwndMain);
  sendTo(g_netObservedStation, NET_CMD_ALL_OFF);
  // Guarded here because sendMirrorOn, unlike sendTo, does not skip an empty name.
  if (g_netObservedStation[0]) sendMirrorOn(g_netObservedStation);
  sendTo(g_netObservedStation, NET_CMD_LOCAL_WORK);
  g_netKeyForwarding = 0;
  g_netRemoteDisplay = 1;
}

// The teacher's keys now go to the observed student, whose window is activated. The student is
// told to monitor those keys.
void controlOn() {
  g_netControl = 1;
  setStatus(kTextStatusControl);
  enable(PANEL_NORMAL, false);
  activate(g_hwndStudent);
  g_netKeyForwarding = 1;
  sendTo(g_netObservedStation, NET_CMD_KEY_MONITOR);
  net_ClearKeyHistory();
}

void demonstration() {
  // Pressing demonstration again while it is on does nothing.
  if (g_netState == 3) return;
  // Cleared before controlOff, so that controlOff addresses no student: its sendTo calls see an
  // empty name and its mirror start is skipped.
  g_netObservedStation[0] = 0;
  if (g_netControl) controlOff();
  g_netState = 3;
  setStatus(kTextStatusDemonstration);
  setCaption(g_hwndStudent, languageText(kTextNobodyObserved));
  plat::InvalidateRect(g_hwndStudent, nullptr, true);
  enable(PANEL_KEYBOARD_BACK, false);
  enable(PANEL_CONTROL, false);
  demonstrateTo("", true);
  sendCaptionToAll(languageText(kTextDemonstrationCaption));
}

void normalMode() {
  // Already in normal mode: nothing is sent again.
  if (g_netState == 2) return;
  g_netState = 2;
  g_netObservedStation[0] = 0;
  g_netKeyboardStation[0] = 0;
  setStatus(kTextStatusNormal);
  enable(PANEL_KEYBOARD_BACK, false);
  setCaption(g_hwndMain, languageText(kTextOwnControl));
  setCaption(g_hwndStudent, languageText(kTextNobodyObserved));
  sendAll(NET_CMD_CLEAR_KEYS);
  sendAll(NET_CMD_ALL_OFF);
  sendAll(NET_CMD_LOCAL_WORK);
  sendAll(NET_CMD_REPAINT);
}

// Leaving text or request mode: the buttons of the current mode come back.
void restoreButtons(u32 first, u32 second) {
  enable(PANEL_TEXT_TO_ALL, false);
  enable(PANEL_DEMONSTRATION, true);
  enable(first, true);
  enable(second, true);
  if (g_netTakeOverAllowed) enable(PANEL_TAKE_OVER, true);
  if (g_netState == 2) {
    setStatus(g_netControl ? kTextStatusControl : kTextStatusNormal);
    if (!g_netControl) enable(PANEL_NORMAL, true);
    if (g_netObservedStation[0]) enable(PANEL_CONTROL, true);
    return;
  }
  setStatus(kTextStatusDemonstration);
  enable(PANEL_NORMAL, true);
  // Keyboard-back returns only while the teacher is not forwarding keys itself.
  if (!g_netKeyForwarding) enable(PANEL_KEYBOARD_BACK, true);
}

void textMode() {
  // A toggle: the second press leaves text mode through restoreButtons.
  g_netTextMode = !g_netTextMode;
  if (!g_netTextMode) return restoreButtons(PANEL_SEND_FILES, PANEL_REQUEST_MODE);
  setStatus(kTextStatusTextMode);
  enable(PANEL_KEYBOARD_BACK, false);
  enable(PANEL_TEXT_TO_ALL, true);
  // Only text-to-all, the page buttons and the station buttons stay usable, so a station click
  // opens the text dialog.
  for (u32 id : {PANEL_DEMONSTRATION, PANEL_NORMAL, PANEL_CONTROL, PANEL_SEND_FILES, PANEL_REQUEST_MODE, PANEL_TAKE_OVER})
    enable(id, false);
}

void requestMode() {
  // Also a toggle. Unlike text mode, it disables the request button itself, so request mode ends
  // only after a station is picked.
  g_netRequestMode = !g_netRequestMode;
  if (!g_netRequestMode) return restoreButtons(PANEL_TEXT_MODE, PANEL_SEND_FILES);
  setStatus(kTextStatusRequestMode);
  for (u32 id : {PANEL_KEYBOARD_BACK, PANEL_DEMONSTRATION, PANEL_NORMAL, PANEL_CONTROL, PANEL_TEXT_MODE,
                 PANEL_SEND_FILES, PANEL_TAKE_OVER})
    enable(id, false);
}

// Gives the keyboard back to the teacher. demonstrateTo with an empty name sends key forwarding to
// this station. The students' keys are not cleared here.
void keyboardBack() {
  demonstrateTo("", false);
  sendCaptionToAll(languageText(kTextDemonstrationCaption));
  enable(PANEL_KEYBOARD_BACK, false);
  net_ClearKeyHistory();
}

void observe(const char* station) {
  enable(PANEL_CONTROL, true);
  // The previous observed station is released before the name is replaced; sendTo skips this when
  // nobody was observed.
  sendTo(g_netObservedStation, NET_CMD_ALL_OFF);
  sendTo(g_netObservedStation, NET_CMD_LOCAL_WORK);
  setName(g_netObservedStation, station);
  // Resets the replay counter to the kNoPacket value before the new mirror starts.
  g_netLastPacket = -1;
  g_netLocalWork = g_netRemoteDisplay = 1;
  g_mirrorRecording = g_netKeyForwarding = g_netKeyMonitoring = 0;
  sendMirrorOn(station);
  setCaption(g_hwndStudent, languageText(kTextStationCaption) + station);
  net_ClearKeyHistory();
}

void stationButton(u32 button) {
  const NetStation* node = stationOnPage(button);
  if (!node) return;
  setName(g_netTargetStation, node->name);
  // The modes take precedence in this order: text mode, then request mode, then the normal state,
  // then demonstration.
  if (g_netTextMode) return net_OpenSendTextDialog();
  if (g_netRequestMode) {
    net_OpenRequestFilesDialog(g_netTargetStation);
    return requestMode();  // the request was made: request mode ends
  }
  if (g_netState == 2) {
    // Clicking the already observed station does nothing.
    if (std::strcmp(node->name, g_netObservedStation) != 0) observe(node->name);
    return;
  }
  // Picking its own station in demonstration only updates the caption and keyboard-back; no
  // messages are sent.
  if (std::strcmp(node->name, g_stationName) != 0) {
    demonstrateTo(node->name, false);
    sendCaptionToAll(languageText(kTextKeyboardAt) + node->name);
  }
  setCaption(g_hwndMain, languageText(kTextKeyboardAt) + node->name);
  enable(PANEL_KEYBOARD_BACK, true);
}

void page(i32 step) {
  const i32 next = i32(g_netStationPage) + step;
  // A step that would go below 0 or past the last station is ignored, so the next page exists only
  // when there are more stations than the current start index.
  if (next < 0 || u32(next) >= net_StationCount()) return;
  g_netStationPage = u16(next);
  net_ShowStationPage();
}

// ---- Windows ------------------------------------------------------------------------------

void makeFont(i32 height, i32 width) {
  // The old font is deleted before a new one is made, and every existing control is switched to
  // the new font.
  if (s_font) plat::DeleteObject(s_font);
  plat::LOGFONT lf;
  // The height is clamped to at least 1 and negated, which in a LOGFONT requests a character
  // height rather than a cell height.
  lf.lfHeight = -std::max(height, 1);
  lf.lfWidth = std::max(width, 1);
  std::strcpy(lf.lfFaceName, "ARIAL");
  s_font = plat::CreateFontIndirect(&lf);
  for (u32 id = 0; id < PANEL_CONTROL_COUNT; ++id)
    if (plat::HWND c = plat::GetDlgItem(s_panel, id)) plat::SendMessage(c, plat::WM_SETFONT, plat::WPARAM(s_font), 1);
}

void createControl(u32 id) {
  const char* cls = id == PANEL_STATUS ? plat::kStaticClass : plat::kButtonClass;
  const u32 style = plat::WS_CHILD | plat::WS_VISIBLE | (id == PANEL_STATUS ? plat::SS_CENTER : 0);
  // Created at 10x10 at the origin; the first WM_SIZE places it.
  plat::CreateControl(cls, s_items[id].text.c_str(), style, 0, 0, 10, 10, s_panel, id);
  showItem(id);
}

// Read by paintTeacher to draw the frames around the mode columns.
plat::RECT s_places[PANEL_CONTROL_COUNT];  // where the layout put each control

void place(u32 id, i32 x, i32 y, i32 w, i32 h) {
  s_places[id] = {x, y, x + w, y + h};
  plat::SetWindowPos(plat::GetDlgItem(s_panel, id), x, y, w, h, plat::SWP_NOZORDER);
}

// The grid of station buttons in the middle, the mode columns at the left.
void layOutTeacher(i32 W, i32 H) {
  plat::RECT frame{0, 0, W, H};
  if (plat::IsWindow(g_hwndFrame)) plat::GetClientRect(g_hwndFrame, &frame);
  const i32 frameWidth = std::max(frame.right, W);
  const i32 F = frameWidth / 2 - 15;
  const i32 bh = (7 * H / 10 - 16) / 5, bw = (F - 17) / 4;
  const i32 gridX = F - 18 * frameWidth / 100, gridY = 15 * H / 100;
  for (u32 i = 0; i < PANEL_STATIONS; ++i)
    place(i, gridX + i32(i / 5) * (bw + 4), gridY + i32(i % 5) * (bh + 3), bw, bh);
  // The row keeps its distance under the grid as far as the panel allows.
  const i32 rowY = std::min(gridY + 5 * (bh + 3) - 3 + 18, H - bh - 3);
  // The four bottom-row controls are taken as the consecutive ids starting at PANEL_KEYBOARD_BACK.
  for (u32 k = 0; k < 4; ++k) place(PANEL_KEYBOARD_BACK + k, gridX + i32(k) * (bw + 4), rowY, bw, bh);
  const i32 ch = H / 7, cw = 3 * H / 7, colEnd = 19 * W / 100 - 8;
  const u32 column[] = {PANEL_SEND_FILES, PANEL_REQUEST_MODE, PANEL_TAKE_OVER, PANEL_TEXT_MODE};
  const i32 colTop = gridY;
  // Text mode sits apart from the file buttons, under the separator line.
  for (u32 k = 0; k < 4; ++k) place(column[k], colEnd - cw, colTop + i32(k) * (ch + 4) + (k == 3 ? 8 : 0), cw, ch);
  const i32 mw = i32(3.4 * H / 7);
  // The three mode buttons are taken as the consecutive ids starting at PANEL_DEMONSTRATION,
  // placed just right of the file column.
  for (u32 k = 0; k < 3; ++k) place(PANEL_DEMONSTRATION + k, 19 * W / 100, colTop + i32(k) * (ch + 4), mw, ch);
  const i32 statusX = 19 * W / 100 - cw - 12;
  // The status line spans from statusX to the grid's right edge. In the example it is at x 93, 692
  // wide.
  place(PANEL_STATUS, statusX, 5, gridX + 4 * (bw + 4) - 4 - statusX, bh - 5);
  makeFont(7 * bh / 10, bw / 16);
}

void layOutStudent(i32 W, i32 H) {
  // Two rows of height a. Example with W 800 and H 60: a is 24 and b is 104, so the status is 416
  // wide at x 379.
  const i32 a = (H - 12) / 2, b = 13 * W / 100;
  place(PANEL_STATUS, W - 4 * b - 5, 4, 4 * b, a);
  place(PANEL_TEXT_MODE, 5, 4, b, a);
  place(PANEL_TAKE_OVER, 5, 4 + a + 5, b, a);
  makeFont(7 * a / 10, (b - 16) / 14);
}

// The frames around the mode columns.
void paintTeacher(plat::HWND hwnd) {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd, &ps);
  plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_PEN));
  plat::SelectObject(dc, plat::GetStockObject(plat::NULL_BRUSH));
  auto frameOf = [&](u32 first, u32 last, bool separator) {
    const plat::RECT& a = s_places[first];
    const plat::RECT& b = s_places[last];
    // Each frame runs 4 pixels outside the span from the first control to the last.
    const i32 l = std::min(a.left, b.left) - 4, t = a.top - 4, r = std::max(a.right, b.right) + 4, bottom = b.bottom + 4;
    plat::Rectangle(dc, l, t, r, bottom);
    if (!separator) return;
    // The separator lies halfway between the take-over button and the text-mode button.
    const i32 y = (s_places[PANEL_TAKE_OVER].bottom + s_places[PANEL_TEXT_MODE].top) / 2;
    plat::MoveToEx(dc, l, y, nullptr);
    plat::LineTo(dc, r, y);
  };
  frameOf(PANEL_SEND_FILES, PANEL_TEXT_MODE, true);
  frameOf(PANEL_DEMONSTRATION, PANEL_CONTROL, false);
  plat::EndPaint(hwnd, &ps);
}

// A click on a latching button whose mode is on only gives the focus back.
bool swallowedClick(u32 id) {
  return (id == PANEL_DEMONSTRATION && g_netState == 3) || (id == PANEL_NORMAL && g_netState == 2);
}

plat::LRESULT commonPanelMessage(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // Frees the font and forgets the panel, then still passes the message on.
  if (msg == plat::WM_DESTROY) {
    if (s_font) plat::DeleteObject(s_font);
    s_font = nullptr;
    s_panel = nullptr;
  }
  if (msg == plat::WM_MOVE) app_KeepLayoutPlace(hwnd);
  return plat::DefMDIChildProc(hwnd, msg, wParam, lParam);
}

void startItems(const ControlStart* start, size_t count) {
  for (PanelItem& item : s_items) item = PanelItem();
  // Everything is reset first, so ids missing from the table end up disabled with no text.
  for (size_t i = 0; i < count; ++i) s_items[start[i].id] = {start[i].enabled, false, languageText(start[i].text)};
}

}  // namespace

void net_HandleTeacherCommand(u32 id) {
  // While control is on, the station buttons and keyboard-back are ignored, unless text or request
  // mode is active.
  const bool stationsFree = !g_netControl || g_netTextMode || g_netRequestMode;
  if (id < PANEL_STATIONS) {
    if (stationsFree) stationButton(id);
  } else {
    switch (id) {
      case PANEL_KEYBOARD_BACK:
        if (stationsFree) keyboardBack();
        break;
      case PANEL_TEXT_TO_ALL:
        g_netTextToAll = 1;
        net_OpenSendTextDialog();
        break;
      case PANEL_PAGE_BACK: page(-i32(PANEL_STATIONS)); break;
      case PANEL_PAGE_NEXT: page(PANEL_STATIONS); break;
      case PANEL_DEMONSTRATION: demonstration(); break;
      case PANEL_NORMAL: normalMode(); break;
      case PANEL_CONTROL: g_netControl ? controlOff() : controlOn(); break;
      case PANEL_TEXT_MODE: textMode(); break;
      case PANEL_SEND_FILES:
        // Ignored while a send is still running.
        if (!g_netSending) net_OpenSendFilesDialog();
        break;
      case PANEL_REQUEST_MODE: requestMode(); break;
      case PANEL_TAKE_OVER: net_OpenTakeOverDialog(); break;
    }
  }
  // Applied after every command, including ignored ones.
  showLatches();
}

void net_ShowStationPage() {
  for (u32 i = 0; i < PANEL_STATIONS; ++i) {
    const NetStation* node = stationOnPage(i);
    // Slots beyond the last station get empty text and are disabled.
    s_items[i].text = node ? std::string(node->name).substr(0, kStationLabel) : "";
    enable(i, node != nullptr);
  }
}

// A station joined or left the list.
void net_RedrawStationPage() {
  const u32 count = net_StationCount();
  // Both page buttons are enabled only when the stations do not fit on one page.
  enable(PANEL_PAGE_BACK, count > PANEL_STATIONS);
  enable(PANEL_PAGE_NEXT, count > PANEL_STATIONS);
  // A page left empty would strand the teacher: the page buttons may be
  // disabled now.
  while (g_netStationPage > 0 && g_netStationPage >= count) g_netStationPage -= PANEL_STATIONS;
  net_ShowStationPage();
}

void net_StationLeft(const char* name) {
  // Only the departure of the observed station matters. Its picture is blacked out and the
  // observation is cleared.
  if (std::strcmp(name, g_netObservedStation) != 0) return;
  if (plat::IsWindow(g_hwndStudent)) {
    plat::RECT r;
    plat::GetClientRect(g_hwndStudent, &r);
    plat::HDC dc = plat::GetDC(g_hwndStudent);
    plat::SelectObject(dc, plat::GetStockObject(plat::BLACK_BRUSH));
    plat::Rectangle(dc, 0, 0, r.right + 1, r.bottom + 1);
    plat::ReleaseDC(g_hwndStudent, dc);
  }
  setCaption(g_hwndStudent, languageText(kTextNobodyObserved));
  net_ClearKeyHistory();
  g_netObservedStation[0] = 0;
}

void net_EnableSendText(bool on) { enable(PANEL_TEXT_MODE, on); }

void net_SetPanelStatus(u32 textNumber) {
  const std::string text = languageText(textNumber);
  // Re-setting the same text is skipped.
  if (s_items[PANEL_STATUS].text != text) setText(PANEL_STATUS, text);
}

void net_AllowTakeOver() {
  enable(PANEL_TAKE_OVER, true);
  // Only the teacher keeps the flag that restoreButtons consults.
  if (isTeacher()) g_netTakeOverAllowed = 1;
}

void net_KeysMonitored() {
  // A student shows texts 85 and 84 and loses take-over.
  if (!isTeacher()) {
    char caption[256];
    txt_LanguageText(85, caption, sizeof caption);
    if (plat::IsWindow(g_hwndMain)) plat::SetWindowText(g_hwndMain, caption);
    net_SetPanelStatus(84);
    enable(PANEL_TAKE_OVER, false);
    return;
  }
  // While the teacher forwards keys, being monitored leaves take-over as it is.
  if (g_netKeyForwarding) return;
  enable(PANEL_TAKE_OVER, false);
  g_netTakeOverAllowed = 0;
}

void net_RemoteDisplayShown() {
  net_SetPanelStatus(82);
  enable(PANEL_TAKE_OVER, false);
}

void net_ReturnFocus() {
  // The student window gets the focus only for the teacher in control; every other case activates
  // the main window.
  activate(isTeacher() && g_netControl ? g_hwndStudent : g_hwndMain);
}

// Ids outside the table read as disabled, released and empty.
bool net_PanelEnabled(u32 id) { return id < PANEL_CONTROL_COUNT && s_items[id].enabled; }
bool net_PanelHeld(u32 id) { return id < PANEL_CONTROL_COUNT && s_items[id].held; }
const char* net_PanelText(u32 id) { return id < PANEL_CONTROL_COUNT ? s_items[id].text.c_str() : ""; }

plat::LRESULT net_TeacherPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_CREATE:
      s_panel = hwnd;
      startItems(kTeacherControls, std::size(kTeacherControls));
      // Every id gets a control, including the station buttons that startItems left empty.
      for (u32 id = 0; id < PANEL_CONTROL_COUNT; ++id) createControl(id);
      net_ShowStationPage();
      showLatches();
      return 0;
    // The low and high words of lParam give the client width and height. The break passes the
    // message on to the common handling.
    case plat::WM_SIZE: layOutTeacher(plat::LOWORD(u64(lParam)), plat::HIWORD(u64(lParam))); break;
    case plat::WM_PAINT: paintTeacher(hwnd); return 0;
    case plat::WM_LBUTTONDOWN:
      // A click on the panel background hands the focus back, unless the student window is
      // maximised.
      if (!app_StudentWindowMaximised()) net_ReturnFocus();
      return 0;
    case plat::WM_COMMAND: {
      const u32 id = plat::LOWORD(wParam);
      // The comma expression returns 0 after the focus is given back.
      if (swallowedClick(id)) return net_ReturnFocus(), 0;
      net_HandleTeacherCommand(id);
      return 0;
    }
  }
  return commonPanelMessage(hwnd, msg, wParam, lParam);
}

plat::LRESULT net_StationPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_CREATE:
      s_panel = hwnd;
      startItems(kStudentControls, std::size(kStudentControls));
      for (u32 id : {PANEL_TEXT_MODE, PANEL_TAKE_OVER, PANEL_STATUS}) createControl(id);
      return 0;
    case plat::WM_SIZE: layOutStudent(plat::LOWORD(u64(lParam)), plat::HIWORD(u64(lParam))); break;
    // The student panel never keeps the focus; it passes it on to the main window.
    case plat::WM_SETFOCUS: activate(g_hwndMain); return 0;
    case plat::WM_COMMAND:
      if (plat::LOWORD(wParam) == PANEL_TEXT_MODE) {
        // A student's text always goes to its teacher.
        setName(g_netTargetStation, g_netTeacherName);
        net_OpenSendTextDialog();
      }
      if (plat::LOWORD(wParam) == PANEL_TAKE_OVER) net_OpenTakeOverDialog();
      return 0;
  }
  return commonPanelMessage(hwnd, msg, wParam, lParam);
}

void net_PanelStartNormalMode() {
  // Goes through the full command path, so the latches are updated too; normalMode does nothing
  // when the state is already 2.
  net_HandleTeacherCommand(PANEL_NORMAL);
}

void net_ResetPanelForTest() {
  // Resets only the globals and s_items, for the role currently set; the windows are left alone.
  g_netControl = g_netTextMode = g_netRequestMode = g_netTextToAll = 0;
  g_netTakeOverAllowed = 1;
  g_netStationPage = 0;
  g_netObservedStation[0] = g_netTargetStation[0] = g_netKeyboardStation[0] = 0;
  if (isTeacher()) {
    startItems(kTeacherControls, std::size(kTeacherControls));
  } else {
    startItems(kStudentControls, std::size(kStudentControls));
  }
}
