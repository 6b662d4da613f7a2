/*
 * Moves program files and a tool-data snapshot between the teacher and student stations over the
 * classroom network, one block per step with acknowledgements. A sender fills g_netFileList (from
 * the teacher's send dialog or from a teacher's file requests), startSending raises the flags, and
 * each call of net_SendNextFilePacket sends one step once every expected acknowledgement has come
 * in or net_AckTimeout has given up on the rest. A receiver dispatches each message in
 * net_ReceiveFilePacket. Numbered messages are checked against the sender's running number, and
 * blocks go into a '~'-prefixed file in the MAIL folder that gets its real name only when whole.
 * The teacher's request dialog asks a student for its program list and files, which the student
 * then sends with the same sender steps. Files or stations that were not reached whole are
 * collected and shown in one box when the transfer ends.
 */
#include "control/transfer/classroom_files.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/nc/reader.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/main_window.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/classroom_net.h"
#include "control/transfer/take_over.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

// Files to send, in order; g_netCurrentFile indexes it, and nextFile moves past the end to mark
// the list done.
std::vector<NetFileNode> g_netFileList;
u32 g_netCurrentFile = 0;
// Read handle of the file being sent; NET_NO_FILE between files, so the next step opens the
// current one.
i32 g_netSendHandle = NET_NO_FILE;
// Sender's running number, raised before every numbered message and block, so the first one of a
// run carries the previous value plus one.
u32 g_netTransferCounter = 0;
// The sender moves on only while these two are equal: sending a block zeroes g_netAckCount, and
// each accepted acknowledgement raises it.
u16 g_netAckCount = 0;
u16 g_netAckExpected = 0;
// 1 while a student sends requested files to the teacher; then each block waits for exactly one
// acknowledgement instead of one per selected station.
u8 g_netToTeacher = 0;
u8 g_netTransferRunning = 0;
// Write handle of the temporary file being received.
i32 g_netReceiveHandle = NET_NO_FILE;
// Last running number received; a message with the same number again is a repeat and is dropped.
u32 g_netLastTransferMsg = 0;
// Number of the last block received, echoed in every acknowledgement.
u32 g_netLastBlock = 0;
// Next sequence number a teacher puts into its acknowledgements to a station; seeded from the
// transfer-start message's value.
u32 g_netAckSeq = 0;
// 1 from a teacher's file request until that transfer ends; only then does a teacher accept file
// messages, and only from s_requestStation.
u8 g_netFromStation = 0;
// In the to-teacher mode, the block already counted, so a repeated acknowledgement is not counted
// twice.
u32 g_netLastAcked = 0;
// File-system time at receive start, taken from a marker file's modification time so it matches
// the clock of the received files.
i64 g_netTransferStart = 0;

namespace {

constexpr u32 kTextTransferDone = 29, kTextAll = 31, kTextNoMemory = 79, kCaptionError = 58;
constexpr u32 kTextRequestFrom = 68, kTextSendingToTeacher = 119, kCaptionNote = 118, kCaptionTransfer = 121;
// Ours: files that did not arrive whole; stations or files a transfer did
// not reach whole; the captions of the dialogs' controls.
constexpr u32 kTextNotReceived = 220, kTextNotSent = 221;
constexpr u32 kTextToolData = 222, kTextSend = 230, kTextCancel = 231;
// How long the sender waits for all acknowledgements of a block before net_AckTimeout writes off
// the missing ones.
constexpr u32 kAckTimeoutMs = 2000;
// A sender waits at most kAckTimeoutMs per block: this much silence means
// it is gone.
constexpr u32 kReceiveTimeoutMs = 10000;
// Received files are written under this prefix and renamed only when complete, so a half file
// never replaces a program.
constexpr char kTempPrefix = '~';

// The file being received, under its temporary name until it is whole.
struct Receipt {
  // True from an accepted file name until closeReceipt; blocks with no open receipt count as lost.
  bool open = false;
  // Set when a block was lost or a write failed; such a file is deleted at close instead of being
  // renamed.
  bool damaged = false;
  std::string name;
};
Receipt s_receipt;
bool s_receiving = false;  // between a 70 and its 75
u32 s_receiveTick = 0;     // when the running transfer's last message came
bool s_numbered = false;   // a numbered message of this transfer came
bool s_orphan = false;     // blocks arrive for a file whose name was lost
// Names of received files that did not arrive whole; "?" stands for blocks whose file name never
// came.
std::vector<std::string> s_damaged;
// Files that could not be read and stations (or the teacher) that stopped acknowledging; shown
// when the sending ends.
std::vector<std::string> s_sendFailures;
// Acknowledgements count only if they carry this block number.
u32 s_lastBlockSent = 0;
// The station of the teacher's request; its list lines and files are the only ones accepted.
char s_requestStation[NET_STATION_NAME_SIZE] = "";
// Points to the open request dialog only during its modal loop, so list lines that arrive later
// are ignored.
plat::Dialog* s_requestDialog = nullptr;
NetAllEntry s_requestAll;
u32 s_listRequestNumber = 0;
// The "All" entries of the send dialog's file and station lists.
NetAllEntry s_sendFilesAll, s_sendStationsAll;

bool isTeacher() { return g_netRole == NET_ROLE_TEACHER; }
bool isStudent() { return g_netRole == NET_ROLE_STUDENT; }
bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Keeps the first occurrence; the comparison is exact, not case-blind.
void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Comma-separated list for a message box; beyond 200 characters it is cut to 197 plus "...",
// exactly 200.
std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  return all.size() > 200 ? all.substr(0, 197) + "..." : all;
}

