/*
 * Reads program lines ahead of execution for a channel: each step takes a line from the pending
 * macro-translator lines, from the MDI list at top level in MDI mode, or from the current level's
 * file, normalises it, and submits it to the translator, keeping listed file lines in a doubly
 * linked list. prg_SubmitLine handles block skip, the leading block number, block and line
 * searches, and a marker for lines after a call or return, before calling nc_TranslateBlock.
 * prg_UpdateCallStack turns request flags set on the current level (end, call, return, jump) into
 * changes of the program stack, opening and closing files and starting block searches. A refused
 * file line is sought back and kept in s_handedBack, so the next attempt reuses its normalised
 * text.
 */
#include "control/nc/reader.h"

#include <charconv>
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/macro.h"
#include "control/nc/nc_seams.h"
#include "control/nc/translator.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_bits.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "platform/sys/clock.h"

using namespace chbits;

namespace {

// The request flags that prg_UpdateCallStack acts on; its loop stops at a level with none of them
// set.
constexpr u16 LF_REQUESTS = LF_CALL | LF_RETURN | LF_MARK | LF_END | LF_JUMP;
constexpr u32 kPathMax = 512;
constexpr u32 kAsetSubFolderMax = 81;
// Written before the text of a line submitted after a call, return or repeat change, followed by
// '1' or '0'.
constexpr u8 kLineMarker = 0xE0;
// A line that does not fit the reader is a program error of its own.
constexpr u16 kErrLineTooLong = TERR_SYNTAX;
// A NUL byte would end the line's text early and lose the rest of the block.
constexpr u16 kErrNulInLine = TERR_SYNTAX;

ChannelRecord& Channel(u8 channel) { return *g_channelTable[channel]; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// What normalisation does with a character: blanks, control characters, DEL
// and ';' are dropped; letters and @ ( ) ~ # [ ] start a word; the rest
// (digits, '.', signs, '=', ...) stays attached to the word before.
enum class CharKind : u8 { Copy, Drop, Word };
struct CharKinds {
  // Bytes 128..255 stay Copy, so they attach to the word before them.
  CharKind of[256] = {};
  constexpr CharKinds() {
    for (u32 c = 0; c <= ' '; ++c) of[c] = CharKind::Drop;
    of[0x7F] = of[static_cast<u8>(';')] = CharKind::Drop;
    for (u32 c = 'A'; c <= 'Z'; ++c) of[c] = of[c - 'A' + 'a'] = CharKind::Word;
    for (char c : {'@', '(', ')', '~', '#', '[', ']'}) of[static_cast<u8>(c)] = CharKind::Word;
  }
};
constexpr CharKinds kCharKinds{};
CharKind KindOf(char c) { return kCharKinds.of[static_cast<u8>(c)]; }

// Compares at most max characters case-insensitively; strings that end together earlier are equal,
// and neither needs a NUL within max.
bool SameNameIgnoringCase(const char* a, const char* b, u32 max) {
  for (u32 i = 0; i < max; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}


// Fails without writing when folder, name and NUL exceed size: a 500-character folder and a
// 12-character name need 513 bytes and fail for 512.
bool JoinPath(char* out, u32 size, const char* folder, const char* name) {
  size_t f = std::strlen(folder), n = std::strlen(name);
  if (f + n + 1 > size) return false;
  std::memcpy(out, folder, f);
  std::memcpy(out + f, name, n + 1);
  return true;
}

// Appends at the newest end; the first line also becomes first and current, and when the current
// pointer is null the new line becomes current. An allocation failure raises system alarm 5 and
// appends nothing.
void AppendLine(ProgramReader& r, i32 offset, const char* text, u32 length) {
  ProgramLine* line = prg_NewLine(offset, text, length);
  if (!line) return alm_RaiseSystemAlarm(5, g_interpChannelIndex);
  line->previous = r.newestLine;
  if (r.newestLine) r.newestLine->next = line;
  else r.firstLine = r.currentLine = line;
  if (!r.currentLine) r.currentLine = line;
  r.newestLine = line;
  ++r.lineCount;
}

bool StackPositionReached(const ProgramStack& now, const ProgramStack& target) {
  // Depths must be equal and in range; each level must agree on name and repeat count, and on
  // either the file position or the block number.
  if (now.depth != target.depth || now.depth >= kProgramLevels) return false;
  for (u32 i = 0; i <= now.depth; ++i) {
    const ProgramStackEntry& a = now.levels[i];
    const ProgramStackEntry& b = target.levels[i];
    if (!SameNameIgnoringCase(a.name, b.name, sizeof a.name) || a.repeatCount != b.repeatCount) return false;
    if (a.filePosition != b.filePosition && a.blockNumber != b.blockNumber) return false;
  }
  return true;
}

void EndOfProgram(ChannelRecord& ch, u16 code) {
  // Stores the error for the translator, passes it a null block, and sets RF_END, which stops the
  // read-ahead loop.
  ch.translator.pendingError = code;
  nc_TranslateBlock(nullptr);
  ch.reader.readerFlags |= RF_END;
}

// Skips the rest of a line that came in pieces.
void SkipRestOfLine(int handle) {
  char rest[kLineMax + 1];
  // Reads further pieces until a piece is not truncated or a read returns nothing.
  while (prg_LastLineTruncated() && prg_ReadTextLine(rest, kLineMax, handle) > 0) {
  }
}

enum class Step { Next, Stop };

// The line that the translator refused last, as read and as prepared. The
// read-ahead reads one line more than the queues take in every step and
// gives it back to the file; the next step finds the same bytes at the same
// place and takes the prepared text instead of normalising it again. Any
// other line read makes it stale.
struct HandedBackLine {
  bool held = false;
  u8 channel = 0;
  int handle = -1;
  i32 position = 0;
  i32 rawLength = 0;
  u32 length = 0;
  char raw[kLineMax + 1];
  char prepared[kNormalisedMax];
};
HandedBackLine s_handedBack;

bool IsHandedBackLine(u8 channel, int handle, i32 position, const char* raw, i32 rawLength) {
  const HandedBackLine& h = s_handedBack;
  // A match needs the same channel, handle, start position, length and bytes, so an edited file or
  // another channel's line is normalised afresh.
  return h.held && h.channel == channel && h.handle == handle && h.position == position &&
         h.rawLength == rawLength && std::memcmp(h.raw, raw, static_cast<size_t>(rawLength)) == 0;
}

// Strips, keeps a copy for a refusal, and submits the normalised line.
bool SubmitFileLine(char* line, u32& n, const char* raw, i32 rawLength, const ProgramStackEntry& level, u8 channel,
                    u16 lineError, bool prepared) {
  HandedBackLine& h = s_handedBack;
  if (!prepared) {
    prg_StripComments(line);
    n = static_cast<u32>(std::strlen(line));
  }
  // The prepared text is saved before submitting, because prg_SubmitLine may shift a marker into
  // the line.
  std::memcpy(h.prepared, line, n + 1);
  h.length = n;
  // Cleared first so an accepted line leaves nothing stale; only a refusal sets it again.
  h.held = false;
  if (prg_SubmitLine(line, &n, channel, lineError)) return true;
  h.held = true;
  h.channel = channel;
  h.handle = level.fileHandle;
  h.position = level.filePosition;
  h.rawLength = rawLength;
  std::memcpy(h.raw, raw, static_cast<size_t>(rawLength));
  return false;
}

Step ReadFileLine(ProgramStack* stack, ChannelRecord& ch, u8 channel) {
  ProgramReader& r = ch.reader;
  ProgramStackEntry& level = stack->levels[stack->depth];
  r.readerFlags &= ~(RF_MDI_LINE | RF_MACRO_LINE);
  // Records the position before the read as the line's start; a refusal seeks back here.
  level.filePosition = prg_SeekTextFile(level.fileHandle, 0, 1);
  char line[kNormalisedMax];
  // A negative search number reads the file backward.
  bool backward = (r.readerFlags & RF_BLOCK_SEARCH) && r.searchBlockNumber < 0;
  i32 length = backward ? prg_ReadTextLineBackward(line, kLineMax, level.fileHandle)
                        : prg_ReadTextLine(line, kLineMax, level.fileHandle);
  bool running = ch.stateBits & STATE_RUNNING;
  if (length < 0) {
    alm_RaiseSystemAlarm(62, channel);
    return Step::Stop;
  }
  // Nothing read: when not running the step stops; in a block search the block was not found; in a
  // subprogram with that dialect option the end counts as a return; otherwise it is an end without
  // an end word.
  if (length == 0) {
    if (!running) return Step::Stop;
    if (r.readerFlags & RF_BLOCK_SEARCH) {
      EndOfProgram(ch, RERR_NOT_FOUND);
      return Step::Stop;
    }
    if (ch.readerStack.depth > 0 && (ch.md.dialectOptions(4) & 0x10)) {
      ch.readerStack.levels[ch.readerStack.depth].flags |= LF_RETURN;
      (void)prg_UpdateCallStack(channel);
      return Step::Next;
    }
    EndOfProgram(ch, RERR_END_NO_END_WORD);
    return Step::Stop;
  }
  // The head of a line that came in pieces is still translated, so that the
  // error names the line's block.
  u16 lineError = 0;
  // Truncation is only handled for forward reads.
  if (prg_LastLineTruncated() && !backward) {
    SkipRestOfLine(level.fileHandle);
    lineError = kErrLineTooLong;
  }
  if (std::memchr(line, '\0', static_cast<size_t>(length)) != nullptr) lineError = kErrNulInLine;
  // The raw bytes are kept because normalisation rewrites line in place, and the handed-back
  // comparison needs the bytes as read.
  char raw[kLineMax + 1];
  std::memcpy(raw, line, static_cast<size_t>(length));
  const bool prepared = running && IsHandedBackLine(channel, level.fileHandle, level.filePosition, line, length);
  u32 n = prepared ? s_handedBack.length : prg_NormaliseLine(line, channel);
  if (prepared) std::memcpy(line, s_handedBack.prepared, n + 1);
  // A line that normalises to nothing is passed over without listing.
  if (n == 0) return Step::Next;
  r.readerFlags |= RF_LISTED;
  if (running) {
    if (!SubmitFileLine(line, n, raw, length, level, channel, lineError, prepared)) {
      // During a block search a refused line is passed over; otherwise the file is put back to the
      // line's start so the next step reads it again.
      if (r.readerFlags & RF_BLOCK_SEARCH) return Step::Next;
      prg_SeekTextFile(level.fileHandle, level.filePosition, 0);
      return Step::Stop;
    }
  }
  // prg_SubmitLine clears RF_LISTED for a skipped block, so such a line is not kept; when not
  // running every non-empty line is listed.
  if (r.readerFlags & RF_LISTED) AppendLine(r, level.filePosition, line, n);
  return Step::Next;
}

// A line generated by the macro translator. During a block search the
// lines that do not match are passed over and freed like consumed ones.
Step ReadMacroLine(ChannelRecord& ch, u8 channel) {
  ProgramReader& r = ch.reader;
  r.readerFlags |= RF_MACRO_LINE;
  r.readerFlags &= ~(RF_MDI_LINE | RF_MACRO_OUTPUT | RF_LISTED);
  MacroLine* first = r.pendingMacroLines;
  char line[kNormalisedMax];
  // Macro lines are taken as generated, without stripping or normalising.
  util_CopyCut(line, first->text, kNormalisedMax - 1);
  u32 n = static_cast<u32>(std::strlen(line));
  // During a block search a refused line is still freed as if consumed.
  if (!prg_SubmitLine(line, &n, channel) && !(r.readerFlags & RF_BLOCK_SEARCH)) return Step::Stop;
  if (g_traceOn) trace_WritePreInterpreterLine(first->text);
  // A reset within the translation has freed the list already.
  if (r.pendingMacroLines == first) mac_FreeFirstLine(&r.pendingMacroLines);
  return Step::Next;
}

// The next line of the MDI list: the reader's copy of the operator's list
// (taken at the NC start), so that edits during the run cannot pull a line
// from under it. An exhausted list gives the end list.
Step ReadMdiLine(ChannelRecord& ch, u8 channel) {
  ProgramReader& r = ch.reader;
  r.readerFlags |= RF_MDI_LINE;
  r.readerFlags &= ~(RF_LISTED | RF_MACRO_LINE);
  MacroLine* first = r.mdiList;
  // An exhausted list marks the end and passes the translator a null block.
  if (!first) {
    r.readerFlags |= RF_MDI_END | RF_END;
    nc_TranslateBlock(nullptr);
    return Step::Next;
  }
  char line[kNormalisedMax];
  util_CopyCut(line, first->text, kLineMax);
  prg_StripComments(line);
  u32 n = prg_NormaliseLine(line, channel);
  // Clearing the block search lets every MDI line through instead of being refused as a
  // non-matching block.
  r.readerFlags &= ~RF_BLOCK_SEARCH;
  if (!prg_SubmitLine(line, &n, channel)) return Step::Stop;
  // A reset within the translation has freed the list already.
  if (r.mdiList == first) mac_FreeFirstLine(&r.mdiList);
  return Step::Next;
}

// ---- Normalisation -------------------------------------------------------

struct Out {
  char* text;
  u32 size;
  u32 n = 0;
  void Put(char c) {
    // One byte is kept for the NUL; characters beyond that are dropped, so a size of 4 holds 3
    // characters.
    if (n + 1 < size) text[n++] = c;
  }
  char Last() const { return n ? text[n - 1] : '\0'; }
};

bool IsGotoOrThen(const char* k, u32 len) {
  // Matches all-uppercase or all-lowercase only; mixed case such as "Goto" is not matched.
  return (len == 4 && (std::strncmp(k, "GOTO", 4) == 0 || std::strncmp(k, "THEN", 4) == 0)) ||
         (len == 4 && (std::strncmp(k, "goto", 4) == 0 || std::strncmp(k, "then", 4) == 0));
}

void SkipDropped(const char* src, u32& i) {
  while (src[i] && KindOf(src[i]) == CharKind::Drop) ++i;
}

// Blanks between a keyword and its operands are passed over, so that
// "#1 = 2" and "#1=2" both become "#1 =2", the form the macro translator reads.
void CopyMacroText(const char* src, u32& i, Out& out) {
  bool prevAlpha = false, prevGotoThen = false;
  // Continues while mac_IsKeyword reports a keyword length at the current position after dropped
  // characters.
  for (SkipDropped(src, i); u32 k = mac_IsKeyword(src + i); SkipDropped(src, i)) {
    const char* kw = src + i;
    char last = out.Last();
    // A blank goes before a keyword after a number character, a ']', or a letter following an
    // alphabetic keyword other than GOTO or THEN; never before '[' or ']'.
    bool blank = out.n > 0 && kw[0] != '[' && kw[0] != ']' &&
                 (nc_IsNumberChar(last) || last == ']' || (prevAlpha && !prevGotoThen && IsLetter(last)));
    if (blank) out.Put(' ');
    for (u32 j = 0; j < k; ++j) out.Put(kw[j]);
    i += k;
    prevAlpha = IsLetter(kw[0]);
    prevGotoThen = IsGotoOrThen(kw, k);
    bool first = true;
    for (SkipDropped(src, i); nc_IsNumberChar(src[i]) || nc_IsOperatorChar(src[i]); SkipDropped(src, i)) {
      if ((first && prevAlpha && !prevGotoThen) || src[i] == '=') out.Put(' ');
      first = false;
      out.Put(src[i++]);
    }
  }
}

// The characters of the multi-letter word names, gathered once per line when
// a first multi-letter word needs them: a text with any other character is
// contained in no name, so most words stop after their letter without a
// search through the table.
struct NameCharacters {
  const ChannelMachineData& md;
  bool gathered = false;
  bool has[256] = {};
  // Gathers once per use; the scan stops at an entry whose first two bytes read 0xFFFF, and takes
  // up to 10 name bytes from offset 3.
  bool Has(char c) {
    if (!gathered) {
      for (u32 e = 0; e < kmsd::kMultiWordCount; ++e) {
        const u8* entry = md.multiLetterWords(e);
        if (plat::GetU16(entry) == 0xFFFF) break;
        for (u32 k = 0; k < 10 && entry[3 + k]; ++k) has[entry[3 + k]] = true;
      }
      gathered = true;
    }
    return has[static_cast<u8>(c)];
  }
};

void CopyMultiLetterWord(const char* src, u32& i, Out& out, NameCharacters& names) {
  const ChannelMachineData& md = names.md;
  // The first letter is uppercased and later letters are kept as written. With names containing
  // "ABC", "A B C1" gives "ABC": blanks are passed over, and '1' ends the word and is copied by
  // the caller.
  char gathered[16] = {Upper(src[i])};
  u32 g = 1;
  out.Put(gathered[0]);
  ++i;
  for (;;) {
    u32 j = i;
    while (src[j] && (static_cast<u8>(src[j]) < '!' || src[j] == 0x7F)) ++j;
    // Stops at the end of the text, at 15 gathered characters, or at a character found in no name.
    if (!src[j] || g + 1 >= sizeof gathered || !names.Has(src[j])) return;
    gathered[g] = src[j];
    gathered[g + 1] = '\0';
    bool contained = false;
    for (u32 e = 0; e < kmsd::kMultiWordCount && !contained; ++e) {
      const u8* entry = md.multiLetterWords(e);
      if (plat::GetU16(entry) == 0xFFFF) break;
      char name[11];
      std::memcpy(name, entry + 3, 10);
      name[10] = '\0';
      contained = std::strstr(name, gathered) != nullptr;
    }
    if (!contained) return;
    out.Put(src[j]);
    ++g;
    i = j + 1;
  }
}

void CopyComment(const char* src, u32& i, Out& out) {
  int depth = 0;
  for (; src[i]; ++i) {
    // Control characters are dropped inside comments but blanks are kept; nested parentheses are
    // counted, and an unclosed comment runs to the end of the line.
    if (static_cast<u8>(src[i]) < ' ') continue;
    out.Put(src[i]);
    if (src[i] == '(') ++depth;
    if (src[i] == ')' && --depth == 0) {
      ++i;
      return;
    }
  }
}

}  // namespace

// ---- Lines -----------------------------------------------------------------

bool prg_IsPlainName(const char* name) {
  // Rejects empty names, path separators, colons and "..", so a name cannot leave the folder it is
  // joined to.
  if (!name[0]) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') return false;
  return std::strstr(name, "..") == nullptr;
}

i32 prg_LeadingBlockNumber(const char* text, u8 channel) {
  char word[kLineMax + 1];
  // Only the first word, up to a blank and cut to kLineMax, is examined.
  size_t n = std::strcspn(text, " ");
  n = std::min<size_t>(n, kLineMax);
  std::memcpy(word, text, n);
  word[n] = '\0';
  const char* value = nullptr;
  if (nc_ReadWord(word, &value, channel) != WC_BLOCK_NUMBER) return 0;
  u32 v = 0;
  auto [end, ec] = std::from_chars(value, value + std::strlen(value), v);
  // Gives 0 unless the value is all digits, with no sign since the target is unsigned, and at most
  // 0x7FFFFFFF.
  return (ec == std::errc() && *end == '\0' && v <= 0x7FFFFFFF) ? static_cast<i32>(v) : 0;
}


ProgramLine* prg_NewLine(i32 fileOffset, const char* text, u32 length) {
  // One allocation holds the header and the text; nullptr on failure, and prg_FreeLine releases it
  // with the matching operator delete.
  void* block = ::operator new(sizeof(ProgramLine) + length, std::nothrow);
  if (!block) return nullptr;
  auto* line = static_cast<ProgramLine*>(block);
  line->fileOffset = fileOffset;
  line->next = line->previous = nullptr;
  std::memcpy(line->text, text, length);
  line->text[length] = '\0';
  return line;
}

void prg_FreeLine(ProgramLine* line) { ::operator delete(line); }

void prg_FreeReadAheadLines(ProgramReader& r) {
  for (ProgramLine* line = r.firstLine; line;) {
    ProgramLine* next = line->next;
    prg_FreeLine(line);
    line = next;
  }
  r.firstLine = r.currentLine = r.newestLine = nullptr;
  r.lineCount = 0;
  // The handed-back line no longer matches the read state, so it is dropped with the list.
  s_handedBack.held = false;
}

void prg_FreePendingMacroLines(ProgramReader& r) { mac_FreeLines(&r.pendingMacroLines); }

void prg_FreeMdiList(ProgramReader& r) { mac_FreeLines(&r.mdiList); }

// ---- Read-ahead ------------------------------------------------------------

void prg_ReadAhead(ProgramStack* stack, u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel]) return;
  ChannelRecord& ch = Channel(channel);
  ProgramReader& r = ch.reader;
  u32 start = plat::GetTickCount();
  // Each call is bounded by the time budget, the held-line limit, the halt and end flags, and the
  // stack depth.
  while (plat::GetTickCount() - start < kReadBudgetMs && r.lineCount < kHeldLinesMax &&
         !(r.readerFlags & (RF_HALT | RF_END)) && stack->depth < kProgramLevels) {
    // Pending macro lines come first unless held; the MDI list is read only at depth 0; otherwise
    // the file of the current level.
    const bool macro = r.pendingMacroLines && !(r.holdFlags & HOLD_MACRO_LINES);
    Step step = macro                                             ? ReadMacroLine(ch, channel)
                : ((ch.runFlags & RUN_MDI) && stack->depth == 0) ? ReadMdiLine(ch, channel)
                                                                  : ReadFileLine(stack, ch, channel);
    if (step == Step::Stop) return;
  }
}

