// Word editing of the program editor: the block formatter that keeps every
// block in one layout (upper case, one blank before each address word,
// comments left alone), and the words typed into the input line taken into
// the cursor block, replacing or deleting the word at the cursor.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/nc/macro.h"
#include "control/operator/editor.h"
#include "control/operator/operator_seams.h"
#include "control/screen/screen_definition.h"
#include "control/shell/alarms.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace {

constexpr i32 kNotAccepted = 10;
constexpr i32 kTooLong = 11;
constexpr i32 kNoLine = 14;
constexpr u8 kAutoNumbers = 0x01;  // editor bit of the setting block
constexpr size_t kWordBlockMax = 114;  // a block built word by word
constexpr u32 kMessageBlockTooLong = 51;

EditorBuffer& B() { return *g_curEditBuffer; }
u8 Flags() { return g_edFieldElement ? g_edFieldElement[EDE_FLAGS] : 0; }
char LineEnd() { return char(g_lineFeedChar); }
bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWithLetterKeyword(const std::string& k) {
  return !k.empty() && IsLetter(k[0]) && k != "GOTO" && k != "THEN";
}

// Step 1: a number before the first word is not a block.
bool NumberFirst(const char* t) {
  for (; *t; ++t) {
    const char c = char(std::toupper(u8(*t)));
    if (IsDigit(c)) return true;
    if (IsLetter(c) || std::strchr("@#~([=", c)) return false;
  }
  return false;
}

// The formatted text, or false when the block is not accepted.
bool Format(const char* text, u8 mode, std::string& out) {
  i32 depth = g_edCommentDepth;
  if (depth == 0 && NumberFirst(text)) return false;
  const std::string in = std::string(" ") + text;
  u32 words = 0, brackets = 0;
  std::string keyword;  // the token just taken when it was a keyword
  auto blank = [&] {
    out += ' ';
    if (brackets == 0) ++words;
  };
  auto prev = [&] { return out.empty() ? ' ' : out.back(); };
  for (size_t i = 0; i < in.size();) {
    char c = in[i];
    // 3. Inside a comment only its end counts.
    if (depth > 0) {
      out += c;
      if (c == ')') --depth;
      ++i;
      continue;
    }
    // 4.
    if (c == ' ' || c == '\b') {
      ++i;
      continue;
    }
    c = char(std::toupper(u8(c)));
    if (words == 0) words = 1;
    // 5. A keyword of the macro language is one word.
    if (const u32 n = mac_IsKeyword(in.c_str() + i)) {
      std::string k = in.substr(i, n);
      for (char& ch : k) ch = char(std::toupper(u8(ch)));
      const char p = prev();
      const bool after = IsDigit(p) || p == '.' || p == ']' || (StartsWithLetterKeyword(keyword) && IsLetter(p));
      if (after && k != "[" && k != "]" && !out.empty()) blank();
      out += k;
      if (k == "[") ++brackets;
      if (k == "]" && brackets > 0) --brackets;
      keyword = k;
      i += n;
      continue;
    }
    // 6. A new word. Letters that follow a letter stay in their word: the
    // dialect has multi-letter words (AP=, XO=) that a blank would break.
    const bool wordStart = IsLetter(c) || std::strchr("@:/()", c) || (LineEnd() && c == LineEnd());
    if (wordStart) {
      const bool inWord = IsLetter(c) && IsLetter(prev()) && keyword.empty();
      if (prev() != ' ' && c != '/' && !inWord && !out.empty()) blank();
      out += c;
      if (c == '(' || c == ')') {
        if (i + 1 < in.size() && in[i + 1] != ' ') out += ' ';
        if (c == '(') depth = 1;
      }
    } else if ((IsDigit(c) || c == '.') && StartsWithLetterKeyword(keyword)) {
      // 7.
      blank();
      out += c;
    } else if (c == '=' && !keyword.empty()) {
      // 8.
      blank();
      out += c;
    } else {
      out += c;
    }
    keyword.clear();
    ++i;
  }
  // 9.
  if (brackets > 0) return false;
  if (depth > 0) return true;
  return words == 1 || (words >= 2 && mode % 10 == 0) || (words == 0 && !text[0]);
}

