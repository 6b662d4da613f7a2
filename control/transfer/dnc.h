// DNC: a host computer on a serial line remote-controls the machine. It
// switches DNC mode on and off, starts, stops and resets programs, selects
// them, references and moves axes, switches accessories through the PLC,
// asks for state, positions and versions, and exchanges programs, tool data
// and zero offsets.
//
// Everything rides on DncFrame: an 8-byte header and at most 256 data bytes,
// in a binary form or a reduced ASCII form (chosen by [Options] DncFormat).
// The link (dnc_link.cpp) owns the port, sending, the short answers and the
// two-phase reception; the command interpreter (dnc_commands.cpp) admits and
// carries out what arrives; the sequences (dnc_sequences.cpp) run the
// commands that take several cycles; the state reports (dnc_reports.cpp)
// tell the host what changed; the data transfer (dnc_data.cpp) moves
// programs and tables; the trace (dnc_trace.cpp) records every frame.
//
// One thread: dnc_RunCycle runs once per control cycle. Nothing waits on the
// host; the only waits are 10 ms before the port closes and at most 1000 ms
// for the last frames to leave at dnc_Close.
#pragma once
#include <cstdio>
#include <type_traits>

#include "platform/sys/types.h"

// ---------------------------------------------------------------------------
// Frames.

constexpr u32 kDncHeaderSize = 8;
constexpr u32 kDncMaxData = 256;
// A NUL is stored after the data of a frame that is sent (not transmitted).
constexpr u32 kDncFrameSize = kDncHeaderSize + kDncMaxData + 1;

// Byte offsets of the header.
constexpr u32 DNC_CHECKSUM = 0, DNC_COMMAND = 1, DNC_SUB = 2, DNC_PACKET = 3;
constexpr u32 DNC_MESSAGE = 4;  // u16 (binary), "00" (reduced ASCII)
constexpr u32 DNC_LENGTH = 6;   // u16 (binary), L + '0' and '0' (reduced ASCII)
constexpr u32 DNC_DATA = 8;

// Packet number of the last or only frame; the packet counter stops there.
constexpr u8 kDncLastPacket = 'E';

// The reduced ASCII form sends L as one character L + '0'; a receiver reads
// it back as that byte AND 0xCF, so only 0-15 round-trip and no sent length
// may exceed 255 - '0'.
constexpr u32 kDncMaxAsciiData = 255 - '0';
// The most data a host's reduced ASCII packet carries with a length that
// round-trips.
constexpr u32 kDncFullAsciiData = 15;

struct DncFrame {
  u8 bytes[kDncFrameSize];

  u8 command() const { return bytes[DNC_COMMAND]; }
  u8 sub() const { return bytes[DNC_SUB]; }
  u8 packet() const { return bytes[DNC_PACKET]; }
  u8* data() { return bytes + DNC_DATA; }
  const u8* data() const { return bytes + DNC_DATA; }
};

// The data length L of a frame in the link's form: binary the u16 at offset
// 6, reduced ASCII the first length byte AND 0xCF. A frame that
// dnc_ReceiveFrame returned always has L <= kDncMaxData.
u16 dnc_DataLength(const DncFrame& frame);

// ---------------------------------------------------------------------------
// Status word (dnc_GetStatusFlags): what the screen and the PLC see.
constexpr u16 DNC_STATUS_PORT_OPEN = 0x0001;
constexpr u16 DNC_STATUS_READY = 0x0002;         // link ready
constexpr u16 DNC_STATUS_DATA_FILE = 0x0004;     // data file open
constexpr u16 DNC_STATUS_REQUEST_COPY = 0x0008;  // copy of a program request list held
constexpr u16 DNC_STATUS_MODE_ON = 0x0010;       // DNC mode on as shown and told to the PLC
constexpr u16 DNC_STATUS_TRACE = 0x0020;         // trace file open

