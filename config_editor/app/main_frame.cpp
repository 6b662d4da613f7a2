/*
 * Builds the editor's main window: an MDI area with one CVardoFrameWnd per document, a tool bar
 * whose buttons show delayed bubbles in place of Qt tool tips, and a status bar with a message
 * pane, two lock indicators and two clock panes. Menu actions come from a static table and forward
 * to CVardoApp::OnCommand. Tool bar actions trigger the matching menu action and mirror its state.
 * UpdateCommandUI, run by the clock timer, when a menu opens and after each command, asks the app
 * which commands are enabled or checked. Resource strings are split at their last line break: the
 * prompt part goes to the status pane, the short part to menus and bubbles.
 */
#include "config_editor/app/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolButton>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/view/vardo_view.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"

namespace {

QString Text(const std::string& text) { return plat::Cp1252ToQString(text); }

// Pane 0 is the message pane and has no id. The other entries are resource ids whose strings hold
// the indicator text (1 and 2) or a strftime format (3 and 4).
constexpr u32 kPaneIds[] = {0, kIndicatorCaps, kIndicatorNum, kIndicatorClockA, kIndicatorClockB};

}  // namespace

// Returns the part before the last line break: "A\nB" gives "A", and a string with no break gives
// "".
std::string CommandPrompt(const std::string& text) {
  size_t lineBreak = text.rfind('\n');
  return lineBreak == std::string::npos ? "" : text.substr(0, lineBreak);
}

// ---- Status bar ------------------------------------------------------------

CVardoStatusBar::CVardoStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("59393");
  setSizeGripEnabled(false);
  // Pane 0 gets stretch 1 and fills the left side. Panes 1 to 4 are permanent, sunken, centred
  // panes on the right.
  for (int i = 0; i < 5; ++i) {
    panes_[i] = new QLabel(this);
    panes_[i]->setObjectName(QString::number(kPaneIds[i]));
    if (i == 0) {
      addWidget(panes_[i], 1);
      continue;
    }
    panes_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panes_[i]->setAlignment(Qt::AlignCenter);
    addPermanentWidget(panes_[i]);
  }
  // The lock states are not known here: the indicators stay greyed.
  for (int i : {1, 2}) {
    panes_[i]->setText(Text(LoadResourceString(kPaneIds[i])));
    panes_[i]->setEnabled(false);
  }
}

void CVardoStatusBar::OnSetText(const std::string& text) {
  CVardoApp* app = CVardoApp::Current();
  const bool idle = text == LoadResourceString(kStrIdlePrompt);
  // While the idle prompt is shown, a non-empty app statusText replaces it. app may be null.
  panes_[0]->setText(Text(idle && app != nullptr && !app->statusText.empty() ? app->statusText : text));
}

void CVardoStatusBar::UpdateClocks(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  for (int i : {3, 4}) {
    char buffer[128];
    std::string format = LoadResourceString(kPaneIds[i]);
    // strftime returns 0 when the result does not fit in 128 bytes, and the pane then shows an
    // empty text.
    size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    panes_[i]->setText(Text(std::string(buffer, n)));
  }
}

std::string CVardoStatusBar::PaneText(int pane) const { return plat::QStringToCp1252(panes_[pane]->text()); }

// ---- Bubble ----------------------------------------------------------------

CBubble::CBubble() : QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName("bubble");
  setStyleSheet("QLabel { background-color: rgb(255, 255, 112); color: black; border: 1px solid black; }");
  QFont font;
  font.setPointSize(8);
  setFont(font);
  setAlignment(Qt::AlignCenter);
  setMargin(3);
  // delay_ times the first appearance of a bubble. Once one has appeared (shown_), pause_ times
  // the next ones.
  delay_.setSingleShot(true);
  delay_.setInterval(kBubbleDelayMs);
  pause_.setSingleShot(true);
  pause_.setInterval(kBubblePauseMs);
  QObject::connect(&delay_, &QTimer::timeout, this, [this] { OnTimer(); });
  QObject::connect(&pause_, &QTimer::timeout, this, [this] { ShowNow(); });
}

