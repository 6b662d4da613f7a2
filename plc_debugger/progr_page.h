// The page "PLC-Programmanzeige": the status of the visible statements of
// one PLC block.
#pragma once
#include <string>

#include "plc_debugger/property_page.h"
#include "plc_debugger/variable.h"

namespace sps {

class CSpsDebugger;

class CPlcProgrPage : public CPropertyPage {
 public:
  CPlcProgrPage(CSpsDebugger* sheet, const char* pathPrefix);

  // Asks for the visible statements when the range changed; 0 when nothing
  // was sent.
  int RequestVisibleState();
  // Tells the host that no program status is wanted.
  void StopState();
  // One program-status answer; 0 when it does not match the last request.
  int ShowState(const u8* answer);
  bool OnSetActive() override;

  const std::string& DataFilePath() const { return dataFilePath_; }

 private:
  CSpsDebugger* sheet_;
  CPlcVariable request_;
  std::string dataFilePath_;
  i32 lastFirst_ = -1;
  i32 lastLast_ = -1;
};

}  // namespace sps
