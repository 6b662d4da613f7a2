// R-parameter block processing: one left-to-right walk over the words of a
// block that executes assignments and "@" codes, replaces expression words by
// their values and writes back what is left for the translator.
#include "control/nc/rparam.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "control/nc/block_executor.h"
#include "control/nc/language.h"
#include "control/nc/rparam_work.h"
#include "control/path/geometry.h"
#include "control/shell/nc_step.h"

// The state of the block being processed. par_ProcessBlock sets ch and channel and clears ch again
// when it ends, and par_State dereferences ch, so the par_ helpers that use it work only inside
// that call.
ParCall g_par;

namespace {

constexpr u32 kParamUpdateBit = 103;

// Runs for every "@" code and for every assignment. It marks the channel's parameter data as
// changed and raises the global save request.
void MarkChanged() {
  nc_SetUpdateBit(*g_par.ch, kParamUpdateBit);
  g_saveRequest = 1;
}

// OrdinaryWord passes the text after the address letter, so a leading sign such as the "-" in "-5"
// is not counted, but the one in "X-R1" is.
bool HasOperator(const char* text) {
  for (; *text; ++text)
    if (nc_IsOperatorChar(*text)) return true;
  return false;
}

// True when the expression so far ends in an operator, which means its operand is still in the
// next word.
bool IsOperatorEnd(const std::string& e) { return !e.empty() && nc_IsOperatorChar(e.back()); }

// Copies the block into work and turns each blank into a terminator, so every word points into
// work and ends at its own NUL. The column is the word's offset in the block. Runs of blanks make
// no empty words: "R1=2  X5" gives "R1=2" at column 0 and "X5" at column 6.
void SplitWords(const char* text) {
  g_par.work = text;
  g_par.words.clear();
  g_par.next = 0;
  std::string& w = g_par.work;
  for (size_t i = 0; i < w.size();) {
    if (w[i] == ' ') {
      w[i++] = '\0';
      continue;
    }
    g_par.words.push_back({w.c_str() + i, static_cast<u16>(i)});
    while (i < w.size() && w[i] != ' ') ++i;
  }
}

// Step 3: an "@" code, dispatched on its three characters folded to lower case.
void RunCode(const ParWord& word) {
  // Takes the up to three characters after "@" and lowers upper-case letters, so "@A12" looks up
  // "a12". A code shorter than three characters is refused. The handler groups are tried in order,
  // and the first that accepts the code ends the search.
  MarkChanged();
  g_par.codeColumn = word.column;
  char code[4] = {};
  for (u32 i = 0; i < 3 && word.text[i + 1]; ++i)
    code[i] = (word.text[i + 1] >= 'A' && word.text[i + 1] <= 'Z') ? static_cast<char>(word.text[i + 1] + 32)
                                                                   : word.text[i + 1];
  if (std::strlen(code) == 3 && (par_RunGeneralCode(code) || par_RunDataCode(code) || par_RunFileCode(code) ||
                                  par_RunContourCode(code))) return;
  par_CodeError(PERR_CODE);
}

// Step 7: a G or M word keeps the modal copies in step with the block.
void FollowModalWord(const char* w) {
  const char* value = nullptr;
  u8 code = nc_ReadWord(w, &value, g_par.channel);
  // Only a G or M address followed by digits alone follows the modal state. A group or index of
  // 255 means it was not found, and the copies stay as they are.
  if ((code != WC_G && code != WC_M) || !w[1] || !nc_IsDigits(w + 1)) return;
  u32 number = 0;
  if (std::from_chars(w + 1, w + std::strlen(w), number).ec != std::errc()) return;
  ParamInterpState& p = par_State();
  if (code == WC_G) {
    u8 index = nc_GetCodeGroup(number, g_par.channel);
    u8 group = index == 255 ? 255 : nc_GroupOfG(index, g_par.channel);
    if (group != 255) p.parG[group] = index;
    return;
  }
  u8 m = nc_ToCodeByte(number);
  u8 group = m == 255 ? 255 : nc_GroupOfM(m, g_par.channel);
  if (group != 255) p.parG2[group] = m;
}

// The modal state follows the untrimmed word. Trimming only touches text after a point, so
// "X10.000" goes out as "X10".
void OutputWord(std::string w) {
  FollowModalWord(w.c_str());
  w.resize(std::strlen(par_TrimZeros(w.data())));
  (void)par_AppendWord(w.c_str());
}

// Steps 4-6 for one ordinary word.
void OrdinaryWord(const ParWord& word) {
  // A word with no operator after its address is output unchanged. Otherwise there are three
  // forms. An "R" assignment is evaluated whole and outputs nothing. "X=R1+2" evaluates "=R1+2",
  // and the result replaces the text from the "=" on. "X-R1" becomes "=0-R1" and keeps only "X",
  // so R1=3 gives "X-3".
  std::string w = word.text;
  // "X-" is an expression word too: the reader has split "X-R1" there.
  if (!HasOperator(w.c_str() + 1)) return OutputWord(w);
  // 5.
  size_t eq = w.find('=');
  bool assignment = w[0] == 'R' && eq != std::string::npos && (nc_IsDigit(w[1]) || w[1] == '(');
  std::string expression;
  size_t place = 0;  // where the result goes in w
  if (assignment) {
    expression = w;
  } else if (eq != std::string::npos) {
    expression = w.substr(eq);
    // A dialect word whose own text ends in "=" (XO=) keeps it.
    const char* value = nullptr;
    (void)nc_ReadWord(w.c_str(), &value, g_par.channel);
    bool addressHasEq = value == w.c_str() + eq + 1;
    place = nc_IsDigit(w[1]) || addressHasEq ? eq + 1 : eq;
  } else {
    expression = "=0" + w.substr(1);
    place = 1;
  }
  // 6.
  bool first = true;
  // Joins the following R, P or ~ words while the expression still ends in an operator. "X=R1+"
  // then "R2" evaluates "=R1+R2". A word holding "=" ends the joining.
  while (IsOperatorEnd(expression) && g_par.next < g_par.words.size()) {
    const char* c = g_par.words[g_par.next].text;
    if (!std::strchr("RP~", c[0]) || std::strchr(c, '=')) break;
    // An assignment "R5=-" followed by a "~" word is turned into output: "R5=" plus the value,
    // without storing it.
    if (assignment && first && c[0] == '~' &&
        w.find_first_not_of("+-", eq + 1) == std::string::npos) {
      assignment = false;
      expression = w.substr(eq);
      place = eq + 1;
    }
    first = false;
    expression += c;
    ++g_par.next;
  }
  f64 v = par_Evaluate(expression.c_str());
  // par_Evaluate returns infinity on any failure. The error carries column 0.
  if (!std::isfinite(v)) return par_SetError(PERR_EXPRESSION, 0);
  // The evaluator has already stored the assigned value.
  if (assignment) return MarkChanged();
  w.resize(place);
  w += par_Print(v, 8);
  OutputWord(w);
}

// next is advanced before the dispatch because codes and OrdinaryWord may take further words
// through it. An error or a jump stops the walk.
void ProcessWords() {
  ParamInterpState& p = par_State();
  while (g_par.next < g_par.words.size() && !(p.parFlags & (PF_ERROR | PF_JUMP))) {
    const ParWord& word = g_par.words[g_par.next++];
    if (word.text[0] == '@')
      RunCode(word);
    else
      OrdinaryWord(word);
  }
}

}  // namespace