// Mode word: the command state and the reception phase.
constexpr u16 DNC_MODE_ON = 0x0001;
constexpr u16 DNC_MODE_PLC_CHANGED = 0x0002;  // PLC status bytes changed since the last state frame
constexpr u16 DNC_MODE_SEQUENCE = 0x0004;     // a machine-command sequence runs
constexpr u16 DNC_MODE_FULL_REPORT = 0x0008;
constexpr u16 DNC_MODE_REFERENCE = 0x0010;
constexpr u16 DNC_MODE_RECEIVING = 0x0020;  // host sends data
constexpr u16 DNC_MODE_SENDING = 0x0040;    // host fetches data
constexpr u16 DNC_MODE_HEADER = 0x0100;      // frame header received
constexpr u16 DNC_MODE_AWAIT_DATA = 0x0200;  // waiting for the frame's data
constexpr u16 DNC_MODE_SEQ_ON = 0x0400;
constexpr u16 DNC_MODE_SEQ_OFF = 0x0800;
constexpr u16 DNC_MODE_AXIS_MOVE = 0x1000;
// What a refusal, a time-out or 'C','A' stops of a running sequence.
constexpr u16 DNC_MODE_SEQUENCES =
    DNC_MODE_SEQUENCE | DNC_MODE_REFERENCE | DNC_MODE_SEQ_ON | DNC_MODE_SEQ_OFF | DNC_MODE_AXIS_MOVE;

// Command flags.
constexpr u8 DNC_CMD_PENDING = 0x01;     // a machine command waits for its completion or refusal
constexpr u8 DNC_CMD_ANSWER_DUE = 0x04;  // the last received command still needs its answer
constexpr u8 DNC_CMD_REFUSED = 0x08;     // the pending command was refused or timed out

// Sequence step bits.
constexpr u8 DNC_STEP_1 = 0x01, DNC_STEP_2 = 0x02, DNC_STEP_3 = 0x04, DNC_STEP_WAIT = 0x08;

// Codes of the negative answer 'N','V'.
constexpr u8 DNC_NV_LINE_ERROR = 1;
constexpr u8 DNC_NV_UNKNOWN = 2;
constexpr u8 DNC_NV_CHECKSUM = 3;
constexpr u8 DNC_NV_INADMISSIBLE = 4;
constexpr u8 DNC_NV_INCOMPLETE = 5;
// dnc_Answer without a data byte.
constexpr u8 DNC_NO_CODE = 255;

// Items of the state frame 'C','Z' (report and await masks), in frame order.
constexpr u32 DNC_ITEM_MODE = 0x1;  // mode and reference
constexpr u32 DNC_ITEM_MAIN_PROGRAM = 0x2;
constexpr u32 DNC_ITEM_RUN_STATE = 0x4;
constexpr u32 DNC_ITEM_SKIP = 0x8;
constexpr u32 DNC_ITEM_TOOL = 0x10;
constexpr u32 DNC_ITEM_DOOR = 0x20;
constexpr u32 DNC_ITEM_CLAMP = 0x40;
constexpr u32 DNC_ITEM_QUILL = 0x80;
constexpr u32 DNC_ITEM_COOLANT = 0x100;
constexpr u32 DNC_ITEM_PLC_BIT = 0x200;  // PLC byte 0 bit 0x01
constexpr u32 DNC_ITEM_AUX = 0x400;
constexpr u32 DNC_ITEM_SPINDLE_SPEED = 0x800;
constexpr u32 DNC_ITEM_FEED_OVERRIDE = 0x1000;
constexpr u32 DNC_ITEM_SPINDLE_OVERRIDE = 0x2000;
constexpr u32 DNC_ITEM_ALARM_STATE = 0x4000;
constexpr u32 DNC_ITEM_EXHAUST = 0x8000;
constexpr u32 DNC_ITEM_INDEX_HEAD = 0x10000;
constexpr u32 DNC_ITEM_ALARM_NUMBER = 0x20000;
constexpr u32 DNC_ITEM_ACTIVE_PROGRAM = 0x40000;
constexpr u32 DNC_ITEM_BLOCK = 0x80000;

// Kinds of transferred data.
enum DncDataKind : i16 {
  DNC_DATA_NONE = -1,
  DNC_DATA_MAIN_PROGRAMS = 0,  // "$MP"
  DNC_DATA_SUBPROGRAMS = 1,    // "$SP"
  DNC_DATA_TOOLS = 2,          // 'T'
  DNC_DATA_ZERO_OFFSETS = 3,   // 'Z'
};

