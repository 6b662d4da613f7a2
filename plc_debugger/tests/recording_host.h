// What the unit tests stand on: the Qt application and a host that records
// every request the debugger hands to its callbacks.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "plc_debugger/host_interface.h"
#include "platform/sys/bytes.h"
#include "testsupport/hex.h"

namespace sps::test {

inline QApplication* App() {
  static int argc = 1;
  static char name[] = "plc_debugger_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

struct Request {
  std::string callback;
  std::string hex;
};

inline std::vector<Request>& Requests() {
  static std::vector<Request> requests;
  return requests;
}

template <const char* Name>
void Record(const unsigned char* msg) {
  Requests().push_back({Name, kmx_test::Hex(msg, plat::GetU16(msg + 2))});
}

inline constexpr char kDefine[] = "define";
inline constexpr char kWrite[] = "write";
inline constexpr char kState[] = "state";
inline constexpr char kMonitor[] = "monitor";

// Installs the recording callbacks as the library's host block.
class RecordingHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Requests().clear();
    g_spsHostBlock = HostBlock();
  }
  void TearDown() override { g_spsHostBlock = {}; }

  static SpsHostBlock HostBlock() {
    SpsHostBlock host{};
    host.DefineVariable = Record<kDefine>;
    host.WriteVariable = Record<kWrite>;
    host.RequestProgState = Record<kState>;
    host.ControlMonitor = Record<kMonitor>;
    return host;
  }
  // The recorded requests as "callback: bytes" lines.
  static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const Request& r : Requests()) lines.push_back(r.callback + ": " + r.hex);
    return lines;
  }
};

// Runs `act` on the modal dialog that the next call opens, once it is open.
inline void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal) {
      act(modal);
      return;
    }
    WhenModal(act);
  });
}

}  // namespace sps::test
