// Program selection, the displayed line list and the NC start.
#include <algorithm>
#include <cstring>

#include "control/link/frame_pump.h"
#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/nc_seams.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "platform/sys/bytes.h"

using namespace chbits;

namespace {

// Sets update bit number bit in the array of 16-bit words: the word is bit / 16 and the mask is 1
// << (bit % 16). For example, bit 131 sets mask 0x0008 in updateBits[8], and bit 105 sets mask
// 0x0200 in updateBits[6].
void SetBit(ChannelRecord& ch, u32 bit) { ch.updateBits[bit / 16] |= static_cast<u16>(1u << (bit % 16)); }

// Closes every level from depth down to level 0, main program included. Depth is clamped to
// kProgramLevels - 1 so the loop never indexes past the array. It leaves depth as it is, so
// callers that reuse the stack must reset it themselves.
void CloseLevels(ProgramStack& s) {
  for (int i = std::min<int>(s.depth, kProgramLevels - 1); i >= 0; --i) prg_CloseProgramFile(s.levels[i]);
}

// The entry at the current depth, clamped to the last slot so a depth at or above kProgramLevels
// still returns a valid entry.
ProgramStackEntry& TopLevel(ProgramStack& s) { return s.levels[std::min<u32>(s.depth, kProgramLevels - 1)]; }

// Step 6 of the selection: the block number of the current line.
i32 CurrentBlockNumber(const ProgramReader& r, u8 channel) {
  // Without a current line the block number is 0, the same value given for any word that does not
  // parse as one.
  if (!r.currentLine) return 0;
  const char* text = r.currentLine->text;
  // Skips one leading '/' and then any spaces, so the first word of "/ N10 X1" is "N10".
  if (*text == '/') ++text;
  while (*text == ' ') ++text;
  char word[kLineMax + 1];
  // The first word runs up to the next space and is capped at kLineMax characters, so it and its
  // terminator fit in word.
  size_t n = std::min<size_t>(std::strcspn(text, " "), kLineMax);
  std::memcpy(word, text, n);
  word[n] = '\0';
  const char* value = nullptr;
  // Any other word, a value that is not all digits, or more than 9 digits all give 0. Nine digits
  // top out at 999999999, which still fits in i32.
  if (nc_ReadWord(word, &value, channel) != WC_BLOCK_NUMBER || !nc_IsDigits(value) || std::strlen(value) > 9)
    return 0;
  return static_cast<i32>(nc_ParseNumber(value));
}

// Continues a stopped run. Under simulation it only clears the stop states locally and returns,
// with no resend and no PLC status. On the machine it first resends unacknowledged frames and sets
// RUN_REPLAY, then clears the stops and reports to the PLC.
void Resume(ChannelRecord& ch, u8 channel) {
  bool simulation = ch.statusFlags & STATUS_SIMULATION;
  if (simulation) {
    // A pending block-end stop is cleared together with its control flag, and update bit 131 marks
    // the change.
    if (ch.runFlags & RUN_BLOCK_END_STOP) {
      ch.controlFlags &= ~CONTROL_BLOCK_STOP;
      SetBit(ch, 131);
      ch.runFlags &= ~RUN_BLOCK_END_STOP;
    }
    if (ch.controlFlags & CONTROL_PROGRAM_STOP) {
      ch.controlFlags &= ~CONTROL_PROGRAM_STOP;
      SetBit(ch, 132);
    }
    // In single step the reader's halt is lifted so it can read the next block.
    if (ch.statusFlags & STATUS_SINGLE_STEP) ch.reader.readerFlags &= ~RF_HALT;
    ch.stateBits &= ~STATE_STOPPED;
    SetBit(ch, 105);
    // RUN_PAUSED is set again under single block, in the same way Start does for a simulated
    // start.
    if (ch.statusFlags & STATUS_SINGLE_BLOCK) ch.runFlags |= RUN_PAUSED;
    return;
  }
  link_ResendUnacknowledged(channel);
  ch.runFlags |= RUN_REPLAY;
  // With no block-end stop pending, RUN_DROP_KEPT turns into RUN_START_MARKER. RUN_DROP_KEPT
  // itself is cleared further down on both paths.
  if (!(ch.runFlags & RUN_BLOCK_END_STOP)) {
    if (ch.runFlags & RUN_DROP_KEPT) ch.runFlags |= RUN_START_MARKER;
  } else {
    ch.runFlags &= ~RUN_BLOCK_END_STOP;
    ch.controlFlags &= ~CONTROL_BLOCK_STOP;
    SetBit(ch, 131);
    if (ch.statusFlags & STATUS_SINGLE_STEP) ch.reader.readerFlags &= ~RF_HALT;
  }
  if (ch.controlFlags & CONTROL_PROGRAM_STOP) {
    // A program stop leaves the M0 group reset to 255 and its update bit set at 32 + group, so
    // group 2 sets bit 34. No bit is set when M0 has no group (255).
    u8 group = nc_GroupOfM(0, channel);
    if (group != 255) {
      ch.activeG2[group] = 255;
      SetBit(ch, 32 + group);
    }
    ch.controlFlags &= ~CONTROL_PROGRAM_STOP;
    SetBit(ch, 132);
    // Bit 0x01 of dialect option byte 3 also lifts the reader halt when a program stop is resumed.
    if (ch.md.dialectOptions(3) & 0x01) ch.reader.readerFlags &= ~RF_HALT;
  }
  // The count of block frames sent on this channel starts again from 0 after the resend.
  g_acSentBlockFrames[channel] = 0;
  ch.runFlags &= ~RUN_DROP_KEPT;
  ch.stateBits &= ~STATE_STOPPED;
  SetBit(ch, 105);
  link_SendNcStatusToPlc(channel);
}

// Builds a 9-byte frame: byte 0 the length 9, then the AC address, the PC address, the command '4'
// and the X axis index. The index is 0xFF when the channel has no X axis. Bytes 5-8 hold that
// axis' machine position, or 0 without an X axis.
void SendStartFrame(ChannelRecord& ch, u8 channel) {
  int x = link_FindAxisIndex('X', channel);
  u8 frame[9] = {9, static_cast<u8>(g_amsd->acAddress(channel)), static_cast<u8>(g_amsd->pcAddress(channel)), '4',
                 static_cast<u8>(x < 0 ? 0xFF : x)};
  plat::PutI32(frame + 5, x < 0 ? 0 : ch.machinePosition[x]);
  link_SendFrame(frame);
}

// Prepares a program run: it decides whether a block search is needed, resets the modal state and
// interpreter, and points the reader stack at the top of the file.
void StartRun(ChannelRecord& ch, u8 channel) {
  ProgramReader& r = ch.reader;
  // 8.1 A start below the first line searches for the current line.
  bool search = ch.programStack.depth > 0 || prg_HasLineBeforeCurrent(&r, ch.programStack.levels[0].fileHandle);
  if (search) {
    // The search target is a copy of the whole stack. Its top level is moved to the current line's
    // file offset unless it is a project level, and every level's block number is set to -1.
    r.searchTarget = ch.programStack;
    ProgramStackEntry& top = TopLevel(r.searchTarget);
    if (!(top.flags & LF_PROJECT) && r.currentLine) top.filePosition = r.currentLine->fileOffset;
    for (ProgramStackEntry& level : r.searchTarget.levels) level.blockNumber = -1;
    ch.runFlags |= RUN_START_AT_LINE;
  }
  // 8.2
  if (ch.runFlags & RUN_START_AT_LINE) {
    ch.cycleFlags |= 0x01;
    ch.statusFlags |= STATUS_SEARCH;
    SetBit(ch, 120);
    SetBit(ch, 121);
  }
  // 8.3-8.4
  alm_ResetModalState(channel);
  nc_InitChannelInterpreter();
  // The reader stack starts as a copy of the displayed stack and is then rewound to offset 0. The
  // copy carries the same file handle values, so the rewind also moves the file the display reads.
  // prg_ResetProgramStack also zeroes the displayed stack's depth and block number.
  ch.readerStack = ch.programStack;
  prg_ResetProgramStack(&ch.readerStack, 0, channel);
}

// A fresh start: it zeroes the program time, requests a save and starts the traces when they are
// on. It then sets the target position and the running state, clears both queues and either reads
// ahead for MDI or goes through StartRun.
void Start(ChannelRecord& ch, u8 channel) {
  ch.sd.setProgramTimeMs(0);
  app_RequestSave(1);
  if (g_traceOn) {
    trace_OpenProgramInputTrace(ch.programStack.levels[0].name);
    trace_OpenPreInterpreterTrace(ch.programStack.levels[0].name);
  }
  std::memcpy(ch.targetPosition, ch.machinePosition, sizeof ch.targetPosition);
  // Output reaches the machine unless the channel simulates without SIM_REAL_OUTPUT. Only in that
  // case is the start frame sent.
  bool simulated = (ch.statusFlags & STATUS_SIMULATION) && !(ch.simFlags & SIM_REAL_OUTPUT);
  if (simulated) {
    if (ch.statusFlags & STATUS_SINGLE_BLOCK) ch.runFlags |= RUN_PAUSED;
  } else {
    SendStartFrame(ch, channel);
  }
  // Sets running and clears reset in one assignment. The cast is needed because the bit operations
  // promote to int.
  ch.stateBits = static_cast<u8>((ch.stateBits | STATE_RUNNING) & ~STATE_RESET);
  SetBit(ch, 105);
  util_RingClear(g_acBlockQueue[channel]);
  // The M30 group is reset to 255 only when M30 has a group, yet update bits 33 and 34 are set in
  // every case.
  if (u8 group = nc_GroupOfM(30, channel); group != 255) ch.activeG2[group] = 255;
  SetBit(ch, 33);
  SetBit(ch, 34);
  util_RingClear(g_acAckQueue[channel]);
  // An MDI start skips the search: it clears the reader state and read-ahead lines and reads ahead
  // from the reader stack with a repeat count of 1.
  if (ch.runFlags & RUN_MDI) {
    nc_InitChannelInterpreter();
    ch.reader.readerFlags = 0;
    prg_FreeReadAheadLines(ch.reader);
    ch.readerStack.levels[0].repeatCount = 1;
    prg_ReadAhead(&ch.readerStack, channel);
  } else {
    StartRun(ch, channel);
  }
  // Under dry run the machine data's dry-run feed is queued, unless bit 0 of PLC signal word 1 is
  // set.
  if ((ch.statusFlags & STATUS_DRY_RUN) && !(ch.plcSignals[1] & 0x1)) link_QueueBlockFeed(ch.md.dryRunFeed());
  link_SendNcStatusToPlc(channel);
}

}  // namespace

