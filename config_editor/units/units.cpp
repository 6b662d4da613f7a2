/*
 * Turns a stored unit and a shown unit into the factor that multiplies a stored value for display.
 * GetConversionFactor strips an optional bracketed factor expression off the stored unit,
 * evaluates it with EvaluateFactorExpression and looks the rest up in the unit rows through
 * TableFactor. It records its inputs and result for InternalUnit, ShowUnit and Factor. References
 * inside an expression read a number from the CVardoDoc given to the constructor, through
 * ReferenceValue; an invalid expression comes back as +infinity.
 */
#include "config_editor/units/units.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "config_editor/documents/vardo_doc.h"

namespace {

// A referenced value that is itself +infinity is also taken as invalid, since
// EvaluateFactorExpression compares with this value.
constexpr double kInvalid = std::numeric_limits<double>::infinity();
constexpr size_t kMaxReference = 255;  // longest value reference and value text

// A ShowOnly unit may be the shown unit but never the stored one; FindInRow enforces this.
enum class Use { Both, ShowOnly };

struct Unit {
  const char* name;  // CP1252: 0xB5 micro, 0xB2 squared, 0xB0 degree
  double size;       // in the row's base unit
  Use use = Use::Both;
};

// Each row converts only among its own units. "m/s" is a feed unit; in the
// surface-speed row it may only be the shown unit.
const std::vector<std::vector<Unit>> kUnitRows = {
    {{"m", 1}, {"mm", 1e-3}, {"\xB5m", 1e-6}, {"0.1\xB5m", 1e-7}, {"inch", 0.0254},
     {"1/10000 inch", 2.54e-6}},
    {{"m/s", 1}, {"mm/min", 1e-3 / 60}, {"inch/min", 0.0254 / 60}, {"10\xB5m/min", 1e-5 / 60}},
    {{"m/min", 1.0 / 60}, {"ft/min", 0.3048 / 60}, {"\xB5m/s", 1e-6}, {"m/s", 1, Use::ShowOnly}},
    {{"m/U", 1}, {"m/rev", 1}, {"mm/U", 1e-3}, {"mm/rev", 1e-3}, {"\xB5m/U", 1e-6},
     {"\xB5m/rev", 1e-6}, {"0.1\xB5m/U", 1e-7}, {"0.1\xB5m/rev", 1e-7}, {"inch/rev", 0.0254}},
    {{"m/s\xB2", 1}, {"mm/s\xB2", 1e-3}, {"0.1mm/s\xB2", 1e-4}, {"inch/s\xB2", 0.0254}},
    {{"U/min", 1}, {"rev/min", 1}, {"0.1U/min", 0.1}, {"0.1rev/min", 0.1}, {"U/s", 60},
     {"rev/s", 60}},
    {{"Schritte/U", 1}, {"steps/rev", 1}},
    {{"h", 3600}, {"min", 60}, {"s", 1}, {"0.1s", 0.1}, {"ms", 1e-3}},
    {{"\xB0", 1}, {"0.001\xB0", 1e-3}},
    {{"%", 1}, {"0.1%", 0.1}},
};

// Only ASCII A to Z are folded, so bytes above 0x7F, such as the micro sign, must match exactly.
bool SameUnitName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Stored-unit lookups skip ShowOnly units, so "m/s" as a stored unit never matches in the
// surface-speed row.
const Unit* FindInRow(const std::vector<Unit>& row, const std::string& name, bool asInternal) {
  for (const Unit& unit : row)
    if (SameUnitName(unit.name, name) && (!asInternal || unit.use == Use::Both)) return &unit;
  return nullptr;
}

// The leading decimal number of a text (blanks and a sign allowed before
// it); 0 when it has none.
double LeadingNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars takes no leading '+' or blank, so they are stripped here and the sign applied
  // afterwards; when nothing parses, value stays 0, and a text like "inf" gives infinity.
  bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return negative ? -value : value;
}

bool IsOperator(char c) { return c == '%' || c == '*' || c == '+' || c == '-' || c == '/'; }
bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// result <op> operand; false for a division or remainder by zero.
bool Apply(char op, double operand, double& result) {
  switch (op) {
    case '+': result += operand; return true;
    case '-': result -= operand; return true;
    case '*': result *= operand; return true;
    default:
      // Reached for '/' and '%' only, since IsOperator admits just five signs; '%' is a floating
      // remainder.
      if (operand == 0) return false;
      result = op == '/' ? result / operand : std::fmod(result, operand);
      return true;
  }
}

