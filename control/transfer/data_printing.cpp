// Data output to the printer: the lines a disk file would get, laid out on
// pages under a header line and a rule, long lines broken after blanks; and
// the one page of the 3D view data.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/operator/control_definitions.h"
#include "control/shell/alarms.h"
#include "control/transfer/data_io_common.h"
#include "platform/gui/gdi.h"
#include "platform/sys/profile.h"

namespace {

constexpr u32 kMsgPrinter = 12;
// A program's last rest up to this length goes into the two lines kept free
// at the foot of the page rather than onto a page of its own.
constexpr size_t kLastRestOnPage = 75;

constexpr char kDocumentName[] = "File from ORIK KAMEX";

DioPrinter& Printer() { return g_dio.printer; }

bool IsProgram() { return g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS; }

i32 Fail() {
  alm_SetMessage(kMsgPrinter);
  return 1;
}

// Nothing left to read in the program file, without consuming anything.
bool ProgramReadToEnd() {
  std::FILE* f = g_dio.programFile;
  if (!f) return true;
  const int c = std::getc(f);
  if (c == EOF) return true;
  std::ungetc(c, f);
  return false;
}

void Release(DioPrinter& pr) {
  plat::DeleteDC(pr.dc);
  pr.dc = nullptr;
  pr.opened = 0;
}

// The text up to its trailing CR and LF characters.
size_t TextLength(const char* text) {
  size_t n = std::strlen(text);
  while (n && (text[n - 1] == '\r' || text[n - 1] == '\n')) --n;
  return n;
}

// The default printer entry "name,driver,port": the name ends at the first
// ',', the driver and the port follow after blanks, the port after the next
// ','.
struct DeviceEntry {
  std::string name, driver, port;
};

DeviceEntry SplitDeviceEntry(const char* entry) {
  DeviceEntry d;
  const char* comma = std::strchr(entry, ',');
  d.name.assign(entry, comma ? size_t(comma - entry) : std::strlen(entry));
  if (!comma) return d;
  const char* p = comma + 1;
  while (*p == ' ') ++p;
  comma = std::strchr(p, ',');
  d.driver.assign(p, comma ? size_t(comma - p) : std::strlen(p));
  if (!comma) return d;
  for (p = comma + 1; *p == ' ';) ++p;
  d.port = p;
  return d;
}

// The default printer with its page data; false when there is none, or
// when its page has no room for a line.
bool OpenDevice(DioPrinter& pr) {
  char entry[256];
  plat::GetProfileString("windows", "device", "", entry, sizeof entry, plat::PlatformProfile().c_str());
  const DeviceEntry device = SplitDeviceEntry(entry);
  pr.dc = plat::CreateDC(device.driver.c_str(), device.name.c_str(), device.port.c_str(), nullptr);
  if (!pr.dc) return false;
  plat::TEXTMETRIC tm;
  plat::GetTextMetrics(pr.dc, &tm);
  pr.lineHeight = tm.tmHeight + tm.tmExternalLeading;
  const i32 average = tm.tmAveCharWidth;
  if (pr.lineHeight > 0 && average > 0) {
    pr.linesPerPage = plat::GetDeviceCaps(pr.dc, plat::VERTRES) / pr.lineHeight - 2;
    pr.leftMargin = 5 * average;
    pr.charsPerLine = (plat::GetDeviceCaps(pr.dc, plat::HORZRES) - 2 * pr.leftMargin) / average;
  }
  if (pr.lineHeight > 0 && average > 0 && pr.linesPerPage > 0 && pr.charsPerLine > 0) return true;
  Release(pr);
  return false;
}

void SetTitle() {
  char* title = Printer().title;
  const size_t size = sizeof Printer().title;
  switch (g_dio.kind) {
    case DIO_MAIN_PROGRAMS:
    case DIO_SUBPROGRAMS: {
      const u8 letter = dio_ProgramLetter(g_dio.kind);
      std::snprintf(title, size, "%s%d", letter ? std::string(1, char(letter)).c_str() : "", int(g_dio.n));
      break;
    }
    case DIO_TOOL_DATA:
      std::snprintf(title, size, "%s", (g_controlFlags & 0x10) ? "OFFSET ARRAY" : "TOOL OFFSETS");
      break;
    case DIO_ZERO_OFFSETS: std::snprintf(title, size, "ZERO OFFSETS"); break;
    case DIO_ROTATION: std::snprintf(title, size, "COORD. ROTATION"); break;
    default: title[0] = 0; break;
  }
}

// Puts `text` into `line` from column `at`, as far as the line reaches.
void PutAt(std::string& line, i32 at, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const i64 column = i64(at) + i64(i);
    if (column >= 0 && column < i64(line.size())) line[size_t(column)] = text[i];
  }
}

i32 PrintLineOn(const DioPrinter& pr, const char* text) {
  return plat::TextOut(pr.dc, pr.leftMargin, pr.line * pr.lineHeight, text, i32(TextLength(text))) ? 0 : 1;
}