int prg_SubmitLine(char* line, u32* length, u8 channel, u16 lineError) {
  ChannelRecord& ch = Channel(channel);
  ProgramReader& r = ch.reader;
  ProgramStackEntry& level = ch.readerStack.levels[ch.readerStack.depth];
  char copy[kNormalisedMax];
  // The translator gets a copy, so the marker of step 6, written into the caller's line, never
  // reaches nc_TranslateBlock.
  u32 n = std::min<u32>(*length, kNormalisedMax - 1);
  std::memcpy(copy, line, n);
  copy[n] = '\0';
  char* text = copy;
  // 1.
  if (text[0] == '/') {
    // With block skip on, the line is accepted but not listed; otherwise the slash and the blanks
    // after it are dropped.
    if (ch.statusFlags & STATUS_BLOCK_SKIP) {
      r.readerFlags &= ~RF_LISTED;
      return 1;
    }
    ++text;
    while (*text == ' ') ++text;
  }
  // 2.-3.
  level.blockNumber = prg_LeadingBlockNumber(text, channel);
  if (ch.runFlags & RUN_START_AT_LINE) r.readerFlags |= RF_LINE_SEARCH;
  // 4.
  if (r.readerFlags & RF_BLOCK_SEARCH) {
    // The absolute value of the search number is compared; a non-matching line is refused with 0.
    i32 wanted = r.searchBlockNumber < 0 ? -r.searchBlockNumber : r.searchBlockNumber;
    if (level.blockNumber != wanted) return 0;
    r.readerFlags &= ~RF_BLOCK_SEARCH;
    if (r.searchBlockNumber < 0) {
      // After a backward read the file is put back to the position recorded before the read, and
      // the level's position becomes where the backward read left off.
      i32 lineStart = prg_SeekTextFile(level.fileHandle, 0, 1);
      prg_SeekTextFile(level.fileHandle, level.filePosition, 0);
      level.filePosition = lineStart;
    }
  }
  // 5.
  if ((r.readerFlags & RF_LINE_SEARCH) && StackPositionReached(ch.readerStack, r.searchTarget)) {
    r.readerFlags |= RF_LINE_REACHED;
    r.readerFlags &= ~RF_LINE_SEARCH;
  }
  // 6.
  if (r.readerFlags & (RF_REPEAT_CHANGED | RF_RETURNED | RF_ENTERED)) {
    // At most kNormalisedMax - 3 characters are kept so marker, flag and NUL fit; a 10-character
    // line becomes 12.
    u32 keep = std::min<u32>(*length, kNormalisedMax - 3);
    std::memmove(line + 2, line, keep);
    line[0] = static_cast<char>(kLineMarker);
    line[1] = (r.readerFlags & RF_ENTERED) ? '1' : '0';
    line[keep + 2] = '\0';
    *length = keep + 2;
  }
  // 7.
  return nc_TranslateBlock(text, lineError);
}