// Returns -1 while a run is active or when the file cannot be opened (system alarm 60), and 0 on
// success. Update bits 96 and 99 and the clearing of RUN_START_AT_LINE happen on every path after
// the running check.
i32 prg_SelectProgram(i32 offset, const char* name, u16 length) {
  ChannelRecord& ch = *g_kernelChannel;
  u8 channel = g_kernelChannelIndex;
  ProgramStack& s = ch.programStack;
  // A run reads through the same reader: a selection now, also of the running
  // program itself (the start key sends one before every start), would restart
  // the read-ahead at the top of the file under the stopped run.
  if (ch.stateBits & STATE_RUNNING) return -1;
  // 1.-2.
  if (ch.statusFlags & STATUS_PROGRAM_SELECTED) {
    CloseLevels(s);
    ch.statusFlags &= ~STATUS_PROGRAM_SELECTED;
  }
  s.depth = 0;
  ProgramStackEntry& main = s.levels[0];
  // The name may be the loaded one itself (a reselection at the reset).
  char wanted[sizeof main.name] = {};
  u32 n = 0;
  while (n < length && n < kProgramNameMax && name[n]) ++n;
  std::memcpy(wanted, name, n);
  std::memcpy(main.name, wanted, sizeof main.name);
  // 3.-7.
  i32 result = -1;
  if (prg_OpenProgramFile(&main) < 0) {
    alm_RaiseSystemAlarm(60, channel);
  } else {
    ch.statusFlags |= STATUS_PROGRAM_SELECTED;
    // After opening, the stack is reset to the requested offset. One earlier line is then
    // prepended so the list can show a line before the current one, and the main level takes the
    // current line's block number.
    prg_ResetProgramStack(&s, offset, channel);
    prg_PrependPreviousLine(channel);
    main.blockNumber = CurrentBlockNumber(ch.reader, channel);
    ch.errorColumn = 0xFFFF;
    result = 0;
  }
  // 8.
  SetBit(ch, 96);
  SetBit(ch, 99);
  ch.runFlags &= ~RUN_START_AT_LINE;
  return result;
}

