/*
 * Drives the menu-tree view. CEditListBox loads a menu section's entries from the command
 * descriptions, keeps those the password allows and shows their titles. CVardoView keeps the stack
 * of entered sections and the matching path line: ShowMenu pushes a section and appends its title,
 * and GoBack pops one and cuts the last title. Selections reach the view through SelectEntry's
 * onSelected callback. Printing draws the machine-data document's listing through a QPainter
 * adapter in hundredths of an inch.
 */
#include "config_editor/view/vardo_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/commands/cmd_interpreter.h"
#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/text_codec.h"

namespace {

// The longest path line shown; a longer path keeps its last 80 characters behind desc::kBack.
constexpr size_t kMaxPathLine = 80;
constexpr const char* kPathSeparator = " \\ ";

QString Text(u32 id) { return plat::Cp1252ToQString(LoadResourceString(id)); }

}  // namespace

// ---- The menu list ---------------------------------------------------------

CEditListBox::CEditListBox(QWidget* parent) : QListWidget(parent), currentMenu_(desc::kMenu) {
  setObjectName("1002");
  setSelectionMode(QAbstractItemView::SingleSelection);
}

int CEditListBox::LoadMenu(const std::string& section) {
  // 1.
  std::string param = ReadDescriptionKey(section, desc::kParam);
  // A section without the param key is a description error, and the list keeps its old entries.
  if (param.empty()) {
    CVardoError::ShowWarning(kStrDescriptionError, section, desc::kParam);
    return 0;
  }
  // 2.-3.
  std::vector<std::string> entries;
  // A sub-menu lists itself first. FillEntries shows that line as the way back because it equals
  // the current menu.
  if (section != desc::kMenu) entries.push_back(section);
  for (const std::string& item : SplitDescriptionList(param, true)) {
    std::string protection = ReadDescriptionKey(item, desc::kProtection);
    if (protection.empty()) {
      CVardoError::ShowWarning(kStrDescriptionError, item, desc::kProtection);
      return 0;
    }
    // With no application every entry is listed; otherwise only those whose protection level the
    // password grants.
    if (app_ == nullptr || app_->password.HasAccessLevel(ProtectionLevel(protection))) entries.push_back(item);
  }
  // 4.
  if (entries.empty()) return 0;
  // A menu whose entries are all protected above the password fails, so ShowMenu does not enter
  // it; only on success are the entries replaced.
  entries_ = std::move(entries);
  return static_cast<int>(entries_.size());
}

void CEditListBox::FillEntries() {
  // Blocking signals keeps clear() and addItem from reporting row changes to OnSelChangeEntry
  // while the list is rebuilt.
  const QSignalBlocker blocker(this);
  clear();
  for (const std::string& entry : entries_)
    addItem(entry == currentMenu_ ? QString(desc::kBack) : plat::Cp1252ToQString(GetTitleText(entry)));
  selectedIndex_ = -1;
}

std::string CEditListBox::GetEntry(int index) const {
  return index >= 0 && index < static_cast<int>(entries_.size()) ? entries_[index] : std::string();
}

int CEditListBox::SelectEntry(const std::string& name, int index) {
  if (index < 0 || index >= count()) return 0;
  selectedIndex_ = index;
  selected_ = name;
  {
    const QSignalBlocker blocker(this);
    setCurrentRow(index);
  }
  // Keeps the info text that ShowEntryTexts returns, so that the view's callback can read it.
  info_ = ShowEntryTexts(name);
  if (onSelected) onSelected();
  return 1;
}

void CEditListBox::SelectEntryByName(const std::string& name) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i] == name) {
      SelectEntry(name, static_cast<int>(i));
      return;
    }
}

std::string CEditListBox::ReadShowType() const { return ReadDescriptionKey(selected_, desc::kShowType); }

void CEditListBox::focusInEvent(QFocusEvent* event) {
  QListWidget::focusInEvent(event);
  // Entering the list with nothing selected selects its first entry.
  if (selectedIndex_ < 0 && !entries_.empty()) SelectEntry(entries_[0], 0);
}

// ---- The view --------------------------------------------------------------

