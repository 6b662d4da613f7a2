// The parts of a host that every debugger test needs: the Qt application, a
// log of the requests the callbacks receive, and answers to send back.
#pragma once
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/bytes.h"
#include "plc_debugger/spsdebug.h"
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

// A folder of its own for this test process, made on first use and removed
// at exit.
inline const std::string& TempFolder() {
  struct Folder {
    std::string path;
    Folder() {
      char name[] = "/tmp/plc_debugger_XXXXXX";
      path = std::string(mkdtemp(name)) + "/";
    }
    ~Folder() { std::filesystem::remove_all(path); }
  };
  static const Folder folder;
  return folder.path;
}

inline void WriteFile(const std::string& path, const std::vector<u8>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct TestBlock {
  std::string name;
  u16 firstStatement;
  std::vector<std::string> lines;
};

// A block directory file: 8 bytes, the directory's offset, the directory,
// then the blocks' lines ended by CR LF.
inline std::vector<u8> BlockFile(const std::vector<TestBlock>& blocks) {
  std::vector<u8> file(16 + 56 * blocks.size());
  plat::PutU32(file.data() + 8, 12);
  plat::PutU32(file.data() + 12, static_cast<u32>(blocks.size()));
  for (size_t i = 0; i < blocks.size(); ++i) {
    u8* record = file.data() + 16 + 56 * i;
    blocks[i].name.copy(reinterpret_cast<char*>(record), 47);
    plat::PutU16(record + 48, blocks[i].firstStatement);
    plat::PutU16(record + 50, static_cast<u16>(blocks[i].lines.size()));
    plat::PutU32(record + 52, static_cast<u32>(file.size()));
    for (const std::string& line : blocks[i].lines) {
      file.insert(file.end(), line.begin(), line.end());
      file.insert(file.end(), {'\r', '\n'});
    }
  }
  return file;
}

// The block of the examples: two networks around three statements.
inline TestBlock NetworkBlock() {
  return {"OB1 Hauptprogramm", 100, {"NETWORK", "TITLE =Start", "U E 0.1", "= A 0.1", "NETWORK", "TITLE =Ende", "BE"}};
}

// A program-status answer for first..last with one RLO byte and status each.
inline std::vector<u8> ProgStateAnswer(i32 first, i32 last, const std::vector<u8>& rlo,
                                       const std::vector<i32>& status) {
  std::vector<u8> msg(SPSMSG_PROG_STATE_ANSWER_HEAD + 5 * rlo.size());
  plat::PutU16(msg.data(), 0x6012);
  plat::PutU16(msg.data() + 2, static_cast<u16>(msg.size()));
  plat::PutI32(msg.data() + 6, first);
  plat::PutI32(msg.data() + 10, last);
  for (size_t k = 0; k < rlo.size(); ++k) {
    msg[14 + k] = rlo[k];
    plat::PutI32(msg.data() + 14 + rlo.size() + 4 * k, status[k]);
  }
  return msg;
}

}  // namespace sps::test
