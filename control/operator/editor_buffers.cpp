// The editor's two buffers and their line lists: the line operations every
// editing function rests on, the memory limits that size the window of a
// program held in memory, the error latch, and selecting a program.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/screen/edit_fields.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/nc_step.h"
#include "control/shell/text_libraries.h"
#include "control/shell/util.h"

EditorBuffer g_edProgramBuffer;
EditorBuffer g_edMdiBuffer;
EditorBuffer* g_curEditBuffer = nullptr;
u8 g_edLimitPercent = 0;
u8 g_edWindowPercent = 0;
u8 g_edLowPercent = 0;
i32 g_edMemSize = 0;
i32 g_edLastResult = 0;
u8 g_edNewProgram = 0;
u8 g_edNumberNewProgram = 0;
u8 g_edKeyUsed = 0;
u8 g_edLastElement[10];
char g_edPendingLines[3][181];

namespace {

constexpr u32 kTextNoMdiMemory = 53;
constexpr i32 kProbeLarge = 65535;
constexpr i32 kProbeSmall = 16383;
constexpr i32 kReserve = 30000;
constexpr u8 kNoMemory = 255;
i32 s_probeForTest = 0;
// Line operations of one editing function (ed_BeginLines .. ed_EndLines):
// the window refill they ask for is owed until the end.
i32 s_batchDepth = 0;
bool s_refillOwed = false;

bool Family10() { return g_controlFlags & 0x10; }
bool IsProgramBuffer() { return g_curEditBuffer == &g_edProgramBuffer; }
bool IsListElement() { return g_edFieldElement && (g_edFieldElement[EDE_FLAGS] & EDEF_MDI_LIST); }

LineNode* AllocNode(const char* text, u32 length) {
  auto* node = static_cast<LineNode*>(std::malloc(offsetof(LineNode, text) + length + 1));
  if (!node) return nullptr;
  node->fileOffset = node->fileLength = 0;
  node->fileLineEnd = 0;
  node->next = node->previous = nullptr;
  std::memcpy(node->text, text, length);
  node->text[length] = 0;
  return node;
}

i32 NodeSize(const LineNode* node) { return i32(std::strlen(node->text)) + kNodeSpare; }

// Points every list pointer that named `from` at `to`.
void Repoint(EditorBuffer& b, LineNode* from, LineNode* to) {
  for (LineNode** p : {&b.head, &b.tail, &b.cursor, &b.firstVisible, &b.lastVisible, &b.markStartLine,
                       &b.markEndLine}) {
    if (*p == from) *p = to;
  }
}

// W% of the size, or the window end as a third more (W x size / 150).
i32 Percent(u8 percent, i32 size) { return i32(i64(percent) * size / 100); }

// Reloads the window around the cursor line after a change outgrew or
// shrank it; the change is written first, so the reload frees nothing
// unsaved. The file length is measured after that save.
i32 ReloadAroundCursor() {
  EditorBuffer& b = *g_curEditBuffer;
  if (const i32 r = ed_SaveFirst()) return r;
  g_edFileLength = ed_FileLength();
  // The cursor column, kept within the cursor line's bytes in the file.
  const LineNode* c = b.cursor;
  b.targetPosition = c ? c->fileOffset + std::clamp(b.cursorColumn, 0, ed_LineFileBytes(*c) - 1) : 0;
  ed_FreeLines();
  ed_SetMemoryLimits(ed_ProbeMemory());
  const i32 size = g_edMemSize;
  b.windowStart = b.targetPosition - Percent(g_edWindowPercent, size);
  if (b.windowStart < 0) b.windowStart = 0;
  b.windowEnd = b.targetPosition + i32(i64(g_edWindowPercent) * size / 150);
  if (b.windowEnd > g_edFileLength) b.windowEnd = g_edFileLength;
  g_edLastResult = ed_LoadWindow();
  return g_edLastResult;
}

bool OverLimit() { return g_curEditBuffer->memoryUsed > Percent(g_edLimitPercent, g_edMemSize); }

// What follows a line operation of the program buffer: the window refilled
// when `refill`, then the save of Save_at_Enter. Inside a batch both wait
// for its end, as a refill frees every node the editing function holds.
i32 Settle(bool refill) {
  if (s_batchDepth > 0) {
    s_refillOwed = s_refillOwed || refill;
    return 0;
  }
  if (refill)
    if (const i32 r = ReloadAroundCursor()) return r;
  if (!g_saveAtEnter) return 0;
  g_edLastResult = ed_SaveProgram();
  return g_edLastResult;
}

// The program buffer's lines as the editor changes them: a load that
// could not hold the program refuses every change with its error, and a
// change is marked to be written before anything can reload the window.
bool Tracked() { return IsProgramBuffer() && !IsListElement(); }

i32 PutLine(LineNode* line, const char* text, bool list) {
  EditorBuffer& b = *g_curEditBuffer;
  const u32 length = u32(std::strlen(text));
  if (line) {
    // The text moves to a node of its new size in the old one's place; a
    // text stored unchanged keeps the line's bytes in the file.
    LineNode* fresh = AllocNode(text, length);
    if (!fresh) return ED_ERR_MEMORY;
    fresh->fileOffset = list ? 0 : line->fileOffset;
    if (!list && std::strcmp(line->text, text) == 0) {
      fresh->fileLength = line->fileLength;
      fresh->fileLineEnd = line->fileLineEnd;
    }
    fresh->previous = line->previous;
    fresh->next = line->next;
    if (fresh->previous) fresh->previous->next = fresh;
    if (fresh->next) fresh->next->previous = fresh;
    Repoint(b, line, fresh);
    b.memoryUsed += NodeSize(fresh) - NodeSize(line);
    std::free(line);
  } else {
    LineNode* node = AllocNode(text, length);
    if (!node) return ED_ERR_MEMORY;
    LineNode* at = b.cursor;
    node->fileOffset = list || !at ? 0 : at->fileOffset;
    node->previous = at;
    node->next = at ? at->next : b.head;
    if (node->next) node->next->previous = node;
    if (at) at->next = node;
    if (!at) b.head = node;
    if (b.tail == at) b.tail = node;
    b.memoryUsed += NodeSize(node);
  }
  return 0;
}

// Takes the cursor node out of the list; the cursor and the visible range
// move to a neighbour. Returns the node.
LineNode* Unlink(EditorBuffer& b, bool backInFamily10) {
  LineNode* node = b.cursor;
  LineNode* next = node->next;
  LineNode* previous = node->previous;
  if (previous) previous->next = next;
  else b.head = next;
  if (next) next->previous = previous;
  else b.tail = previous;
  b.cursor = (backInFamily10 && previous) || !next ? previous : next;
  if (b.firstVisible == node || !b.firstVisible) b.firstVisible = next ? next : previous;
  for (LineNode** p : {&b.markStartLine, &b.markEndLine})
    if (*p == node) *p = nullptr;
  b.lastVisible = nullptr;
  b.memoryUsed -= NodeSize(node);
  return node;
}

void ClearBuffer(EditorBuffer& b) {
  b.flags = 0;
  b.latchedError = 0;
  b.name[0] = 0;
  b.memoryUsed = 0;
  b.editLine[0] = 0;
  b.cursorColumn = 0;
}

}  // namespace

