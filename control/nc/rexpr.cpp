// Parameter expressions, printed-number trimming and the reset of the
// parameter processing state.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "control/nc/language.h"
#include "control/nc/line_reader.h"
#include "control/nc/rparam_work.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"

namespace {

constexpr f64 kFail = std::numeric_limits<f64>::infinity();

ChannelRecord* ParamChannel(u8 channel) {
  return channel < kChannelCount ? g_channelTable[channel] : nullptr;
}

u8 CurrentChannel() { return g_par.ch ? g_par.channel : g_interpChannelIndex; }

// The evaluator walks the text once, strictly left to right: each level of
// parentheses has its own target (a parameter or a local accumulator) and a
// pending operator; an operand combines into the target at once, so
// 2+3*4 is 20 and in R5=R1+R5 the second R5 already holds R1.
struct Level {
  i32 target = -1;  // parameter number, -1 the accumulator
  f64 accumulator = 0.0;
  char pending = '=';
  bool operandTaken = false;
  bool negate = false;
  bool error = false;
};

struct Evaluator {
  const char* p;
  u8 channel;

  f64 TargetValue(const Level& l) const {
    return l.target < 0 ? l.accumulator : par_GetParam(channel, static_cast<u32>(l.target));
  }

  // Parameter number after R/~ (indirect: after P): digits or "(...)".
  bool ReadNumber(u32 limit, u32* n) {
    if (*p == '(') {
      ++p;
      f64 v = From();
      i64 i = 0;
      if (!par_ToInt(v, 0, limit - 1, &i)) return false;
      *n = static_cast<u32>(i);
      return true;
    }
    if (!nc_IsDigit(*p)) return false;
    u32 v = 0;
    while (nc_IsDigit(*p)) {
      v = v * 10 + static_cast<u32>(*p++ - '0');
      if (v >= limit) return false;
    }
    *n = v;
    return true;
  }

  bool Combine(Level& l, f64 operand) {
    if (l.pending == 0) return false;
    if (l.negate) operand = -operand;
    l.negate = false;
    f64 t = TargetValue(l);
    switch (l.pending) {
      case '=': t = operand; break;
      case '+': t += operand; break;
      case '-': t -= operand; break;
      case '*': t *= operand; break;
      case '/':
        if (operand == 0.0) return false;
        t /= operand;
        break;
      case '%':
        if (operand == 0.0) return false;
        t = std::fmod(t, operand);
        break;
    }
    // Nothing that is not a number is ever stored.
    if (!std::isfinite(t)) return false;
    if (l.target < 0)
      l.accumulator = t;
    else
      par_SetParam(channel, static_cast<u32>(l.target), t);
    l.pending = 0;
    l.operandTaken = true;
    return true;
  }

  // One operand at *p (after its first character was recognised), or an
  // assignment target. False on error.
  bool Parameter(Level& l, bool indirect) {
    u32 n = 0;
    if (!ReadNumber(indirect ? 1000 : kParamCount, &n)) return false;
    if (indirect) {
      i64 i = 0;
      if (!par_ToInt(par_GetParam(channel, n), 0, kParamCount - 1, &i)) return false;
      n = static_cast<u32>(i);
    }
    if (*p == '=') {
      l.target = static_cast<i32>(n);
      return true;
    }
    return Combine(l, par_GetParam(channel, n));
  }

  bool Number(Level& l) {
    f64 v = 0.0;
    auto [end, ec] = std::from_chars(p, p + std::strlen(p), v, std::chars_format::fixed);
    if (ec == std::errc::result_out_of_range) return false;
    if (ec == std::errc()) p = end;
    return Combine(l, v);
  }

  f64 From() {
    Level l;
    while (!l.error && *p) {
      char c = *p++;
      switch (c) {
        case '+': case '-': case '*': case '/': case '%':
          if (l.operandTaken) {
            l.pending = c;
            l.operandTaken = false;
          } else if (c == '-') {
            l.negate = !l.negate;
          } else if (c != '+') {
            l.error = true;
          }
          break;
        case '=': l.pending = '='; l.operandTaken = false; break;
        case 'R': case 'r': case '~': l.error = !Parameter(l, false); break;
        case 'P': case 'p': l.error = !Parameter(l, true); break;
        case '(': {
          f64 v = From();
          l.error = !std::isfinite(v) || !Combine(l, v);
          break;
        }
        case ')': return Result(l);
        default:
          if (nc_IsDigit(c) || c == '.' || c == ',') {
            --p;
            l.error = !Number(l);
          } else {
            l.error = true;
          }
      }
    }
    return Result(l);
  }

  // An operator with no operand after it fails, and so does a text with no
  // operand at all: a bracket removed as a comment leaves "R10=2+" or "X=",
  // which must not become a number.
  f64 Result(const Level& l) const { return l.error || l.pending ? kFail : TargetValue(l); }
};

}  // namespace

f64 par_GetParam(u8 channel, u32 n) {
  if (n >= kParamCount) return 0.0;
  if (n >= aset::kFirstRParam) return g_aset ? g_aset->rParam(n) : 0.0;
  ChannelRecord* ch = ParamChannel(channel);
  return ch ? ch->sd.rParam(n) : 0.0;
}

void par_SetParam(u8 channel, u32 n, f64 value) {
  if (n >= kParamCount || !std::isfinite(value)) return;
  if (n >= aset::kFirstRParam) {
    if (g_aset) g_aset->setRParam(n, value);
    return;
  }
  if (ChannelRecord* ch = ParamChannel(channel)) ch->sd.setRParam(n, value);
}

f64 par_Evaluate(const char* text) {
  Evaluator e{text, CurrentChannel()};
  return e.From();
}

char* par_TrimZeros(char* text) {
  char* point = std::strchr(text, '.');
  if (!point) return text;
  char* end = text + std::strlen(text);
  while (end > point && (end[-1] == '0' || end[-1] == '.')) *--end = '\0';
  return text;
}

void par_ResetState() {
  ChannelRecord* ch = g_interpChannel;
  if (!ch) return;
  ParamInterpState& p = ch->param;
  // 1.
  p.parErrorNumber = 0;
  p.parErrorColumn = 0;
  p.parJumpTarget = 0;
  // 2.
  par_CloseFileSlot(g_interpChannelIndex);
  p.parFlags = 0;
  // 3.
  p.contourReader.done = 0;
  p.parItemLength = 0;
  // 4.
  std::memcpy(p.parG, ch->activeG, kGroupCount);
  std::memcpy(p.parG2, ch->activeG2, kGroupCount);
  // 5.
  u8 unitGroup = nc_GroupOfG(70, g_interpChannelIndex);
  int unit = unitGroup == 255 ? 71 : p.parG[unitGroup];
  for (u32 a = 0; a < kAxisCount; ++a) {
    bool diameter = ((ch->md.diameterAxes() >> a) & 1) && (ch->md.diameterWordBits() & 0x02);
    p.programmedPosition[a] = util_LengthFromInternal(ch->machinePosition[a], unit, diameter);
  }
}
