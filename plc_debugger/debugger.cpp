#include "plc_debugger/debugger.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <new>

#include "platform/sys/bytes.h"
#include "plc_debugger/host_interface.h"
#include "plc_debugger/operand_types.h"
#include "plc_debugger/progr_page.h"
#include "plc_debugger/resources.h"
#include "plc_debugger/var_page.h"
#include "plc_debugger/variable.h"

namespace sps {

CPlcSettingPage::CPlcSettingPage(CSpsDebugger* sheet)
    : CPropertyPage(QString::fromUtf8("Einstellungen/Informationen")), sheet_(sheet), version_(sheet->Version()) {}

QString CPlcSettingPage::VersionText() const { return versionEdit_ ? versionEdit_->text() : QString(); }

bool CPlcSettingPage::OnInitDialog() {
  QLabel* title =
      MakeLabel(this, QString::fromUtf8("PLC-Debugger für PC-Maschinen mit AKZ/AC63"), DluRect(61, 23, 170, 14));
  title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  MakeLabel(this, QStringLiteral("Versionsnummer"), DluRect(89, 71, 59, 8));
  versionEdit_ = new QLineEdit(version_, this);
  versionEdit_->setGeometry(DluRect(158, 69, 31, 14));
  versionEdit_->setReadOnly(true);
  return true;
}

// Only one kind of monitoring runs at a time: here neither.
bool CPlcSettingPage::OnSetActive() {
  HostCallGuard guard;
  sheet_->ProgrPage()->StopState();
  if (guard.Destroyed()) return false;
  sheet_->VarList()->SwitchAll(MON_PAUSED, MON_ACTIVE);
  if (guard.Destroyed()) return false;
  return CPropertyPage::OnSetActive();
}

CSpsDebugger::CSpsDebugger(const SpsHostBlock& host, int captionId, QWidget* parent, int firstPage)
    : CSpsDebugger(host, LoadString(captionId), parent, firstPage) {}

CSpsDebugger::CSpsDebugger(const SpsHostBlock& host, const QString& caption, QWidget* parent, int firstPage)
    : QWidget(parent, Qt::Window), firstPage_(firstPage) {
  setWindowTitle(caption);
  tabs_ = new QTabWidget(this);
  tabs_->setUsesScrollButtons(false);
  timer_ = new QTimer(this);
  timer_->setInterval(kTimerPeriodMs);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  Init(host);
  QSize page = DluRect(0, 0, 286, 194).size();
  tabs_->setGeometry(7, 7, std::max(page.width(), tabs_->tabBar()->sizeHint().width()) + 8,
                     page.height() + tabs_->tabBar()->sizeHint().height() + 8);
  setFixedSize(tabs_->width() + 14, tabs_->height() + 14);
}

// The sheet goes on with whatever could be made: without an operand map no
// operand is known, without a variable list there are no pages.
int CSpsDebugger::Init(const SpsHostBlock& host) {
  // 1. Version.
  version_ = QStringLiteral("01.09");
  // 2. Operand map with its 18 types.
  operandMap_.reset(new (std::nothrow) CPlcOperandMap);
  // 3. Variable list.
  varList_.reset(new (std::nothrow) CPlcVarList);
  if (!varList_) return 0;
  // 4. Host block.
  host_ = host;
  host_.PathPrefix[sizeof host_.PathPrefix - 1] = '\0';
  // 5. Pages.
  varPage_ = new (std::nothrow) CPlcVarPage(this, operandMap_.get(), varList_.get());
  if (!varPage_) return 0;
  progrPage_ = new (std::nothrow) CPlcProgrPage(this, host_.PathPrefix);
  if (!progrPage_) return 0;
  settingPage_ = new (std::nothrow) CPlcSettingPage(this);
  if (!settingPage_) return 0;
  // 6. In this order.
  for (CPropertyPage* page : {static_cast<CPropertyPage*>(varPage_), static_cast<CPropertyPage*>(progrPage_),
                              static_cast<CPropertyPage*>(settingPage_)})
    tabs_->addTab(page, page->Caption());
  return 1;
}

// The variable list is saved by the variable page and every variable is
// removed at the host before this returns.
CSpsDebugger::~CSpsDebugger() {
  timer_->stop();
  disconnect(tabs_, nullptr, this, nullptr);  // taking the pages out must not activate any
  delete varPage_;
  delete progrPage_;
  delete settingPage_;
  operandMap_.reset();
  varList_.reset();
}

bool CSpsDebugger::CreateSheet() {
  HostCallGuard guard;
  if (varPage_) varPage_->CreateWindow();
  if (guard.Destroyed()) return false;
  int first = firstPage_ >= 0 && firstPage_ < tabs_->count() ? firstPage_ : 0;
  tabs_->setCurrentIndex(first);
  ActivatePage(first);
  if (guard.Destroyed()) return false;
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { ActivatePage(index); });
  show();
  timer_->start();
  return true;
}

void CSpsDebugger::DestroyWindow() {
  timer_->stop();
  hide();
}

void CSpsDebugger::SetActivePage(int index) { tabs_->setCurrentIndex(index); }

void CSpsDebugger::ActivatePage(int index) {
  auto* page = dynamic_cast<CPropertyPage*>(tabs_->widget(index));
  if (!page) return;
  HostCallGuard guard;
  page->CreateWindow();
  if (!guard.Destroyed()) page->OnSetActive();
}

int CSpsDebugger::AnswerReadVar(const u8* message) { return readVarQueue_.Push(message) ? 1 : 0; }

int CSpsDebugger::AnswerProgState(const u8* message) { return progStateQueue_.Push(message) ? 1 : 0; }

// Every queued answer is handled in one tick, read-variable answers first;
// they wait while the variable page has no window.
void CSpsDebugger::OnTimer(int id) {
  // 1-2.
  if (id != kTimerId || !varPage_ || !varPage_->HasWindow()) return;
  // 3. Read-variable answers; an unknown id is dropped.
  SpsMessage message;
  while (readVarQueue_.Pop(message)) {
    CPlcVariable* variable = varList_->GetAt(varList_->FindById(plat::GetU16(message.data() + 4)));
    if (variable) variable->ApplyAnswer(message.data(), varPage_->ListCtrl());
  }
  // 4. Program-status answers.
  while (progStateQueue_.Pop(message)) progrPage_->ShowState(message.data());
}

}  // namespace sps
