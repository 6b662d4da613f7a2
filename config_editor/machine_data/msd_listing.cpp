// Listings and exports of the machine-data documents: the AC41 table of
// every defined address and its ".idc" export, the AC63/AKZ printout of the
// machine-data file and its plain copy.
#include <QFileDialog>
#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/machine_data/ac63_msd_doc.h"
#include "config_editor/machine_data/msd_data.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

// Page coordinates: x grows to the right and y falls down the page, so the header row sits at -50
// and the lines below it are lower still.
constexpr int kAc41Margin = 45;
constexpr int kAc41FirstLine = -50;
constexpr const char* kTitleModel = "O R I K - P C - ";
constexpr const char* kAc63Title = "O R I K - A C 6 3";
constexpr size_t kMaxPrintLine = 255;
// DefaultExportName cuts the machine number to this many characters.
constexpr size_t kExportNameLength = 8;

// When set, this replaces the file dialog in ChooseExportFile.
ExportAnswer g_exportAnswer;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 511 characters is cut by vsnprintf; the attribute lets the compiler check the
// arguments against the format.
std::string Printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// An unknown type gives "", so the title ends with kTitleModel.
std::string ModelWord(const std::string& machineType) {
  if (machineType == "T") return "Z A R N";
  if (machineType == "M") return "M O B E";
  if (machineType == "D") return "D X 3 0";
  return "";
}

int Ask(u32 text, u32 buttons) {
  std::string question = LoadResourceString(text);
  return plat::MessageBox(nullptr, question.c_str(), kVardoAppName, buttons | plat::MB_ICONEXCLAMATION);
}

std::string CurrentFolder() {
  CVardoApp* app = CVardoApp::Current();
  return app != nullptr ? app->project.FileList().GetCurrentFolder() : "";
}

// The machine number cut to 8 characters, else the given text.
std::string DefaultExportName(const std::string& machineNumber, u32 fallback) {
  // For example, the machine number "1234567890" becomes "12345678".
  return machineNumber.empty() ? LoadResourceString(fallback) : machineNumber.substr(0, kExportNameLength);
}

}  // namespace

void SetExportAnswerForTest(ExportAnswer answer) { g_exportAnswer = std::move(answer); }

// A test answer, when set, wins over the dialog. A cancelled dialog yields an empty QString, which
// returns "" and tells the callers to stop.
std::string ChooseExportFile(const std::string& defaultName, const std::string& folder) {
  if (g_exportAnswer) return g_exportAnswer(defaultName, folder);
  // The filter text holds the filters separated by "|" (name|pattern|...).
  QStringList parts = plat::Cp1252ToQString(LoadResourceString(kStrExportFilter)).split('|', Qt::SkipEmptyParts);
  QStringList filters;
  // Pairs become Qt filters, for example "A|*.x|B|*.y" gives "A (*.x)" and "B (*.y)"; an unpaired
  // last part is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) filters << parts[i] + " (" + parts[i + 1] + ")";
  // Preselects the first filter when the default name contains ".idc", else the second; value()
  // gives an empty string when that filter is absent.
  QString selected = filters.value(defaultName.find(".idc") != std::string::npos ? 0 : 1);
  QString path = QFileDialog::getSaveFileName(nullptr, plat::Cp1252ToQString(LoadResourceString(kStrExportTitle)),
                                              plat::Cp1252ToQString(plat::HostPath(folder + defaultName)),
                                              filters.join(";;"), &selected);
  return plat::QStringToCp1252(path);
}

// ---- AC41 listing ----------------------------------------------------------

// The table's lines, group lines included; the pages are cut from them.
struct CMsdData::Listing {
  std::vector<std::string> lines;
  // Cells of the row being filled; cellCount stays between 0 and 2 because a third cell emits the
  // row.
  std::string cells;
  int cellCount = 0;
};

void CMsdData::PrintLine(Listing& listing, const std::string& text) const { listing.lines.push_back(text); }

