// Take-over of received files: the receive folder "MAIL" holds what the
// classroom sent until the operator takes files over into the program
// folder (asking before each overwrite) or deletes them.
#pragma once
#include <string>

#include "platform/gui/dialog.h"
#include "platform/sys/types.h"

// Answer of the overwrite question; lives for one take-over.
constexpr u8 NET_OVERWRITE_NO = 0, NET_OVERWRITE_YES = 1, NET_OVERWRITE_ALL = 2;
extern u8 g_netOverwriteAnswer;

// Controls of the overwrite question.
constexpr u32 NET_DLG_QUESTION = 100;
constexpr u32 NET_DLG_YES_TO_ALL = 101;

// Dialog 104 at the end of a transfer: the files it brought. `station`
// names the station the teacher fetched them from ("" none).
void net_ShowReceivedFiles(const char* station);
void net_ReceivedFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam);

// The take-over button of the teacher's and the student's panel: dialog
// 106. Outside reset state text 120 refuses it (false).
bool net_OpenTakeOverDialog();
void net_TakeOverFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam);
// Dialog 110 for one file that exists already; sets g_netOverwriteAnswer.
void net_AskOverwrite(const char* name);
void net_OverwriteDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam);
// The question broken into lines of at most 56 characters, twice at most.
std::string net_BreakQuestion(const std::string& text);

// Takes one received file over, asking first when it would replace one;
// false when its copy failed (the received file stays).
bool net_TakeOverFile(const char* name);