// Checks both the expression's value and its product with the table factor.
bool UsableFactor(double f) { return std::isfinite(f) && f != 0; }

}  // namespace

// Takes the first row holding both names. Example: "U/s" to "0.1rev/min" lie in the speed row, 60
// / 0.1 = 600.
double CUnits::TableFactor(const std::string& internalUnit, const std::string& showUnit) {
  for (const std::vector<Unit>& row : kUnitRows) {
    const Unit* internal = FindInRow(row, internalUnit, true);
    const Unit* shown = FindInRow(row, showUnit, false);
    if (internal != nullptr && shown != nullptr) return internal->size / shown->size;
  }
  return 1.0;
}

// The inputs are recorded before stripping, so InternalUnit returns the text as given. An
// expression needs a leading '<' and some '>'; the last '>' closes it, so "<<ref>>" hands "<ref>"
// to the evaluator. An unusable expression counts as 1, and a product that is zero or not finite
// keeps the table factor. Example: "<2*3>mm" to "inch" gives 6 × 0.0393700787….
double CUnits::GetConversionFactor(const std::string& internalUnit, const std::string& showUnit) {
  internalUnit_ = internalUnit;
  showUnit_ = showUnit;
  std::string unit = internalUnit;
  double expressionFactor = 1.0;
  size_t close = unit.rfind('>');
  if (!unit.empty() && unit[0] == '<' && close != std::string::npos) {
    double value = EvaluateFactorExpression(unit.substr(1, close - 1));
    if (UsableFactor(value)) expressionFactor = value;
    unit.erase(0, close + 1);
  }
  double table = TableFactor(unit, showUnit);
  factor_ = UsableFactor(expressionFactor * table) ? expressionFactor * table : table;
  return factor_;
}

// Blanks and commas separate parts, empty parts dropped, then padded or cut to file, section and
// keyword: "A.INI,Axis,,Pitch" gives A.INI, Axis, Pitch. No part at all is invalid; without a
// document the reference reads as 0, and only the first 255 characters of the value are parsed.
double CUnits::ReferenceValue(const std::string& inner) const {
  std::vector<std::string> parts;
  std::string part;
  // The appended blank flushes the last part.
  for (char c : inner + ' ') {
    if (c == ' ' || c == ',') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (parts.empty()) return kInvalid;
  parts.resize(3);
  if (document_ == nullptr) return 0;
  std::string text = document_->GetValue(parts[0], parts[1], parts[2], 0, "", "", nullptr);
  if (text.size() > kMaxReference) text.resize(kMaxReference);
  return LeadingNumber(text);
}

// result holds the running value, operand the value read after an operator, pending that operator,
// and justRead means an operand has just ended, so the next character must be an operator. Each
// operator applies as soon as its operand is read: "1+2*3" is (1+2)*3 = 9.
double CUnits::EvaluateFactorExpression(const std::string& text) const {
  double result = 0, operand = 0;
  char pending = 0;
  bool minus = false, justRead = false;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (IsOperator(c)) {
      ++i;
      if (justRead) {
        pending = c;
        justRead = false;
      } else if (c == '-') {
        minus = !minus;
      } else if (c != '+') {
        return kInvalid;
      }
      continue;
    }
    // Two operands in a row, as in "2<>", are invalid.
    if (justRead) return kInvalid;
    double value;
    if (c == '<') {
      size_t close = text.find('>', i + 1);
      size_t end = close == std::string::npos ? text.size() : close;
      // More than 255 characters before '>' or the end is invalid; a '<' without '>' takes the
      // rest of the text as the reference.
      if (end - i - 1 > kMaxReference) return kInvalid;
      value = ReferenceValue(text.substr(i + 1, end - i - 1));
      if (value == kInvalid) return kInvalid;
      i = close == std::string::npos ? text.size() : close + 1;
    } else if (IsNumberChar(c)) {
      size_t end = i;
      while (end < text.size() && IsNumberChar(text[end])) ++end;
      // The run may hold several points; LeadingNumber stops at the second, so "2.5.1" is 2.5.
      value = LeadingNumber(std::string_view(text).substr(i, end - i));
      i = end;
    } else {
      return kInvalid;
    }
    if (minus) value = -value;
    minus = false;
    (pending != 0 ? operand : result) = value;
    justRead = true;
    // On a zero result the operator stays pending and a later operand only replaces operand, so
    // "0*5" ends as 0; an operator at the end with no operand is dropped, so "2-" is 2.
    if (pending != 0 && result != 0) {
      if (!Apply(pending, operand, result)) return kInvalid;
      pending = 0;
    }
  }
  return result;
}