i32 ed_ProbeMemory() {
  if (s_probeForTest) return s_probeForTest;
  for (i32 size : {kProbeLarge, kProbeSmall}) {
    void* block = std::malloc(size_t(size));
    if (!block) continue;
    std::free(block);
    return size;
  }
  return 0;
}

void ed_SetMemoryLimits(i32 size) {
  g_edMemSize = size;
  const i32 spare = size - kReserve;
  if (spare < 512) {
    g_edLimitPercent = g_edWindowPercent = g_edLowPercent = kNoMemory;
    return;
  }
  // 2.-3.
  g_edLimitPercent = u8(spare < 60000 ? spare * 100 / size : 60000 / (size / 100));
  // 4.
  g_edWindowPercent = u8((g_edLimitPercent / 3) * 2);
  g_edLowPercent = u8(g_edLimitPercent / 3);
}

i32 ed_Init() {
  ed_SetMemoryLimits(ed_ProbeMemory());
  ClearBuffer(g_edProgramBuffer);
  ClearBuffer(g_edMdiBuffer);
  g_edProgramBuffer.head = g_edProgramBuffer.tail = nullptr;
  g_edProgramBuffer.targetPosition = 0;
  g_edProgramBuffer.lastBlockNumber = 0;
  for (auto& menu : g_mdiGMenus) menu[0] = 255;  // no G number
  LineNode* empty = AllocNode("", 0);
  if (!empty) {
    txt_LanguageText(kTextNoMdiMemory, g_msgBuffer, MSG_BUFFER_SIZE);
    return 0;
  }
  EditorBuffer& m = g_edMdiBuffer;
  m.head = m.tail = m.cursor = m.firstVisible = empty;
  m.memoryUsed = kNodeSpare;
  std::memset(g_edLastElement, 0, sizeof g_edLastElement);
  std::memset(g_edPendingLines, 0, sizeof g_edPendingLines);
  return 1;
}

