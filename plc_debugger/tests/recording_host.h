// Unit tests of the debugger's classes: the recording host is installed as
// the library's own host block, and the process's program folder (where the
// variable list is saved) is a folder of its own.
#pragma once
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/sys/paths.h"
#include "plc_debugger/debugger.h"
#include "plc_debugger/host_interface.h"
#include "plc_debugger/resources.h"
#include "plc_debugger/tests/test_host.h"
#include "plc_debugger/var_page.h"
#include "plc_debugger/variable.h"

namespace sps::test {

class RecordingHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Requests().clear();
    g_spsHostBlock = RecordingHostBlock();
    plat::SetProgramFolder(TempFolder());
    std::remove(CPlcVarPage::GetListFilePath().c_str());
  }
  void TearDown() override {
    g_spsHostBlock = {};
    std::remove(CPlcVarPage::GetListFilePath().c_str());
    plat::SetProgramFolder("");
  }
};

// A debugger on a block directory with the network block, not yet shown.
class SheetTest : public RecordingHostTest {
 protected:
  void SetUp() override {
    RecordingHostTest::SetUp();
    WriteFile(TempFolder() + "PROG_SPSDBGI.DAT", BlockFile({NetworkBlock()}));
    MakeSheet();
  }
  void MakeSheet() {
    SpsHostBlock host = RecordingHostBlock();
    (TempFolder() + "PROG").copy(host.PathPrefix, sizeof host.PathPrefix - 1);
    sheet_ = std::make_unique<CSpsDebugger>(host, IDS_CAPTION, nullptr, 0);
  }
  void TearDown() override {
    sheet_.reset();
    RecordingHostTest::TearDown();
  }
  void Create() {
    sheet_->CreateSheet();
    Requests().clear();
  }
  // Adds MB 1, MB 2, ... with the ids 0, 1, ...
  void AddVariables(int count) {
    for (int i = 1; i <= count; ++i)
      ASSERT_TRUE(sheet_->VarPage()->AddVariable("MB", "   " + std::to_string(i), 1, KIND_DECIMAL, AREA_FLAG, 1));
    Requests().clear();
  }
  std::unique_ptr<CSpsDebugger> sheet_;
};

// Runs `act` on the modal dialog that the next call opens, once it is open.
inline void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      act(modal);
      return;
    }
    WhenModal(act);
  });
}

}  // namespace sps::test
