// Pseudo-terminal pairs for serial-port tests, and a line that wraps the real
// termios line of a pty to show what a pty cannot: line errors, modem lines,
// a transmit queue that fills, and the settings the driver chose.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/serial.h"

namespace kmx_test {

// The master side stays with the test; the slave path is what a "COMn"
// name maps to.
class PtyPair {
 public:
  PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
  }
  ~PtyPair() { Unplug(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& SlavePath() const { return slave_; }
  // Bytes from the test to the port. The kernel hands them to the slave
  // side asynchronously: wait (at most 2 s) until the port can read them.
  void Send(const std::vector<unsigned char>& bytes) {
    if (bytes.empty() || master_ < 0) return;
    if (observer_ < 0) observer_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int before = Waiting();
    (void)::write(master_, bytes.data(), bytes.size());
    for (int i = 0; i < 2000 && Waiting() < before + static_cast<int>(bytes.size()); ++i) ::usleep(1000);
  }
  // Everything the port wrote so far, including what is still on its way
  // (what arrives within `settleMs` of the last byte).
  std::vector<unsigned char> Received(int settleMs = 10) const {
    std::vector<unsigned char> all;
    unsigned char chunk[512];
    while (master_ >= 0) {
      ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n > 0) {
        all.insert(all.end(), chunk, chunk + n);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, settleMs) != 1 || !(p.revents & POLLIN)) break;
    }
    return all;
  }
  // Closes the master: the port's device is gone.
  void Unplug() {
    if (observer_ >= 0) ::close(observer_);
    if (master_ >= 0) ::close(master_);
    observer_ = master_ = -1;
  }

 private:
  // Bytes waiting on the slave side (the port has not read them yet).
  int Waiting() const {
    int n = 0;
    return observer_ >= 0 && ::ioctl(observer_, FIONREAD, &n) == 0 ? n : 0;
  }

  int master_ = -1;
  int observer_ = -1;  // a second descriptor of the slave, to watch its input
  std::string slave_;
};

// What a wrapped line saw and what it is told to show.
struct LineProbe {
  bool rts = false;
  bool dtr = false;
  std::vector<std::string> modemLog;  // "RTS+", "DTR-", ... in order
  plat::SerialConfig config{};
  u32 configures = 0;
  u32 perByteMs = 0;
  u32 constantMs = 0;
  u32 purges = 0;
  bool purgedInput = false, purgedOutput = false;  // by the last purge
  u32 pendingErrors = 0;  // handed out once by TakeErrors
  i32 txCount = 0;        // bytes reported waiting to go out besides the line's own
  u32 takesAtMost = 0xFFFFFFFF;  // a write takes at most this many bytes
  bool refuseConfigure = false;
  // A pty's purge throws away what the peer has not read yet, where a real
  // line has long sent it: with this set, the output survives the purge of
  // a closing port.
  bool purgeKeepsOutput = false;
};

class ProbedLine final : public plat::SerialLine {
 public:
  ProbedLine(std::unique_ptr<plat::SerialLine> real, LineProbe& probe) : real_(std::move(real)), probe_(probe) {}
  bool Configure(const plat::SerialConfig& c) override {
    probe_.config = c;
    ++probe_.configures;
    return !probe_.refuseConfigure && real_->Configure(c);
  }
  void SetWriteTimeouts(u32 perByte, u32 constant) override {
    probe_.perByteMs = perByte;
    probe_.constantMs = constant;
    real_->SetWriteTimeouts(perByte, constant);
  }
  i32 RxCount() override { return real_->RxCount(); }
  i32 TxCount() override {
    i32 real = real_->TxCount();
    return real < 0 ? real : real + probe_.txCount;
  }
  i32 Read(u8* buffer, u32 maximum) override { return real_->Read(buffer, maximum); }
  i32 Write(const u8* data, u32 count) override { return real_->Write(data, std::min(count, probe_.takesAtMost)); }
  void Purge(bool input, bool output) override {
    ++probe_.purges;
    probe_.purgedInput = input;
    probe_.purgedOutput = output;
    real_->Purge(input, output && !probe_.purgeKeepsOutput);
  }
  void SetModemLine(plat::ModemLine line, bool on) override {
    const bool rts = line == plat::ModemLine::Rts;
    (rts ? probe_.rts : probe_.dtr) = on;
    probe_.modemLog.push_back(std::string(rts ? "RTS" : "DTR") + (on ? "+" : "-"));
    real_->SetModemLine(line, on);
  }
  u32 TakeErrors() override {
    u32 errors = probe_.pendingErrors | real_->TakeErrors();
    probe_.pendingErrors = 0;
    return errors;
  }

 private:
  std::unique_ptr<plat::SerialLine> real_;
  LineProbe& probe_;
};

// Installs a factory that wraps every termios line in a ProbedLine sharing
// `probe`; the destructor restores the real factory.
struct ProbeAllLines {
  LineProbe probe;
  ProbeAllLines() {
    plat::SetSerialLineFactory([this](const std::string& path) -> std::unique_ptr<plat::SerialLine> {
      auto real = plat::OpenTermiosLine(path);
      if (!real) return nullptr;
      return std::make_unique<ProbedLine>(std::move(real), probe);
    });
  }
  ~ProbeAllLines() { plat::SetSerialLineFactory({}); }
  ProbeAllLines(const ProbeAllLines&) = delete;
  ProbeAllLines& operator=(const ProbeAllLines&) = delete;
};

}  // namespace kmx_test