// Writes the title at the left, the machine number at mid-page only when it is known, and the page
// number aligned to the right. A rule follows lineHeight + 8 lower and the column heading one line
// below that. The first table line comes one further line down.
int CMsdData::PrintPageHeader(CListingDC& dc, const CPrintInfo& info) const {
  const int lineHeight = dc.FontHeight();
  dc.TextOut(kAc41Margin, kAc41FirstLine, LoadResourceString(kStrListTitle) + kTitleModel + ModelWord(machineType_));
  if (!machineNumber_.empty())
    dc.TextOut(info.right / 2, kAc41FirstLine, LoadResourceString(kStrListMachine) + machineNumber_);
  dc.TextOutRight(info.right - kAc41Margin, kAc41FirstLine,
                  LoadResourceString(kStrListPage) + std::to_string(info.page));
  int y = kAc41FirstLine - (lineHeight + 8);
  dc.Line(kAc41Margin, y, info.right - kAc41Margin, y);
  y -= lineHeight;
  dc.TextOut(kAc41Margin, y, LoadResourceString(kStrListColumns));
  return y - lineHeight;
}

void CMsdData::FlushPrintLine(Listing& listing) const {
  // The empty cells, each after the "||" that separates cells.
  static const char* kPadding[] = {"", "||     |           |        ||     |           |        ",
                                   "||     |           |        "};
  if (listing.cellCount == 0) return;
  PrintLine(listing, listing.cells + kPadding[listing.cellCount]);
  listing.cells.clear();
  listing.cellCount = 0;
}

void CMsdData::PrintGroupHeader(Listing& listing, int group) const {
  // Flushing first keeps a group from sharing a row with the previous group's cells.
  FlushPrintLine(listing);
  static const char* kNames[] = {"AMSD ", "ASET ", "KMSD%d", "KSET%d"};
  // Only the KMSD and KSET names take the channel digit, for example "KMSD0" for channel 0; the
  // extra argument is ignored for the others.
  std::string name = Printf(kNames[group], channelDigit_);
  PrintLine(listing, name + "|***********|********||*****|***********|********||*****|***********|********");
}

void CMsdData::PrintEntry(Listing& listing, char kind, u32 number, const std::string& value) const {
  // atoll turns a non-numeric value into 0.
  long long v = std::atoll(value.c_str());
  // Each cell shows the address, the value in decimal, and its low 32 bits in hex; -1 shows as
  // "-1" and "FFFFFFFF".
  std::string cell = kind == 'L' ? Printf("L%-4u|%11lld|%8X", number, v, static_cast<u32>(v))
                                 : Printf("%c%-4u|%11lld|%8X", kind, number, v, static_cast<u32>(v));
  listing.cells += (listing.cellCount == 0 ? "" : "||") + cell;
  if (++listing.cellCount == 3) {
    PrintLine(listing, listing.cells);
    listing.cells.clear();
    listing.cellCount = 0;
  }
}

// Groups are listed in order, each with its L, then W, then B addresses, and only the defined
// ones. The keyword is the kind and number, for example "W5". The lines are rebuilt on every call.
std::vector<std::string> CMsdData::ListingLines() const {
  Listing listing;
  for (int group = 0; group < 4; ++group) {
    PrintGroupHeader(listing, group);
    const MsdGroupLayout& layout = kMsdGroups[group];
    for (char kind : {'L', 'W', 'B'}) {
      u32 count = kind == 'L' ? layout.longs : kind == 'W' ? layout.words : layout.bytes;
      for (u32 n = 0; n < count; ++n)
        if (IsDefined(group, kind, n))
          PrintEntry(listing, kind, n, GetValue(layout.name, kind + std::to_string(n), 0, ""));
    }
  }
  FlushPrintLine(listing);
  return listing.lines;
}

// `next` carries the position from page to page while the lines are rebuilt for each page. True
// means more lines remain.
bool CMsdData::PrintPage(CListingDC& dc, const CPrintInfo& info, size_t& next) const {
  const std::vector<std::string> lines = ListingLines();
  const int lineHeight = dc.FontHeight();
  int y = PrintPageHeader(dc, info);
  // At least one line a page, so that every page moves the listing on.
  for (bool first = true; next < lines.size() && (first || y - lineHeight >= info.bottom); first = false) {
    dc.TextOut(kAc41Margin, y, lines[next++]);
    y -= lineHeight;
  }
  return next < lines.size();
}

