/*
 * Lets the operator review what the classroom put in the receive folder and either move it into
 * the program folder or delete it, through three dialogs. Dialog 104 only lists the files modified
 * since g_netTransferStart. Dialog 106 lists the program files waiting there plus a tool-data
 * checkbox, and its take-over button runs net_TakeOverFile on each chosen name. When a target
 * already exists, net_TakeOverFile asks through dialog 110. g_netOverwriteAnswer is the state
 * these steps share: it is reset to "no" when dialog 106 opens, set by each question, and read for
 * every later file, so "yes to all" silences the remaining questions of that take-over.
 */
#include "control/transfer/take_over.h"

#include <strings.h>

#include <vector>

#include "control/operator/editor.h"
#include "control/operator/program_softkeys.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/main_window.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_files.h"
#include "control/transfer/classroom_net.h"
#include "platform/sys/files.h"

// Reset to NET_OVERWRITE_NO on each WM_INITDIALOG of dialog 106, so an earlier "yes to all" never
// carries into a new take-over.
u8 g_netOverwriteAnswer = NET_OVERWRITE_NO;

namespace {

constexpr u32 kTextWriteError = 5, kTextFilesReceived = 66, kTextFilesFrom = 67, kTextOverwrite = 90;
constexpr u32 kTextResetOnly = 120, kCaptionDelete = 122, kTextDelete = 123, kTextDamaged = 201;
constexpr u32 kCaptionNote = 118, kCaptionTransfer = 121, kCaptionError = 58;
// Ours: captions of the dialogs' controls.
constexpr u32 kTextToolData = 222, kTextCancel = 231, kTextTakeOver = 225;
constexpr u32 kTextYes = 226, kTextNo = 227, kTextYesToAll = 228, kTextOk = 229;
// Width of one line of the overwrite question, shared by cutLine and net_BreakQuestion.
constexpr size_t kQuestionLine = 56;

// State of the list's "all" entry in dialog 106. It is rebuilt on every WM_INITDIALOG and passed
// with the dialog to net_SelectedLines and net_AllEntryChanged.
NetAllEntry s_takeOverAll;
// Recorded when dialog 106 opens and read only when it ends, to give the focus back to the window
// that had it.
bool s_stationWindowHadFocus = false;
// Set by net_AskOverwrite before the dialog is shown, because the dialog procedure receives only
// the dialog and needs the name when it builds its text.
std::string s_overwriteName;

// Case-insensitive, so "PART.MPF" and "part.mpf" count as the same program.
bool sameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
void setCursor(u32 id) { plat::SetCursor(plat::LoadCursor(id)); }

// Plain concatenation; no separator is inserted between the folder and the name.
std::string receivedPath(const std::string& name) { return net_ReceiveFolder() + name; }

// The editor reads a replaced program again; a pending save of its old
// lines would write them over the new file.
void refreshEditor(const char* name) {
  EditorBuffer* b = g_curEditBuffer;
  // Only the buffer currently in the editor is touched, and only when it holds the replaced
  // program.
  if (!b || !sameName(b->name, name)) return;
  ed_FreeLines();
  b->windowStart = b->windowEnd = b->targetPosition = 0;
  b->cursorColumn = 0;
  // Sets reload and clears dirty in one assignment, so the stale lines are neither kept nor saved.
  b->flags = u16((b->flags | EDF_RELOAD) & ~EDF_DIRTY);
}

void reselectProgram(const char* name) {
  const ChannelRecord* ch = chn_OperatorChannel();
  // The selection is posted again only when the operator channel is in reset and has a program
  // selected, and that program is the replaced one.
  if (!ch || !(ch->statusFlags & chbits::STATUS_PROGRAM_SELECTED) || !(ch->stateBits & chbits::STATE_RESET)) return;
  if (!sameName(ch->sd.selectedProgram(), name)) return;
  sk_PostSelectProgram(name);
}

// Button 1 of dialog 106.
void takeOverChosen(plat::Dialog& d) {
  setCursor(plat::IDC_WAIT);
  std::string failed;
  // Failed names are joined into one list, for example "A, B", and shown once after the loop, not
  // in one box per file.
  for (const std::string& name : net_SelectedLines(d, s_takeOverAll))
    if (!net_TakeOverFile(name.c_str())) failed += (failed.empty() ? "" : ", ") + name;
  if (d.isChecked(NET_DLG_TOOL_DATA)) {
    const std::string snapshot = receivedPath(ToolSnapshotFile);
    // The snapshot file is deleted only after it was read; a damaged one stays in the folder and
    // is reported under its name.
    if (net_ReadToolSnapshot(snapshot.c_str())) {
      plat::DeleteFile(snapshot.c_str());
    } else {
      net_MessageBox(kTextDamaged, ToolSnapshotFile, kCaptionError, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    }
  }
  setCursor(plat::IDC_ARROW);
  if (!failed.empty()) net_MessageBox(kTextWriteError, failed.c_str(), kCaptionError, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  // The dialog ends with IDOK even when some copies failed; those files stay in the receive
  // folder.
  d.end(plat::IDOK);
}

// Button 102 of dialog 106.
void deleteChosen(plat::Dialog& d) {
  // Anything but Yes returns with nothing deleted, and the dialog stays open.
  if (net_MessageBox(kTextDelete, "", kCaptionDelete, plat::MB_YESNO | plat::MB_ICONQUESTION) != plat::IDYES) return;
  for (const std::string& name : net_SelectedLines(d, s_takeOverAll)) plat::DeleteFile(receivedPath(name).c_str());
  if (d.isChecked(NET_DLG_TOOL_DATA)) plat::DeleteFile(receivedPath(ToolSnapshotFile).c_str());
  // Ending with NET_DLG_DELETE lets the dialog procedure run its focus restore.
  d.end(NET_DLG_DELETE);
}

// The head of `rest` up to 56 characters, cut at its last blank.
std::string cutLine(std::string& rest) {
  // Example: with 70 characters and the last blank inside the first 56 at index 50, this returns
  // 50 characters and drops 51 from rest, blank included. Without any blank, it cuts hard at 56.
  std::string head = rest.substr(0, kQuestionLine);
  const size_t blank = head.rfind(' ');
  if (blank == std::string::npos) {
    rest.erase(0, kQuestionLine);
    return head;
  }
  rest.erase(0, blank + 1);
  return head.substr(0, blank);
}

}  // namespace

// ---- Dialog 104 ---------------------------------------------------------------

void net_ShowReceivedFiles(const char* station) {
  plat::Dialog d;
  // An empty station name gives the generic caption. Otherwise the station's name follows text 67.
  d.caption = station[0] ? net_DialogText(kTextFilesFrom) + station : net_DialogText(kTextFilesReceived);
  d.add(NET_DLG_FILES, plat::DlgKind::List);
  // Disabled, so it only shows whether a tool snapshot came with the transfer. The procedure ticks
  // it.
  d.add(NET_DLG_TOOL_DATA, plat::DlgKind::Check, net_DialogText(kTextToolData)).enabled = false;
  d.add(plat::IDOK, plat::DlgKind::Button, net_DialogText(kTextOk));
  d.focus = plat::IDOK;
  net_DialogBox(d, net_ReceivedFilesDlgProc);
}

void net_ReceivedFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam) {
  if (msg == plat::WM_INITDIALOG) {
    for (const plat::DirEntry& e : plat::ListDirectory((net_ReceiveFolder() + "*.*").c_str())) {
      // Directories and files older than the start of this transfer are left out, so leftovers
      // from earlier transfers do not show.
      if (e.isDirectory || e.modified < g_netTransferStart) continue;
      if (sameName(e.name, ToolSnapshotFile)) {
        d.setChecked(NET_DLG_TOOL_DATA, true);
      } else {
        d.addLine(NET_DLG_FILES, e.name);
      }
    }
    return;
  }
  // Only OK closes the dialog; every other message is ignored.
  if (msg == plat::WM_COMMAND && plat::LOWORD(wParam) == plat::IDOK) d.end(plat::IDOK);
}

// ---- Dialog 106 -------------------------------------------------------------------

bool net_OpenTakeOverDialog() {
  const ChannelRecord* ch = chn_OperatorChannel();
  // Refused when there is no operator channel or it is not in reset. The false result tells the
  // caller that no dialog was shown.
  if (!ch || !(ch->stateBits & chbits::STATE_RESET)) {
    net_MessageBox(kTextResetOnly, "", kCaptionNote, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  plat::Dialog d;
  d.caption = net_DialogText(kCaptionTransfer);
  d.add(NET_DLG_FILES, plat::DlgKind::List);
  d.add(NET_DLG_TOOL_DATA, plat::DlgKind::Check, net_DialogText(kTextToolData));
  d.add(plat::IDOK, plat::DlgKind::Button, net_DialogText(kTextTakeOver));
  d.add(NET_DLG_DELETE, plat::DlgKind::Button, net_DialogText(kCaptionDelete));
  d.add(plat::IDCANCEL, plat::DlgKind::Button, net_DialogText(kTextCancel));
  net_DialogBox(d, net_TakeOverFilesDlgProc);
  return true;
}

void net_TakeOverFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam) {
  if (msg == plat::WM_INITDIALOG) {
    // False when there is no student window.
    s_stationWindowHadFocus = net_StudentWindow() && plat::GetFocus() == net_StudentWindow();
    g_netOverwriteAnswer = NET_OVERWRITE_NO;
    s_takeOverAll = NetAllEntry{NET_DLG_FILES};
    for (const std::string& name : net_ProgramFiles(net_ReceiveFolder())) d.addLine(NET_DLG_FILES, name);
    // The checkbox is enabled and ticked exactly when a snapshot is waiting.
    const bool snapshot = plat::FileExists(receivedPath(ToolSnapshotFile).c_str());
    d.enable(NET_DLG_TOOL_DATA, snapshot);
    d.setChecked(NET_DLG_TOOL_DATA, snapshot);
    // The "all" entry is added only when the list has at least one file.
    if (!d.at(NET_DLG_FILES).lines.empty()) net_AddAllEntry(d, s_takeOverAll);
    d.focus = plat::IDOK;
    return;
  }
  if (msg != plat::WM_COMMAND) return;
  const u32 id = plat::LOWORD(wParam);
  // Selection changes only update the "all" entry; the buttons are handled below.
  if (plat::HIWORD(wParam) == plat::LBN_SELCHANGE) return net_AllEntryChanged(d, s_takeOverAll);
  switch (id) {
    case plat::IDOK: takeOverChosen(d); break;
    case NET_DLG_DELETE: deleteChosen(d); break;
    case plat::IDCANCEL: d.end(plat::IDCANCEL); break;
    default: return;
  }
  // Focus moves only once the dialog has really ended. For example, a delete answered No at its
  // question leaves the dialog open.
  if (!d.ended()) return;
  plat::SetFocus(s_stationWindowHadFocus ? net_StudentWindow() : g_hwndMain);
}

bool net_TakeOverFile(const char* name) {
  // 1.
  const std::string source = receivedPath(name);
  // Each step of a take-over moves one name from the receive folder to the program folder.
  const std::string target = net_ProgramFolder() + name;
  // 2.
  if (plat::FileExists(target.c_str()) && g_netOverwriteAnswer != NET_OVERWRITE_ALL) {
    net_AskOverwrite(name);
    // Puts the wait cursor back after the question dialog.
    setCursor(plat::IDC_WAIT);
  } else if (g_netOverwriteAnswer == NET_OVERWRITE_NO) {
    g_netOverwriteAnswer = NET_OVERWRITE_YES;
  }
  // 3.
  if (g_netOverwriteAnswer == NET_OVERWRITE_NO) return true;
  if (!plat::CopyFile(source.c_str(), target.c_str(), false)) return false;
  // The source is deleted only after a successful copy, which makes this a move.
  plat::DeleteFile(source.c_str());
  refreshEditor(name);
  reselectProgram(name);
  return true;
}

// ---- Dialog 110 ---------------------------------------------------------------------

void net_AskOverwrite(const char* name) {
  // Must be stored before the dialog opens, because WM_INITDIALOG reads it.
  s_overwriteName = name;
  plat::Dialog d;
  d.add(NET_DLG_QUESTION, plat::DlgKind::Static);
  d.add(plat::IDYES, plat::DlgKind::Button, net_DialogText(kTextYes));
  d.add(plat::IDNO, plat::DlgKind::Button, net_DialogText(kTextNo));
  d.add(NET_DLG_YES_TO_ALL, plat::DlgKind::Button, net_DialogText(kTextYesToAll));
  d.focus = plat::IDYES;
  // The close box answers no.
  if (net_DialogBox(d, net_OverwriteDlgProc) == plat::IDCANCEL) g_netOverwriteAnswer = NET_OVERWRITE_NO;
}

void net_OverwriteDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam) {
  if (msg == plat::WM_INITDIALOG) {
    char text[512];
    // The file name is the argument of text 90. The result is bounded by the 512-byte buffer.
    txt_FormatLibraryText(g_textLanguage, kTextOverwrite, 256, text, sizeof text, {s_overwriteName.c_str()});
    d.setText(NET_DLG_QUESTION, net_BreakQuestion(text));
    return;
  }
  if (msg != plat::WM_COMMAND) return;
  switch (plat::LOWORD(wParam)) {
    case plat::IDYES: g_netOverwriteAnswer = NET_OVERWRITE_YES; break;
    case plat::IDNO: g_netOverwriteAnswer = NET_OVERWRITE_NO; break;
    case NET_DLG_YES_TO_ALL: g_netOverwriteAnswer = NET_OVERWRITE_ALL; break;
    default: return;
  }
  // The button id becomes the dialog's result, which net_AskOverwrite compares with IDCANCEL.
  d.end(i32(plat::LOWORD(wParam)));
}

std::string net_BreakQuestion(const std::string& text) {
  std::string rest = text, out;
  // At most two cuts, each followed by "\r\n". Example: a 150-character text gets two lines cut at
  // blanks, and the rest is appended unbroken even if it is still longer than 56.
  for (int piece = 0; piece < 2 && rest.size() > kQuestionLine; ++piece) out += cutLine(rest) + "\r\n";
  return out + rest;
}