void CBubble::Show(const QPoint& at, const std::string& text, int commandId) {
  hide();
  pause_.stop();
  setText(Text(text));
  adjustSize();
  QPoint corner = at;
  // A negative x asks for centring on x's absolute value: x = -100 with width 40 gives a left edge
  // of 100 - 20 = 80.
  if (corner.x() < 0) corner.setX(-corner.x() - width() / 2);  // centred on a control
  move(corner);
  commandId_ = commandId;
  if (shown_) {
    pause_.start();
    return;
  }
  // A delay that is already running is not restarted, so moving across buttons before the first
  // bubble appears does not push it back.
  if (!delay_.isActive()) delay_.start();
}

void CBubble::ShowNow() {
  show();
  raise();
  // onPrompt gets the command id so the frame can show that command's prompt in the status bar.
  if (onPrompt) onPrompt(commandId_);
}

void CBubble::OnTimer() {
  delay_.stop();
  ShowNow();
  // Setting shown_ makes later calls to Show use pause_ in place of delay_.
  shown_ = true;
}

void CBubble::Hide() {
  hide();
  delay_.stop();
  pause_.stop();
  // Hide keeps shown_, so the next button's bubble follows pause_; the status pane goes back to
  // the idle prompt.
  if (onPrompt) onPrompt(static_cast<int>(kStrIdlePrompt));
}

void CBubble::Cancel() {
  Hide();
  // Clearing shown_ makes the next bubble wait the full delay again.
  shown_ = false;
}

// ---- Tool bar --------------------------------------------------------------

CBubble* CToolBarEx::bubble_ = nullptr;
// Counts live tool bars. The first one creates the shared bubble and the application-wide filter,
// and the last one removes and deletes them.
int CToolBarEx::alive_ = 0;

CToolBarEx::CToolBarEx(QWidget* parent) : QToolBar(parent) {
  setObjectName("59392");
  setMovable(false);
  if (alive_++ == 0) {
    bubble_ = new CBubble;
    // Any key while the mouse rests on a tool bar ends the bubble.
    qApp->installEventFilter(this);
  }
}

CToolBarEx::~CToolBarEx() {
  if (--alive_ == 0) {
    qApp->removeEventFilter(this);
    delete bubble_;
    bubble_ = nullptr;
  }
}

// Returns the part after the last line break, or the whole string when there is none: "A\nB" gives
// "B".
std::string CToolBarEx::BubbleText(int id) {
  std::string text = LoadResourceString(static_cast<u32>(id));
  size_t lineBreak = text.rfind('\n');
  return lineBreak == std::string::npos ? text : text.substr(lineBreak + 1);
}

QAction* CToolBarEx::AddCommand(int id, const QIcon& icon) {
  QAction* action = addAction(icon, Text(BubbleText(id)));
  QWidget* button = widgetForAction(action);
  button->setObjectName(QString::number(id));
  // eventFilter recognises a tool bar button by this commandId property.
  button->setProperty("commandId", id);
  button->installEventFilter(this);
  button->setToolTip(QString());
  return action;
}

void CToolBarEx::ShowBubbleFor(QWidget* button, int id) {
  tracked_ = button;
  QPoint at = QCursor::pos() + QPoint(0, 10);  // below the cursor's point
  bubble_->Show(at, BubbleText(id), id);
}

// Receives events both from the tagged buttons and, through the application filter, from every
// object. Only ToolTip on a tagged button is swallowed.
bool CToolBarEx::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      return watched->property("commandId").isValid();  // no standard tool tips
    case QEvent::Enter:
      if (auto* button = qobject_cast<QWidget*>(watched); button != nullptr && button->property("commandId").isValid()) {
        // The bubble appears only while the window is active and the tool bar itself does not have
        // the focus.
        if (isActiveWindow() && !hasFocus()) ShowBubbleFor(button, button->property("commandId").toInt());
      }
      break;
    case QEvent::Leave:
      if (watched == tracked_) {
        tracked_ = nullptr;
        // Out of the tool bar ends tracking; onto another button only hides.
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
          bubble_->Cancel();
        else
          bubble_->Hide();
      }
      break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      // Because the filter is installed on the application, any key or mouse press anywhere ends a
      // tracked bubble.
      if (tracked_ != nullptr) {
        tracked_ = nullptr;
        bubble_->Cancel();
      }
      break;
    default:
      break;
  }
  return false;
}

// ---- Document windows ------------------------------------------------------

CVardoFrameWnd::CVardoFrameWnd(std::unique_ptr<CVardoDoc> document, QWidget* parent)
    : QMdiSubWindow(parent), document_(std::move(document)) {
  // Closing deletes the frame, and document_ is destroyed with it.
  setAttribute(Qt::WA_DeleteOnClose);
  view_ = new CVardoView(document_.get(), this);
  setWidget(view_);
  setWindowTitle(Text(document_->GetPathName()));
}