void setCursor(u32 id) { plat::SetCursor(plat::LoadCursor(id)); }

// ---- Tool-data snapshot ----------------------------------------------------

enum class Record { Channel, Settings };
// One run of bytes copied between a snapshot file offset and a byte offset of the channel or
// settings record.
struct SnapshotRange {
  u32 fileOffset;
  Record record;
  u32 at;  // byte offset in the record
  u32 size;
};
// One u32 per tool in each tool-table column.
constexpr u32 kToolColumnBytes = 4 * kset::kToolCount;
// The ranges lie end to end: the 404-byte first column gives kToolCount 101, so the kinds end at
// 505 and eight more columns (3232 bytes) end at 3737. The file finally ends at 4388, after three
// 25-byte holder columns from 4313.
constexpr SnapshotRange kSnapshot[] = {
    {0, Record::Channel, 4 * kset::L_ToolTable, kToolColumnBytes},
    {404, Record::Channel, ChannelSettingData::kByteArea + kset::B_toolKind, kset::kToolCount},
    {505, Record::Channel, 4 * kset::L_ToolTable + kToolColumnBytes, 8 * kToolColumnBytes},
    {3737, Record::Channel, 4 * kset::L_zeroOffsets, 240},
    {3977, Record::Channel, 4 * kset::L_zeroOffsets2, 240},
    {4217, Record::Settings, 16, 24},
    {4241, Record::Settings, 40, 24},
    {4265, Record::Settings, 64, 12},
    {4277, Record::Settings, 76, 24},
    {4301, Record::Settings, 100, 12},
    {4313, Record::Settings, AsetBlock::kByteArea + aset::B_holderTool, aset::kHolderCount},
    {4338, Record::Settings, AsetBlock::kByteArea + aset::B_holderOffset1, aset::kHolderCount},
    {4363, Record::Settings, AsetBlock::kByteArea + aset::B_holderOffset2, aset::kHolderCount},
};
// Fails the build if any range does not start where the one before ended or the total differs from
// NET_TOOL_SNAPSHOT_SIZE.
constexpr bool snapshotRangesFollowEachOther() {
  u32 end = 0;
  for (const SnapshotRange& r : kSnapshot) {
    if (r.fileOffset != end) return false;
    end += r.size;
  }
  return end == NET_TOOL_SNAPSHOT_SIZE;
}
static_assert(snapshotRangesFollowEachOther());
// Pins the settings layout: the three holder columns start at byte 238 and the last at 288, 25
// bytes apart.
static_assert(AsetBlock::kByteArea + aset::B_holderTool == 238 && AsetBlock::kByteArea + aset::B_holderOffset2 == 288);

// Null when the record is absent; callers check snapshotMemoryExists first, because memcpy gets
// this pointer directly.
u8* snapshotMemory(const SnapshotRange& r) {
  if (r.record == Record::Settings) return g_aset ? g_aset->bytes + r.at : nullptr;
  ChannelRecord* ch = chn_OperatorChannel();
  return ch ? ch->sd.bytes + r.at : nullptr;
}

bool snapshotMemoryExists() { return chn_OperatorChannel() && g_aset; }

// ---- Sender ------------------------------------------------------------------

NetStation* stationAt(u32 i) { return net_StationAt(i); }

// Either to the teacher alone, or to each station selected in the send dialog.
void sendToRecipients(const u8* m, u32 length) {
  if (g_netToTeacher) {
    net_SendToStation(g_netTeacherName, m, length);
    return;
  }
  for (u32 i = 0; i < net_StationCount(); ++i)
    if (stationAt(i)->selected) net_SendToStation(stationAt(i)->name, m, length);
}

// [1][code][u32 next number][payload]
void sendNumbered(u8 code, const u8* payload = nullptr, u32 payloadLength = 0, u32 length = 0) {
  // A zero length means the 6-byte header plus the payload; a given length overrides it, so the
  // rest of the zeroed buffer is sent as padding.
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, code};
  plat::PutU32(m + 2, ++g_netTransferCounter);
  if (payloadLength) std::memcpy(m + 6, payload, payloadLength);
  sendToRecipients(m, length ? length : 6 + payloadLength);
}

void sendText(const char* station, u8 code, const char* text) {
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, code};
  // Cut to leave room for a terminating zero from the zeroed buffer; the sent length n + 3
  // includes that zero.
  const size_t n = std::min<size_t>(std::strlen(text), NET_MESSAGE_MAX - 3);
  std::memcpy(m + 2, text, n);
  net_SendToStation(station, m, u32(n + 3));
}

