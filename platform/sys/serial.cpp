// termios2 (not <termios.h>) so that every rate, 14400 included, is set the
// same way, with BOTHER.
#include "platform/sys/serial.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>
#include <vector>

namespace plat {

namespace {

class TermiosLine final : public SerialLine {
 public:
  explicit TermiosLine(int fd) : fd_(fd) { takeCounters(); }
  ~TermiosLine() override { ::close(fd_); }
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  bool Configure(const SerialConfig& c) override {
    termios2 t{};
    if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
    t.c_iflag = (c.parity == 'N' ? 0u : INPCK) | (c.handshake == Handshake::XonXoff ? IXON | IXOFF : 0u);
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CREAD | CLOCAL | BOTHER | (c.dataBits == 7 ? CS7 : CS8) | (c.stopBits == 2 ? CSTOPB : 0u);
    if (c.parity != 'N') t.c_cflag |= PARENB | (c.parity == 'O' ? PARODD : 0u);
    if (c.handshake == Handshake::Hardware) t.c_cflag |= CRTSCTS;
    t.c_ispeed = t.c_ospeed = c.baud;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return ::ioctl(fd_, TCSETS2, &t) == 0;
  }

  // Writes never wait (Write), so there is nothing to time out.
  void SetWriteTimeouts(u32, u32) override {}

  i32 RxCount() override {
    if (!push() || hungUp()) return -1;
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? n : fail();
  }

  // The kernel's count (0 on a pty and on drivers without one) and the
  // line's own queue.
  i32 TxCount() override {
    if (!push()) return -1;
    int n = 0;
    return ::ioctl(fd_, TIOCOUTQ, &n) == 0 ? n + static_cast<i32>(queued_.size()) : fail();
  }

  i32 Read(u8* buffer, u32 maximum) override {
    if (!push()) return -1;
    if (maximum == 0) return 0;
    ssize_t n = ::read(fd_, buffer, maximum);
    if (n >= 0) return static_cast<i32>(n);
    return errno == EAGAIN || errno == EINTR ? 0 : fail();
  }

  // Never waits: what the kernel does not take now waits in the line's
  // queue, goes on at every later call and counts as waiting to go out.
  // Callers bound it by checking TxCount against their queue size first.
  i32 Write(const u8* data, u32 count) override {
    if (!push()) return -1;
    u32 done = 0;
    if (queued_.empty()) {
      const ssize_t n = ::write(fd_, data, count);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return fail();
      done = n > 0 ? static_cast<u32>(n) : 0;
    }
    queued_.insert(queued_.end(), data + done, data + count);
    return static_cast<i32>(count);
  }

  void Purge(bool input, bool output) override {
    if (output) queued_.clear();
    if (input || output) (void)::ioctl(fd_, TCFLSH, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH);
  }

  void SetModemLine(ModemLine line, bool on) override {
    int bits = line == ModemLine::Rts ? TIOCM_RTS : TIOCM_DTR;
    (void)::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);  // a pty has no modem lines
  }

  u32 TakeErrors() override {
    (void)push();
    u32 errors = takeCounters();
    if (!lost_ && hungUp()) lost_ = true;
    return lost_ ? errors | SERIAL_ERROR_LOST : errors;
  }

 private:
  // Hands the kernel what it takes of the queue now; false once the device
  // is lost.
  bool push() {
    if (lost_) return false;
    while (!queued_.empty()) {
      const ssize_t n = ::write(fd_, queued_.data(), queued_.size());
      if (n > 0) {
        queued_.erase(queued_.begin(), queued_.begin() + n);
        continue;
      }
      if (n == 0 || errno == EAGAIN || errno == EINTR) return true;
      (void)fail();
      return false;
    }
    return true;
  }

  i32 fail() {
    if (errno == EIO || errno == ENXIO || errno == ENODEV || errno == EBADF) lost_ = true;
    return -1;
  }

  bool hungUp() {
    if (lost_) return true;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
    return lost_;
  }

  // The driver's error counters since the previous call, as error bits.
  // Drivers without counters (ptys, some adapters) report none.
  u32 takeCounters() {
    serial_icounter_struct now{};
    if (::ioctl(fd_, TIOCGICOUNT, &now) != 0) return 0;
    u32 errors = 0;
    if (now.overrun != counters_.overrun) errors |= SERIAL_ERROR_OVERRUN;
    if (now.parity != counters_.parity) errors |= SERIAL_ERROR_PARITY;
    if (now.frame != counters_.frame) errors |= SERIAL_ERROR_FRAMING;
    if (now.brk != counters_.brk || now.buf_overrun != counters_.buf_overrun) errors |= SERIAL_ERROR_OTHER;
    counters_ = now;
    return errors;
  }

  int fd_;
  bool lost_ = false;
  std::vector<u8> queued_;
  serial_icounter_struct counters_{};
};

std::map<u32, std::string> s_portPaths;
SerialLineFactory s_factory;
std::map<i32, std::unique_ptr<SerialLine>> s_open;
i32 s_nextHandle = 1;

}  // namespace

std::unique_ptr<SerialLine> OpenTermiosLine(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // flock: exclusive for root too, which TIOCEXCL is not.
  if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TermiosLine>(fd);
}

std::string ComPortPath(u32 portNumber) {
  auto it = s_portPaths.find(portNumber);
  if (it != s_portPaths.end()) return it->second;
  return portNumber == 0 ? std::string() : "/dev/ttyS" + std::to_string(portNumber - 1);
}

void SetComPortPath(u32 portNumber, std::string path) {
  if (path.empty())
    s_portPaths.erase(portNumber);
  else
    s_portPaths[portNumber] = std::move(path);
}

void ResetComPortPaths() { s_portPaths.clear(); }

void SetSerialLineFactory(SerialLineFactory factory) { s_factory = std::move(factory); }

i32 SerialOpen(u32 portNumber) {
  const std::string path = ComPortPath(portNumber);
  if (path.empty()) return -1;
  std::unique_ptr<SerialLine> line = s_factory ? s_factory(path) : OpenTermiosLine(path);
  if (!line) return -1;
  const i32 handle = s_nextHandle++;
  s_open[handle] = std::move(line);
  return handle;
}

SerialLine* SerialGet(i32 handle) {
  auto it = s_open.find(handle);
  return it == s_open.end() ? nullptr : it->second.get();
}

void SerialClose(i32 handle) { s_open.erase(handle); }

}  // namespace plat