CVardoFrameWnd::~CVardoFrameWnd() {
  // The view goes first: it reads the document while it closes.
  delete view_;
}

void CVardoFrameWnd::ActivateFrame() { showMaximized(); }

void CVardoFrameWnd::changeEvent(QEvent* event) {
  QMdiSubWindow::changeEvent(event);
  // The call is queued so that showMaximized runs after the current state change has finished,
  // which keeps every visible document window maximized.
  if (event->type() == QEvent::WindowStateChange && !isMaximized() && isVisible())
    QMetaObject::invokeMethod(this, [this] { showMaximized(); }, Qt::QueuedConnection);
}

void CVardoFrameWnd::closeEvent(QCloseEvent* event) {
  // If SaveModified returns false, the close is ignored and the window stays open. The IsClosed
  // checks keep OnCloseDocument from running twice.
  if (!document_->IsClosed() && !document_->SaveModified()) {
    event->ignore();
    return;
  }
  if (!document_->IsClosed()) document_->OnCloseDocument();
  QMdiSubWindow::closeEvent(event);
}

// ---- Main frame ------------------------------------------------------------

CMainFrame::CMainFrame() { setObjectName("mainFrame"); }

// The clock's first timeout can only be handled once control returns to the event loop, after
// statusBar_ exists. BuildMenus needs toolBar_, and the last steps need statusBar_.
int CMainFrame::OnCreate() {
  // 1. The once-a-second refresh keeps the clock panes current.
  clock_.setInterval(kFrameTimerMs);
  connect(&clock_, &QTimer::timeout, this, [this] {
    statusBar_->UpdateClocks(std::time(nullptr));
    UpdateCommandUI();
  });
  clock_.start();
  // 2.
  mdi_ = new QMdiArea(this);
  mdi_->setBackground(palette().color(QPalette::Dark));
  setCentralWidget(mdi_);
  // 3.
  toolBar_ = new CToolBarEx(this);
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // The bubble's prompts go through OnSetMessageString, which uses statusBar_; a bubble can appear
  // only on hover, after OnCreate has returned.
  toolBar_->Bubble().onPrompt = [this](int id) { OnSetMessageString(id); };
  // 4.
  statusBar_ = new CVardoStatusBar(this);
  setStatusBar(statusBar_);
  BuildMenus();
  statusBar_->UpdateClocks(std::time(nullptr));
  OnSetMessageString(static_cast<int>(kStrIdlePrompt));
  return 0;
}

