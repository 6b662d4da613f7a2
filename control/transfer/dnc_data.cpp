// DNC data transfer: the host fetches programs, tool data and zero offsets
// ('D','R', then one 'D','P' per acknowledgement 'Q','P') or sends them
// ('D','S', then 'D','P' packets that the control acknowledges).
//
// Going out, every piece of data (a program's header line, one of its
// lines, a tool or zero-offset record) is first produced into the pending
// buffer and then copied into the packet; a piece that does not fit is
// split, its rest stays pending and opens the next packet. The packet in
// which the data end is numbered 'E'. The packet number cannot go past 'E'
// (and the reduced ASCII form numbers every packet 'E'): data that would
// need more packets are refused instead of being reported complete after
// a part.
//
// Coming in, programs are written to temporary files and tool data and
// zero offsets to a staged copy of the tables; only the last packet 'E'
// renames the programs over their targets and takes the tables over. A
// reception that breaks off leaves the program folder and the tables as
// they were. The running or selected program is never replaced.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

#include "control/link/axis_positions.h"
#include "control/nc/reader.h"
#include "control/operator/control_definitions.h"
#include "control/path/prep_stage.h"
#include "control/screen/channel_codes.h"
#include "control/shell/channel_bits.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/dnc.h"
#include "control/transfer/dnc_commands.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

// Codes of 'N','D'.
constexpr u8 kNotSending = 0, kUnknownData = 1, kFileError = 2, kBadRecord = 3, kWrongPacket = 4;

constexpr u32 kToolRecordSize = 7, kOffsetRecordSize = 10;
constexpr u8 kToolColumnCount = 10;
constexpr u16 kLastTool = 100, kShortToolList = 32;
constexpr u16 kOffsetSlotsSent = 14;
constexpr u8 kEnumeratedSlot = 0x08;
constexpr u32 kLineMax = kDncMaxData - 1;  // a program line with its LF
constexpr u32 kRequestEntrySize = 7;
constexpr u32 kRequestMax = sizeof(DncState::request) - 2;

bool Ascii() { return g_dnc.reducedAscii != 0; }
ChannelRecord& Ch() { return *chn_OperatorChannel(); }
bool IsProgramKind(i16 kind) { return kind == DNC_DATA_MAIN_PROGRAMS || kind == DNC_DATA_SUBPROGRAMS; }
const char* Marker(i16 kind) { return kind == DNC_DATA_MAIN_PROGRAMS ? "$MP" : "$SP"; }

