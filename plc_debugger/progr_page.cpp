#include "plc_debugger/progr_page.h"

#include "plc_debugger/debugger.h"
#include "plc_debugger/variable.h"

namespace sps {

CPlcProgrPage::CPlcProgrPage(CSpsDebugger* sheet, const char* pathPrefix)
    : CPropertyPage(QStringLiteral("PLC-Programmanzeige")),
      sheet_(sheet),
      request_("", "", 0, 0, 0, 0),
      dataFilePath_(std::string(pathPrefix) + "_SPSDBGI.DAT") {}

// FIXME: the block directory and its statement list are not read yet, so
// there is never a visible range to ask for.
int CPlcProgrPage::RequestVisibleState() { return 0; }

void CPlcProgrPage::StopState() {
  if (request_.BuildStateRequest(0, 0)) request_.SendStateRequest();
}

int CPlcProgrPage::ShowState(const u8*) { return 0; }

// Program status is watched while this page is shown; variables are not.
bool CPlcProgrPage::OnSetActive() {
  sheet_->VarList()->SwitchAll(MON_PAUSED, MON_ACTIVE);
  lastFirst_ = lastLast_ = -1;
  RequestVisibleState();
  return CPropertyPage::OnSetActive();
}

}  // namespace sps
