// The main frame of the editor: one MDI frame with the tool bar at the top
// and the status bar at the bottom; every document window is a child frame
// that is always maximised.
#pragma once
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "platform/sys/types.h"

class CVardoDoc;
class CVardoView;
class QAction;
class QMdiArea;

inline constexpr u32 kIndicatorCaps = 59137;
inline constexpr u32 kIndicatorNum = 59138;
inline constexpr u32 kIndicatorClockA = 59143;
inline constexpr u32 kIndicatorClockB = 59142;
inline constexpr int kFrameTimerMs = 1000;    // timer 1034
inline constexpr int kBubbleDelayMs = 1000;   // timer 2010
inline constexpr int kBubblePauseMs = 100;

// The status bar: pane 0 shows the application's status text in place of
// the idle text; panes 3 and 4 show the time in the formats of strings 59143
// and 59142.
class CVardoStatusBar : public QStatusBar {
 public:
  explicit CVardoStatusBar(QWidget* parent);
  void OnSetText(const std::string& text);
  void UpdateClocks(std::time_t now);
  std::string PaneText(int pane) const;

 private:
  QLabel* panes_[5];
};

// The one tool-tip window: light yellow, shown after the mouse rested on a
// button for one second, then at once from button to button.
class CBubble : public QLabel {
 public:
  CBubble();
  // Hides, takes the text, and shows at once when a bubble was shown during
  // this tracking, else after the delay.
  void Show(const QPoint& at, const std::string& text, int commandId);
  void Hide();
  void OnTimer();
  // Back to idle: the next bubble waits the whole delay again.
  void Cancel();
  bool IsPending() const { return delay_.isActive(); }
  bool WasShown() const { return shown_; }
  int CommandId() const { return commandId_; }
  std::function<void(int id)> onPrompt;  // the owner's set-message-string

 private:
  void ShowNow();
  QTimer delay_;
  QTimer pause_;
  bool shown_ = false;
  int commandId_ = 0;
};

// The tool bar with the delayed bubble in place of tool tips.
class CToolBarEx : public QToolBar {
 public:
  explicit CToolBarEx(QWidget* parent);
  ~CToolBarEx() override;
  QAction* AddCommand(int id, const QIcon& icon);
  CBubble& Bubble() { return *bubble_; }
  // The bubble text of a command: its string after the last line break.
  static std::string BubbleText(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowBubbleFor(QWidget* button, int id);
  static CBubble* bubble_;
  static int alive_;
  QWidget* tracked_ = nullptr;
};

// A document's window: the view inside, always maximised; closing asks the
// document first.
class CVardoFrameWnd : public QMdiSubWindow {
 public:
  CVardoFrameWnd(std::unique_ptr<CVardoDoc> document, QWidget* parent = nullptr);
  ~CVardoFrameWnd() override;
  void ActivateFrame();
  CVardoDoc* Document() const { return document_.get(); }
  CVardoView* View() const { return view_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::unique_ptr<CVardoDoc> document_;
  CVardoView* view_;
};

class CMainFrame : public QMainWindow {
 public:
  CMainFrame();
  // 0, or -1 when the bars cannot be made.
  int OnCreate();
  // A command's prompt (its string before the last line break) into the
  // status bar; 57345 (idle) shows the application's status text.
  void OnSetMessageString(int id);
  void UpdateCommandUI();
  void AddDocumentWindow(CVardoFrameWnd* frame);
  CVardoFrameWnd* ActiveDocumentWindow() const;

  CVardoStatusBar* StatusBar() const { return statusBar_; }
  CToolBarEx* ToolBar() const { return toolBar_; }
  QMdiArea* MdiArea() const { return mdi_; }
  QAction* Action(int id) const;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenus();
  QMdiArea* mdi_ = nullptr;
  CVardoStatusBar* statusBar_ = nullptr;
  CToolBarEx* toolBar_ = nullptr;
  QTimer clock_;
  std::map<int, QAction*> actions_;
};

// A command string's prompt: the text before its last line break, empty
// when it has none.
std::string CommandPrompt(const std::string& text);
