#include "control/nc/language.h"

#include <charconv>
#include <initializer_list>
#include <cstring>

#include "control/shell/channel_data.h"

namespace {

constexpr u16 kWordNotAllowed = 0xFFFF;
constexpr u16 kMultiLetter = 99;
constexpr u16 kChainBase = 100;
constexpr u32 kNameSize = 10;
// Chains and multi-letter entries may refer to each other; a walk that takes
// more steps than the tables have entries is a loop in bad machine data.
constexpr u32 kMaxSteps = kmsd::kDecisionEntryCount + kmsd::kMultiWordCount;

const ChannelMachineData* Md(u8 channel) {
  return channel < kChannelCount && g_channelTable[channel] ? &g_channelTable[channel]->md : nullptr;
}

bool ConditionMet(const ChannelMachineData& md, u8 condition, const u8* activeG, const u8* activeG2) {
  if (condition == 255) return true;
  if (!activeG || !activeG2) return false;
  if (condition & 0x80) {
    u8 m = condition & 0x7F;
    u8 group = md.groupOfG2(m);
    return group < kGroupCount && activeG2[group] == m;
  }
  u8 group = md.groupOfG(condition);
  return group < kGroupCount && activeG[group] == condition;
}

// The multi-letter words by the first letter of their names, in table order,
// so that a lookup walks only the entries that can match. Built again
// whenever the table differs from the copy it was built from: every load of
// machine data is seen without a hook in the loaders.
struct FirstLetterIndex {
  static constexpr u32 kTableSize = kmsd::kMultiWordCount * kmsd::kMultiWordSize;
  u8 copy[kTableSize] = {};
  u32 usedSize = 0;  // the entries and their end mark: nothing after it is read
  u8 count[256] = {};
  u8 entries[256][kmsd::kMultiWordCount] = {};

  void Refresh(const ChannelMachineData& md) {
    const u8* table = md.multiLetterWords(0);
    if (usedSize && std::memcmp(copy, table, usedSize) == 0) return;
    std::memset(count, 0, sizeof count);
    usedSize = kTableSize;
    for (u32 i = 0; i < kmsd::kMultiWordCount; ++i) {
      const u8* entry = table + i * kmsd::kMultiWordSize;
      if (plat::GetU16(entry) == 0xFFFF) {
        usedSize = i * kmsd::kMultiWordSize + 2;
        break;
      }
      // A numbered name that starts with a digit run may follow any letter.
      if ((entry[2] & 0x01) && entry[3] == 'X') {
        for (auto& n : count) entries[&n - count][n++] = static_cast<u8>(i);
      } else {
        entries[entry[3]][count[entry[3]]++] = static_cast<u8>(i);
      }
    }
    std::memcpy(copy, table, usedSize);
  }
};
FirstLetterIndex g_firstLetterIndex[kChannelCount];

struct Lookup {
  const ChannelMachineData& md;
  u8 channel;
  const char* text;
  const u8* activeG;
  const u8* activeG2;
  i32* wordIndex;
  const char** value;
  u32 steps = 0;

  u8 Resolve(u16 result) {
    if (++steps > kMaxSteps || result == kWordNotAllowed) return WC_NOT_ALLOWED;
    if (result < kMultiLetter) return static_cast<u8>(result);
    if (result == kMultiLetter) return MultiLetter();
    return Chain(result - kChainBase);
  }

  u8 Chain(u32 e) {
    for (; e < kmsd::kDecisionEntryCount; ++e) {
      if (++steps > kMaxSteps) return WC_NOT_ALLOWED;
      const u8* entry = md.decisionTable(e);
      if (!ConditionMet(md, entry[0], activeG, activeG2)) continue;
      return Resolve(plat::GetU16(entry + 1));
    }
    return WC_NOT_ALLOWED;
  }

  u8 MultiLetter() {
    FirstLetterIndex& byLetter = g_firstLetterIndex[channel];
    byLetter.Refresh(md);
    const u8 first = static_cast<u8>(text[0]);
    for (u32 k = 0; k < byLetter.count[first]; ++k) {
      const u8* entry = md.multiLetterWords(byLetter.entries[first][k]);
      u16 code = plat::GetU16(entry);
      const char* after = nullptr;
      i32 index = 0;
      if (!Matches(entry, after, index)) continue;
      *wordIndex = index;
      *value = after;
      return code < kChainBase ? static_cast<u8>(code) : Chain(code - kChainBase);
    }
    return WC_NOT_ALLOWED;
  }

