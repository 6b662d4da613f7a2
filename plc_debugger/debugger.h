// The debugger window: a modeless property sheet with the variable page, the
// program-status page and the settings page, and the two answer queues that
// its 100 ms timer drains.
#pragma once
#include <QString>
#include <QWidget>
#include <memory>

#include "plc_debugger/msg_queue.h"
#include "plc_debugger/property_page.h"
#include "plc_debugger/spsdebug.h"

class QLineEdit;
class QTabWidget;
class QTimer;

namespace sps {

class CPlcOperandMap;
class CPlcProgrPage;
class CPlcVarList;
class CPlcVarPage;
class CSpsDebugger;

// The third tab shows the sheet's version read-only. On activation it stops the program page's
// status and switches the variable list's monitoring, returning false at once if the host
// destroyed the debugger meanwhile.
class CPlcSettingPage : public CPropertyPage {
 public:
  explicit CPlcSettingPage(CSpsDebugger* sheet);
  bool OnSetActive() override;
  QString VersionText() const;

 protected:
  bool OnInitDialog() override;

 private:
  CSpsDebugger* sheet_;
  QString version_;
  QLineEdit* versionEdit_ = nullptr;
};

// The sheet owns its pages through raw pointers. Its destructor deletes them before the operand
// map and variable list they were built on. Other threads reach it only through the two Answer
// methods, whose queued copies OnTimer applies on the window's thread.
class CSpsDebugger : public QWidget {
 public:
  static constexpr int kTimerId = 1;
  static constexpr int kTimerPeriodMs = 100;

  CSpsDebugger(const SpsHostBlock& host, int captionId, QWidget* parent, int firstPage);
  CSpsDebugger(const SpsHostBlock& host, const QString& caption, QWidget* parent, int firstPage);
  ~CSpsDebugger() override;

  // Shows the window with its first page and starts timer 1.
  bool CreateSheet();
  void DestroyWindow();
  // 1 when the message was queued, 0 when its length field is refused.
  int AnswerReadVar(const u8* message);
  int AnswerProgState(const u8* message);
  void OnTimer(int id);

  const QString& Version() const { return version_; }
  const SpsHostBlock& HostBlock() const { return host_; }
  CPlcVarPage* VarPage() const { return varPage_; }
  CPlcProgrPage* ProgrPage() const { return progrPage_; }
  CPlcSettingPage* SettingPage() const { return settingPage_; }
  CPlcVarList* VarList() const { return varList_.get(); }
  const QTimer* Timer() const { return timer_; }
  void SetActivePage(int index);

 private:
  // Returns 0 as soon as an allocation fails, leaving that page and the later ones null.
  int Init(const SpsHostBlock& host);
  void ActivatePage(int index);

  QString version_;
  SpsHostBlock host_{};
  CPlcVarPage* varPage_ = nullptr;
  CPlcProgrPage* progrPage_ = nullptr;
  CPlcSettingPage* settingPage_ = nullptr;
  std::unique_ptr<CPlcOperandMap> operandMap_;
  std::unique_ptr<CPlcVarList> varList_;
  CPlcMsgQueue readVarQueue_;
  CPlcMsgQueue progStateQueue_;
  QTabWidget* tabs_ = nullptr;
  QTimer* timer_ = nullptr;
  // Index of the page shown first; an index out of range falls back to page 0.
  int firstPage_;
};

}  // namespace sps
