// Neighbours of the classroom transport that are not built yet: the station
// page and panel, the key sharing and the received texts.
// classroom_seams.cpp holds minimal stand-ins; their owners replace the
// definitions and keep these declarations.
#pragma once
#include "platform/gui/gui.h"
#include "platform/sys/types.h"

// Station page and panel.
void net_RedrawStationPage();
// The station that left is the one observed: its window is cleared.
void net_StationLeft(const char* name);
void net_EnableSendText(bool enable);
void net_SetPanelStatus(u32 textNumber);
// After "all off": the take-over button (student) or button 30 (teacher).
void net_AllowTakeOver();
void net_ShowViewWindow();
// A student repaints its whole screen at the next menu cycle.
void net_RequestRepaint();

// Key sharing: commands 51, 53, 84 and type-2 messages (checked layout).
void net_KeyCommand(u8 code);
void net_KeyMessage(const u8* message, u32 length, const char* sender);

// Received texts: commands 67-69 (checked layout) and the next text shown.
void net_TextCommand(const u8* message, u32 length, const char* sender);
void net_ShowNextText();

// Windows of the classroom frame: the panel ("Control", the teacher's or a
// student's) and the key history ("Key"), and the key icons they show;
// net_LoadKeyIcons gives 0 when the icons cannot be loaded.
plat::LRESULT net_TeacherPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT net_StationPanelWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
plat::LRESULT net_KeyHistoryWndProc(plat::HWND hwnd, u32 msg, plat::WPARAM wParam, plat::LPARAM lParam);
i32 net_LoadKeyIcons();
// Start of the main loop on a teacher, g_netState 3 meanwhile: the panel
// takes demonstration as its mode and has its normal-mode button clicked.
void net_PanelStartNormalMode();
// The file transfer's dialogs that the panels open.
#include "control/transfer/classroom_files.h"
#include "control/transfer/take_over.h"