  // The entry's name against the start of the text; in a numbered entry each
  // run of 'X' takes up to that many digits.
  bool Matches(const u8* entry, const char*& after, i32& index) const {
    bool numbered = entry[2] & 0x01;
    const char* name = reinterpret_cast<const char*>(entry + 3);
    const char* t = text;
    u32 n = 0;
    while (n < kNameSize && name[n] != '\0') {
      if (numbered && name[n] == 'X') {
        u32 run = 0;
        while (n < kNameSize && name[n] == 'X') ++run, ++n;
        u32 digits = 0;
        while (nc_IsDigit(*t)) {
          if (++digits > run) return false;
          index = index * 10 + (*t++ - '0');
        }
        continue;
      }
      if (*t != name[n]) return false;
      ++t, ++n;
    }
    if (numbered) {
      const char* eq = std::strchr(text, '=');
      after = eq ? eq + 1 : t;
    } else {
      after = t;
    }
    return true;
  }
};

// Reverse lookup: does `result` (a table value) lead to `code`?
struct Reverse {
  const ChannelMachineData& md;
  u8 code;
  char* out;
  u32 steps = 0;

  bool Result(u16 result) {
    if (++steps > kMaxSteps || result == kWordNotAllowed) return false;
    if (result < kMultiLetter) return result == code;
    if (result == kMultiLetter) return MultiLetter();
    return Chain(result - kChainBase);
  }

  bool Chain(u32 e) {
    for (; e < kmsd::kDecisionEntryCount; ++e) {
      const u8* entry = md.decisionTable(e);
      if (Result(plat::GetU16(entry + 1))) return true;
      if (entry[0] == 255) break;
    }
    return false;
  }

  bool MultiLetter() {
    for (u32 i = 0; i < kmsd::kMultiWordCount; ++i) {
      const u8* entry = md.multiLetterWords(i);
      u16 c = plat::GetU16(entry);
      if (c == 0xFFFF) break;
      bool hit = c < kChainBase ? c == code : Chain(c - kChainBase);
      if (hit) {
        std::memcpy(out, entry + 3, kNameSize);
        out[kNameSize] = '\0';
        return true;
      }
    }
    return false;
  }
};

bool AllDigits(const char* t) {
  for (; *t; ++t)
    if (!nc_IsDigit(*t)) return false;
  return true;
}

bool DigitsWithPoint(const char* t) {
  bool point = false;
  for (; *t; ++t) {
    if (*t == '.') {
      if (point) return false;
      point = true;
    } else if (!nc_IsDigit(*t)) {
      return false;
    }
  }
  return true;
}

const char* SkipSign(const char* t) { return (*t == '+' || *t == '-') ? t + 1 : t; }

}  // namespace

u8 nc_LookupWord(const char* text, i32* wordIndex, const char** value, const u8* activeG,
                 const u8* activeG2, u8 channel) {
  i32 index = 0;
  const char* v = text[0] ? text + 1 : text;
  if (wordIndex) *wordIndex = 0;
  if (value) *value = v;
  const ChannelMachineData* md = Md(channel);
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (!md || c < 'A' || c > 'Z') return WC_NOT_ALLOWED;
  const u16 result = md->letterWords(c);
  if (result < kMultiLetter) return static_cast<u8>(result);  // most letters name their word directly
  Lookup l{*md, channel, text, activeG, activeG2, &index, &v};
  u8 code = l.Resolve(result);
  if (wordIndex) *wordIndex = index;
  if (value) *value = v;
  return code;
}

u8 nc_ReadWord(const char* text, const char** value, u8 channel) {
  return nc_LookupWord(text, nullptr, value, nullptr, nullptr, channel);
}

bool nc_GetWordText(char* out, u8 code, u8 channel) {
  const ChannelMachineData* md = Md(channel);
  if (!md) return false;
  for (char c = 'A'; c <= 'Z'; ++c) {
    u16 w = md->letterWords(c);
    if (w < kMultiLetter) {
      if (w != code) continue;
      out[0] = c;
      out[1] = '\0';
      return true;
    }
    Reverse r{*md, code, out};
    if (w == kMultiLetter && r.MultiLetter()) return true;
    if (w >= kChainBase && w != kWordNotAllowed) {
      out[0] = c;
      out[1] = '\0';
      if (r.Chain(w - kChainBase)) return true;
    }
  }
  return false;
}

u8 nc_GetCodeGroup(u32 gNumber, u8 channel) {
  const ChannelMachineData* md = Md(channel);
  if (!md || gNumber == 0xFFFF) return 255;
  if (gNumber < 100) return md->gIndexOfNumber(gNumber);
  for (u32 i = 100; i < 128; ++i)
    if (md->gNumberHigh(i) == gNumber) return static_cast<u8>(i);
  return 255;
}