// The packet number goes as it is in either form ('E' included), where
// dnc_Answer would add '0' to a code.
void AnswerPacket(u8 number) {
  DncFrame frame{};
  frame.data()[0] = number;
  dnc_BuildReplyHeader(frame, 1, 'Q', 'P');
  dnc_SendFrame(frame);
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

void RefuseData(u8 code) { dnc_Answer(false, 'D', code); }

std::string ProgramPath(i16 kind, u16 number) {
  char dir[kDncPathSize];
  prg_GetProgramDir(dir, sizeof dir);
  const u8 letter = dio_ProgramLetter(kind);
  std::string path = dir;
  if (letter) path += char(letter);
  return path + std::to_string(number);
}

// ---- Tool columns --------------------------------------------------------------------------------

// Which tools and columns go out, by control family.
struct ToolFamily {
  u16 lastTool;
  u8 firstColumn, lastColumn;
  bool plainLengths;  // columns 2 and 5 without the diameter flag
};

ToolFamily ToolFamilyOf() {
  const char* id = g_amsd->transferId(0);
  const bool he = std::string(id, strnlen(id, amsd::kTransferIdSize)).find("&HE:") != std::string::npos;
  const u16 last = he ? kShortToolList : kLastTool;
  if (g_controlFlags & 0x10) return {last, 1, 4, false};
  if (!he) return {last, 0, 9, false};
  if (link_FindAxisIndex('Y', g_panelChannelIndex) >= 0) return {last, 2, 2, true};
  return {last, 1, 7, true};
}

// Columns 2-9 are the i32 columns after the first, in table order; the
// diameter rule of data input/output holds for them.
int ToolDiameter(u8 column, u8 kind, bool plainLengths) {
  if (plainLengths && (column == 2 || column == 5)) return 0;
  return dio_ToolDiameter(Ch(), column - 1u, kind);
}

// ---- Staged tables of a reception ----------------------------------------------------------------

// Only what a reception brought is taken over: values the operator changes
// meanwhile elsewhere in the tables stay.
struct StagedTables {
  i32 tools[kset::kToolColumns][kset::kToolCount];
  u8 kinds[kset::kToolCount];
  i32 first[kOffsetSlotCount][kAxisCount], second[kOffsetSlotCount][kAxisCount];
  bool toolReceived[kset::kToolColumns][kset::kToolCount];
  bool kindReceived[kset::kToolCount];
  bool offsetReceived[kOffsetSlotCount][kAxisCount];
};
StagedTables s_staged;

void StageTables() {
  s_staged = StagedTables{};
  const ChannelSettingData& sd = Ch().sd;
  for (u32 t = 0; t < kset::kToolCount; ++t) {
    s_staged.kinds[t] = sd.toolKind(t);
    for (u32 c = 0; c < kset::kToolColumns; ++c) s_staged.tools[c][t] = sd.ToolTable(c, t);
  }
  for (u32 s = 0; s < kOffsetSlotCount; ++s)
    for (u32 a = 0; a < kAxisCount; ++a) {
      s_staged.first[s][a] = sd.zeroOffsets(s, a);
      s_staged.second[s][a] = sd.zeroOffsets2(s, a);
    }
}

void CommitTables(i16 kind) {
  ChannelSettingData& sd = Ch().sd;
  for (u32 t = 0; t < kset::kToolCount && kind == DNC_DATA_TOOLS; ++t) {
    if (s_staged.kindReceived[t]) sd.setToolKind(t, s_staged.kinds[t]);
    for (u32 c = 0; c < kset::kToolColumns; ++c)
      if (s_staged.toolReceived[c][t]) sd.setToolTable(c, t, s_staged.tools[c][t]);
  }
  for (u32 s = 0; s < kOffsetSlotCount && kind == DNC_DATA_ZERO_OFFSETS; ++s)
    for (u32 a = 0; a < kAxisCount; ++a) {
      if (!s_staged.offsetReceived[s][a]) continue;
      sd.setZeroOffsets(s, a, s_staged.first[s][a]);
      sd.setZeroOffsets2(s, a, s_staged.second[s][a]);
    }
}

// ---- Received programs ---------------------------------------------------------------------------

// Programs received completely: temporary file and target, renamed when
// the last packet has come.
std::vector<std::pair<std::string, std::string>> s_received;

bool InUse(const std::string& name) { return dio_ProgramInUse(Ch(), name.c_str()); }

std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The program being received is complete.
bool CloseReceivedProgram() {
  if (!g_dnc.dataFile) return true;
  const bool closed = std::fclose(g_dnc.dataFile) == 0;
  g_dnc.dataFile = nullptr;
  dnc_Clear(g_dnc.status, DNC_STATUS_DATA_FILE);
  if (closed) s_received.emplace_back(g_dnc.tempPath, g_dnc.path);
  else plat::DeleteFile(g_dnc.tempPath);
  g_dnc.tempPath[0] = 0;
  return closed;
}

// The editor reads a replaced program it holds again, so that saving it
// does not bring the old text back.
bool RenameReceivedPrograms() {
  for (const auto& [temp, target] : s_received)
    if (InUse(NameOf(target))) return false;
  bool edited = false;
  for (const auto& [temp, target] : s_received) {
    if (!plat::RenameOver(temp.c_str(), target.c_str())) return false;
    edited = edited || strcasecmp(Ch().sd.editProgram(), NameOf(target).c_str()) == 0;
  }
  s_received.clear();
  if (edited) dio_ReloadEditor();
  return true;
}

void DeleteReceivedPrograms() {
  for (const auto& [temp, target] : s_received) plat::DeleteFile(temp.c_str());
  s_received.clear();
}

// ---- Program request list ------------------------------------------------------------------------

// The program numbers present in the program folder, by kind, so that a
// request for a wide range does not look for thousands of missing files.
std::set<u16> s_present[2];

void ListPresentPrograms() {
  char dir[kDncPathSize];
  prg_GetProgramDir(dir, sizeof dir);
  for (i16 kind : {DNC_DATA_MAIN_PROGRAMS, DNC_DATA_SUBPROGRAMS}) {
    s_present[kind].clear();
    const u8 letter = dio_ProgramLetter(kind);
    const std::string prefix = letter ? std::string(1, char(letter)) : std::string();
    for (const plat::DirEntry& e : plat::ListDirectory((dir + prefix + "*.").c_str())) {
      u32 number = 0;
      const std::string digits = e.name.substr(prefix.size());
      if (!e.isDirectory && dio_ProgramNumber(digits.c_str(), &number) && number <= 0xFFFF &&
          std::to_string(number) == digits)
        s_present[kind].insert(u16(number));
    }
  }
}

bool TakeRequest(const u8* data, u16 length) {
  if (length == 0 || length > kRequestMax || length % kRequestEntrySize) return false;
  g_dnc.request[0] = u8(length + 2);
  g_dnc.request[1] = 2;
  std::memcpy(g_dnc.request + 2, data, length);
  g_dnc.status |= DNC_STATUS_REQUEST_COPY;
  ListPresentPrograms();
  return true;
}

// ---- Producing the data that go out --------------------------------------------------------------

// The pending bytes are the first g_dnc.leftover bytes of g_dnc.line.
u8* Pending() { return reinterpret_cast<u8*>(g_dnc.line); }

void SetPending(const void* bytes, u32 length) {
  std::memcpy(Pending(), bytes, length);
  g_dnc.leftover = u16(length);
}

// Reads the next line of the open program (at most 255 bytes) as pending.
bool ReadProgramLine() {
  u32 n = 0;
  for (int c; n < kLineMax && (c = std::fgetc(g_dnc.dataFile)) != EOF;) {
    Pending()[n++] = u8(c);
    if (c == '\n') break;
  }
  g_dnc.leftover = u16(n);
  return n > 0;
}

// The next piece of program data: false when the data have ended; an
// error code in `*code`.
bool ProduceProgramPiece(u8* code) {
  for (;;) {
    if (g_dnc.dataFile) {
      if (ReadProgramLine()) return true;
      dnc_CloseDataFile();
    }
    const i32 number = dnc_NextProgramRequest();
    if (number == -1) return false;
    if (number < 0) return *code = kUnknownData, false;
    const u8 opened = dnc_OpenDataFile(u16(number), true);
    if (opened == 1) continue;
    if (opened) return *code = kFileError, false;
    char header[16];
    const int length = std::snprintf(header, sizeof header, "%s%04d\r\n", Marker(g_dnc.dataKind), int(number));
    SetPending(header, u32(length));
    return true;
  }
}

bool ProducePiece(u8* code) {
  u8 record[kOffsetRecordSize];
  switch (g_dnc.dataKind) {
    case DNC_DATA_TOOLS: {
      const u32 n = dnc_BuildToolRecord(record);
      return n && (SetPending(record, n), true);
    }
    case DNC_DATA_ZERO_OFFSETS: {
      const u32 n = dnc_BuildZeroOffsetRecord(record);
      return n && (SetPending(record, n), true);
    }
    default: return ProduceProgramPiece(code);
  }
}

// Fills `out` with at most `capacity` bytes; `*ended` when the data end in
// this packet. Returns 0 or an error code.
u8 FillPacket(u8* out, u32 capacity, u32* length, bool* ended) {
  *length = 0;
  *ended = false;
  for (;;) {
    if (!g_dnc.leftover) {
      u8 code = 0;
      if (!ProducePiece(&code)) return code ? code : (*ended = true, 0);
    }
    const u32 n = std::min<u32>(g_dnc.leftover, capacity - *length);
    std::memcpy(out + *length, Pending(), n);
    *length += n;
    g_dnc.leftover = u16(g_dnc.leftover - n);
    std::memmove(Pending(), Pending() + n, g_dnc.leftover);
    if (g_dnc.leftover || *length == capacity) return 0;
  }
}

u8 StartSend(const DncFrame& frame) {
  const u16 length = dnc_DataLength(frame);
  g_dnc.dataKind = dnc_DataKindOf(frame.data(), length);
  g_dnc.leftover = 0;
  g_dnc.packetCounter = 1;
  switch (g_dnc.dataKind) {
    case DNC_DATA_TOOLS:
    case DNC_DATA_ZERO_OFFSETS:
      g_dnc.counter = 1;
      g_dnc.toolColumn = ToolFamilyOf().firstColumn;
      g_dnc.zeroAxis = 0;
      SetPending(g_dnc.dataKind == DNC_DATA_TOOLS ? "T" : "Z", 1);
      return 0;
    case DNC_DATA_MAIN_PROGRAMS:
    case DNC_DATA_SUBPROGRAMS:
      g_dnc.counter = 0;
      return TakeRequest(frame.data(), length) ? 0 : kUnknownData;
    default: return kUnknownData;
  }
}

void EndSend() {
  dnc_Clear(g_dnc.mode, DNC_MODE_SENDING);
  dnc_CloseDataFile();
  dnc_FreeRequestCopy();
  g_dnc.dataKind = DNC_DATA_NONE;
  g_dnc.leftover = 0;
}

// ---- Storing the data that come in ---------------------------------------------------------------

// A received line of program text (with its LF, when it has one).
u8 StoreProgramLine(const char* line, u32 length) {
  const bool header = line[0] == '$' && (std::strstr(line, "$MP") || std::strstr(line, "$SP"));
  if (!header) {
    if (!g_dnc.dataFile) return kFileError;
    return std::fwrite(line, 1, length, g_dnc.dataFile) == length ? 0 : kFileError;
  }
  const char* marker = std::strstr(line, "$MP");
  const i16 kind = marker ? DNC_DATA_MAIN_PROGRAMS : DNC_DATA_SUBPROGRAMS;
  if (!marker) marker = std::strstr(line, "$SP");
  u32 number = 0, digits = 0;
  for (const char* p = marker + 3; *p >= '0' && *p <= '9' && digits < 6; ++p, ++digits) number = number * 10 + u32(*p - '0');
  if (!digits || digits > 5 || number > 0xFFFF) return kUnknownData;
  if (!CloseReceivedProgram()) return kFileError;
  g_dnc.dataKind = kind;
  return dnc_OpenDataFile(u16(number), false);
}

// Program text is cut into lines at LF; a line that runs over the end of a
// packet waits in the line buffer for the next one.
u8 StoreProgramText(const u8* data, u32 length) {
  for (u32 i = 0; i < length; ++i) {
    if (g_dnc.leftover >= kLineMax) return kFileError;  // no program line is that long
    g_dnc.line[g_dnc.leftover++] = char(data[i]);
    if (data[i] != '\n') continue;
    g_dnc.line[g_dnc.leftover] = 0;
    const u8 code = StoreProgramLine(g_dnc.line, g_dnc.leftover);
    g_dnc.leftover = 0;
    if (code) return code;
  }
  return 0;
}

u8 StoreZeroOffsetRecord(const u8* r) {
  const i32 slot = dnc_FindOffsetSlotByCode(r[0]);
  const int axis = link_FindAxisIndex(r[1], g_panelChannelIndex);
  const f64 first = plat::GetF32(r + 2), second = plat::GetF32(r + 6);
  if (slot < 0 || axis < 0 || axis >= int(kAxisCount) || !std::isfinite(first) || !std::isfinite(second))
    return kBadRecord;
  const ChannelRecord& ch = Ch();
  const int diameter = dio_SlotDiameter(ch, axis);
  s_staged.first[slot][axis] = util_LengthToInternal(first, scr_UnitCode(ch), diameter);
  s_staged.second[slot][axis] = util_LengthToInternal(second, scr_UnitCode(ch), diameter);
  s_staged.offsetReceived[slot][axis] = true;
  return 0;
}

// Records may be split between packets: the record buffer collects them.
u8 StoreRecords(const u8* data, u32 length) {
  const bool tools = g_dnc.dataKind == DNC_DATA_TOOLS;
  const u32 size = tools ? kToolRecordSize : kOffsetRecordSize;
  for (u32 i = 0; i < length; ++i) {
    g_dnc.record[g_dnc.leftover++] = data[i];
    if (g_dnc.leftover < size) continue;
    g_dnc.leftover = 0;
    const u8* r = g_dnc.record;
    // The tool number's high byte leads; tools go to 100.
    const u8 code = tools ? (r[0] ? kBadRecord : dnc_StoreToolValue(r[1], r[2], plat::GetF32(r + 3)))
                          : StoreZeroOffsetRecord(r);
    if (code) return code;
  }
  return 0;
}

// The last packet: the received programs and tables take effect.
u8 FinishReception() {
  if (IsProgramKind(g_dnc.dataKind)) {
    // A last line without its LF.
    if (g_dnc.leftover) {
      const u8 code = StoreProgramLine(g_dnc.line, g_dnc.leftover);
      g_dnc.leftover = 0;
      if (code) return code;
    }
    if (!CloseReceivedProgram() || !RenameReceivedPrograms()) return kFileError;
    return 0;
  }
  if (g_dnc.leftover) return kBadRecord;
  CommitTables(g_dnc.dataKind);
  return 0;
}

void EndReception() {
  dnc_Clear(g_dnc.mode, DNC_MODE_RECEIVING);
  g_dnc.dataKind = DNC_DATA_NONE;
  g_dnc.leftover = 0;
}

// ---- The data commands ---------------------------------------------------------------------------

bool Transferring() { return g_dnc.mode & (DNC_MODE_RECEIVING | DNC_MODE_SENDING); }

void RequestData(const DncFrame& frame) {
  if (Transferring()) return RefuseData(DNC_NO_CODE);
  g_dnc.dataKind = DNC_DATA_NONE;
  const u8 code = dnc_SendDataPackets(&frame);
  if (!code) {
    g_dnc.mode |= DNC_MODE_SENDING;
    dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
    return;
  }
  EndSend();
  RefuseData(code);
}

void Acknowledge(const DncFrame& frame) {
  if (!(g_dnc.mode & DNC_MODE_SENDING)) return RefuseData(kNotSending);
  const u8 number = frame.data()[0];
  if (number == kDncLastPacket) {
    EndSend();
    dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
    return;
  }
  const u8 code = number == u8(g_dnc.packetCounter - 1) ? dnc_SendDataPackets(nullptr) : kWrongPacket;
  if (!code) return dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
  EndSend();
  RefuseData(code);
}

// What the original left open, a reception refused by the host, stops
// too: nothing more may be written.
void HostRefuses() {
  dnc_EndTransfer();
  dnc_Clear(g_dnc.commandFlags, DNC_CMD_ANSWER_DUE);
}

void Inquire() {
  if (Transferring()) return RefuseData(DNC_NO_CODE);
  dnc_DiscardReceivedFile();
  g_dnc.dataKind = DNC_DATA_NONE;
  g_dnc.leftover = 0;
  g_dnc.packetCounter = 1;
  g_dnc.mode |= DNC_MODE_RECEIVING;
  dnc_Answer(true, 'P', DNC_NO_CODE);
}

// The host's packet numbers stop at 'E' too. Once its count has reached
// 'E' (at once in the reduced ASCII form), a full packet 'E' may be followed
// by more that no number can tell apart: taking it as the end would replace
// programs with their first part.
bool AmbiguousEnd(const DncFrame& frame) {
  const bool countAtEnd = Ascii() || g_dnc.packetCounter == kDncLastPacket;
  const u32 full = Ascii() ? kDncFullAsciiData : kDncMaxData;
  return frame.packet() == kDncLastPacket && countAtEnd && dnc_DataLength(frame) >= full;
}

u8 StorePacket(const DncFrame& frame) {
  const u8 number = frame.packet();
  if (number != g_dnc.packetCounter && number != kDncLastPacket) return kWrongPacket;
  return AmbiguousEnd(frame) ? kUnknownData : dnc_ReceiveDataPacket(frame);
}

void TakePacket(const DncFrame& frame) {
  if (!(g_dnc.mode & DNC_MODE_RECEIVING)) return RefuseData(DNC_NO_CODE);
  const u8 number = frame.packet();
  const bool last = number == kDncLastPacket;
  const u8 code = StorePacket(frame);
  if (code) {
    dnc_DiscardReceivedFile();
    EndReception();
    return RefuseData(code);
  }
  if (last) EndReception();
  else ++g_dnc.packetCounter;
  AnswerPacket(number);
}

void Terminate() {
  dnc_EndTransfer();
  dnc_Answer(true, 'A', DNC_NO_CODE);
}

}  // namespace