CVardoView::CVardoView(CVardoDoc* document, QWidget* parent) : QWidget(parent), document_(document) {
  auto* layout = new QVBoxLayout(this);
  path_ = new QLabel(this);
  path_->setObjectName("1010");
  path_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  layout->addWidget(path_);
  auto* middle = new QHBoxLayout;
  list_ = new CEditListBox(this);
  middle->addWidget(list_, 3);
  info_ = new QLabel(this);
  info_->setObjectName("1004");
  info_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  info_->setWordWrap(true);
  info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info_->setMargin(6);
  middle->addWidget(info_, 2);
  layout->addLayout(middle, 1);
  auto* buttons = new QHBoxLayout;
  auto button = [&](int id, u32 text) {
    auto* b = new QPushButton(Text(text), this);
    b->setObjectName(QString::number(id));
    buttons->addWidget(b);
    return b;
  };
  open_ = button(1005, kStrOpenButton);
  back_ = button(1003, kStrBackButton);
  top_ = button(1012, kStrTopButton);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  EnableBackButtons(false);

  // After every selection the view takes the list's info text and refreshes both labels.
  list_->onSelected = [this] {
    infoText_ = list_->InfoText();
    UpdateData();
  };
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { OnOpenEntry(); });
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { OnSelChangeEntry(row); });
  connect(open_, &QPushButton::clicked, this, [this] { OnOpenButton(); });
  connect(back_, &QPushButton::clicked, this, [this] { OnBackButton(); });
  connect(top_, &QPushButton::clicked, this, [this] { OnTopButton(); });
}

CVardoView::~CVardoView() {
  if (CVardoApp* app = CVardoApp::Current()) {
    app->statusText.clear();
    app->SetStatusText(LoadResourceString(kStrIdlePrompt));
    app->statusText.clear();
  }
  stack_.clear();
}

void CVardoView::OnUpdate() {
  update();
  ShowMenu(desc::kMenu);
}

void CVardoView::EnableBackButtons(bool enable) {
  back_->setEnabled(enable);
  top_->setEnabled(enable);
}

void CVardoView::UpdateData() {
  path_->setText(plat::Cp1252ToQString(pathLine_));
  info_->setText(plat::Cp1252ToQString(infoText_));
}

int CVardoView::ShowMenu(const std::string& section) {
  // 1.
  if (list_->LoadMenu(section) == 0) return 0;
  // 2.
  list_->SetCurrentMenu(section);
  // The current menu is set before FillEntries so that the way-back line is recognised. The
  // section goes on the stack only after it has loaded.
  stack_.push_back(section);
  // 3.-4.
  list_->FillEntries();
  list_->SelectEntryByName(list_->GetEntry(0));
  // 5.-7.
  AppendPath(section);
  if (section != desc::kMenu) EnableBackButtons(true);
  UpdateData();
  return 1;
}

int CVardoView::GoBack() {
  // 1.
  if (stack_.size() < 2) return 0;
  // 2.
  std::string left = stack_.back();
  // The root is never popped. The section being left is remembered so that its line can be
  // selected again in the parent.
  stack_.pop_back();
  list_->SetCurrentMenu(stack_.back());
  // 3.
  list_->LoadMenu(stack_.back());
  // FillEntries clears the selection before the left section is selected again; if the parent does
  // not list it, nothing is selected.
  list_->FillEntries();
  list_->SelectEntryByName(left);
  // 4.-6.
  CutPath();
  if (stack_.size() == 1) EnableBackButtons(false);
  UpdateData();
  return 1;
}

void CVardoView::OnSelChangeEntry(int row) {
  // A row of -1 means there is no current row, and the row already selected is not selected twice.
  if (row < 0 || row == list_->SelectedIndex()) return;
  list_->SelectEntry(list_->GetEntry(row), row);
}

void CVardoView::SelectAgain(const std::string& entry) { list_->SelectEntry(entry, list_->SelectedIndex()); }

void CVardoView::OnOpenEntry() {
  std::string entry = list_->Selected();
  // 1.
  if (entry == list_->CurrentMenu()) {
    // The current menu's own line is the way back.
    GoBack();
    return;
  }
  // 2.
  std::string showType = list_->ReadShowType();
  // The show type decides: commands run in place, a list box opens as a sub-menu, a missing type
  // is a description error, and any other type opens an edit dialog whose entry is then selected
  // again to refresh its texts.
  if (showType == desc::kCommand) {
    RunCommands(entry);
  } else if (showType == desc::kListBox) {
    ShowMenu(entry);
  } else if (showType.empty()) {
    CVardoError::ShowWarning(kStrDescriptionError, entry, desc::kShowType);
  } else {
    if (showType == desc::kQEditBox)
      OpenQuickEditDialog(entry);
    else
      OpenEditDialog(entry);
    SelectAgain(entry);
  }
}

void CVardoView::OnOpenButton() {
  if (list_->SelectedIndex() >= 0) OnOpenEntry();
  list_->setFocus();
}

void CVardoView::OnBackButton() {
  GoBack();
  list_->setFocus();
}

void CVardoView::OnTopButton() {
  // GoBack returns 0 once only the root remains, which ends the loop.
  while (GoBack() != 0) {
  }
  list_->setFocus();
}

void CVardoView::OpenEditDialog(const std::string& section) {
  CEditDialog dialog(document_, this, section);
  dialog.DoModal();
}