// ---- Program stack ---------------------------------------------------------

u16 prg_UpdateCallStack(u8 channel) {
  ChannelRecord& ch = Channel(channel);
  ProgramReader& r = ch.reader;
  ProgramStack& s = ch.readerStack;
  u16 error = 0;
  // Bounds the passes, so a level that keeps setting requests cannot loop forever.
  for (u32 guard = 0; !error && guard < 4 * kProgramLevels; ++guard) {
    ProgramStackEntry* L = &s.levels[s.depth];
    if (!(L->flags & LF_REQUESTS)) break;
    // 1. Program end.
    if (L->flags & LF_END) {
      L->flags &= ~LF_REQUESTS;
      if (s.depth > 0) {
        error = RERR_END_IN_SUB;
        break;
      }
      if (L->repeatCount > 0) --L->repeatCount;
      if (L->repeatCount > 0) {
        prg_RewindLevel(L);
        r.readerFlags |= RF_HALT;
      } else {
        r.readerFlags |= RF_END;
      }
      r.readerFlags |= RF_REPEAT_CHANGED;
    }
    // 2. Call.
    if (L->flags & LF_CALL) {
      L->flags &= ~LF_CALL;
      if (s.depth >= kProgramLevels - 1) {
        error = RERR_NESTING;
        break;
      }
      bool callerFromProject = L->flags & LF_PROJECT;
      // Repeat counts above 99 are refused before the level is entered.
      if (r.callRepeatCount > 99) {
        error = RERR_REPEAT_RANGE;
        break;
      }
      ++s.depth;
      L = &s.levels[s.depth];
      *L = ProgramStackEntry{0, 0, -1, r.callRepeatCount, 0, {}};
      util_CopyCut(L->name, r.callName, kProgramNameMax);
      // A call with repeat count 0 drops the new level again without opening a file.
      if (L->repeatCount == 0) {
        --s.depth;
        continue;
      }
      if (prg_OpenProgramFile(L) < 0) {
        --s.depth;
        error = RERR_FILE;
        break;
      }
      if (callerFromProject || (L->flags & LF_PROJECT)) r.readerFlags |= RF_PROJECT_ENTERED | RF_PROJECT_RUNNING;
      else r.readerFlags |= RF_ENTERED | RF_REPEAT_CHANGED;
    }
    // 3. Return.
    if (L->flags & LF_RETURN) {
      L->flags &= ~LF_RETURN;
      if (s.depth == 0) {
        error = RERR_RETURN_MAIN;
        break;
      }
      if (L->repeatCount > 0) --L->repeatCount;
      // With repeats left the same subprogram is rewound; otherwise its file is closed and the
      // caller becomes current.
      if (L->repeatCount > 0) {
        L->flags &= ~LF_JUMP;
        prg_RewindLevel(L);
        r.readerFlags |= RF_REPEAT_CHANGED;
      } else {
        ProgramStackEntry finished = *L;
        prg_CloseProgramFile(*L);
        r.readerFlags |= (finished.flags & LF_PROJECT) ? RF_PROJECT_RETURNED : (RF_RETURNED | RF_REPEAT_CHANGED);
        --s.depth;
        L = &s.levels[s.depth];
        if (!(L->flags & LF_PROJECT)) r.readerFlags &= ~RF_PROJECT_RUNNING;
        ++r.returnCount;
        r.readerFlags &= ~RF_BLOCK_SEARCH;
        // A jump pending in the finished subprogram but not in the caller starts a search in the
        // rewound caller for the finished level's block number.
        if ((finished.flags & LF_JUMP) && !(L->flags & LF_JUMP)) {
          r.searchBlockNumber = finished.blockNumber;
          prg_RewindLevel(L);
          r.readerFlags |= RF_BLOCK_SEARCH;
        }
      }
    }
    // 4.-5.
    L->flags &= ~LF_MARK;
    // A pending jump becomes a block search for the level's block number.
    if (L->flags & LF_JUMP) {
      L->flags &= ~LF_JUMP;
      r.searchBlockNumber = L->blockNumber;
      r.readerFlags |= RF_BLOCK_SEARCH;
    }
  }
  return error;
}

