// Unit tests of the debugger's classes: the recording host is installed as
// the library's own host block.
#pragma once
#include <gtest/gtest.h>

#include <QTimer>
#include <functional>

#include "plc_debugger/host_interface.h"
#include "plc_debugger/tests/host_log.h"

namespace sps::test {

class RecordingHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Requests().clear();
    g_spsHostBlock = RecordingHostBlock();
  }
  void TearDown() override { g_spsHostBlock = {}; }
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
