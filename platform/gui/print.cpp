// Printer device contexts on QPrinter: a system printer, or a PDF file.
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/gui/gui_qt.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/paths.h"

namespace plat {

constexpr int kPrinterResolution = 300;
constexpr int kDefaultFontPoints = 10;

// State of one printer device context, held by its DcTag. inDoc and inPage track StartDoc and
// StartPage, so calls made out of order return -1.
struct PrintJob {
  // The painter ends before the printer goes.
  QPrinter printer{QPrinter::HighResolution};
  QPainter painter;
  std::string pdf;      // host path of the PDF; empty for a system printer
  // Set only for PDF output. The file appears under its final name only when the rename in EndDoc
  // succeeds.
  std::string pdfTemp;  // written until EndDoc renames it
  HFONT font = nullptr;
  bool inDoc = false;
  bool inPage = false;

  // Deleting the context without EndDoc aborts the job and drops any partly written PDF. The font
  // made in CreateDC is freed here.
  ~PrintJob() {
    Abort();
    DeleteObject(font);
  }
  void Abort() {
    if (painter.isActive()) {
      // Only a system printer job is aborted. A PDF is ended and its temporary file removed below;
      // after a successful EndDoc that name no longer exists, so the remove does nothing.
      if (pdf.empty()) printer.abort();
      painter.end();
    }
    if (!pdfTemp.empty()) std::remove(pdfTemp.c_str());
    inDoc = inPage = false;
  }
};

namespace {

// The suffix test ignores case: "OUT.PDF" and "out.pdf" both choose PDF output.
bool EndsWithPdf(const std::string& port) {
  if (port.size() < 4) return false;
  std::string tail = port.substr(port.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

// The PDF goes beside its final name, so that the rename stays on one file
// system.
void UsePdf(PrintJob& job, const std::string& port) {
  job.pdf = HostPath(port);
  job.pdfTemp = job.pdf + ".part";
  job.printer.setOutputFormat(QPrinter::PdfFormat);
  job.printer.setOutputFileName(QString::fromStdString(job.pdfTemp));
  job.printer.setPageSize(QPageSize(QPageSize::A4));
}

// An empty device name means the default printer. A name that matches no printer makes CreateDC
// return null.
bool UseSystemPrinter(PrintJob& job, const std::string& device) {
  QPrinterInfo info = device.empty() ? QPrinterInfo::defaultPrinter()
                                     : QPrinterInfo::printerInfo(Cp1252ToQString(device));
  if (info.isNull()) return false;
  job.printer.setPrinterName(info.printerName());
  return job.printer.isValid();
}

HFONT DefaultPrinterFont() {
  LOGFONT lf;
  // 10 points at 300 dots per inch: 10 * 300 / 72 = 41.67, rounded to 42 and stored as -42.
  lf.lfHeight = -int(std::lround(double(kDefaultFontPoints) * kPrinterResolution / 72.0));
  lf.lfPitchAndFamily = 1 | 48;  // fixed pitch, modern
  std::strcpy(lf.lfFaceName, "monospace");
  return CreateFontIndirect(&lf);
}

// Returns null for window and memory contexts, whose printer pointer is empty, so the document
// calls return -1 on them.
PrintJob* JobOf(HDC hdc) { return hdc ? hdc->printer.get() : nullptr; }

}  // namespace

QPainter* PagePainter(PrintJob& job) { return job.inPage ? &job.painter : nullptr; }

QPaintDevice* PrintDevice(PrintJob& job) { return &job.printer; }

i32 PrinterCaps(PrintJob& job, i32 index) {
  switch (index) {
    // Sizes and resolution are in printer device units at the resolution CreateDC sets. Unknown
    // indexes give 0.
    case HORZRES: return job.printer.width();
    case VERTRES: return job.printer.height();
    case ASPECTX:
    case ASPECTY: return 36;
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return job.printer.resolution();
    default: return 0;
  }
}

HDC CreateDC(const char*, const char* device, const char* port, const void*) {
  auto job = std::make_shared<PrintJob>();
  const std::string portName = port ? port : "";
  // A port ending in .pdf writes an A4 PDF file. Otherwise the device names a system printer.
  if (EndsWithPdf(portName)) UsePdf(*job, portName);
  else if (!UseSystemPrinter(*job, device ? device : "")) return nullptr;
  job->printer.setResolution(kPrinterResolution);
  job->printer.setFullPage(false);
  job->font = DefaultPrinterFont();
  HDC dc = new DcTag;
  dc->printer = std::move(job);
  dc->pen = GetStockObject(BLACK_PEN);
  dc->brush = GetStockObject(WHITE_BRUSH);
  dc->font = dc->printer->font;
  return dc;
}

i32 StartDoc(HDC hdc, const DOCINFO* info) {
  PrintJob* job = JobOf(hdc);
  if (!job || job->inDoc) return -1;
  job->printer.setDocName(Cp1252ToQString(info && info->lpszDocName ? info->lpszDocName : ""));
  job->inDoc = true;
  return 1;
}

// The painter begins with the first page: QPrinter starts its document then.
i32 StartPage(HDC hdc) {
  PrintJob* job = JobOf(hdc);
  if (!job || !job->inDoc || job->inPage) return -1;
  // The first page begins the painter, which starts QPrinter's document; later pages call newPage
  // instead.
  const bool ok = job->painter.isActive() ? job->printer.newPage() : job->painter.begin(&job->printer);
  if (!ok) return -1;
  job->inPage = true;
  return 1;
}

i32 EndPage(HDC hdc) {
  PrintJob* job = JobOf(hdc);
  if (!job || !job->inPage) return -1;
  // Only clears the flag. The page goes out with the next newPage, or with the painter's end in
  // EndDoc.
  job->inPage = false;
  return 1;
}

i32 EndDoc(HDC hdc) {
  PrintJob* job = JobOf(hdc);
  if (!job || !job->inDoc) return -1;
  job->inDoc = job->inPage = false;
  // A document with no page never began the painter, so nothing was written and no PDF file is
  // made.
  if (!job->painter.isActive()) return 1;  // no page: nothing to print
  const bool ended = job->painter.end();
  if (job->pdf.empty()) return ended ? 1 : -1;
  // The temporary PDF is removed whenever ending or renaming fails, so a failed job leaves no
  // partial file behind.
  const bool renamed = ended && std::rename(job->pdfTemp.c_str(), job->pdf.c_str()) == 0;
  if (!renamed) std::remove(job->pdfTemp.c_str());
  return renamed ? 1 : -1;
}

i32 AbortDoc(HDC hdc) {
  PrintJob* job = JobOf(hdc);
  if (!job) return -1;
  job->Abort();
  return 1;
}

}  // namespace plat