void prg_RewindLevel(ProgramStackEntry* level) {
  if (level->fileHandle >= 0) prg_RewindTextFile(level->fileHandle);
}

int prg_OpenProgramFile(ProgramStackEntry* level) {
  // The program folder is tried first; a file found only in the project folder marks the level
  // LF_PROJECT.
  level->flags = 0;
  level->fileHandle = -1;
  // The name may fill its field without a NUL, so a terminated copy is made.
  char name[sizeof level->name + 1];
  std::memcpy(name, level->name, sizeof level->name);
  name[sizeof level->name] = '\0';
  if (!prg_IsPlainName(name)) return -1;
  char dir[kPathMax], path[kPathMax];
  if (JoinPath(path, sizeof path, prg_GetProgramDir(dir, sizeof dir), name))
    level->fileHandle = prg_OpenTextFile(path);
  if (level->fileHandle < 0 && g_projectDir && JoinPath(path, sizeof path, g_projectDir, name)) {
    level->fileHandle = prg_OpenTextFile(path);
    if (level->fileHandle >= 0) level->flags |= LF_PROJECT;
  }
  return level->fileHandle;
}

void prg_CloseProgramFile(ProgramStackEntry& level) {
  if (level.fileHandle >= 0) prg_CloseTextFile(level.fileHandle);
  level.fileHandle = -1;
}