ParamInterpState& par_State() { return g_par.ch->param; }
bool par_Failed() { return par_State().parFlags & PF_ERROR; }

void par_SetError(u16 number, u16 column) {
  ParamInterpState& p = par_State();
  p.parErrorNumber = number;
  p.parErrorColumn = column;
  p.parFlags |= PF_ERROR;
}

void par_Jump(i32 target) {
  par_State().parJumpTarget = target;
  par_State().parFlags |= PF_JUMP;
}

// Refuses a word that would push the text past kParTextMax. The separating blank is added only
// while room is left.
bool par_AppendWord(const char* word) {
  size_t n = std::strlen(word);
  if (g_par.out.size() + n > kParTextMax) {
    par_SetError(PERR_TOO_LONG, 0);
    return false;
  }
  g_par.out.append(word, n);
  if (g_par.out.size() < kParTextMax) g_par.out += ' ';
  return true;
}

bool par_AppendValueWord(const char* address, f64 value, int decimals) {
  std::string w = address;
  w += par_Print(value, decimals);
  return par_AppendWord(w.c_str());
}

// A conversion failure prints "0". 2.5 with 8 decimals becomes "2.50000000", then "2.5".
std::string par_Print(f64 v, int decimals) {
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer - 1, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  *end = '\0';
  return par_TrimZeros(buffer);
}

