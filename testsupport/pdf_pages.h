// Printed PDFs as the tests look at them: the text of each page (poppler's
// pdftotext) and a page rendered to a grey image (pdftoppm).
#pragma once
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace pdf_test {

// The lines of each page, blanks at their ends dropped and runs of blanks
// inside made one; empty lines left out.
inline std::vector<std::vector<std::string>> TextPages(const std::string& pdf) {
  std::vector<std::vector<std::string>> pages(1);
  std::FILE* p = ::popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
  if (!p) return {};
  std::string line;
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) pages.back().push_back(line);
    line.clear();
  };
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c == '\f') {
      endLine();
      pages.emplace_back();
    } else if (c == '\n') {
      endLine();
    } else if (c != ' ' || (!line.empty() && line.back() != ' ')) {
      line += char(c);
    }
  }
  endLine();
  ::pclose(p);
  if (pages.back().empty()) pages.pop_back();  // the text ends with a form feed
  return pages;
}

// Page `page` (from 1) at `dpi`, 8-bit grey; null when it cannot be made.
inline QImage RenderPage(const std::string& pdf, int page, int dpi, const std::string& folder) {
  const std::string base = folder + "page";
  const std::string command = "pdftoppm -gray -png -singlefile -r " + std::to_string(dpi) + " -f " +
                              std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" + base + "'";
  if (std::system(command.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_Grayscale8);
}

// Ink: darker than mid grey.
inline bool Ink(const QImage& image, int x, int y) { return qGray(image.pixel(x, y)) < 128; }

}  // namespace pdf_test