i32 dio_PrintLine(const char* text) { return PrintLineOn(Printer(), text); }

// Starts a page with its header line and the rule under it; the body
// follows from line 4.
i32 StartPageOn(DioPrinter& pr, const char* title, u16 page, bool program) {
  if (plat::StartPage(pr.dc) <= 0) return 1;
  std::string header(size_t(pr.charsPerLine), ' ');
  if (program) {
    std::string upper = title;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    PutAt(header, 0, "NC-PROGRAM:");
    PutAt(header, 12, upper);
  } else {
    PutAt(header, 0, title);
  }
  PutAt(header, pr.charsPerLine - 8, "PAGE:");
  char number[8];
  const int digits = std::snprintf(number, sizeof number, "%2d", int(page));
  PutAt(header, pr.charsPerLine - digits, number);
  if (PrintLineOn(pr, header.c_str()) != 0) return 1;
  ++pr.line;
  const i32 y = pr.line * pr.lineHeight + pr.lineHeight / 2;
  const i32 right = plat::GetDeviceCaps(pr.dc, plat::HORZRES) - pr.leftMargin;
  if (!plat::MoveToEx(pr.dc, pr.leftMargin, y, nullptr) || !plat::LineTo(pr.dc, right, y)) return 1;
  pr.line += 2;
  return 0;
}

// Ends the page before (from page 2 on, and before every program but the
// first of a transfer) and starts the next.
i32 dio_StartPrintPage(const char* title, u16 page, u8 mode) {
  DioPrinter& pr = Printer();
  const bool nextProgram = mode == 1 && IsProgram() && pr.firstPage != 1;
  if ((page > 1 || nextProgram) && plat::EndPage(pr.dc) <= 0) return 1;
  if (pr.firstPage == 1) pr.firstPage = 255;
  return StartPageOn(pr, title, page, IsProgram());
}

i32 StartItem() {
  DioPrinter& pr = Printer();
  if (!pr.opened && dio_OpenPrinter() != 0) return Fail();
  pr.line = 1;
  pr.page = 1;
  SetTitle();
  return dio_StartPrintPage(pr.title, pr.page, 1) ? Fail() : 0;
}

// Pieces of at most a line's width, cut after the last blank that fits. A
// page ends when its lines are used up, except under the last short rest of
// a program, so that no page holds only a program's end.
i32 PrintBody(const char* text, u8 mode) {
  DioPrinter& pr = Printer();
  if (!*text) return 0;
  const size_t width = size_t(pr.charsPerLine);
  size_t left = TextLength(text);
  std::string piece;
  do {
    size_t take = left;
    if (left > width) {
      take = width;
      for (size_t i = width; i-- > 0;)
        if (text[i] == ' ') {
          take = i + 1;
          break;
        }
    }
    piece.assign(text, take);
    if (dio_PrintLine(piece.c_str()) != 0) return Fail();
    text += take;
    left -= take;
    ++pr.line;
    const bool lastRest = IsProgram() && left <= kLastRestOnPage && ProgramReadToEnd();
    if (pr.line >= pr.linesPerPage && !lastRest) {
      pr.line = 1;
      ++pr.page;
      if (dio_StartPrintPage(pr.title, pr.page, mode) != 0) return Fail();
    }
  } while (left > 0);
  return 0;
}

}  // namespace

i32 dio_OpenPrinter() {
  DioPrinter& pr = Printer();
  const plat::DOCINFO doc{kDocumentName};
  Release(pr);  // one a transfer never closed
  if (!OpenDevice(pr)) return 1;
  if (plat::StartDoc(pr.dc, &doc) <= 0) {
    Release(pr);
    return 1;
  }
  pr.opened = 1;
  pr.firstPage = 1;
  return 0;
}

i32 dio_PrintText(const char* text, u8 mode) {
  if (mode == 1) return StartItem();
  if (!Printer().dc) return Fail();
  return PrintBody(text, mode);
}

void dio_ClosePrinter(bool finished) {
  DioPrinter& pr = Printer();
  if (!pr.dc) return;
  if (!finished) {
    plat::AbortDoc(pr.dc);
  } else if (plat::EndPage(pr.dc) <= 0 || plat::EndDoc(pr.dc) <= 0) {
    Fail();
    g_dio.failed = 1;
  }
  Release(pr);
}

i32 dio_PrintViewData(const char* const* lines, u32 count) {
  DioPrinter pr;
  if (!OpenDevice(pr)) return 1;
  const plat::DOCINFO doc{kDocumentName};
  pr.line = 1;
  bool ok = plat::StartDoc(pr.dc, &doc) > 0 && StartPageOn(pr, "3D-VIEW DATA", 1, false) == 0;
  for (u32 i = 0; ok && i < count; ++i, ++pr.line) ok = PrintLineOn(pr, lines[i]) == 0;
  ok = ok && plat::EndPage(pr.dc) > 0 && plat::EndDoc(pr.dc) > 0;
  if (!ok) Fail();
  Release(pr);
  return 0;
}