// The payload holds a 4-byte offset followed by the name. The function returns false when the
// payload is 4 bytes or shorter, when the name is empty, or when it contains '\', '/', ':' or
// "..". Otherwise it returns true even if prg_SelectProgram itself fails.
bool prg_SelectFromCommand(const u8* payload, u32 length) {
  if (length <= 4) return false;
  char name[kProgramNameMax + 1] = {};
  // The name is truncated to kProgramNameMax bytes; zero initialisation gives it a terminator.
  u32 n = std::min<u32>(length - 4, kProgramNameMax);
  std::memcpy(name, payload + 4, n);
  // The separator scan covers the whole payload up to its first NUL, not just the copied part, so
  // a '/' after the truncation point still rejects the command.
  for (u32 i = 0; i < length - 4 && payload[4 + i]; ++i)
    if (payload[4 + i] == '\\' || payload[4 + i] == '/' || payload[4 + i] == ':') return false;
  if (!name[0] || std::strstr(name, "..")) return false;
  prg_SelectProgram(plat::GetI32(payload), name, static_cast<u16>(std::strlen(name)));
  return true;
}

void prg_DeselectProgram() {
  ChannelRecord& ch = *g_kernelChannel;
  // Read-ahead lines are freed even when no program is selected; files are closed only when one
  // is.
  prg_FreeReadAheadLines(ch.reader);
  if (!(ch.statusFlags & STATUS_PROGRAM_SELECTED)) return;
  CloseLevels(ch.programStack);
  ch.statusFlags &= ~STATUS_PROGRAM_SELECTED;
  SetBit(ch, 96);
  SetBit(ch, 99);
}

