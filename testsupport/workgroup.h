// A classroom workgroup on loopback addresses for tests: stations named
// "ST<n>" at 127.0.0.<n+1>, on a UDP port no other test is using now.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/sys/mailslot.h"

namespace kmx_test {

// A port the system hands out as free, so parallel test programs differ.
inline u16 FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

inline u32 StationIp(int n) { return 0x7F000001u + static_cast<u32>(n); }

// The workgroup "CLASS" of `count` stations ST1..STn as station `self` sees it.
inline plat::NetworkConfig Workgroup(int count, int self, u16 port, const std::string& key = "shared-secret") {
  plat::NetworkConfig c;
  c.computerName = "ST" + std::to_string(self);
  c.workgroup = "CLASS";
  c.port = port;
  c.key = key;
  for (int n = 1; n <= count; ++n) c.stations.push_back({"ST" + std::to_string(n), StationIp(n)});
  return c;
}

// The same station as a student PC sees it: its own key, not the class key.
inline plat::NetworkConfig AsStudent(plat::NetworkConfig c) {
  c.stationKey = plat::StationKey(c.key, c.computerName);
  c.key.clear();
  return c;
}

// Two open mailslots of one workgroup hear each other once, as stations do
// in a handshake: what each sends the other afterwards is fresh. Whatever
// else waits in either is read and dropped.
inline void Introduce(plat::Mailslot& a, plat::Mailslot& b, const std::string& slot = "ORIK_NLV") {
  const u8 separator = 255;
  a.Write("\\\\" + b.config().computerName + "\\MAILSLOT\\" + slot, &separator, 1);
  b.Write("\\\\" + a.config().computerName + "\\MAILSLOT\\" + slot, &separator, 1);
  for (plat::Mailslot* m : {&a, &b}) {
    u8 buffer[plat::kMailslotMessageMax];
    u32 length = 0;
    std::string sender;
    while (m->NextSize() != plat::kMailslotNoMessage && m->Read(buffer, sizeof buffer, length, sender)) {
    }
  }
}

// A plain UDP socket bound to a station's address: it sees the envelopes as
// they travel and sends bytes as that address.
struct RawStation {
  int fd = -1;
  RawStation(u32 ip, u16 port) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~RawStation() {
    if (fd >= 0) close(fd);
  }
  std::string receive() {
    char b[2048];
    const ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
    return n > 0 ? std::string(b, static_cast<size_t>(n)) : std::string();
  }
  void send(u32 ip, u16 port, const std::string& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

}  // namespace kmx_test