void dnc_ExecuteDataCommand(const DncFrame& frame) {
  switch (frame.command() << 8 | frame.sub()) {
    case 'D' << 8 | 'R': return RequestData(frame);
    case 'Q' << 8 | 'P': return Acknowledge(frame);
    case 'N' << 8 | 'D': return HostRefuses();
    case 'D' << 8 | 'S': return Inquire();
    case 'D' << 8 | 'P': return TakePacket(frame);
    case 'D' << 8 | 'A': return Terminate();
    default: return;
  }
}

void dnc_EndTransfer() {
  if (g_dnc.mode & DNC_MODE_RECEIVING) dnc_DiscardReceivedFile();
  EndSend();
  EndReception();
}

u8 dnc_SendDataPackets(const DncFrame* frame) {
  if (g_dnc.dataKind == DNC_DATA_NONE) {
    if (!frame) return kUnknownData;
    if (const u8 code = StartSend(*frame)) return code;
  }
  DncFrame out{};
  const u32 capacity = Ascii() ? std::min(kDncMaxData, kDncMaxAsciiData) : kDncMaxData;
  u32 length = 0;
  bool ended = false;
  if (const u8 code = FillPacket(out.data(), capacity, &length, &ended)) return code;
  // The last number a packet can carry: data left over after it would be
  // lost, so the send is refused.
  const bool lastNumber = Ascii() || g_dnc.packetCounter == kDncLastPacket;
  if (!ended && lastNumber) {
    u8 code = 0;
    if (g_dnc.leftover || ProducePiece(&code)) return kUnknownData;
    if (code) return code;
    ended = true;
  }
  if (ended) g_dnc.packetCounter = kDncLastPacket;
  dnc_BuildHeader(out, u16(length), 'D', 'P');
  dnc_SendFrame(out);
  return 0;
}