// Unnumbered 6-byte message: code plus one u32 value.
void sendNumber(const char* station, u8 code, u32 number) {
  u8 m[6] = {NET_MSG_COMMAND, code};
  plat::PutU32(m + 2, number);
  net_SendToStation(station, m, sizeof m);
}

void stopAckTimer() {
  if (g_hwndMain) plat::KillTimer(g_hwndMain, TIMER_NET_ACK);
}

void forgetSelection() {
  for (u32 i = 0; i < net_StationCount(); ++i) stationAt(i)->selected = stationAt(i)->acked = 0;
}

// Step 7: after the last file.
void finishSending() {
  // Zeroing the count makes any late acknowledgement miscount nothing, since g_netTransferRunning
  // is cleared below as well.
  g_netAckCount = 0;
  stopAckTimer();
  sendNumbered(NET_CMD_TRANSFER_END);
  forgetSelection();
  // A snapshot file is written only for a transfer, so it is deleted once sent.
  const bool snapshot = std::any_of(g_netFileList.begin(), g_netFileList.end(),
                                    [](const NetFileNode& f) { return sameName(f.name, ToolSnapshotFile); });
  g_netFileList.clear();
  g_netCurrentFile = 0;
  if (snapshot) plat::DeleteFile((net_ProgramFolder() + ToolSnapshotFile).c_str());
  setCursor(plat::IDC_ARROW);
  // Kept before the reset: a student sending to the teacher already saw a box when it started, so
  // it gets none when it succeeds.
  const bool toTeacher = g_netToTeacher;
  // The box runs control cycles: the transfer is over before it opens.
  g_netToTeacher = g_netSending = g_netTransferRunning = 0;
  if (!s_sendFailures.empty()) {
    net_MessageBox(kTextNotSent, joined(s_sendFailures).c_str(), kCaptionTransfer, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  } else if (!toTeacher) {
    net_MessageBox(kTextTransferDone, "", kCaptionTransfer, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  }
}

// The current file is done; true when another one follows.
bool nextFile() {
  // Always closes the current file; true while g_netCurrentFile still points into the list.
  if (g_netSendHandle != NET_NO_FILE) plat::lclose(g_netSendHandle);
  g_netSendHandle = NET_NO_FILE;
  return ++g_netCurrentFile < g_netFileList.size();
}

// Step 3: opens the current file and announces it. A file that cannot be
// read is not announced: an empty file in its place would be taken over
// over the receiver's program.
bool openCurrentFile() {
  const char* name = g_netFileList[g_netCurrentFile].name;
  // An edited program is saved first, so the sent copy matches what the editor shows.
  if (g_curEditBuffer && sameName(g_curEditBuffer->name, name)) ed_SaveProgram();
  g_netSendHandle = plat::lopen((net_ProgramFolder() + name).c_str(), plat::OF_READ);
  if (g_netSendHandle == NET_NO_FILE) {
    addOnce(s_sendFailures, name);
    return false;
  }
  const u32 n = u32(std::strlen(name));
  // n + 1 sends the name with its terminating zero.
  sendNumbered(NET_CMD_FILE_NAME, reinterpret_cast<const u8*>(name), n + 1);
  return true;
}

// Does not touch the acknowledgement counts; callers set them equal first, so the first sender
// step goes ahead at once.
void startSending() {
  s_sendFailures.clear();
  g_netCurrentFile = 0;
  g_netSendHandle = NET_NO_FILE;
  g_netSending = g_netTransferRunning = 1;
  setCursor(plat::IDC_WAIT);
}

// ---- Receiver ------------------------------------------------------------------

std::string tempPath(const std::string& name) { return net_ReceiveFolder() + kTempPrefix + name; }

// A message of the transfer is missing.
void lose() {
  // With a file open it becomes damaged; otherwise a single "?" is listed, and s_orphan keeps
  // further orphan blocks from adding more until the next name.
  if (s_receipt.open) {
    s_receipt.damaged = true;
  } else if (!s_orphan) {
    s_damaged.push_back("?");
    s_orphan = true;
  }
}

// Gives the received file its name when it is whole, else throws it away.
void closeReceipt() {
  // Nothing to do without an open receipt; a file counts as whole only with no damage, a valid
  // handle, and a successful flush, close and rename.
  if (!s_receipt.open) return;
  const std::string temp = tempPath(s_receipt.name);
  bool whole = !s_receipt.damaged && g_netReceiveHandle != NET_NO_FILE;
  if (g_netReceiveHandle != NET_NO_FILE) {
    // The calls come before "&& whole", so the flush and close run even when the file is already
    // known to be damaged.
    whole = plat::lflush(g_netReceiveHandle) == 0 && whole;
    whole = plat::lclose(g_netReceiveHandle) == 0 && whole;
  }
  g_netReceiveHandle = NET_NO_FILE;
  if (!whole || !plat::RenameOver(temp.c_str(), (net_ReceiveFolder() + s_receipt.name).c_str())) {
    plat::DeleteFile(temp.c_str());
    s_damaged.push_back(s_receipt.name);
  }
  s_receipt = Receipt();
}

// A start during a running receive ends its open file as damaged and keeps the damaged list; a
// fresh start clears the list.
void startReceiving(u32 ackSeq) {
  g_netAckSeq = ackSeq;
  if (s_receiving) {
    if (s_receipt.open) s_receipt.damaged = true;
    closeReceipt();
  } else {
    s_damaged.clear();
  }
  s_receiving = true;
  s_numbered = s_orphan = false;
  const std::string folder = net_ReceiveFolder();
  plat::CreateDirectory(folder.c_str());
  // An empty marker file is created and listed only for its modification time, then deleted.
  const std::string marker = folder + "temp.xxx";
  const int h = plat::lcreat(marker.c_str());
  if (h != NET_NO_FILE) plat::lclose(h);
  for (const plat::DirEntry& e : plat::ListDirectory(marker.c_str())) g_netTransferStart = e.modified;
  plat::DeleteFile(marker.c_str());
  if (isTeacher()) setCursor(plat::IDC_WAIT);
}

// A file still open here missed its end mark and is discarded.
void openReceipt(const char* name) {
  if (s_receipt.open) {
    s_receipt.damaged = true;  // its end was lost
    closeReceipt();
  }
  s_orphan = false;
  // A name that could leave the MAIL folder is refused; it is listed as damaged and its blocks are
  // swallowed as orphans.
  if (!net_IsPlainFileName(name)) {
    s_damaged.push_back(name);
    s_orphan = true;
    return;
  }
  const std::string folder = net_ReceiveFolder();
  plat::CreateDirectory(folder.c_str());
  s_receipt.open = true;
  s_receipt.name = name;
  g_netReceiveHandle = plat::lcreat(tempPath(name).c_str());
  // When the temporary file cannot be created, the receipt stays open but damaged, so its blocks
  // are skipped and the name is listed at close.
  s_receipt.damaged = g_netReceiveHandle == NET_NO_FILE;
}

// A teacher receiving requested files answers the station with block number and sequence number
// (10 bytes); a student answers the teacher with its own station name, which takeAck matches
// against the real sender.
void acknowledge() {
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_ACK};
  plat::PutU32(m + 2, g_netLastBlock);
  if (isTeacher() && g_netFromStation) {
    plat::PutU32(m + 6, g_netAckSeq++);
    net_SendToStation(s_requestStation, m, 10);
    return;
  }
  // n + 7 includes the terminating zero left in the zeroed buffer.
  const size_t n = strnlen(g_stationName, NET_STATION_NAME_SIZE - 1);
  std::memcpy(m + 6, g_stationName, n);
  net_SendToStation(g_netTeacherName, m, u32(n + 7));
}

void endReceiving() {
  // A transfer that ends with a file still open lost that file's end mark.
  if (s_receipt.open) s_receipt.damaged = true;  // its end was lost
  closeReceipt();
  s_receiving = false;
  if (isTeacher()) setCursor(plat::IDC_ARROW);
  const bool fromStation = g_netFromStation;
  g_netFromStation = 0;
  // With g_netNoDialogs nothing is shown, but the damaged list stays readable through
  // net_DamagedFiles.
  if (g_netNoDialogs) return;
  if (!s_damaged.empty())
    net_MessageBox(kTextNotReceived, joined(s_damaged).c_str(), kCaptionTransfer, plat::MB_OK | plat::MB_ICONEXCLAMATION);
  net_ShowReceivedFiles(fromStation ? s_requestStation : "");
}

// 71, 72, 73 and 75 carry the sender's running number: a repeated one is
// dropped, a skipped one means a message of the transfer was lost.
void numbered(const u8* m, u32 length) {
  // With last number 7: a repeated 7 is dropped, and 9 marks a loss, then is handled. The first
  // numbered message after a start is never a gap, because s_numbered is still false.
  NetReader r(m, length, 2);
  const u32 number = r.dword();
  if (number == g_netLastTransferMsg) return;
  if (s_numbered && number != g_netLastTransferMsg + 1) lose();
  g_netLastTransferMsg = number;
  s_numbered = true;
  switch (m[1]) {
    case NET_CMD_FILE_NAME: openReceipt(r.text()); break;
    case NET_CMD_FILE_BLOCK: {
      g_netLastBlock = number;
      // Block layout: u32 number at 2, u16 data length at 6, data from 8.
      const u16 n = r.word();
      if (!s_receipt.open) {
        lose();
      } else if (!s_receipt.damaged && plat::lwrite(g_netReceiveHandle, m + 8, n) != i32(n)) {
        s_receipt.damaged = true;
      }
      // Acknowledged even when lost or not written, so the sender is not held up; the damage shows
      // only at close.
      acknowledge();
      break;
    }
    case NET_CMD_FILE_END:
      if (!s_receipt.open) lose();
      closeReceipt();
      break;
    case NET_CMD_TRANSFER_END: endReceiving(); break;
  }
}

void takeAck(const u8* m, u32 length, const char* sender) {
  NetReader r(m, length, 2);
  const u32 block = r.dword();
  // Only acknowledgements of the block just sent count, so late ones for older blocks do nothing.
  if (!g_netTransferRunning || block != s_lastBlockSent) return;
  if (g_netToTeacher) {
    // One acknowledgement per block from the teacher; a repeat, or one beyond g_netAckExpected, is
    // ignored.
    if (block == g_netLastAcked || g_netAckCount >= g_netAckExpected) return;
    g_netLastAcked = block;
    ++g_netAckCount;
    return;
  }
  // One station may not acknowledge for another.
  const char* name = r.text();
  // The name inside the message must equal the network sender and be a selected station that has
  // not acknowledged this block yet.
  NetStation* s = r.ok && std::strcmp(name, sender) == 0 ? net_FindStation(name) : nullptr;
  if (!s || !s->selected || s->acked) return;
  s->acked = 1;
  ++g_netAckCount;
}

// ---- Student side of a request -------------------------------------------------

void fileRequested(const char* name) {
  // Refused names are silently skipped; the snapshot is written fresh whenever it is requested.
  if (!net_IsPlainFileName(name)) return;
  net_AddFileToList(name);
  if (sameName(name, ToolSnapshotFile)) net_WriteToolSnapshot();
}

void sendRequested() {
  // Ignored while a transfer runs or before the teacher's name is known.
  if (g_netTransferRunning || !g_netTeacherName[0]) return;
  // Equal counts let the first step run; each block then waits for the teacher's single
  // acknowledgement.
  g_netAckExpected = g_netAckCount = 1;
  g_netToTeacher = 1;
  startSending();
  sendNumber(g_netTeacherName, NET_CMD_TRANSFER_START, ++g_netTransferCounter);
  if (!g_netNoDialogs)
    net_MessageBox(kTextSendingToTeacher, "", kCaptionNote, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

void listLine(const char* name, const char* sender) {
  // Lines count only while the request dialog is open and only from its station; the "All" entry
  // goes in before the first line.
  if (!s_requestDialog || std::strcmp(sender, s_requestStation) != 0) return;
  if (!s_requestAll.present) net_AddAllEntry(*s_requestDialog, s_requestAll);
  s_requestDialog->addLine(NET_DLG_FILES, name);
}

}  // namespace

// ---- Folders and names -----------------------------------------------------------

std::string net_ProgramFolder() {
  char folder[300];
  return prg_GetProgramDir(folder, sizeof folder);
}

std::string net_ReceiveFolder() { return std::string(g_programDir ? g_programDir : "") + "MAIL\\"; }

// Lists files whose names start with the operator channel's program letter or file prefix. Values
// 0 and 255 are skipped, as is a prefix equal to the letter ignoring case. The result has no
// duplicates and is sorted ignoring case, and it is empty without an operator channel.
std::vector<std::string> net_ProgramFiles(const std::string& folder) {
  std::vector<std::string> names;
  const ChannelRecord* ch = chn_OperatorChannel();
  if (!ch) return names;
  const u8 letters[2] = {ch->md.progLetter(), ch->md.progFilePrefix()};
  for (u32 i = 0; i < 2; ++i) {
    if (!letters[i] || letters[i] == 255 || (i == 1 && std::toupper(letters[1]) == std::toupper(letters[0])))
      continue;
    for (const plat::DirEntry& e : plat::ListDirectory((folder + char(letters[i]) + "*.*").c_str()))
      if (!e.isDirectory) addOnce(names, e.name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  return names;
}

// Accepts 1 to NET_FILE_NAME_SIZE - 1 characters, not "." or "..", with no control characters,
// slashes, backslashes or colons, so a name cannot point outside its folder.
bool net_IsPlainFileName(const char* name) {
  const size_t n = strnlen(name, NET_FILE_NAME_SIZE);
  if (n == 0 || n >= NET_FILE_NAME_SIZE || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (size_t i = 0; i < n; ++i) {
    const u8 c = u8(name[i]);
    if (c < 32 || c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

// ---- Dialog helpers ------------------------------------------------------------------

std::string net_DialogText(u32 textNumber) {
  char text[256];
  txt_FormatLibraryText(g_textLanguage, textNumber, sizeof text, text, sizeof text, {});
  return text;
}

// g_netDialogDepth stays raised while the modal dialog runs.
i32 net_DialogBox(plat::Dialog& d, const plat::DialogProc& proc) {
  ++g_netDialogDepth;
  const i32 result = plat::DialogBox(g_hwndMain, d, proc);
  --g_netDialogDepth;
  return result;
}

// Inserts "All" at index 0, unselected; every other line moves down by one, which
// net_SelectedLines allows for.
void net_AddAllEntry(plat::Dialog& d, NetAllEntry& all) {
  plat::DlgControl& c = d.at(all.list);
  c.lines.insert(c.lines.begin(), net_DialogText(kTextAll));
  c.selected.insert(c.selected.begin(), false);
  d.setText(all.list, c.text);  // counts the change
  all.present = true;
  all.on = false;
}

// When "All" changed state, every line follows it; when it stays on while some other line is off,
// "All" itself is cleared. For example, deselecting one file after "All" drops the "All" mark.
void net_AllEntryChanged(plat::Dialog& d, NetAllEntry& all) {
  const plat::DlgControl& c = d.at(all.list);
  if (!all.present || c.lines.empty()) return;
  const bool on = c.selected[0];
  if (on != all.on) {
    for (u32 i = 0; i < c.lines.size(); ++i) d.select(all.list, i, on);
  } else if (on && std::find(c.selected.begin() + 1, c.selected.end(), false) != c.selected.end()) {
    d.select(all.list, 0, false);
  }
  all.on = d.isSelected(all.list, 0);
}

// Skips index 0 when the list has an "All" entry.
std::vector<std::string> net_SelectedLines(const plat::Dialog& d, const NetAllEntry& all) {
  std::vector<std::string> lines;
  const plat::DlgControl& c = d.at(all.list);
  for (u32 i = all.present ? 1 : 0; i < c.lines.size(); ++i)
    if (c.selected[i]) lines.push_back(c.lines[i]);
  return lines;
}

// ---- Teacher: dialog 101 ----------------------------------------------------------------

void net_OpenSendFilesDialog() {
  // Not opened while a transfer runs, because the file list and selection belong to it.
  if (g_netTransferRunning) return;
  plat::Dialog d;
  d.caption = net_DialogText(kCaptionTransfer);
  d.add(NET_DLG_FILES, plat::DlgKind::List);
  d.add(NET_DLG_STATIONS, plat::DlgKind::List);
  d.add(NET_DLG_TOOL_DATA, plat::DlgKind::Check, net_DialogText(kTextToolData));
  d.add(plat::IDOK, plat::DlgKind::Button, net_DialogText(kTextSend));
  d.add(plat::IDCANCEL, plat::DlgKind::Button, net_DialogText(kTextCancel));
  d.focus = plat::IDOK;
  net_DialogBox(d, net_SendFilesDlgProc);
}

void net_SendFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam) {
  if (msg == plat::WM_INITDIALOG) {
    // Both "All" entries are reset each time the dialog opens; each is added only to a list that
    // has lines, and always at index 0.
    s_sendFilesAll = NetAllEntry{NET_DLG_FILES};
    s_sendStationsAll = NetAllEntry{NET_DLG_STATIONS};
    for (const std::string& name : net_ProgramFiles(net_ProgramFolder())) d.addLine(NET_DLG_FILES, name);
    if (!d.at(NET_DLG_FILES).lines.empty()) net_AddAllEntry(d, s_sendFilesAll);
    if (net_StationCount()) net_AddAllEntry(d, s_sendStationsAll);
    for (u32 i = 0; i < net_StationCount(); ++i) d.addLine(NET_DLG_STATIONS, net_StationAt(i)->name);
    // Zeroed so net_CollectSendChoice can count the selected stations.
    g_netAckExpected = 0;
    return;
  }
  if (msg != plat::WM_COMMAND) return;
  const u32 id = plat::LOWORD(wParam);
  if (plat::HIWORD(wParam) == plat::LBN_SELCHANGE) {
    net_AllEntryChanged(d, id == NET_DLG_FILES ? s_sendFilesAll : s_sendStationsAll);
  } else if (id == plat::IDOK) {
    net_CollectSendChoice(d);
    d.end(plat::IDOK);
  } else if (id == plat::IDCANCEL) {
    d.end(plat::IDCANCEL);
  }
}

void net_CollectSendChoice(plat::Dialog& d) {
  for (const std::string& name : net_SelectedLines(d, s_sendFilesAll)) net_AddFileToList(name.c_str());
  // Each newly selected station raises g_netAckExpected; already selected or unknown names add
  // nothing.
  for (const std::string& name : net_SelectedLines(d, s_sendStationsAll)) {
    NetStation* s = net_FindStation(name.c_str());
    if (!s || s->selected) continue;
    s->selected = 1;
    ++g_netAckExpected;
  }
  if (d.isChecked(NET_DLG_TOOL_DATA)) {
    net_WriteToolSnapshot();
    net_AddFileToList(ToolSnapshotFile);
  }
  // Nothing is sent without at least one file and one station.
  if (g_netFileList.empty() || g_netAckExpected == 0) return;
  g_netAckCount = g_netAckExpected;
  g_netToTeacher = 0;
  startSending();
  for (u32 i = 0; i < net_StationCount(); ++i)
    if (stationAt(i)->selected) sendNumber(stationAt(i)->name, NET_CMD_TRANSFER_START, i);
}

// ---- Teacher: dialog 105 -----------------------------------------------------------------

void net_OpenRequestFilesDialog(const char* station) {
  std::snprintf(s_requestStation, sizeof s_requestStation, "%s", station);
  plat::Dialog d;
  d.add(NET_DLG_FILES, plat::DlgKind::List);
  d.add(NET_DLG_TOOL_DATA, plat::DlgKind::Check, net_DialogText(kTextToolData));
  d.add(plat::IDOK, plat::DlgKind::Button, net_DialogText(kTextSend));
  d.add(plat::IDCANCEL, plat::DlgKind::Button, net_DialogText(kTextCancel));
  d.focus = plat::IDOK;
  // Points to a local dialog, so it is cleared again as soon as the modal loop returns.
  s_requestDialog = &d;
  net_DialogBox(d, net_RequestFilesDlgProc);
  s_requestDialog = nullptr;
}

void net_RequestFilesDlgProc(plat::Dialog& d, u32 msg, plat::WPARAM wParam) {
  if (msg == plat::WM_INITDIALOG) {
    s_requestAll = NetAllEntry{NET_DLG_FILES};
    d.caption = net_DialogText(kTextRequestFrom) + s_requestStation;
    // The station answers with one list line per file, which listLine adds while this dialog is
    // open.
    sendNumber(s_requestStation, NET_CMD_LIST_REQUEST, s_listRequestNumber++);
    return;
  }
  if (msg != plat::WM_COMMAND) return;
  const u32 id = plat::LOWORD(wParam);
  if (plat::HIWORD(wParam) == plat::LBN_SELCHANGE) return net_AllEntryChanged(d, s_requestAll);
  if (id != plat::IDOK && id != plat::IDCANCEL) return;
  if (id == plat::IDOK) {
    std::vector<std::string> names = net_SelectedLines(d, s_requestAll);
    if (d.isChecked(NET_DLG_TOOL_DATA)) names.push_back(ToolSnapshotFile);
    // Each chosen name goes as its own request; the following send command tells the student to
    // start.
    for (const std::string& name : names) sendText(s_requestStation, NET_CMD_FILE_REQUEST, name.c_str());
    if (!names.empty()) {
      const u8 go[2] = {NET_MSG_COMMAND, NET_CMD_SEND_REQUESTED};
      net_SendToStation(s_requestStation, go, sizeof go);
      // Receiving from that station is enabled only when it is a known station.
      if (net_FindStation(s_requestStation)) g_netFromStation = 1;
    }
  }
  s_requestAll = NetAllEntry{NET_DLG_FILES};
  d.end(i32(id));
}

const char* net_RequestStation() { return s_requestStation; }

bool net_ReceivingRequestedFiles() { return g_netFromStation != 0; }

// ---- Student ------------------------------------------------------------------------------

void net_SendProgramList() {
  for (const std::string& name : net_ProgramFiles(net_ProgramFolder()))
    sendText(g_netTeacherName, NET_CMD_LIST_LINE, name.c_str());
}

// The name must fit with its terminating zero, or an error box appears and nothing is added;
// duplicates are not checked.
bool net_AddFileToList(const char* name) {
  NetFileNode node{};
  if (std::strlen(name) >= sizeof node.name) {
    net_MessageBox(kTextNoMemory, name, kCaptionError, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  std::memcpy(node.name, name, std::strlen(name) + 1);
  g_netFileList.push_back(node);
  return true;
}

// Gathers every range into one 4388-byte buffer and replaces the file in the program folder; false
// without both records.
bool net_WriteToolSnapshot() {
  if (!snapshotMemoryExists()) return false;
  u8 file[NET_TOOL_SNAPSHOT_SIZE];
  for (const SnapshotRange& r : kSnapshot) std::memcpy(file + r.fileOffset, snapshotMemory(r), r.size);
  return plat::ReplaceFile((net_ProgramFolder() + ToolSnapshotFile).c_str(), file, sizeof file);
}

// The size must match exactly; otherwise memory is left untouched.
bool net_ReadToolSnapshot(const char* path) {
  std::vector<u8> file;
  if (!snapshotMemoryExists() || !plat::ReadWholeFile(path, file) || file.size() != NET_TOOL_SNAPSHOT_SIZE)
    return false;
  for (const SnapshotRange& r : kSnapshot) std::memcpy(snapshotMemory(r), file.data() + r.fileOffset, r.size);
  return true;
}

// ---- Sender step -----------------------------------------------------------------------------

void net_SendNextFilePacket() {
  // 1.
  if (g_netAckCount != g_netAckExpected) return;
  // 2.
  if (!g_netToTeacher)
    for (u32 i = 0; i < net_StationCount(); ++i) stationAt(i)->acked = 0;
  // Each call is one sender step. Getting here means all acknowledgements came or were written
  // off, so the station marks are cleared for the next block, and past the last file the transfer
  // ends.
  if (g_netCurrentFile >= g_netFileList.size()) return finishSending();
  // 3.
  if (g_netSendHandle == NET_NO_FILE && !openCurrentFile()) {
    // A file that cannot be opened is skipped; an opened one has its name announced, and its first
    // block follows in the same call.
    if (!nextFile()) finishSending();
    return;
  }
  // 4.
  u8 m[NET_MESSAGE_MAX] = {NET_MSG_COMMAND, NET_CMD_FILE_BLOCK};
  // The whole NET_MESSAGE_MAX buffer is sent whatever n is; the u16 at offset 6 tells the receiver
  // how much is data.
  const i32 n = plat::lread(g_netSendHandle, m + 8, NET_FILE_BLOCK_DATA);
  // 5.
  if (n > 0) {
    plat::PutU32(m + 2, ++g_netTransferCounter);
    plat::PutU16(m + 6, u16(n));
    s_lastBlockSent = g_netTransferCounter;
    sendToRecipients(m, NET_MESSAGE_MAX);
    // The next step waits until every recipient acknowledges this block or the timer fires.
    g_netAckCount = 0;
    if (g_hwndMain) plat::SetTimer(g_hwndMain, TIMER_NET_ACK, kAckTimeoutMs);
    return;
  }
  // 6. A read error ends the file without its end mark, so that the
  // receivers throw the short file away.
  if (n == 0) {
    // The numbered end mark lets receivers rename the file; without it the next name or the
    // transfer end closes the file as damaged.
    sendNumbered(NET_CMD_FILE_END);
  } else {
    addOnce(s_sendFailures, g_netFileList[g_netCurrentFile].name);
  }
  // The next file is opened and announced by the next call.
  if (nextFile()) return;
  // 7.
  finishSending();
}

// Lists whoever did not acknowledge, then sets the count equal so the next step goes on without
// them.
void net_AckTimeout() {
  stopAckTimer();
  if (!g_netTransferRunning || g_netAckCount == g_netAckExpected) return;
  if (g_netToTeacher) {
    addOnce(s_sendFailures, g_netTeacherName);
  } else {
    for (u32 i = 0; i < net_StationCount(); ++i)
      if (stationAt(i)->selected && !stationAt(i)->acked) addOnce(s_sendFailures, stationAt(i)->name);
  }
  g_netAckCount = g_netAckExpected;
}

// ---- Receiver -----------------------------------------------------------------------------------

void net_ReceiveFilePacket(const u8* m, u32 length, const char* sender) {
  const u8 code = m[1];
  // A teacher takes files only from the station it asked for them, from
  // its request on until that transfer ends.
  const bool fromFileSender =
      !isTeacher() || (g_netFromStation && std::strcmp(sender, s_requestStation) == 0);
  NetReader r(m, length, 2);
  switch (code) {
    case NET_CMD_TRANSFER_START:
      if (!fromFileSender) break;
      // Every transfer message refreshes the tick that net_CheckReceiveTimeout measures against.
      s_receiveTick = plat::GetTickCount();
      startReceiving(r.dword());
      break;
    case NET_CMD_FILE_NAME:
    case NET_CMD_FILE_BLOCK:
    case NET_CMD_FILE_END:
    case NET_CMD_TRANSFER_END:
      if (!fromFileSender) break;
      s_receiveTick = plat::GetTickCount();
      numbered(m, length);
      break;
    // Acknowledgements from any sender are passed on; takeAck does the filtering.
    case NET_CMD_ACK: takeAck(m, length, sender); break;
    case NET_CMD_LIST_REQUEST:
      if (isStudent()) net_SendProgramList();
      break;
    case NET_CMD_LIST_LINE:
      if (isTeacher()) listLine(r.text(), sender);
      break;
    case NET_CMD_FILE_REQUEST:
      if (isStudent()) fileRequested(r.text());
      break;
    case NET_CMD_SEND_REQUESTED:
      if (isStudent()) sendRequested();
      break;
  }
}

void net_CheckReceiveTimeout() {
  // Unsigned subtraction survives the tick wrap: start 0xFFFFF000 and now 0x00001710 give 10000,
  // which ends the receive.
  if (s_receiving && plat::GetTickCount() - s_receiveTick >= kReceiveTimeoutMs) endReceiving();
}

const std::vector<std::string>& net_DamagedFiles() { return s_damaged; }
const std::vector<std::string>& net_SendFailures() { return s_sendFailures; }

// Open handles are closed without renaming or deleting, so a temporary file being received stays
// on disk.
void net_ResetFilesForTest() {
  if (g_netSendHandle != NET_NO_FILE) plat::lclose(g_netSendHandle);
  if (g_netReceiveHandle != NET_NO_FILE) plat::lclose(g_netReceiveHandle);
  g_netFileList.clear();
  g_netCurrentFile = 0;
  g_netSendHandle = g_netReceiveHandle = NET_NO_FILE;
  g_netTransferCounter = g_netLastTransferMsg = g_netLastBlock = g_netAckSeq = g_netLastAcked = 0;
  g_netAckCount = g_netAckExpected = 0;
  g_netToTeacher = g_netTransferRunning = g_netFromStation = g_netSending = 0;
  g_netTransferStart = 0;
  s_receipt = Receipt();
  s_receiving = s_numbered = s_orphan = false;
  s_receiveTick = 0;
  s_damaged.clear();
  s_sendFailures.clear();
  s_lastBlockSent = 0;
  s_requestStation[0] = 0;
  s_requestDialog = nullptr;
  s_requestAll = s_sendFilesAll = s_sendStationsAll = NetAllEntry();
  s_listRequestNumber = 0;
}