// Truncates toward zero and checks the inclusive range, so -2.7 gives -2.
bool par_ToInt(f64 v, i64 lo, i64 hi, i64* out) {
  if (!std::isfinite(v)) return false;
  f64 t = std::trunc(v);
  if (t < static_cast<f64>(lo) || t > static_cast<f64>(hi)) return false;
  *out = static_cast<i64>(t);
  return true;
}

// Rounds to the nearest multiple of 2^-38.
f64 par_Snap(f64 v) {
  constexpr f64 kScale = 274877906944.0;  // 2^38
  return std::floor(v * kScale + 0.5) / kScale;
}

const ParWord* par_NextWord() {
  return g_par.next < g_par.words.size() ? &g_par.words[g_par.next++] : nullptr;
}

// "P" is indirect: with R7 = 12.9, "P7" names parameter 12.
bool par_ReadParamNumber(const char* word, u32* n) {
  char kind = word[0];
  if ((kind != 'R' && kind != '~' && kind != 'P') || !nc_IsDigits(word + 1)) return false;
  u32 v = 0;
  if (word[1] && std::from_chars(word + 1, word + std::strlen(word), v).ec != std::errc()) return false;
  if (v >= kParamCount) return false;
  if (kind == 'P') {
    i64 i = 0;
    if (!par_ToInt(par_GetParam(g_par.channel, v), 0, kParamCount - 1, &i)) return false;
    v = static_cast<u32>(i);
  }
  *n = v;
  return true;
}

bool par_ReadParamValue(const char* word, f64* value) {
  u32 n = 0;
  if (!par_ReadParamNumber(word, &n)) return false;
  *value = par_GetParam(g_par.channel, n);
  return true;
}

bool par_ReadConstant(const char* word, f64* value) {
  if (!word[0] || !nc_IsSignedDecimal(word + 1)) return false;
  *value = nc_ParseNumber(word + 1);
  return std::isfinite(*value);
}

bool par_ReadOperandValue(const char* word, f64* value) {
  return word[0] == 'K' ? par_ReadConstant(word, value) : par_ReadParamValue(word, value);
}

// Each signature letter takes one word. K takes a constant, R a parameter number, V a parameter
// value, and any other letter takes either. numbers and values advance separately. A missing word
// is PERR_CODE at column 0. A word of the wrong form is reported at its column.
bool par_ReadOperands(const char* signature, u32* numbers, f64* values) {
  for (const char* s = signature; *s; ++s) {
    const ParWord* w = par_NextWord();
    if (!w) {
      par_SetError(PERR_CODE, 0);
      return false;
    }
    bool ok = false;
    switch (*s) {
      case 'K': ok = par_ReadConstant(w->text, values++); break;
      case 'R': ok = par_ReadParamNumber(w->text, numbers++); break;
      case 'V': ok = par_ReadParamValue(w->text, values++); break;
      default: ok = par_ReadOperandValue(w->text, values++); break;
    }
    if (!ok) {
      par_SetError(PERR_OPERAND_FORM, w->column);
      return false;
    }
  }
  return true;
}