u8 dnc_ReceiveDataPacket(const DncFrame& frame) {
  const u8* data = frame.data();
  u32 length = dnc_DataLength(frame);
  if (g_dnc.dataKind == DNC_DATA_NONE) {
    g_dnc.dataKind = dnc_DataKindOf(data, u16(length));
    if (g_dnc.dataKind == DNC_DATA_NONE) return kUnknownData;
    if (!IsProgramKind(g_dnc.dataKind)) {
      StageTables();
      ++data;
      --length;
    }
    g_dnc.leftover = 0;
  }
  const u8 code = IsProgramKind(g_dnc.dataKind) ? StoreProgramText(data, length) : StoreRecords(data, length);
  if (code || frame.packet() != kDncLastPacket) return code;
  return FinishReception();
}

u8 dnc_OpenDataFile(u16 number, bool test) {
  dnc_CloseDataFile();
  const std::string path = ProgramPath(g_dnc.dataKind, number);
  util_CopyCut(g_dnc.path, path.c_str(), sizeof g_dnc.path - 1);
  const bool receiving = g_dnc.mode & DNC_MODE_RECEIVING;
  if (!receiving) {
    if (test && !plat::FileExists(g_dnc.path)) return 1;
    g_dnc.dataFile = plat::fopen(g_dnc.path, "rb");
  } else {
    // The running or selected program stays as it is.
    if (InUse(NameOf(path))) return 2;
    // One temporary file per received program, even when a program comes twice.
    const std::string temp = path + ".DNC" + std::to_string(s_received.size());
    util_CopyCut(g_dnc.tempPath, temp.c_str(), sizeof g_dnc.tempPath - 1);
    g_dnc.dataFile = plat::fopen(g_dnc.tempPath, "wb");
  }
  if (!g_dnc.dataFile) return 2;
  g_dnc.status |= DNC_STATUS_DATA_FILE;
  return 0;
}

