// A station of the loopback workgroup that a test speaks for by hand.
#pragma once
#include <string>
#include <vector>

#include "control/transfer/classroom_net.h"
#include "platform/sys/mailslot.h"

namespace kmx_test {

struct Peer {
  plat::Mailslot slot;
  std::string name;
  void send(const std::string& to, const std::string& m) {
    slot.Write("\\\\" + to + "\\MAILSLOT\\ORIK_NLV", reinterpret_cast<const u8*>(m.data()), u32(m.size()));
  }
  // Every message waiting, in order.
  std::vector<std::string> received() {
    std::vector<std::string> out;
    u8 b[NET_MESSAGE_MAX];
    u32 n = 0;
    std::string sender;
    while (slot.NextSize() != plat::kMailslotNoMessage && slot.Read(b, sizeof b, n, sender))
      out.emplace_back(reinterpret_cast<char*>(b), n);
    return out;
  }
};

}  // namespace kmx_test