char* prg_GetProgramDir(char* buffer, u32 size) {
  char sub[kAsetSubFolderMax + 1] = {};
  if (g_aset) std::memcpy(sub, g_aset->programSubFolder(), kAsetSubFolderMax);
  const char* p = g_programDir ? g_programDir : "";
  buffer[0] = '\0';
  std::string result;
  // A sub folder containing ':' is used alone; one starting with '\' is joined to the drive part
  // of the program folder; any other is appended. With "D:\prog\" and "\sub", the result is
  // "D:\sub\".
  if (std::strchr(sub, ':')) {
    result = std::string(sub) + "\\";
  } else if (sub[0] == '\\') {
    const char* colon = std::strchr(p, ':');
    result = std::string(p, colon ? colon + 1 - p : 0) + sub + "\\";
  } else if (sub[0]) {
    result = std::string(p) + sub + "\\";
  } else {
    result = p;
  }
  // A result that does not fit leaves the buffer empty.
  if (result.size() < size) std::memcpy(buffer, result.c_str(), result.size() + 1);
  return buffer;
}

char* prg_ProgramNameFromNumber(u16 number, char* buffer, u8 channel) {
  char* p = buffer;
  // A prefix of 255 means none; the number then takes at most 5 digits, so the buffer needs room
  // for prefix, 5 digits and NUL.
  u8 prefix = channel < kChannelCount && g_channelTable[channel] ? g_channelTable[channel]->md.progFilePrefix() : 255;
  if (prefix != 255) *p++ = static_cast<char>(prefix);
  auto [end, ec] = std::to_chars(p, p + 6, number);
  *end = '\0';
  return buffer;
}

