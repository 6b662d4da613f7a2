/*
 * Converts between numbers stored in the document and the text shown in a CEditNumber field, and
 * implements that field's load and store. LoadValue reads limits, show format, base and unit from
 * the description and gets the factor from internal to shown unit. It then loads the stored value
 * or the default and shows the value times the factor. StoreValue parses the shown text, divides
 * by the factor and refuses values outside the limits. It writes only on a change or when the
 * document reported differing values. Parsing is done by hand so it stops at the first foreign
 * character and ignores the user's locale.
 */
#include <QLabel>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "config_editor/controls/edit_controls.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/units/units.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/types.h"

namespace {

constexpr double kNoMinimum = -1e16;
constexpr double kNoMaximum = 1e16;
// Two values closer than this count as equal, so a round trip through the factor and six stored
// decimals does not cause a write.
constexpr double kSameValue = 1e-8;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A signed 32-bit integer in `base`, read as far as its digits go; beyond
// the range it is the largest or smallest value.
i32 ReadInteger(const std::string& text, int base) {
  // Example: "  -1A" in base 16 skips the blanks, takes the sign and reads 1 then 1*16+10 = 26,
  // giving -26. "12z" in base 10 stops at 'z' and gives 12.
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    // A character that is no digit maps to 99, which is at least any base, so it ends the number.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
    if (digit >= base) break;
    // Capping at 2^32 keeps long digit strings from overflowing the accumulator. The cap still
    // lies beyond the i32 range, so the checks below saturate. "FFFFFFFFFF" in base 16 gives
    // 2147483647, and "-80000000" gives -2147483648.
    value = std::min(value * base + digit, 1LL << 32);
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<i32>::max()) return std::numeric_limits<i32>::max();
  if (value < std::numeric_limits<i32>::min()) return std::numeric_limits<i32>::min();
  return static_cast<i32>(value);
}

// Leading blanks, sign, digits, point, exponent; stops at the first
// character that does not fit. Read in the C locale whatever the user's.
double ReadDecimal(const std::string& text) {
  // Example: " 12.5e3x" gives mantissa "12.5", and the exponent has digits, so "12.5e3" is read as
  // 12500. In "7e" the exponent has no digits, so end stays before 'e' and the result is 7.
  size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  size_t i = start;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // A text with no mantissa digit, such as "-" or ".", gives 0.
  if (mantissa == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() > 0) end = i;
  }
  std::string number = text.substr(start, end - start);
  // std::from_chars accepts a leading '-' but not a '+', so the plus is removed first.
  if (number[0] == '+') number.erase(0, 1);
  double value = 0;
  // std::from_chars does not use the locale. On a magnitude beyond double's range it leaves value
  // untouched, so the result is 0.
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

// A double truncated to a 32-bit integer (saturating, so that no value is
// undefined to convert).
i32 Truncate32(double value) {
  // NaN is the only value unequal to itself; it gives 0.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<i32>::max();
  if (value <= -2147483648.0) return std::numeric_limits<i32>::min();
  return static_cast<i32>(value);
}

std::string Fixed(double value, int decimals) {
  // The buffer holds the largest double in fixed notation with the 20 decimals FormatValue allows
  // at most.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr);
}

// Zero-padded on the left to `width` characters, the sign counted.
std::string ZeroPad(std::string text, size_t width) {
  // The sign stays in front and counts toward the width: ZeroPad("-5", 4) gives "-005".
  size_t at = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() < width) text.insert(at, width - text.size(), '0');
  return text;
}

}  // namespace

i32 CEditNumber::ParseInteger(const std::string& text, int base) { return ReadInteger(text, base); }

double CEditNumber::ParseNumber(const std::string& text) {
  std::string upper = text;
  // Upper-casing ASCII makes the prefix test below case-free.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // "0x1f" becomes "0X1F", and "1F" read in base 16 gives 31. "0y101" gives 5.
  if (upper.rfind("0X", 0) == 0) return ReadInteger(upper.substr(2), 16);
  if (upper.rfind("0Y", 0) == 0) return ReadInteger(upper.substr(2), 2);
  return ReadDecimal(upper);
}

