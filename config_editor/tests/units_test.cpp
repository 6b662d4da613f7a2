/*
 * Checks CUnits: the table factor between a stored and a shown unit, the factor expression in
 * angle brackets before the stored unit, the left-to-right evaluator behind it, and value
 * references that read a number from a document. The first two tests build CUnits without a
 * document, so their expressions hold plain numbers only; the last uses ValueDoc so each reference
 * resolves to a fixed text. Table cases are compared within 1e-12 of the expected factor, relative
 * to its size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "config_editor/documents/vardo_doc.h"
#include "config_editor/units/units.h"

namespace {

// A document whose values are given by (file, section, keyword).
class ValueDoc : public CVardoDoc {
 public:
  // Keyed by file, section and keyword joined with '|'.
  std::map<std::string, std::string> values;
  // Only the first three arguments count; a key not in values gives an empty text, which CUnits
  // reads as 0.
  std::string GetValue(const std::string& file, const std::string& section, const std::string& keyword,
                       int, const std::string&, const std::string&, int*) override {
    auto it = values.find(file + "|" + section + "|" + keyword);
    return it == values.end() ? "" : it->second;
  }
};

// The mm-to-inch factor: the unit table gives a millimetre as 0.001 m and an inch as 0.0254 m, and
// 0.001 / 0.0254 is this value.
constexpr double kInch = 0.03937007874015748;

// "m/s" to "m/min" gives 1: the feed row has no "m/min", and the surface-speed row has "m/s" only
// as a shown unit. "MM" to "Inch" shows that names match without regard to ASCII case; an unknown
// or empty name matches no row.
TEST(Units, TableFactors) {
  struct Case {
    const char* internal;
    const char* shown;
    double factor;
  } cases[] = {
      {"0.1\xB5m", "mm", 0.0001},
      {"m", "inch", 39.37007874015748},
      {"U/s", "0.1rev/min", 600},
      {"0.1s", "ms", 100},
      {"MM", "Inch", kInch},
      {"m/s", "m/min", 1},
      {"m/min", "m/s", 1.0 / 60},
      {"m/s", "mm/min", 60000},
      {"m/s", "m/s", 1},
      {"mm", "mm/rev", 1},
      {"mm/U", "\xB5m/rev", 1000},
      {"inch/min", "mm/min", 25.4},
      {"mm/s\xB2", "m/s\xB2", 0.001},
      {"Schritte/U", "steps/rev", 1},
      {"h", "min", 60},
      {"0.001\xB0", "\xB0", 0.001},
      {"0.1%", "%", 0.1},
      {"\xB5M", "mm", 0.001},
      {"furlong", "mm", 1},
      {"", "mm", 1},
      {"mm", "", 1},
  };
  for (const Case& c : cases) {
    CUnits units(nullptr);
    EXPECT_NEAR(units.GetConversionFactor(c.internal, c.shown), c.factor, std::abs(c.factor) * 1e-12)
        << c.internal << " -> " << c.shown;
  }
}

// "<2--1>" reads 2, then '-' as operator, then the second '-' as the sign of 1, giving 2 - (-1) =
// 3. "<0*5>" stays 0 because an operator is applied only to a non-zero running result. In "<2>>mm"
// the last '>' closes the expression, leaving "2>" as its text and "mm" as the unit.
TEST(Units, FactorExpressions) {
  struct Case {
    const char* internal;
    const char* shown;
    double factor;
  } cases[] = {
      {"<0.5>mm", "mm", 0.5},
      {"<2*3>mm", "inch", 6 * kInch},
      {"<10>", "mm", 10},
      {"<2 * 3>mm", "inch", kInch},  // blanks make it invalid
      {"<-2>m", "mm", -2000},
      {"<2--1>mm", "mm", 3},
      {"<3/0>mm", "inch", kInch},
      {"<0>mm", "mm", 1},            // a zero factor would divide typed values by 0
      {"<0*5>mm", "mm", 1},
      {"<1e5>mm", "mm", 1},          // "e" is no part of a number here
      {"<2>>mm", "mm", 1},           // the expression is "2>": invalid
      {"<4mm", "mm", 1},             // no ">": the text matches no unit
      {"<7%4>s", "s", 3},
      {"<1+2*3>s", "s", 9},          // left to right
  };
  for (const Case& c : cases) {
    CUnits units(nullptr);
    EXPECT_NEAR(units.GetConversionFactor(c.internal, c.shown), c.factor, std::abs(c.factor) * 1e-12)
        << c.internal << " -> " << c.shown;
  }
}

// "0+5" and "0/0" give 0 because a pending operator is never applied to a zero result; "2-" gives
// 2 since its operator gets no operand; "*2", "2 " and "2<>" give +infinity.
TEST(Units, ExpressionEvaluation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},       {"5", 5},        {"+5", 5},         {"--5", 5},       {"2.5.1", 2.5},
      {"0+5", 0},    {"0/0", 0},      {"6/3", 2},        {"6%0", kInf},    {"*2", kInf},
      {"2 ", kInf},  {"2x", kInf},    {"2<>", kInf},     {"<>", kInf},     {"2-", 2},
      {"1.5*-2", -3},
  };
  CUnits units(nullptr);
  for (const Case& c : cases) EXPECT_EQ(units.EvaluateFactorExpression(c.text), c.value) << c.text;
}

// References split on blanks and commas, empty parts dropped, into file, section and keyword. "
// 2.5 mm" reads as 2.5; "none" reads as 0, which then ignores "+1". "-<F S Missing" has no '>', so
// the reference runs to the end, finds nothing and gives -0, equal to 0. "< , >" holds no part and
// is invalid, as are two references in a row.
TEST(Units, ValueReferencesReadTheDocument) {
  ValueDoc doc;
  doc.values = {{"C:\\P\\A.INI|Axis|Pitch", " 2.5 mm"}, {"|Axis|Gear", "4"}, {"F|S|Text", "none"}, {"F|S|Huge", "inf"}};
  CUnits units(&doc);
  EXPECT_EQ(units.EvaluateFactorExpression("<C:\\P\\A.INI Axis Pitch>*2"), 5);
  EXPECT_EQ(units.EvaluateFactorExpression("<C:\\P\\A.INI,Axis,,Pitch>"), 2.5);
  EXPECT_EQ(units.EvaluateFactorExpression("<F S Text>+1"), 0);  // 0 stays 0
  EXPECT_EQ(units.EvaluateFactorExpression("-<F S Missing"), 0);
  EXPECT_EQ(units.EvaluateFactorExpression("< , >"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(units.EvaluateFactorExpression("<C:\\P\\A.INI Axis Pitch><F S Text>"),
            std::numeric_limits<double>::infinity());
  // The outer brackets enclose the reference with its own brackets, so 2.5 multiplies the
  // mm-to-inch factor.
  EXPECT_DOUBLE_EQ(units.GetConversionFactor("<<C:\\P\\A.INI Axis Pitch>>mm", "inch"), 2.5 * kInch);
  // A reference to a value that is not finite leaves the table factor alone.
  EXPECT_DOUBLE_EQ(units.GetConversionFactor("<<F S Huge>>mm", "inch"), kInch);
  // InternalUnit keeps the whole text as given, brackets included, while Factor holds the factor
  // after the fallback.
  EXPECT_EQ(units.InternalUnit(), "<<F S Huge>>mm");
  EXPECT_EQ(units.ShowUnit(), "inch");
  EXPECT_DOUBLE_EQ(units.Factor(), kInch);
}

}  // namespace