void ed_Close() {
  g_curEditBuffer = &g_edProgramBuffer;
  ed_SaveProgram();
  ed_FreeLines();
  g_curEditBuffer = &g_edMdiBuffer;
  ed_FreeLines();
}

void ed_LatchError(i32 error) {
  EditorBuffer* b = g_curEditBuffer;
  if (!b || (b->flags & EDF_ERROR_LATCHED)) return;
  b->flags |= EDF_ERROR_LATCHED;
  b->latchedError = u32(-error) & 0xFF;
}

void ed_ClearLatchedError() {
  EditorBuffer* b = g_curEditBuffer;
  if (!b || !(b->flags & EDF_ERROR_LATCHED)) return;
  // The error magnitudes are the bits of the operator messages 0-4.
  for (u32 n = 0; n < 8; ++n)
    if (b->latchedError & (1u << n)) (void)alm_ClearMessage(n);
  b->flags &= u16(~EDF_ERROR_LATCHED);
  b->latchedError = 0;
}

u8 ed_GetLatchedError() {
  const EditorBuffer* b = g_curEditBuffer;
  return b && (b->flags & EDF_ERROR_LATCHED) ? u8(b->latchedError) : 0;
}

void ed_ClearDirty() {
  if (g_curEditBuffer) g_curEditBuffer->flags &= u16(~EDF_DIRTY);
}

void ed_FreeLines() {
  EditorBuffer* b = g_curEditBuffer;
  if (!b) return;
  for (LineNode* n = b->head; n;) {
    LineNode* next = n->next;
    std::free(n);
    n = next;
  }
  b->memoryUsed = 0;
  b->head = b->tail = b->cursor = b->firstVisible = b->lastVisible = nullptr;
  b->markStartLine = b->markEndLine = nullptr;
}

i32 ed_PutLine(LineNode* line, const char* text) {
  if (IsListElement()) return ed_PutListLine(line, text);
  EditorBuffer& b = *g_curEditBuffer;
  if (!Tracked()) return PutLine(line, text, false);
  if (b.readOnlyError) return b.readOnlyError;
  const bool same = line && std::strcmp(line->text, text) == 0;
  if (const i32 r = PutLine(line, text, false)) return r;
  if (!same) b.flags |= EDF_DIRTY;
  return Settle(OverLimit());
}

i32 ed_PutListLine(LineNode* line, const char* text) { return PutLine(line, text, true); }

i32 ed_DeleteLine() {
  if (IsListElement()) return ed_DeleteListLine();
  EditorBuffer& b = *g_curEditBuffer;
  if (!b.cursor) return 0;
  if (!Tracked()) {
    std::free(Unlink(b, Family10()));
    return 0;
  }
  if (b.readOnlyError) return b.readOnlyError;
  // 1. A window running short is refilled around the cursor, here once the
  // line is gone and written, so that the refill frees no line still needed.
  const bool refill =
      (b.memoryUsed < Percent(g_edLowPercent, g_edMemSize) || b.cursor == b.tail) && !g_edEndOfFile;
  // 2.
  std::free(Unlink(b, Family10()));
  b.flags |= EDF_DIRTY;
  // 3. Nothing left: the window is read again from the file.
  if (!b.head) {
    if (const i32 r = ed_SaveFirst()) return r;
    ed_FreeLines();
    g_edLastResult = ed_LoadWindow();
    return g_edLastResult;
  }
  // 4.
  return Settle(refill);
}

