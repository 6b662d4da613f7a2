// Classroom file transfer: the teacher sends NC programs (and a snapshot of
// its tool data) to chosen students, or fetches them from one student.
// Files go in 392-byte blocks; every receiver acknowledges every block
// before the next one goes, or the sender goes on after 2 seconds.
//
// A receiver writes each file under a temporary name in the receive folder
// "MAIL" and gives it its own name only when it arrived whole: every
// message of the transfer in order and every write done. A file that lost
// a message or a write is thrown away and reported, so that a transfer
// broken off halfway never leaves a short file to be taken over.
#pragma once
#include <string>
#include <vector>

#include "platform/gui/dialog.h"
#include "platform/sys/types.h"

constexpr u32 NET_FILE_BLOCK_DATA = 392;
constexpr u32 NET_FILE_NAME_SIZE = 128;
// The tool-data snapshot: tool table, tool kinds, zero offsets and the
// tool-related settings, 4388 bytes without a header.
inline constexpr const char ToolSnapshotFile[] = "NC-TOOL.DAT";
constexpr u32 NET_TOOL_SNAPSHOT_SIZE = 4388;
constexpr i32 NET_NO_FILE = -1;

// Controls of the file dialogs.
constexpr u32 NET_DLG_FILES = 101;     // the files
constexpr u32 NET_DLG_STATIONS = 102;  // the stations of the send dialog
constexpr u32 NET_DLG_TOOL_DATA = 104;
constexpr u32 NET_DLG_DELETE = 102;    // button of the take-over dialog

struct NetFileNode {
  char name[NET_FILE_NAME_SIZE];  // without folder
};

// Sender.
extern std::vector<NetFileNode> g_netFileList;  // in order of insertion
extern u32 g_netCurrentFile;                    // index in g_netFileList
extern i32 g_netSendHandle;                     // NET_NO_FILE: none open
extern u32 g_netTransferCounter;  // number of the last 70 (student), 71, 72, 73 or 75 sent
extern u16 g_netAckCount;
extern u16 g_netAckExpected;
extern u8 g_netToTeacher;         // a student sends requested files to its teacher
extern u8 g_netTransferRunning;   // the cycle calls net_SendNextFilePacket
// Receiver.
extern i32 g_netReceiveHandle;
extern u32 g_netLastTransferMsg;
extern u32 g_netLastBlock;
extern u32 g_netAckSeq;           // a teacher's running number in its acknowledgements
extern u8 g_netFromStation;       // the teacher receives files it requested
extern u32 g_netLastAcked;        // student sender: last acknowledgement counted
extern i64 g_netTransferStart;    // file time (seconds) when the last transfer began

// Folders: the program folder with its sub-folder, and "MAIL\" under the
// program directory; both end with a backslash.
std::string net_ProgramFolder();
std::string net_ReceiveFolder();
// Program files of a folder by the operator channel's program letter and
// file-name letter, sorted.
std::vector<std::string> net_ProgramFiles(const std::string& folder);
// A name of a file in one folder: no separator, no drive, not "." or "..".
bool net_IsPlainFileName(const char* name);

// Lists whose first line is "all" (text 31): selecting or clearing it
// selects or clears every line; clearing another line clears it.
struct NetAllEntry {
  u32 list = 0;
  bool present = false;
  bool on = false;
};
void net_AddAllEntry(plat::Dialog& d, NetAllEntry& all);
void net_AllEntryChanged(plat::Dialog& d, NetAllEntry& all);
// The selected lines of a list other than the all-entry.
std::vector<std::string> net_SelectedLines(const plat::Dialog& d, const NetAllEntry& all);
// A dialog of the network over the main window, counted in g_netDialogDepth.
i32 net_DialogBox(plat::Dialog& d, const plat::DialogProc& proc);
// Caption of a dialog control from the language library.
std::string net_DialogText(u32 textNumber);

// Teacher panel: dialog 101 (send files to stations) and dialog 105
// (fetch files from `station`). After the latter returns the panel clicks
// its request-mode button off.
void net_OpenSendFilesDialog();
void net_OpenRequestFilesDialog(const char* station);
void net_SendFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam);
void net_CollectSendChoice(plat::Dialog& d);
void net_RequestFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam);
// The station files were last requested from ("" none).
const char* net_RequestStation();
// The teacher waits for files it requested (its texts wait meanwhile).
bool net_ReceivingRequestedFiles();

void net_SendProgramList();
// False when the name does not fit a node (the file is left out).
bool net_AddFileToList(const char* name);
bool net_WriteToolSnapshot();
// Loads a snapshot into the operator channel's tool data and the tool
// settings; only a whole one, else nothing changes and false.
bool net_ReadToolSnapshot(const char* path);

// One sender step per control cycle while g_netTransferRunning.
void net_SendNextFilePacket();
// Timer 3 of the main window: the acknowledgements of the last block did
// not all come; the next block goes all the same.
void net_AckTimeout();
// Codes 70-83 from net_Poll, layout and sender already checked.
void net_ReceiveFilePacket(const u8* message, u32 length, const char* sender);
// Each poll: a transfer being received whose sender fell silent for 10 s
// ends as at its 75, the open file thrown away.
void net_CheckReceiveTimeout();

// Files of the transfer now being received, or of the last one, that did
// not arrive whole (a name "?" stands for a file whose name was lost).
const std::vector<std::string>& net_DamagedFiles();
// Stations that missed an acknowledgement in the last transfer sent, and
// files that could not be read for it.
const std::vector<std::string>& net_SendFailures();

void net_ResetFilesForTest();
