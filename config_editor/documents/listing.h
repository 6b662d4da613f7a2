// The page state and the drawing surface of the machine-data listings.
// Coordinates are logical units with y growing upwards (lines go down the
// page with negative y), as the listings are written; the printer surface
// maps them onto the page.
#pragma once
#include <functional>
#include <string>

struct CPrintInfo {
  int page = 1;
  // The drawing rectangle in logical units: top 0, bottom negative.
  int left = 0, top = 0, right = 0, bottom = 0;
  bool continuePrinting = true;
  int maxPage = 0;  // 0: open
};

class CListingDC {
 public:
  virtual ~CListingDC() = default;
  virtual int FontHeight() const = 0;
  virtual int ExternalLeading() const = 0;
  virtual int AverageCharWidth() const = 0;
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  virtual void TextOutRight(int x, int y, const std::string& text) = 0;
  virtual void Line(int x1, int y1, int x2, int y2) = 0;
};

// The file chosen for an export: the save dialog (overwrite prompt), or a
// test's answer; empty for Cancel.
std::string ChooseExportFile(const std::string& defaultName, const std::string& folder);
using ExportAnswer = std::function<std::string(const std::string& defaultName, const std::string& folder)>;
void SetExportAnswerForTest(ExportAnswer answer);