// Times on the tick clock.
constexpr u32 kDncCommandTimeoutMs = 15000;  // a pending machine command is refused after this
constexpr u32 kDncDataTimeoutMs = 1000;      // a frame's data must follow its header within this
constexpr u32 kDncAsciiPartMs = 100;         // an ASCII part short of bytes below '0' is completed within this
constexpr u32 kDncDrainMs = 1000;            // dnc_Close lets the last frames leave for at most this
constexpr u32 kDncStepPauseMs = 200;         // pacing of sequence steps

constexpr u32 kDncPlcStatusBytes = 10;
constexpr u32 kDncPathSize = 260;

// The one state record of DNC, owned by dnc_link.cpp.
struct DncState {
  // Configuration, set by the start-up from the INI values.
  u8 portNumber = 255;  // 1-4 COM1-COM4, 255 DNC absent
  u32 reducedAscii = 0;
  u32 traceWanted = 0;
  u8 reopenRequest = 0;
  i32 portHandle = -1;

  u16 status = 0;  // DNC_STATUS_*
  u16 mode = 0;    // DNC_MODE_*
  u8 commandFlags = 0;  // DNC_CMD_*
  u8 lastCommand = 0;   // letter of the last received command other than 'D'

  // Sequences.
  u8 stepBits = 0;
  u32 stepTick = 0;  // 0 = pause not started

  // State reports.
  u32 reportMask = 0;
  u32 awaitMask = 0;
  u8 lastAlarmState = 255;
  u32 lastAlarmNumber = 0xFFFFFFFF;
  u8 plcStatusCopy[kDncPlcStatusBytes] = {};

  u8 packetCounter = 0;
  u16 messageCounter = 0;
  u32 commandTick = 0;  // the pending machine command started
  u32 headerTick = 0;   // the last frame header arrived

  // Reception of a part that comes in pieces: the bytes of the wanted part
  // kept so far (reduced ASCII form) since partTick, and the bytes of an
  // incomplete part waiting in the driver, unchanged since stallTick.
  u16 partKept = 0;
  u32 partTick = 0;
  i32 stallCount = 0;
  u32 stallTick = 0;
  // A write was refused and no write has gone out since.
  bool writeFailed = false;

  // Trace.
  int traceFile = -1;
  u16 traceInputs = 0;
  u16 traceOutputs = 0;
  u32 traceStartTick = 0;

  // Data transfer.
  i16 dataKind = DNC_DATA_NONE;  // DncDataKind
  u16 counter = 0;               // program number, tool number or offset-slot count
  u8 toolColumn = 0;
  u8 zeroAxis = 0;
  u16 leftover = 0;  // bytes of a record or line split at a packet end
  u8 record[10] = {};
  char line[kDncMaxData] = {};
  // The program request list: byte 0 its size (data length + 2), byte 1 the
  // position of the next entry; valid while DNC_STATUS_REQUEST_COPY is set.
  u8 request[kDncMaxData + 2] = {};
  std::FILE* dataFile = nullptr;
  char path[kDncPathSize] = {};      // file being sent or received
  char tempPath[kDncPathSize] = {};  // where a received program is written until complete

  DncFrame rx{};  // receive buffer
};
extern DncState g_dnc;

// Clears `bits` in a word of DncState without touching its other bits.
template <class Word>
constexpr void dnc_Clear(Word& word, std::type_identity_t<Word> bits) {
  word = static_cast<Word>(word & ~bits);
}

// ---------------------------------------------------------------------------
// Link (dnc_link.cpp).

// Start-up and re-open: opens the configured port; failures set operator
// messages 24-26 and leave the link not ready.
void dnc_Open();
// Exit and re-open: ends DNC mode towards host and PLC, closes everything.
void dnc_Close();
// Once per control cycle.
void dnc_RunCycle();
u16 dnc_GetStatusFlags();
// Non-zero while DNC mode is on.
i32 dnc_IsModeOn();
// The machine refused a command (PLC message 536, a failed source check).
void dnc_FlagCommandRefused(u16 code);
// The settings of the DNC port changed: the port is opened again once the
// mode word is 0.
void dnc_RequestReopen();

