#include "control/shell/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/sys/types.h"

namespace {

constexpr char kActivate[] = "ACTIVATE";
int s_socket = -1;

// FNV-1a: a stable short key for a folder path of any length.
u64 hashOf(const std::string& text) {
  u64 h = 14695981039346656037ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

socklen_t addressFor(const std::string& programFolder, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace, no file in any folder.
  int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "kamex32-%u-%016llx",
                        static_cast<unsigned>(getuid()),
                        static_cast<unsigned long long>(hashOf(programFolder)));
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

}  // namespace

bool si_Claim(const std::string& programFolder) {
  si_Release();
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  // Without a socket there is no way to tell; the copy runs.
  if (fd < 0) return true;
  sockaddr_un addr;
  socklen_t length = addressFor(programFolder, addr);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0) {
    bool taken = errno == EADDRINUSE;
    close(fd);
    return !taken;
  }
  s_socket = fd;
  return true;
}

bool si_RequestActivation(const std::string& programFolder) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  socklen_t length = addressFor(programFolder, addr);
  bool sent = sendto(fd, kActivate, sizeof kActivate - 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&addr),
                     length) > 0;
  close(fd);
  return sent;
}

bool si_TakeActivationRequest() {
  if (s_socket < 0) return false;
  bool requested = false;
  char buffer[16];
  ssize_t n;
  // Several requests in a row are one activation; anything else is ignored.
  while ((n = recv(s_socket, buffer, sizeof buffer, 0)) >= 0)
    if (static_cast<size_t>(n) == sizeof kActivate - 1 && std::memcmp(buffer, kActivate, static_cast<size_t>(n)) == 0)
      requested = true;
  return requested;
}

void si_Release() {
  if (s_socket < 0) return;
  close(s_socket);
  s_socket = -1;
}