u8 nc_ToCodeByte(u32 mNumber) { return mNumber < 100 ? static_cast<u8>(mNumber) : 255; }

namespace {

// A 24-bit group set of the machine data as one word.
u32 GroupSet(const u8* set) { return set[0] | u32(set[1]) << 8 | u32(set[2]) << 16; }

// Every stage normalises its codes once per block, so the sets are read once
// per call and not once per group.
// Groups without a code (255) are many; eight of them are passed over at once.
template <typename Default>
void NormaliseCodes(u8* active, u32 used, const u8* allowed, Default defaultCode) {
  static_assert(kGroupCount % 8 == 0);
  for (u32 first = 0; first < kGroupCount; first += 8) {
    u64 eight = 0;
    std::memcpy(&eight, active + first, 8);
    if (eight == ~u64{0}) continue;
    for (u32 g = first; g < first + 8; ++g) {
      u8 code = active[g];
      if (code == 255) continue;
      if (!(used >> g & 1)) active[g] = 255;
      else if (code >= 128 || !nc_TestBit(allowed, code)) active[g] = defaultCode(g);
    }
  }
}

}  // namespace

void nc_NormaliseModalCodes(u8* activeG, u8* activeG2, u8 channel) {
  const ChannelMachineData* md = Md(channel);
  if (!md) return;
  const ChannelSettingData& sd = g_channelTable[channel]->sd;
  if (activeG) NormaliseCodes(activeG, GroupSet(md->groupUsed()), md->allowedG(), [&sd](u32 g) { return sd.defaultG(g); });
  if (activeG2)
    NormaliseCodes(activeG2, GroupSet(md->group2Used()), md->allowedG2(), [&sd](u32 g) { return sd.defaultG2(g); });
}

int nc_FindActiveCycle(const u8* activeG) {
  const ChannelMachineData* md = Md(g_interpChannelIndex);
  if (!md) return -1;
  u32 entries = 0;
  while (entries < kmsd::kCycleEntryCount && md->cycleTable(entries)[0] != 255) ++entries;
  if (entries == 0) return -1;
  const u32 used = GroupSet(md->groupUsed());
  for (bool modal : {false, true}) {
    for (u32 g = 0; g < kGroupCount; ++g) {
      if (bool(used >> g & 1) != modal) continue;
      for (u32 e = 0; e < entries; ++e)
        if (md->cycleTable(e)[0] == activeG[g]) return static_cast<int>(e);
    }
  }
  return -1;
}

bool nc_IsDiameterWord(u32 axis, u32 kind) {
  const ChannelMachineData* md = Md(g_interpChannelIndex);
  return md && axis < kAxisCount && kind < 16 && ((md->diameterAxes() >> axis) & 1) &&
         ((md->diameterWordBits() >> kind) & 1);
}

bool nc_IsDigits(const char* text) { return AllDigits(text); }
bool nc_IsSignedInteger(const char* text) { return AllDigits(SkipSign(text)); }
bool nc_IsDecimal(const char* text) { return DigitsWithPoint(text); }
bool nc_IsSignedDecimal(const char* text) { return DigitsWithPoint(SkipSign(text)); }

namespace {

// Most program values have few digits: then digits / 10^k, both exact in a
// double, divided once is the correctly rounded value that the general
// parser gives too. False when the text is longer or not plain digits.
bool ParseShortDecimal(const char* text, const char* end, f64& out) {
  static constexpr f64 kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  u64 digits = 0;
  u32 significant = 0, fraction = 0;
  bool point = false;
  for (const char* t = text; t < end; ++t) {
    if (*t == '.' && !point) {
      point = true;
      continue;
    }
    if (!nc_IsDigit(*t)) return false;
    digits = digits * 10 + static_cast<u64>(*t - '0');
    if (digits != 0) ++significant;
    if (point) ++fraction;
    if (significant > 15 || fraction > 22) return false;
  }
  out = static_cast<f64>(digits) / kPowersOfTen[fraction];
  return true;
}

}  // namespace

f64 nc_ParseNumber(const char* text) {
  bool negative = *text == '-';
  text = SkipSign(text);
  const char* end = text + std::strlen(text);
  if (text == end || (end - text == 1 && *text == '.')) return 0.0;
  f64 v = 0.0;
  if (!ParseShortDecimal(text, end, v)) std::from_chars(text, end, v, std::chars_format::fixed);
  return negative ? -v : v;
}
