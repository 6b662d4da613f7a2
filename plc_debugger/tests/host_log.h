// The parts of a host that every debugger test needs: the Qt application, a
// log of the requests the callbacks receive, and answers to send back.
#pragma once
#include <QApplication>
#include <string>
#include <vector>

#include "plc_debugger/spsdebug.h"
#include "platform/sys/bytes.h"
#include "testsupport/hex.h"

namespace sps::test {

using Strings = std::vector<std::string>;

inline QApplication* App() {
  static int argc = 1;
  static char name[] = "plc_debugger_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

// Every request as "callback: bytes".
inline Strings& Requests() {
  static Strings requests;
  return requests;
}

template <const char* Name>
void Record(const unsigned char* msg) {
  Requests().push_back(std::string(Name) + ": " + kmx_test::Hex(msg, plat::GetU16(msg + 2)));
}

inline constexpr char kDefine[] = "define";
inline constexpr char kWrite[] = "write";
inline constexpr char kState[] = "state";
inline constexpr char kMonitor[] = "monitor";
inline const std::string kStopState = "state: 10 60 0E 00 00 00 00 00 00 00 00 00 00 00";

inline SpsHostBlock RecordingHostBlock() {
  SpsHostBlock host{};
  host.DefineVariable = Record<kDefine>;
  host.WriteVariable = Record<kWrite>;
  host.RequestProgState = Record<kState>;
  host.ControlMonitor = Record<kMonitor>;
  return host;
}

inline std::vector<u8> ReadVarAnswer(u16 id, u32 value) {
  std::vector<u8> msg(SPSMSG_READ_VAR_ANSWER_MIN);
  plat::PutU16(msg.data(), 0x6011);
  plat::PutU16(msg.data() + 2, SPSMSG_READ_VAR_ANSWER_MIN);
  plat::PutU16(msg.data() + 4, id);
  plat::PutU32(msg.data() + 6, value);
  return msg;
}

}  // namespace sps::test