void ed_BeginLines() { ++s_batchDepth; }

i32 ed_EndLines() {
  if (s_batchDepth > 0) --s_batchDepth;
  if (s_batchDepth > 0 || !Tracked() || !g_curEditBuffer->cursor) return 0;
  const bool refill = s_refillOwed || OverLimit();
  s_refillOwed = false;
  return Settle(refill);
}

void ed_UnlinkCursorLine() {
  EditorBuffer& b = *g_curEditBuffer;
  if (b.cursor) std::free(Unlink(b, false));
}

i32 ed_DeleteListLine() {
  EditorBuffer& b = *g_curEditBuffer;
  g_mdiChanged = 1;
  if (!b.cursor) return 0;
  if (b.head == b.tail) {
    LineNode* only = b.head;
    if (PutLine(only, "", true) != 0) return 0;
    only = b.head;
    b.memoryUsed = kNodeSpare;
    b.cursor = b.firstVisible = b.lastVisible = only;
    return 0;
  }
  std::free(Unlink(b, false));
  return 0;
}

i32 ed_LineFileBytes(const LineNode& line) {
  return line.fileLength > 0 ? line.fileLength : i32(std::strlen(line.text)) + 1;
}

void ed_SelectProgram(const char* subfolder, const char* name) {
  if (!name || !name[0]) {
    ed_ClearProgram();
    return;
  }
  g_curEditBuffer = &g_edProgramBuffer;
  ed_SaveProgram();
  EditorBuffer& b = g_edProgramBuffer;
  std::snprintf(b.folder, sizeof b.folder, "%s%s", g_programDir, subfolder ? subfolder : "");
  if (std::strcmp(name, b.name) != 0) g_edNewProgram = 1;
  util_CopyCut(b.name, name, sizeof b.name - 1);
  if (ChannelRecord* ch = chn_OperatorChannel()) util_CopyCut(ch->sd.editProgram(), name, kEdNameSize - 1);
  g_saveRequest = 1;
  b.flags |= EDF_RELOAD;
}

void ed_ClearProgram() {
  g_curEditBuffer = &g_edProgramBuffer;
  g_edProgramBuffer.name[0] = 0;
  g_screenUpdate |= SCRUPD_PROGRAM;
  ed_FreeLines();
  if (ChannelRecord* ch = chn_OperatorChannel()) ch->sd.editProgram()[0] = 0;
  g_saveRequest = 1;
}

void ed_SetProbeForTest(i32 size) { s_probeForTest = size; }

void ed_ResetForTest() {
  for (EditorBuffer* b : {&g_edProgramBuffer, &g_edMdiBuffer}) {
    g_curEditBuffer = b;
    ed_FreeLines();
    *b = EditorBuffer{};
  }
  g_curEditBuffer = nullptr;
  g_edFieldElement = nullptr;
  g_edLastResult = 0;
  g_edNewProgram = g_edNumberNewProgram = g_edKeyUsed = 0;
  g_edLoadedPath[0] = g_newProgramPath[0] = 0;
  g_edEndOfFile = 0;
  g_edFileLength = g_edLineCount = 0;
  g_edCutPosition = -1;
  g_edCommentDepth = 0;
  g_edMarkMode = 0;
  g_mdiChanged = g_mdiBlockHeld = g_mdiInputActive = 0;
  std::memset(g_mdiDisplayLine, ' ', kMdiDisplayLine);
  std::memset(g_edLastElement, 0, sizeof g_edLastElement);
  std::memset(g_edPendingLines, 0, sizeof g_edPendingLines);
  s_probeForTest = 0;
  s_batchDepth = 0;
  s_refillOwed = false;
  ed_SetMemoryLimits(0);
}
