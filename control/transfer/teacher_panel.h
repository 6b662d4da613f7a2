// The classroom panels ("Control"): the teacher's station list with its
// modes (observe a student, control it, demonstrate the own screen, hand the
// keyboard to a student, texts and files) and a student's small panel.
//
// The panel's buttons are numbered as the commands they send; every mode is
// a fixed sequence of classroom commands. The state of the buttons is kept
// here whether or not the panel window exists.
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// Panel controls: 0-19 the stations of the page shown, then these.
enum NetPanelControl : u32 {
  PANEL_STATIONS = 20,  // station buttons per page
  PANEL_KEYBOARD_BACK = 20,
  PANEL_TEXT_TO_ALL = 21,
  PANEL_PAGE_BACK = 22,
  PANEL_PAGE_NEXT = 23,
  PANEL_DEMONSTRATION = 24,
  PANEL_NORMAL = 25,
  PANEL_CONTROL = 26,
  PANEL_TEXT_MODE = 27,  // on a student: send a text to the teacher
  PANEL_SEND_FILES = 28,
  PANEL_REQUEST_MODE = 29,
  PANEL_TAKE_OVER = 30,
  PANEL_STATUS = 31,
  PANEL_CONTROL_COUNT = 32,
};

constexpr u32 NET_NAME_BUFFER = 16;  // 15 characters and the NUL

// Teacher mode state (g_netState 2 normal, 3 demonstration: app_globals.h).
extern u8 g_netControl;        // the teacher's keys drive the observed station
extern u8 g_netTextMode;       // a station button opens the send-text dialog
extern u8 g_netRequestMode;    // a station button opens the request-files dialog
extern u8 g_netTextToAll;      // the send-text dialog addresses all stations
extern u8 g_netTakeOverAllowed;
extern u16 g_netStationPage;   // index of the first station shown, a multiple of 20
extern char g_netObservedStation[NET_NAME_BUFFER];
extern char g_netTargetStation[NET_NAME_BUFFER];
// Demonstration: the student whose keys drive the teacher ("" the teacher).
extern char g_netKeyboardStation[NET_NAME_BUFFER];

// A click on panel control `id` (the window's WM_COMMAND).
void net_HandleTeacherCommand(u32 id);
void net_ShowStationPage();

// What the panel shows, window or not.
bool net_PanelEnabled(u32 id);
bool net_PanelHeld(u32 id);  // a latching button drawn pressed
const char* net_PanelText(u32 id);

// Command 53 arrived: the take-over button waits until the teacher lets go.
void net_KeysMonitored();
// Command 52 arrived on a student: the panel says the teacher's screen is
// shown and the take-over button waits until the teacher lets go.
void net_RemoteDisplayShown();
// The focus goes back to where the keys belong: the station window while
// the teacher controls a station, else the main window.
void net_ReturnFocus();

plat::LRESULT net_TeacherPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT net_StationPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
// Start of the teacher's main loop: the panel starts in normal mode.
void net_PanelStartNormalMode();

// Tests: the panel and the teacher's modes back to the start.
void net_ResetPanelForTest();