// ---- Text ------------------------------------------------------------------

char* prg_StripComments(char* line) {
  // Removes the innermost pair each pass along with one blank after it: "G1 (a (b)) X1" becomes
  // "G1 (a ) X1", then "G1 X1". An unmatched '(' cuts the line; an unmatched ')' removes
  // everything up to it.
  for (;;) {
    char* close = std::strchr(line, ')');
    char* open = std::strchr(line, '(');
    if (close) {
      char* from = line;
      for (char* p = close; p > line;)
        if (*--p == '(') {
          from = p;
          break;
        }
      char* to = close + 1;
      if (*to == ' ') ++to;
      std::memmove(from, to, std::strlen(to) + 1);
    } else if (open) {
      *open = '\0';
    } else {
      return line;
    }
  }
}

u32 prg_NormaliseLine(char* line, u8 channel) {
  char src[kNormalisedMax];
  util_CopyCut(src, line, kNormalisedMax - 1);
  const ChannelMachineData& md = Channel(channel).md;
  // Multi-letter words are looked for only when the table's first entry is not the 0xFFFF
  // terminator.
  bool multi = plat::GetU16(md.multiLetterWords(0)) != 0xFFFF;
  NameCharacters names{md};
  Out out{line, kNormalisedMax};
  for (u32 i = 0; src[i];) {
    char c = src[i];
    CharKind kind = KindOf(c);
    if (kind == CharKind::Drop) {
      ++i;
      continue;
    }
    if (kind == CharKind::Copy) {
      out.Put(c);
      ++i;
      continue;
    }
    // Keyword text is copied with its own spacing rules, without the blank added for other words.
    if (mac_MayStartKeyword(c) && mac_IsKeyword(src + i)) {
      CopyMacroText(src, i, out);
      continue;
    }
    // Each word is separated from the previous output by one blank.
    if (out.n > 0) out.Put(' ');
    // A letter whose letter-word entry is 99 starts a multi-letter word.
    if (IsLetter(c) && multi && md.letterWords(Upper(c)) == 99) {
      CopyMultiLetterWord(src, i, out, names);
    } else if (c == '(') {
      CopyComment(src, i, out);
    } else if (c == '@') {
      out.Put(c);
      ++i;
      // '@' takes the next three printable characters as its code, passing over blanks and control
      // characters.
      for (u32 k = 0; k < 3 && src[i]; ++i)
        if (static_cast<u8>(src[i]) >= '!') out.Put(src[i]), ++k;
    } else {
      // A single-letter word is uppercased; digits after it are copied as Copy characters.
      out.Put(Upper(c));
      ++i;
    }
  }
  line[out.n] = '\0';
  return out.n;
}
