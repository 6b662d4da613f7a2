// Factors between the unit a number is stored in and the unit it is shown in.
#pragma once
#include <string>

class CVardoDoc;

class CUnits {
 public:
  explicit CUnits(CVardoDoc* document) : document_(document) {}

  // Shown value = internal value x factor. An internal unit may be preceded
  // by a factor expression in angle brackets ("<2*3>mm"). A factor that
  // comes out zero or not finite would make stored values infinite, so such
  // an expression counts as invalid (factor 1).
  double GetConversionFactor(const std::string& internalUnit, const std::string& showUnit);
  // Left to right, no precedence; +infinity when the text is invalid.
  double EvaluateFactorExpression(const std::string& text) const;

  double Factor() const { return factor_; }
  const std::string& InternalUnit() const { return internalUnit_; }
  const std::string& ShowUnit() const { return showUnit_; }

  // size(internal) / size(show) of one table row; 1 when there is none.
  static double TableFactor(const std::string& internalUnit, const std::string& showUnit);

 private:
  double ReferenceValue(const std::string& inner) const;

  CVardoDoc* document_;
  double factor_ = 1.0;
  std::string internalUnit_;
  std::string showUnit_;
};