void CMainFrame::BuildMenus() {
  struct Command {
    int id;
    int menu;  // index into the menu titles
    bool separatorBefore;
  };
  static constexpr u32 kMenuTitles[] = {kStrMenuFile, kStrMenuData, kStrMenuOptions, kStrMenuHelp};
  static constexpr Command kCommands[] = {
      {ID_PROJECT_SELECT, 0, false},      {ID_PROJECT_CLOSE, 0, false},       {ID_FILE_SAVE, 0, true},
      {ID_FILE_PRINT, 0, false},          {ID_APP_EXIT, 0, true},             {ID_OPEN_INI_DOCUMENTS, 1, false},
      {ID_OPEN_MACHINE_DATA, 1, false},   {ID_MACHINE_DATA_TO_DISK, 1, true}, {ID_MACHINE_DATA_EXPORT, 1, false},
      {ID_OPTIONS_LANGUAGE, 2, false},    {ID_OPTIONS_MEASUREMENT, 2, false}, {ID_ACCESS_LEVEL, 2, true},
      {ID_APP_ABOUT, 3, false},
  };
  // The tool bar's nine slots; 0 is a separator.
  struct Slot {
    int id;
    QStyle::StandardPixmap icon;
  };
  static constexpr Slot kSlots[] = {
      {ID_PROJECT_SELECT, QStyle::SP_DirOpenIcon}, {ID_FILE_SAVE, QStyle::SP_DialogSaveButton},
      {0, QStyle::SP_CustomBase},                  {ID_OPEN_INI_DOCUMENTS, QStyle::SP_FileDialogDetailedView},
      {ID_OPEN_MACHINE_DATA, QStyle::SP_DriveHDIcon}, {0, QStyle::SP_CustomBase},
      {ID_ACCESS_LEVEL, QStyle::SP_MessageBoxWarning}, {0, QStyle::SP_CustomBase},
      {ID_APP_ABOUT, QStyle::SP_MessageBoxQuestion},
  };
  QMenu* menus[4];
  for (int i = 0; i < 4; ++i) {
    menus[i] = menuBar()->addMenu(Text(LoadResourceString(kMenuTitles[i])));
    connect(menus[i], &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
  }
  auto run = [](int id) {
    if (CVardoApp* app = CVardoApp::Current()) app->OnCommand(id);
  };
  // actions_ is filled here, before the tool bar loop, so every slot id below already has its menu
  // action.
  for (const Command& c : kCommands) {
    if (c.separatorBefore) menus[c.menu]->addSeparator();
    std::string text = LoadResourceString(static_cast<u32>(c.id));
    QAction* action = menus[c.menu]->addAction(Text(CToolBarEx::BubbleText(c.id)));
    action->setStatusTip(Text(CommandPrompt(text)));
    action->setObjectName(QString::number(c.id));
    connect(action, &QAction::triggered, this, [this, run, id = c.id] {
      run(id);
      UpdateCommandUI();
    });
    actions_[c.id] = action;
  }
  for (const Slot& s : kSlots) {
    if (s.id == 0) {
      toolBar_->addSeparator();
      continue;
    }
    QAction* action = toolBar_->AddCommand(s.id, style()->standardIcon(s.icon));
    // The tool bar action only triggers the menu action, so a command runs through the same path,
    // including UpdateCommandUI, whichever control started it.
    connect(action, &QAction::triggered, actions_[s.id], &QAction::trigger);
    connect(actions_[s.id], &QAction::changed, action, [action, menuAction = actions_[s.id]] {
      action->setEnabled(menuAction->isEnabled());
      action->setCheckable(menuAction->isCheckable());
      action->setChecked(menuAction->isChecked());
    });
  }
}

QAction* CMainFrame::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandUI() {
  CVardoApp* app = CVardoApp::Current();
  if (app == nullptr) return;
  for (auto& [id, action] : actions_) {
    action->setEnabled(app->IsCommandEnabled(id));
    bool checked = app->IsCommandChecked(id);
    // An action becomes checkable when it turns checked and stays checkable while being unchecked,
    // because setChecked has no effect on a non-checkable action.
    action->setCheckable(checked || action->isChecked());
    action->setChecked(checked);
  }
  CVardoFrameWnd* frame = ActiveDocumentWindow();
  setWindowTitle(QString(kVardoAppName) + (frame != nullptr ? " - " + frame->windowTitle() : QString()));
}

void CMainFrame::OnSetMessageString(int id) {
  std::string text = LoadResourceString(static_cast<u32>(id));
  std::string prompt = CommandPrompt(text);
  // An id of 0, or a string with no line break, shows the whole string; otherwise only the prompt
  // part is shown.
  statusBar_->OnSetText(id != 0 && !prompt.empty() ? prompt : text);
}

bool CMainFrame::event(QEvent* event) {
  if (event->type() == QEvent::StatusTip) {
    std::string tip = plat::QStringToCp1252(static_cast<QStatusTipEvent*>(event)->tip());
    // Moving off a menu item sends an empty tip, which brings back the idle prompt.
    statusBar_->OnSetText(tip.empty() ? LoadResourceString(kStrIdlePrompt) : tip);
    return true;
  }
  return QMainWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  mdi_->closeAllSubWindows();
  // Any document window whose closeEvent refused stays in the list, and the main window then stays
  // open.
  if (!mdi_->subWindowList().isEmpty()) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void CMainFrame::AddDocumentWindow(CVardoFrameWnd* frame) {
  mdi_->addSubWindow(frame);
  frame->ActivateFrame();
  mdi_->setActiveSubWindow(frame);
}

CVardoFrameWnd* CMainFrame::ActiveDocumentWindow() const {
  QMdiSubWindow* current = mdi_->currentSubWindow();
  // currentSubWindow is null while the main window is inactive; the last sub window in the list is
  // used instead. dynamic_cast yields null for any other kind of sub window.
  if (current == nullptr && !mdi_->subWindowList().isEmpty()) current = mdi_->subWindowList().last();
  return dynamic_cast<CVardoFrameWnd*>(current);
}