// The input line without blanks at its ends, as a string.
std::string Input() { return g_inputLine; }

// Where the cursor stands after `count` characters that are not blanks.
i32 AfterNonBlanks(const std::string& s, size_t count) {
  size_t i = 0;
  for (size_t seen = 0; i < s.size() && seen < count; ++i)
    if (s[i] != ' ') ++seen;
  while (i < s.size() && s[i] == ' ') ++i;
  return i32(i);
}

size_t NonBlanks(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if (c != ' ') ++n;
  return n;
}

// Start of the word after the one at `i` (behind its blanks), or the end.
size_t WordAfter(const std::string& s, size_t i) {
  i = std::min(s.find(' ', i), s.size());
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

std::string WordAt(const std::string& s, size_t i) { return s.substr(i, std::min(s.find(' ', i), s.size()) - i); }

i32 TooLong() {
  alm_SetMessage(kMessageBlockTooLong);
  return 0;
}

bool Family28() { return (g_controlFlags & 0x0A) == 0x0A; }

// Family 2+8 keeps the cursor on a word: left at the end of the last line
// by a deletion, it goes one word back.
i32 OffTheEnd() {
  EditorBuffer& b = B();
  if (!Family28() || g_keyState == KEY_INS || !b.cursor) return 0;
  const bool last = !b.cursor->next || !b.cursor->next->text[0];
  const char c = b.editLine[std::min<size_t>(size_t(std::max(b.cursorColumn, 0)), std::strlen(b.editLine))];
  if (!last || (c && c != LineEnd())) return 0;
  return ed_WordLeft();
}

void Changed() {
  B().flags |= EDF_REDRAW | EDF_DIRTY;
  g_inputLine[0] = 0;
}

// Step 5 of taking the input: the block is split at the cursor.
i32 Split() {
  EditorBuffer& b = B();
  ed_CountOpenComments();
  if (g_edCommentDepth > 0) return kNotAccepted;
  std::string rest = b.editLine + std::min<size_t>(size_t(b.cursorColumn), std::strlen(b.editLine));
  const bool numbered = (Flags() & EDEF_MODE1_KEYS) && g_aset && (g_aset->editorBits() & kAutoNumbers) &&
                        !(Flags() & EDEF_MDI_LIST);
  if (rest.empty() && numbered) {
    b.lastBlockNumber += 5;
    char number[16];
    std::snprintf(number, sizeof number, "N%u ", unsigned(b.lastBlockNumber));
    rest = number;
    b.flags |= EDF_NUMBER_OPENED;
  }
  std::string head(b.editLine, std::min<size_t>(size_t(b.cursorColumn), std::strlen(b.editLine)));
  if (!(Flags() & (EDEF_LINE_MODE | EDEF_MDI_WORD)) && LineEnd()) {
    // Only a block end that closes the head goes; the same byte inside the
    // text is a character of it (of a comment, say).
    if (!head.empty() && head.back() == LineEnd()) head.pop_back();
    head += LineEnd();
  }
  const i32 r = ed_WithLines([&] {
    if (const i32 e = ed_PutLine(b.cursor, head.c_str())) return e;
    return ed_PutLine(nullptr, rest.c_str());
  });
  if (r != 0) return r;
  // The rows as they are now, so that the cursor going down from the last
  // row shown takes the window with it.
  b.lastVisible = nullptr;
  ed_FitBottomToTop();
  return ed_CursorDown();
}

}  // namespace

i32 ed_FormatBlock(char* text, u32 capacity, u8 mode) {
  if (mode < 10) ed_CountOpenComments();
  std::string out;
  if (!Format(text, mode, out) || out.size() + 1 > capacity) return kNotAccepted;
  std::memcpy(text, out.c_str(), out.size() + 1);
  return 0;
}