void prg_ShowNextLine() {
  ChannelRecord& ch = *g_kernelChannel;
  // Clearing RF_HALT and RF_END lets the read-ahead go past a halt or the end it reached before.
  ch.reader.readerFlags &= ~(RF_HALT | RF_END);
  prg_ReadAhead(&ch.programStack, g_kernelChannelIndex);
  prg_AdvanceCurrentLine(&ch);
  SetBit(ch, 99);
}

void prg_ShowPreviousLine() {
  ChannelRecord& ch = *g_kernelChannel;
  ProgramReader& r = ch.reader;
  // When the current line is the second held line, one more earlier line is read from the file
  // first, so a line still remains before it after stepping back.
  if (r.currentLine && r.firstLine && r.firstLine->next == r.currentLine) prg_PrependPreviousLine(g_kernelChannelIndex);
  if (!r.currentLine || !r.currentLine->previous) return;
  r.currentLine = r.currentLine->previous;
  SetBit(ch, 99);
  // While more than kHeldLinesTrimmed lines are held and the newest is not the one right after the
  // current line, the newest is dropped. The file is seeked back to its offset, so the next
  // read-ahead reads it again.
  if (r.lineCount <= kHeldLinesTrimmed || r.newestLine == r.currentLine->next) return;
  ProgramLine* newest = r.newestLine;
  prg_SeekTextFile(TopLevel(ch.programStack).fileHandle, newest->fileOffset, 0);
  r.newestLine = newest->previous;
  r.newestLine->next = nullptr;
  prg_FreeLine(newest);
  --r.lineCount;
}

// Moves to the next held line if there is one. It then frees the oldest lines while more than
// kHeldLinesTrimmed are held, always keeping the current line and the one just before it.
void prg_AdvanceCurrentLine(ChannelRecord* ch) {
  ProgramReader& r = ch->reader;
  if (!r.currentLine) return;
  if (r.currentLine->next) {
    r.currentLine = r.currentLine->next;
    SetBit(*ch, 99);
  }
  while (r.lineCount > kHeldLinesTrimmed && r.firstLine != r.currentLine &&
         r.firstLine != r.currentLine->previous) {
    ProgramLine* first = r.firstLine;
    r.firstLine = first->next;
    r.firstLine->previous = nullptr;
    prg_FreeLine(first);
    --r.lineCount;
  }
}

void prg_RewindProgram() { prg_ResetProgramStack(&g_kernelChannel->programStack, 0, g_kernelChannelIndex); }

// Closes every level above 0 (the main file stays open), seeks it to offset and reads ahead into
// the given stack. Afterwards the channel's own programStack depth and block number are zeroed
// whichever stack was passed, and update bits 96 to 99 are set.
void prg_ResetProgramStack(ProgramStack* stack, i32 offset, u8 channel) {
  ChannelRecord& ch = *g_channelTable[channel];
  ProgramReader& r = ch.reader;
  for (u32 i = std::min<u32>(stack->depth, kProgramLevels - 1); i > 0; --i) prg_CloseProgramFile(stack->levels[i]);
  stack->depth = 0;
  prg_SeekTextFile(stack->levels[0].fileHandle, offset, 0);
  stack->levels[0].repeatCount = 1;
  prg_FreeReadAheadLines(r);
  prg_FreePendingMacroLines(r);
  r.readerFlags = 0;
  r.holdFlags = 0;
  r.returnCount = 0;
  prg_ReadAhead(stack, channel);
  ch.programStack.depth = 0;
  ch.programStack.levels[0].blockNumber = 0;
  for (u32 bit = 96; bit <= 99; ++bit) SetBit(ch, bit);
}