std::string CEditNumber::FormatValue(double value, double factor, const std::string& digits,
                                     const std::string& base, const std::string& memoryType) {
  double shown = value * factor;
  if (base == desc::kBinary) {
    u32 n = static_cast<u32>(Truncate32(shown));
    // Byte shows 8 bits and word 16; any other memory type shows 32.
    int count = memoryType == desc::kByte ? 8 : memoryType == desc::kWord ? 16 : 32;
    std::string text;
    // The most significant bit comes first. Value 5 as a byte gives "00000101", and -1 as a byte
    // gives "11111111".
    for (int bit = count - 1; bit >= 0; --bit) text += (n >> bit) & 1u ? '1' : '0';
    return text;
  }
  if (base == desc::kHexadecimal) {
    char buffer[16];
    // The hexadecimal text has no prefix: 255 gives "FF", and -1 gives "FFFFFFFF" as its 32-bit
    // pattern.
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<u32>(Truncate32(shown)));
    return buffer;
  }
  // With no show format the text has six decimals: 2.5 gives "2.500000".
  if (digits.empty()) return Fixed(shown, 6);
  // A show format starting with '0' asks for zero padding.
  const bool padded = digits[0] == '0';
  size_t point = digits.find('.');
  if (point == std::string::npos) {
    std::string text = Fixed(shown, 0);
    // Format "05" turns 42 into "00042". Format "5" has no leading zero, so 42 stays "42".
    return padded ? ZeroPad(text, std::strtoul(digits.c_str(), nullptr, 10)) : text;
  }
  int integer = std::atoi(digits.substr(0, point).c_str());
  int decimals = std::atoi(digits.substr(point + 1).c_str());
  // Format "03.2" gives width 3+2+1 = 6, so 3.14159 becomes "3.14" and then "003.14".
  decimals = std::clamp(decimals, 0, 20);
  std::string text = Fixed(shown, decimals);
  return padded ? ZeroPad(text, std::max(0, integer + decimals + (decimals != 0 ? 1 : 0))) : text;
}

double CEditNumber::ParseShown(const std::string& text, double factor, const std::string& base) {
  double value;
  if (base == desc::kBinary) {
    value = ReadInteger(text, 2);
  } else if (base == desc::kHexadecimal) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Hexadecimal input may carry a 0x or 0X prefix after blanks; binary input takes no prefix.
    // Without a prefix, ReadInteger skips the blanks itself.
    bool prefix = text.size() > at + 1 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X');
    value = ReadInteger(prefix ? text.substr(at + 2) : text, 16);
  } else {
    value = ReadDecimal(text);
  }
  // The shown value goes back to the internal unit: "1500" with factor 1000 stores 1.5.
  return value / factor;
}

std::string CEditNumber::StoredText(double value) {
  std::string text = Fixed(value, 6);
  // Only zeros after the point are dropped: 1.5 gives "1.5", and 2 gives "2." with the point kept.
  if (text.find('.') != std::string::npos)
    while (text.back() == '0') text.pop_back();
  return text;
}

CEditNumber::CEditNumber(CEditDialogHost* host) : CEditField(host->DialogWidget()), CEditDialogMember(host) {}

// The two static texts are children of the dialog widget, not of the field, so the field removes
// them here.
CEditNumber::~CEditNumber() {
  delete label_;
  delete unit_;
}

void CEditNumber::Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry,
                         bool readOnly) {
  Init(section, id, document);
  SetWindowId(this);
  CreateField(geometry.field, readOnly, true);
  label_ = CreateStatic(geometry.label, GetOwnTitleText(section));
  // The unit text must exist before LoadValue, which sets its text.
  unit_ = CreateStatic(geometry.unit, "");
  LoadValue();
}

void CEditNumber::LoadValue() {
  // 1.
  std::string minText = Key(desc::kMinValue), maxText = Key(desc::kMaxValue);
  // A missing limit falls back to ±1e16. Limits are parsed like values, so "0X" and "0Y" forms are
  // allowed.
  minimum_ = minText.empty() ? kNoMinimum : ParseNumber(minText);
  maximum_ = maxText.empty() ? kNoMaximum : ParseNumber(maxText);
  // 2.-3.
  plc_ = Key(desc::kSpsParam) == desc::kYes;
  memoryType_ = Key(desc::kMemoryType);
  structName_ = Key(desc::kStructName);
  digits_ = Key(desc::kShowFormat);
  base_ = Key(desc::kShowAttribute);
  if (base_.empty()) base_ = desc::kDecimal;
  showUnit_ = Key(desc::kShowUnit);
  // 4.
  CUnits units(document_);
  // A stored value times factor_ gives the shown value.
  factor_ = units.GetConversionFactor(Key(desc::kInternalUnit), showUnit_);
  // 5.-6.
  differs_ = 0;
  std::string value = GetDocValue(plc_, memoryType_, structName_, &differs_);
  // An empty stored value falls back to the description's default value.
  loaded_ = ParseNumber(value.empty() ? Key(desc::kDefaultValue) : value);
  // 7.
  setText(plat::Cp1252ToQString(FormatValue(loaded_, factor_, digits_, base_, memoryType_)));
  // Selecting all text lets the first keystroke replace the shown value.
  selectAll();
  unit_->setText(plat::Cp1252ToQString(showUnit_));
}

int CEditNumber::StoreValue() {
  // 1.
  double x = ParseShown(plat::QStringToCp1252(text()), factor_, base_);
  // 2.
  if (x < minimum_ || x > maximum_) {
    RefuseInput();
    return -1;
  }
  // 3.
  if (std::fabs(x - loaded_) < kSameValue && differs_ == 0) return 0;
  // 4.
  differs_ = 0;
  return SetDocValue(StoredText(x), plc_, memoryType_, structName_);
}