int CAC41MsdDoc::PrintData(CListingDC& dc, CPrintInfo& info) {
  // Page 1 restarts the listing; printDone_ becomes true once a page prints the last line.
  if (info.page == 1) printNext_ = 0;
  printDone_ = !data_->PrintPage(dc, info, printNext_);
  return 1;
}

// ---- AC41 export -----------------------------------------------------------

std::string CMsdData::IdcText() const {
  auto value = [this](int group, char kind, int n) {
    return std::atoll(GetValue(kMsdGroups[group].name, kind + std::to_string(n), 0, "").c_str());
  };
  // Line prefixes follow the channel: channel 0 gives 2 for KMSD and 5 for KSET.
  const int kmsd = channelDigit_ + 2, kset = channelDigit_ + 5;
  std::string text = "&\n";
  text += Printf("0L%4d=%X\n", 0, static_cast<u32>(value(kAmsd, 'L', 0)));
  // AMSD B32 to B36 are written up to, not including, the first byte equal to 255; B34 = 255
  // writes only B32 and B33.
  for (int n = 32; n <= 36 && value(kAmsd, 'B', n) != 255; ++n)
    text += Printf("0B%4d=%X\n", n, static_cast<u32>(value(kAmsd, 'B', n)));
  for (int n = 0; n <= 8; ++n) text += Printf("%dL%4d=%lld\n", kmsd, n, value(kKmsd, 'L', n));
  for (int n : {28, 29, 30, 31, 32, 33, 42}) text += Printf("%dW%4d=%lld\n", kmsd, n, value(kKmsd, 'W', n));
  for (int n : {43, 45, 47, 49})
    text += Printf("%dW%4d=%4lld; %4lld\n", kmsd, n, value(kKmsd, 'W', n), value(kKmsd, 'W', n + 1));
  // Writes `count` bytes as two hex digits each with no separator, so five bytes from B1570 give
  // "2B1570=" followed by ten digits for channel 0.
  auto bytes = [&](int p, int group, int n, int count) {
    std::string line = Printf("%dB%4d=", p, n);
    for (int i = 0; i < count; ++i) line += Printf("%02X", static_cast<u32>(value(group, 'B', n + i)));
    return line + "\n";
  };
  for (int n : {1561, 1562, 1569}) text += Printf("%dB%4d=%lld   \n", kmsd, n, value(kKmsd, 'B', n));
  for (int n = 1570; n <= 1595; n += 5) text += bytes(kmsd, kKmsd, n, 5);
  text += Printf("%dB%4d=%lld   \n", kmsd, 1600, value(kKmsd, 'B', 1600));
  for (int n = 0; n <= 3; ++n) text += Printf("%dL%4d=%lld\n", kset, n, value(kKset, 'L', n));
  // KSET L722 to L727 are written under the numbers 365 to 370, and the next loop writes L823 to
  // L828 as 415 to 420.
  for (int n = 0; n < 6; ++n) text += Printf("%dL%4d=%lld\n", kset, 365 + n, value(kKset, 'L', 722 + n));
  for (int n = 0; n < 6; ++n) text += Printf("%dL%4d=%lld\n", kset, 415 + n, value(kKset, 'L', 823 + n));
  // B74 to B133 go out in twelve lines of five bytes, and B134 to B137 in one line of four: the 64
  // retained bytes.
  for (int n = 74; n <= 129; n += 5) text += bytes(kset, kKset, n, 5);
  text += bytes(kset, kKset, 134, 4);
  // Text mode: every line ends with CR LF.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// A cancelled dialog returns 0. A failed open asks to retry and reopens the dialog. Binary mode
// keeps the CR LF line ends as they are.
int CMsdData::ExportIdc() const {
  std::string name = DefaultExportName(machineNumber_, kStrExportDefaultAc41);
  while (true) {
    // 2.-3.
    std::string path = ChooseExportFile(name, CurrentFolder());
    if (path.empty()) return 0;
    std::ofstream out(plat::HostPath(path), std::ios::binary | std::ios::trunc);
    if (!out) {
      if (Ask(kStrExportCannotOpen, plat::MB_RETRYCANCEL) == plat::IDRETRY) continue;
      return 0;
    }
    // 4.
    if (!WriteIdcFile(out, path)) return 0;
    // 5.
    out.close();
    CVardoError::ShowWarning(kStrExportDone);
    return 1;
  }
}

bool CMsdData::WriteIdcFile(std::ofstream& out, const std::string& path) const {
  // The text is built once; every attempt rewrites it whole from the start of the file.
  const std::string text = IdcText();
  while (true) {
    out.seekp(0);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (out.good()) return true;
    // Clears the error flags so the stream can be reopened and written again after a retry.
    out.clear();
    if (Ask(kStrExportWriteFailed, plat::MB_RETRYCANCEL) != plat::IDRETRY) return false;
    out.close();
    out.open(plat::HostPath(path), std::ios::binary | std::ios::trunc);
  }
}

int CAC41MsdDoc::Export() { return RefusesWriting() ? 0 : data_->ExportIdc(); }

// ---- AC63 and AKZ ----------------------------------------------------------

int CAC63MsdDoc::PrintData(CListingDC& dc, CPrintInfo& info) {
  // 1.
  if (info.page == 1) {
    if (listing_) listing_.reset();
    // The step is negative when the font is taller than its leading, so rows move down in falling
    // y.
    lineStep_ = dc.ExternalLeading() - dc.FontHeight();
    // For example, top 0, bottom -1000 and step -20 give 50 - 2 = 48 rows. A zero step gives 0
    // rows.
    linesPerPage_ = lineStep_ != 0 ? (info.bottom - info.top) / lineStep_ - 2 : 0;
    margin_ = 5 * dc.AverageCharWidth();
    // The edits on the screen, not the file as last saved.
    auto file = std::make_unique<std::ifstream>(plat::HostPath(EditedFile()), std::ios::binary);
    // An empty document path or a failed open ends printing with 0.
    if (path_.empty() || !*file) return 0;
    listing_ = std::move(file);
  }
  if (!listing_) return 0;
  // 2.
  dc.TextOut(margin_, lineStep_, LoadResourceString(kStrListTitle) + kAc63Title);
  std::string machine = GetMachineNumber(EditedFile());
  dc.TextOut(info.right / 2, lineStep_, machine.empty() ? "" : LoadResourceString(kStrListMachine) + machine);
  dc.TextOutRight(info.right - margin_, lineStep_, LoadResourceString(kStrListPage) + std::to_string(info.page));
  // The header sits on row 1 and the rule on row 2.5; text lines start on row 4.
  int rule = static_cast<int>(2.5 * lineStep_);
  dc.Line(margin_, rule, info.right - margin_, rule);
  // 3.
  std::string line;
  for (int number = 4; std::getline(*listing_, line);) {
    // Lines are cut to 255 characters, then tabs and CRs are dropped.
    if (line.size() > kMaxPrintLine) line.resize(kMaxPrintLine);
    std::string shown;
    for (char c : line)
      if (c != '\t' && c != '\r') shown += c;
    dc.TextOut(margin_, number * lineStep_, shown);
    // With 48 rows a page prints rows 4 to 48, that is 45 lines, and keeps the stream open for the
    // next page.
    if (++number > linesPerPage_) return 1;
  }
  // 4.
  listing_.reset();
  return 1;
}

bool CAC63MsdDoc::IsPrintDone() { return listing_ == nullptr; }

int CAC63MsdDoc::Export() {
  // The default name comes from the file as saved, and that saved file is what gets copied.
  std::string name = DefaultExportName(GetMachineNumber(path_), kStrExportDefaultAc63);
  while (true) {
    std::string target = ChooseExportFile(name, CurrentFolder());
    if (target.empty()) return 0;
    if (CFileExt::CopyFile(target, path_)) break;
    if (Ask(kStrExportWriteFailed, plat::MB_RETRYCANCEL) != plat::IDRETRY) return 0;
  }
  CVardoError::ShowWarning(kStrExportDone);
  return 1;
}