void dnc_CloseDataFile() {
  if (g_dnc.dataFile) std::fclose(g_dnc.dataFile);
  g_dnc.dataFile = nullptr;
  dnc_Clear(g_dnc.status, DNC_STATUS_DATA_FILE);
}

void dnc_FreeRequestCopy() {
  g_dnc.request[0] = g_dnc.request[1] = 0;
  dnc_Clear(g_dnc.status, DNC_STATUS_REQUEST_COPY);
}

void dnc_DiscardReceivedFile() {
  dnc_CloseDataFile();
  if (g_dnc.tempPath[0]) plat::DeleteFile(g_dnc.tempPath);
  g_dnc.tempPath[0] = 0;
  DeleteReceivedPrograms();
}

i16 dnc_DataKindOf(const u8* data, u16 length) {
  if (length == 0) return DNC_DATA_NONE;
  if (data[0] == 'T') return DNC_DATA_TOOLS;
  if (data[0] == 'Z') return DNC_DATA_ZERO_OFFSETS;
  if (data[0] != '$') return DNC_DATA_NONE;
  const std::string text(reinterpret_cast<const char*>(data), length);
  if (text.find("$MP") != std::string::npos) return DNC_DATA_MAIN_PROGRAMS;
  if (text.find("$SP") != std::string::npos) return DNC_DATA_SUBPROGRAMS;
  return DNC_DATA_NONE;
}