// Reads the nearest non-empty line that ends before the first held line and links it in front.
// Nothing changes when no lines are held or none comes before; system alarm 5 is raised when no
// node can be made.
void prg_PrependPreviousLine(u8 channel) {
  ChannelRecord& ch = *g_channelTable[channel];
  ProgramReader& r = ch.reader;
  if (!r.firstLine) return;
  char line[kNormalisedMax];
  i32 position = r.firstLine->fileOffset;
  u32 n = prg_ReadPreviousLine(line, &position, TopLevel(ch.programStack).fileHandle, channel);
  if (n == 0) return;
  ProgramLine* node = prg_NewLine(position, line, n);
  if (!node) return alm_RaiseSystemAlarm(5, channel);
  node->next = r.firstLine;
  r.firstLine->previous = node;
  r.firstLine = node;
  ++r.lineCount;
}

// Returns the normalised length of the nearest line before *position, skipping lines that
// normalise to empty, or 0 when there is none or a seek fails. On success *position becomes the
// file position after that backward read. The handle's position is restored to what it was on
// entry.
u32 prg_ReadPreviousLine(char* buffer, i32* position, int handle, u8 channel) {
  i32 saved = prg_SeekTextFile(handle, 0, 1);
  if (saved < 0 || prg_SeekTextFile(handle, *position, 0) < 0) return 0;
  u32 result = 0;
  for (;;) {
    i32 n = prg_ReadTextLineBackward(buffer, kLineMax + 1, handle);
    if (n <= 0) break;
    u32 len = prg_NormaliseLine(buffer, channel);
    if (len == 0) continue;
    *position = prg_SeekTextFile(handle, 0, 1);
    result = len;
    break;
  }
  prg_SeekTextFile(handle, saved, 0);
  return result;
}

// Returns 1 when some line before the current one still has text after normalising and stripping
// comments, and 0 otherwise or when a seek fails. The handle's position is restored before
// returning.
int prg_HasLineBeforeCurrent(ProgramReader* reader, int handle) {
  if (!reader->currentLine) return 0;
  i32 saved = prg_SeekTextFile(handle, 0, 1);
  if (saved < 0 || prg_SeekTextFile(handle, reader->currentLine->fileOffset, 0) < 0) return 0;
  char line[kNormalisedMax];
  int found = 0;
  for (i32 n; !found && (n = prg_ReadTextLineBackward(line, kLineMax + 1, handle)) > 0;) {
    prg_NormaliseLine(line, g_kernelChannelIndex);
    found = prg_StripComments(line)[0] != '\0';
  }
  prg_SeekTextFile(handle, saved, 0);
  return found;
}

// Rebuilds the read-ahead from the current line's file offset, or from 0 without a current line,
// and then prepends one earlier line as selection does.
void prg_RewindReadAhead(u8 channel) {
  ChannelRecord& ch = *g_channelTable[channel];
  i32 position = ch.reader.currentLine ? ch.reader.currentLine->fileOffset : 0;
  prg_SeekTextFile(TopLevel(ch.programStack).fileHandle, position, 0);
  prg_FreeReadAheadLines(ch.reader);
  prg_ReadAhead(&ch.programStack, channel);
  prg_PrependPreviousLine(channel);
}

// The checks run in order: an alarm stop ignores the start; an unreferenced machine outside
// simulation raises system alarm 7; no selection outside MDI ignores it. A running channel is
// resumed only when stopped, and any other case starts fresh.
void prg_StartProgram() {
  ChannelRecord& ch = *g_kernelChannel;
  u8 channel = g_kernelChannelIndex;
  if (ch.runFlags & RUN_ALARM_STOP) return;
  if (!(ch.stateBits & STATE_REFERENCED) && !(ch.statusFlags & STATUS_SIMULATION))
    return alm_RaiseSystemAlarm(7, channel);
  if (!(ch.statusFlags & STATUS_PROGRAM_SELECTED) && !(ch.runFlags & RUN_MDI)) return;
  if (ch.stateBits & STATE_RUNNING) {
    if (ch.stateBits & STATE_STOPPED) Resume(ch, channel);
    return;
  }
  Start(ch, channel);
}