i32 ed_TakeInput() {
  EditorBuffer& b = B();
  // 1.
  if (!b.cursor) {
    if (!g_inputLine[0]) {
      g_inputLine[0] = LineEnd();
      g_inputLine[1] = 0;
    }
    return kNoLine;
  }
  // 2. A block end typed splits the block after the insertion.
  bool split = false;
  if (char* end = LineEnd() ? std::strchr(g_inputLine, LineEnd()) : nullptr) {
    *end = 0;
    split = true;
  }
  // 3.
  if (const i32 r = ed_FormatBlock(g_inputLine, sizeof g_inputLine, 0)) return r;
  // 4.
  std::string input = Input();
  if (!input.empty()) {
    if (input[0] == '/' && b.cursorColumn != 0) return kNotAccepted;
    if (input.back() != ' ') input += ' ';
    const size_t line = std::strlen(b.editLine);
    if (line + input.size() > kHeldLineMax) return kTooLong;
    const size_t at = std::min<size_t>(size_t(b.cursorColumn), line);
    std::string copy = std::string(b.editLine, at) + input + (b.editLine + at);
    char formatted[kEditLineSize + 16];
    util_CopyCut(formatted, copy.c_str(), sizeof formatted - 1);
    if (const i32 r = ed_FormatBlock(formatted, kHeldLineMax + 1, 0)) return r;
    std::string result = formatted;
    if (result.empty() || !LineEnd() || result.back() != LineEnd()) result += ' ';
    if (result.size() > kHeldLineMax) return kTooLong;
    const char* word = input[0] == '/' ? input.c_str() + (input[1] == ' ' ? 2 : 1) : input.c_str();
    if (word[0] == 'N' && IsDigit(word[1])) {
      const i32 n = i32(std::strtol(word + 1, nullptr, 10)) / 5 * 5;
      if (n != 0) b.lastBlockNumber = n;
    }
    const i32 cursor = AfterNonBlanks(result, NonBlanks(std::string(b.editLine, at) + input));
    if (const i32 r = ed_PutLine(b.cursor, result.c_str())) return r;
    util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
    b.cursorColumn = cursor;
  }
  // 5.
  if (input.empty() || split) {
    if (const i32 r = Split()) return r;
  }
  // 6.
  Changed();
  return 0;
}

i32 ed_DeleteWord(i32 blockFlag) {
  EditorBuffer& b = B();
  // 1.
  if (!b.cursor) return kNoLine;
  const size_t length = std::strlen(b.editLine);
  const size_t at = std::min<size_t>(size_t(b.cursorColumn), length);
  // 2. Delete on the block end joins the next block.
  if (!g_inputLine[0] && LineEnd() && b.editLine[at] == LineEnd() && b.cursor->next && g_keyState == KEY_DEL) {
    if (length + std::strlen(b.cursor->next->text) >= kHeldLineMax + 1) return kTooLong;
    std::string text(b.editLine);
    text.erase(text.rfind(LineEnd()), 1);
    text += b.cursor->next->text;
    // One batch: the refill a deletion at the window end asks for would
    // free the joined line under it.
    const i32 r = ed_WithLines([&] {
      if (const i32 e = ed_PutLine(b.cursor, text.c_str())) return e;
      LineNode* joined = b.cursor;
      b.cursor = joined->next;
      const i32 e = ed_DeleteLine();
      b.cursor = joined;
      return e;
    });
    if (r != 0) return r;
    util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
    Changed();
    return OffTheEnd();
  }
  // 3.
  if (!(Flags() & EDEF_MODE1_KEYS) && !g_inputLine[0]) return kNotAccepted;
  // 4. Family 2+8 deletes a comment by its opening parenthesis alone.
  if (const i32 r = ed_FormatBlock(g_inputLine, sizeof g_inputLine, 1))
    if (!(Family28() && r == kNotAccepted && g_inputLine[0] == '(')) return r;
  const std::string input = Input();
  // 5. The whole block by its number.
  if (blockFlag == 1 && at == 0 && input.size() > 1 && (input[0] == 'N' || input[0] == ':' || input[0] == '/')) {
    if (!b.editLine[0] || ed_BlockNumber(input.c_str()) != ed_BlockNumber(b.editLine)) return kNotAccepted;
    if (const i32 r = ed_DeleteLine()) return r;
    Changed();
    return 0;
  }
  // 6. One word.
  ed_CountOpenComments();
  if (!(Flags() & EDEF_MODE1_KEYS) && (g_edCommentDepth > 0 || input.empty() || input[0] != b.editLine[at]))
    return kNotAccepted;
  if ((Flags() & EDEF_MODE1_KEYS) && !input.empty() && input[0] == 'N' && at != 0) return 0;
  if (input == ")") return kNotAccepted;
  const char* s = b.editLine;
  size_t end = at;
  if (input.rfind("(", 0) == 0 || (Family28() && s[at] == '(')) {
    if (s[at] != '(') return 0;
    while (s[end] && s[end] != ')') ++end;
    end = s[end] ? end + 1 : at + 1;
  } else {
    for (i32 depth = 0; s[end] && (s[end] != ' ' || depth > 0) && !(LineEnd() && s[end] == LineEnd()); ++end) {
      if (s[end] == '[') ++depth;
      if (s[end] == ']' && depth > 0) --depth;
    }
  }
  while (s[end] == ' ') ++end;
  const std::string text = std::string(s, at) + (s + end);
  if (const i32 r = ed_PutLine(b.cursor, text.c_str())) return r;
  util_CopyCut(b.editLine, b.cursor->text, sizeof b.editLine - 1);
  // 7.
  Changed();
  return OffTheEnd();
}