// Entries of the request list: "$MP" or "$SP", u16 first, u16 last. The
// first number of the entry in the copy advances as programs are taken.
i32 dnc_NextProgramRequest() {
  u8& at = g_dnc.request[1];
  for (; at + kRequestEntrySize <= g_dnc.request[0]; at = u8(at + kRequestEntrySize)) {
    u8* entry = g_dnc.request + at;
    const bool main = std::memcmp(entry, "$MP", 3) == 0;
    if (!main && std::memcmp(entry, "$SP", 3) != 0) return -2;
    const i16 kind = main ? DNC_DATA_MAIN_PROGRAMS : DNC_DATA_SUBPROGRAMS;
    const u16 last = plat::GetU16(entry + 5);
    const auto next = s_present[kind].lower_bound(plat::GetU16(entry + 3));
    if (next == s_present[kind].end() || *next > last) continue;
    g_dnc.dataKind = kind;
    if (*next == last) at = u8(at + kRequestEntrySize);
    else plat::PutU16(entry + 3, u16(*next + 1));
    return *next;
  }
  return -1;
}

u32 dnc_BuildToolRecord(u8* out) {
  const ToolFamily family = ToolFamilyOf();
  if (g_dnc.toolColumn > family.lastColumn) {
    g_dnc.toolColumn = family.firstColumn;
    ++g_dnc.counter;
  }
  if (g_dnc.counter > family.lastTool) return 0;
  const ChannelRecord& ch = Ch();
  const u8 tool = u8(g_dnc.counter), column = g_dnc.toolColumn++, kind = ch.sd.toolKind(tool);
  f64 value = 0;
  if (column == 0) value = ch.sd.ToolTable(0, tool);
  else if (column == 1) value = kind;
  else
    value = util_LengthFromInternal(ch.sd.ToolTable(column - 1u, tool), scr_UnitCode(ch),
                                    ToolDiameter(column, kind, family.plainLengths));
  out[0] = 0;
  out[1] = tool;
  out[2] = column;
  plat::PutF32(out + 3, f32(value));
  return kToolRecordSize;
}

