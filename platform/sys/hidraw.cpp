/*
 * Talks to one USB HID device through a hidraw node. Open scans the nodes in name order and keeps
 * the first one it can open, whose ids match and that it can lock exclusively; ReadReport and
 * WriteReport return -1 until Open succeeds.
 */
#include "platform/sys/hidraw.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace plat {

namespace {

// The hidraw nodes of a folder, in name order so that "first" is stable.
std::vector<std::string> hidrawNodes(const std::string& folder) {
  std::vector<std::string> nodes;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return nodes;
  // The folder is joined without a separator, so it must end in one, as "/dev/" does.
  while (dirent* e = ::readdir(dir))
    if (std::strncmp(e->d_name, "hidraw", 6) == 0) nodes.push_back(folder + e->d_name);
  ::closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

bool hasIds(int fd, u16 vendor, u16 product) {
  hidraw_devinfo info{};
  return ::ioctl(fd, HIDIOCGRAWINFO, &info) == 0 && static_cast<u16>(info.vendor) == vendor &&
         static_cast<u16>(info.product) == product;
}

}  // namespace

bool HidDevice::Open(u16 vendor, u16 product, const std::string& folder) {
  Close();
  for (const std::string& node : hidrawNodes(folder)) {
    int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A matching node already locked by another process is skipped, and the next match is tried.
    if (hasIds(fd, vendor, product) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void HidDevice::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

i32 HidDevice::ReadReport(u8* report, u32 size) {
  if (fd_ < 0) return -1;
  ssize_t n = ::read(fd_, report, size);
  if (n >= 0) return static_cast<i32>(n);
  // With O_NONBLOCK an empty queue gives EAGAIN, reported as 0, as an interrupted read is.
  return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

i32 HidDevice::WriteReport(const u8* report, u32 size) {
  if (fd_ < 0) return -1;
  std::vector<u8> buffer(size + 1, 0);  // byte 0: report number 0
  std::memcpy(buffer.data() + 1, report, size);
  ssize_t n = ::write(fd_, buffer.data(), buffer.size());
  // The extra report-number byte is not counted: 8 bytes sent as 9 return 8.
  return n > 0 ? static_cast<i32>(n - 1) : -1;
}

}  // namespace plat