i32 ed_PutWord() {
  EditorBuffer& b = B();
  std::string input = Input();
  // 1.
  if (input == "M30") g_lmProgramEnd = 1;
  std::string line = b.editLine;
  size_t at = std::min<size_t>(size_t(std::max(b.cursorColumn, 0)), line.size());
  if (!input.empty()) {
    // 2. An address other than G and M stands once in a block: its old word goes.
    bool replaced = false;
    const size_t same = input[0] == 'P' || input[0] == 'D' ? 2 : 1;
    if (input[0] != 'G' && input[0] != 'M') {
      for (size_t i = 0; i < line.size(); i = WordAfter(line, i)) {
        if (line.compare(i, same, input, 0, same) != 0) continue;
        line.erase(i, WordAfter(line, i) - i);
        at = i;
        replaced = true;
        break;
      }
    }
    // 3. A new word goes behind the cursor word.
    if (WordAt(line, at) != input) {
      if (!replaced && line.size() + input.size() > kWordBlockMax) return TooLong();
      if (!replaced && !line.empty()) {
        if (at == 0 && line[0] == '/') at = std::min<size_t>(2, line.size());
        at = WordAfter(line, at);
        if (at == line.size() && line.back() != ' ') {
          line += ' ';
          ++at;
        }
      }
      if (at < line.size()) input += ' ';
      line.insert(at, input);
    }
    if (replaced && line.size() > kWordBlockMax) return TooLong();
  }
  // 4.
  if (WordAfter(line, at) < line.size()) at = WordAfter(line, at);
  util_CopyCut(b.editLine, line.c_str(), sizeof b.editLine - 1);
  b.cursorColumn = i32(std::min(at, std::strlen(b.editLine)));
  return 0;
}

i32 ed_ReplaceWord() {
  EditorBuffer& b = B();
  if (!b.cursor) return kNoLine;
  char input[sizeof g_inputLine];
  char line[kEditLineSize];
  std::memcpy(input, g_inputLine, sizeof input);
  std::memcpy(line, b.editLine, sizeof line);
  if (ed_DeleteWord(0) != 0) return kNotAccepted;
  std::memcpy(g_inputLine, input, sizeof input);
  const i32 r = ed_TakeInput();
  if (r > 0) {
    if (const i32 e = ed_PutLine(b.cursor, line)) return e;
    std::memcpy(b.editLine, line, sizeof line);
  }
  return r;
}