u8 dnc_StoreToolValue(u8 tool, u8 column, f32 value) {
  if (tool > kLastTool || column >= kToolColumnCount || !std::isfinite(value)) return kBadRecord;
  if (column == 0) {
    if (std::fabs(value) >= 2147483648.0) return kBadRecord;
    s_staged.tools[0][tool] = i32(value);
    s_staged.toolReceived[0][tool] = true;
  } else if (column == 1) {
    if (value < 0 || value >= 256) return kBadRecord;
    s_staged.kinds[tool] = u8(value);
    s_staged.kindReceived[tool] = true;
  } else {
    // The kind received before this value counts, as in the table.
    const int diameter = ToolDiameter(column, s_staged.kinds[tool], false);
    s_staged.tools[column - 1][tool] = util_LengthToInternal(value, scr_UnitCode(Ch()), diameter);
    s_staged.toolReceived[column - 1][tool] = true;
  }
  return 0;
}

u32 dnc_BuildZeroOffsetRecord(u8* out) {
  const ChannelRecord& ch = Ch();
  for (; g_dnc.counter <= kOffsetSlotsSent; ++g_dnc.counter, g_dnc.zeroAxis = 0) {
    const int slot = path_FindOffsetSlot(g_dnc.counter, kEnumeratedSlot, g_panelChannelIndex);
    if (slot < 0) return 0;
    for (; g_dnc.zeroAxis < kAxisCount; ++g_dnc.zeroAxis) {
      const u8 axis = g_dnc.zeroAxis, letter = ch.md.axisLetters(axis);
      if (letter == 255) continue;
      const int diameter = dio_SlotDiameter(ch, axis);
      out[0] = ch.md.offsetSlot(u32(slot))[0];
      out[1] = letter;
      plat::PutF32(out + 2, f32(util_LengthFromInternal(ch.sd.zeroOffsets(u32(slot), axis), scr_UnitCode(ch), diameter)));
      plat::PutF32(out + 6, f32(util_LengthFromInternal(ch.sd.zeroOffsets2(u32(slot), axis), scr_UnitCode(ch), diameter)));
      ++g_dnc.zeroAxis;
      return kOffsetRecordSize;
    }
  }
  return 0;
}

i32 dnc_FindOffsetSlotByCode(u8 code) {
  const ChannelMachineData& md = Ch().md;
  for (u16 n = 1; n <= kOffsetSlotsSent; ++n) {
    const int slot = path_FindOffsetSlot(n, kEnumeratedSlot, g_panelChannelIndex);
    if (slot < 0) return -1;
    if (md.offsetSlot(u32(slot))[0] == code) return slot;
  }
  return -1;
}