// A number out of range or a value that is not finite is a code error, and nothing is stored.
bool par_Store(u32 n, f64 value) {
  if (n >= kParamCount || !std::isfinite(value)) {
    par_CodeError(PERR_OPERAND_VALUE);
    return false;
  }
  par_SetParam(g_par.channel, n, value);
  return true;
}

// Each item is laid out as [length + 2][type][payload]. A negative item length counts as empty.
bool par_AppendItem(u8 type, const u8* payload, u32 length) {
  ParamInterpState& p = par_State();
  u32 used = p.parItemLength < 0 ? 0 : static_cast<u32>(p.parItemLength);
  if (used + length + 2 > kParItemsSize) {
    par_CodeError(PERR_OPERAND_FORM);
    return false;
  }
  p.parItems[used] = static_cast<u8>(length + 2);
  p.parItems[used + 1] = type;
  std::memcpy(p.parItems + used + 2, payload, length);
  p.parItemLength = static_cast<i32>(used + length + 2);
  return true;
}

// Returns the error number only while the error flag is set. The flag, number and column are
// cleared in every case.
u16 par_TakeError(u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel]) return 0;
  ParamInterpState& p = g_channelTable[channel]->param;
  const u16 number = (p.parFlags & PF_ERROR) ? p.parErrorNumber : 0;
  p.parFlags &= u16(~PF_ERROR);
  p.parErrorNumber = p.parErrorColumn = 0;
  return number;
}

int par_ProcessBlock(char* text, u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel]) return 0;
  // A null text resets the channel's parameter state. par_ResetState works on g_interpChannel, so
  // that channel is switched in for the call and restored afterwards.
  if (!text) {
    ChannelRecord* keep = g_interpChannel;
    u8 keepIndex = g_interpChannelIndex;
    g_interpChannel = g_channelTable[channel];
    g_interpChannelIndex = channel;
    par_ResetState();
    g_interpChannel = keep;
    g_interpChannelIndex = keepIndex;
    return 0;
  }
  // 1.
  // The buffers keep their capacity from block to block.
  g_par.ch = g_channelTable[channel];
  g_par.channel = channel;
  g_par.out.clear();
  g_par.codeColumn = 0;
  g_par.skipCount = 0;
  ParamInterpState& p = par_State();
  f64 tolerance = g_coincidenceTolerance;
  u8 unitGroup = nc_GroupOfG(71, channel);
  // The tolerance is 0.001 while G71 is active in its group and 0.001/25.4 otherwise. Step 9 puts
  // the previous value back.
  g_coincidenceTolerance = (unitGroup != 255 && p.parG[unitGroup] == 71) ? 0.001 : 0.001 / 25.4;
  // 2.
  SplitWords(text);
  // The words live in work, so the caller's buffer can be emptied and refilled with the output.
  text[0] = '\0';
  // Clears the low eight flag bits, which include the error and jump bits that stop ProcessWords.
  // The upper byte is kept.
  p.parFlags &= ~0xFF;
  nc_NormaliseModalCodes(p.parG, p.parG2, channel);
  // 3.-8.
  ProcessWords();
  // Without the last blank the text never outgrows a block that generated
  // nothing, whatever buffer it came in.
  if (!g_par.out.empty() && g_par.out.back() == ' ') g_par.out.pop_back();
  std::memcpy(text, g_par.out.c_str(), g_par.out.size() + 1);
  // 9.
  g_coincidenceTolerance = tolerance;
  // ch is cleared so that par_State is not used between blocks. The return value is 1 on success
  // and 0 on error.
  g_par.ch = nullptr;
  return (p.parFlags & PF_ERROR) ? 0 : 1;
}