void CVardoView::OpenQuickEditDialog(const std::string& section) {
  CQEditDialog dialog(document_, this, section);
  dialog.DoModal();
}

void CVardoView::RunCommands(const std::string& section) {
  // 1.-2.
  std::string commands = list_->ReadDescriptionKey(section, desc::kCommands);
  CCmdInterpreter interpreter(section, document_, this);
  // 3. An empty list yields one empty item; a refused or cancelled line
  // ends the list.
  std::vector<std::string> items = SplitDescriptionList(commands, true);
  if (items.empty()) items.emplace_back();
  try {
    // Each item names a key of the section whose value is one command line; a CUserException from
    // any line skips the rest.
    for (const std::string& item : items) interpreter.Execute(list_->ReadDescriptionKey(section, item), "", "");
  } catch (const CUserException&) {
  }
}

void CVardoView::AppendPath(const std::string& section) {
  if (!fullPath_.empty()) fullPath_ += kPathSeparator;
  fullPath_ += list_->GetTitleText(section);
  // A path of 100 characters is shown as desc::kBack followed by its last 80.
  pathLine_ = fullPath_.size() <= kMaxPathLine ? fullPath_ : desc::kBack + fullPath_.substr(fullPath_.size() - kMaxPathLine);
  UpdateData();
}

void CVardoView::CutPath() {
  size_t backslash = fullPath_.rfind('\\');
  if (backslash != std::string::npos) fullPath_.resize(backslash == 0 ? 0 : backslash - 1);
  pathLine_ = fullPath_.size() <= kMaxPathLine ? fullPath_ : desc::kBack + fullPath_.substr(fullPath_.size() - kMaxPathLine);
  UpdateData();
}

// ---- Printing --------------------------------------------------------------

namespace {

std::string g_printFile;  // tests: a PDF file instead of the default printer

// Logical units of 0.01 inch with y growing upwards.
constexpr double kUnitsPerInch = 100;
constexpr int kPrintFontHeight = 15;

// Adapts the listing interface to a QPainter. Callers give y growing upwards from 0 at the page
// top and place text by its top, so y is negated and the font ascent is added to reach Qt's
// baseline.
class CPainterListingDC : public CListingDC {
 public:
  explicit CPainterListingDC(QPainter& painter) : painter_(painter), metrics_(painter.font()) {}
  int FontHeight() const override { return metrics_.height(); }
  int ExternalLeading() const override { return metrics_.leading(); }
  int AverageCharWidth() const override { return metrics_.averageCharWidth(); }
  void TextOut(int x, int y, const std::string& text) override {
    painter_.drawText(QPoint(x, -y + metrics_.ascent()), plat::Cp1252ToQString(text));
  }
  void TextOutRight(int x, int y, const std::string& text) override {
    QString shown = plat::Cp1252ToQString(text);
    // Right-aligned text ends at x: its drawn width is subtracted first.
    painter_.drawText(QPoint(x - metrics_.horizontalAdvance(shown), -y + metrics_.ascent()), shown);
  }
  void Line(int x1, int y1, int x2, int y2) override { painter_.drawLine(x1, -y1, x2, -y2); }

 private:
  QPainter& painter_;
  QFontMetrics metrics_;
};

}  // namespace

void CVardoView::SetPrintFileForTest(const std::string& pdfPath) { g_printFile = pdfPath; }

void CVardoView::OnFilePrint() {
  // Only a machine-data document has a listing; any other document prints nothing.
  auto* document = dynamic_cast<CMsdDoc*>(document_);
  if (document == nullptr) return;
  // Preparing: no print dialog; the document says when its listing ends.
  QPrinter printer(QPrinter::HighResolution);
  if (!g_printFile.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(g_printFile));
  }
  CPrintInfo info;
  QPainter painter;
  if (!painter.begin(&printer)) return;
  // One logical unit is 0.01 inch, so at 1200 dots per inch the scale is 12.
  const double scale = printer.resolution() / kUnitsPerInch;
  painter.scale(scale, scale);
  // Begin: the fixed-pitch print font.
  QFont font("Courier New");
  font.setPixelSize(kPrintFontHeight);
  font.setFixedPitch(true);
  font.setStyleHint(QFont::TypeWriter);
  painter.setFont(font);
  QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  info.right = static_cast<int>(page.width() / scale);
  info.bottom = -static_cast<int>(page.height() / scale);
  CPainterListingDC dc(painter);
  // A maxPage of 0 leaves the page count open, and then only IsPrintDone ends the loop; it is
  // asked before each page after the first, so page 1 is always printed.
  for (info.page = 1; info.maxPage == 0 || info.page <= info.maxPage; ++info.page) {
    if (info.page > 1 && document->IsPrintDone()) break;
    if (info.page > 1) printer.newPage();
    document->PrintData(dc, info);
  }
  painter.end();
}