// 0, -1 no valid port, -2 bad settings or open failure, -3 owned by another function.
[[nodiscard]] i16 dnc_OpenPort();
void dnc_ClosePort();
// The checksum of the bytes 1 to count - 1 of a frame in the link's form.
u8 dnc_ComputeChecksum(const DncFrame& frame, u32 count);
// Header of a frame with `length` data bytes (already in place), then its
// checksum. Advances the packet counter (unless it holds 'E') and the message
// counter in the binary form.
void dnc_BuildHeader(DncFrame& frame, u16 length, u8 command, u8 sub);
// The header of a frame that is no data packet (answers, state, position,
// version and exit frames): packet number 'E', while the packet counter of a
// running transfer stays as it is.
void dnc_BuildReplyHeader(DncFrame& frame, u16 length, u8 command, u8 sub);
// Writes a built frame; a refused write resets the channel (message 23).
void dnc_SendFrame(DncFrame& frame);
// 'Q' (positive) or 'N' with `sub`; one data byte `code` unless DNC_NO_CODE.
// Clears DNC_CMD_ANSWER_DUE.
void dnc_Answer(bool positive, u8 sub, u8 code);
// 0 nothing more this cycle, -1 header taken (call again), > 0 a complete
// frame with a good checksum in `frame`.
i16 dnc_ReceiveFrame(DncFrame& frame);
// Clears the command state (DNC mode off), keeps port, status and trace.
void dnc_ResetState();

// Tests: the start state, port and trace closed.
void dnc_ResetForTest();

// ---------------------------------------------------------------------------
// Trace (dnc_trace.cpp): "_dnctr.dbg" in the program folder.
void dnc_OpenTrace();
void dnc_CloseTrace();
// Direction 1 input, 2 output.
constexpr u8 DNC_TRACE_INPUT = 1, DNC_TRACE_OUTPUT = 2;
void dnc_TraceFrame(const DncFrame& frame, u8 direction);
// The operator's trace command.
void dnc_SetTrace(u8 on);

// ---------------------------------------------------------------------------
// Command interpreter (dnc_commands.cpp).
void dnc_ExecuteCommand(DncFrame& frame);
void dnc_AnswerRefusedCommand();
void dnc_SendPlcMode(u8 on);
void dnc_SendPlcAccessory(const u8 request[4]);
void dnc_SyncPlcMode();

// ---------------------------------------------------------------------------
// Machine-command sequences (dnc_sequences.cpp). `frame` is the command's
// frame on the interpreter's call, null on the cyclic calls.
void dnc_StepMachineCommand(const DncFrame* frame);

// ---------------------------------------------------------------------------
// State reports (dnc_reports.cpp).
// The state frame 'C','Z' of `mask`; false (nothing sent) when it is 0.
bool dnc_SendState(u32 mask);
// The position frame 'C','P'; 'N','P' and false in the reduced ASCII form or
// when no axis value was added.
bool dnc_SendPositions(u8 axis, u8 kinds);
// The version frame 'C','V'.
void dnc_SendVersions();
// Per cycle: reports changes of the reported and awaited items.
void dnc_NotifyChanges();

// ---------------------------------------------------------------------------
// Data transfer (dnc_data.cpp). Only the interpreter calls these, except
// dnc_CloseDataFile and dnc_FreeRequestCopy (dnc_Close).
// 0 sent; 1 unknown kind or request entry; 2 file does not open; 5 no memory.
u8 dnc_SendDataPackets(const DncFrame* frame);
// 0 stored; 1 unknown kind; 2 file does not open or write; 3 bad record.
u8 dnc_ReceiveDataPacket(const DncFrame& frame);
// 0 opened, 1 (with `test`) no such file, 2 open failed.
u8 dnc_OpenDataFile(u16 number, bool test);
void dnc_CloseDataFile();
void dnc_FreeRequestCopy();
void dnc_DiscardReceivedFile();
i16 dnc_DataKindOf(const u8* data, u16 length);
// Helpers of the data transfer alone (their shapes are the data transfer's
// own): the next program of the request list (number, -1 end of the list,
// -2 an entry that is neither "$MP" nor "$SP"), the next tool or zero-offset
// record into `out` (its length, 0 when none is left), one received tool
// value, and an offset slot by its code (-1 none).
i32 dnc_NextProgramRequest();
u32 dnc_BuildToolRecord(u8* out);
u8 dnc_StoreToolValue(u8 tool, u8 column, f32 value);
u32 dnc_BuildZeroOffsetRecord(u8* out);
i32 dnc_FindOffsetSlotByCode(u8 code);
