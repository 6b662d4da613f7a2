// Mailslots: datagrams of 1-400 bytes between the stations of a workgroup,
// carried over UDP.
//
// A mailslot path names the receiver: "\\STATION\MAILSLOT\NAME" one station,
// "\\WORKGROUP\MAILSLOT\NAME" every station of the workgroup, the sender
// included. Stations and their addresses come from the platform profile
// (see ReadNetworkConfig); several stations run on one machine on loopback
// addresses 127.0.0.x.
//
// Each datagram travels in an envelope: the sending station's name, the
// mailslot name, a sequence number that grows with every datagram a station
// sends, the message, and a keyed tag (SipHash-2-4 under the classroom key).
// A receiver takes a datagram only when its tag is right, its sender is a
// station of the workgroup sending from that station's address, and its
// sequence number is above the last one taken from that sender; anything
// else is dropped and reported to the drop handler.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/types.h"

namespace plat {

constexpr u32 kMailslotMessageMax = 400;
constexpr u32 kMailslotNoMessage = 0xFFFFFFFFu;  // NextSize: nothing waiting
constexpr u32 kStationNameMax = 15;
constexpr u16 kMailslotDefaultPort = 4070;

struct StationAddress {
  std::string name;  // upper case, at most kStationNameMax characters
  u32 ipv4 = 0;      // host byte order
};

struct NetworkConfig {
  std::string computerName;  // upper case
  std::string workgroup;     // upper case
  u16 port = kMailslotDefaultPort;
  std::string key;  // the classroom key; a secret: never logged or shown
  std::vector<StationAddress> stations;
};

enum class NetworkConfigError { kNone, kUnreadable, kNoWorkgroup };

// Reads the network of this computer from the platform profile:
//   [Network] ComputerName (default: the host name), Workgroup, Port
//             (default 4070), ClassroomKey
//   [Workgroup] one key per station: NAME=dotted IPv4 address
// kUnreadable: no computer name, or it is not a station of [Workgroup];
// kNoWorkgroup: the workgroup name is empty.
NetworkConfigError ReadNetworkConfig(NetworkConfig& out, const std::string& profilePath = "");

// The 64-bit SipHash-2-4 of the bytes under a 16-byte key.
u64 SipHash24(const u8 key[16], const u8* data, size_t length);

class Mailslot {
 public:
  Mailslot() = default;
  ~Mailslot();
  Mailslot(const Mailslot&) = delete;
  Mailslot& operator=(const Mailslot&) = delete;

  // Opens this station's mailslot `slotName` at its workgroup address.
  // False when the station has no address, the key is empty or the socket
  // cannot be bound.
  bool Create(const NetworkConfig& config, const std::string& slotName);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Sends a message of 1-400 bytes to the station or the workgroup the path
  // names; false when the path names neither or a send fails.
  bool Write(const std::string& path, const u8* data, u32 length);

  // The length of the next authentic waiting message, or kMailslotNoMessage.
  u32 NextSize();
  // Takes the waiting message (NextSize first): its bytes and its sender.
  // False when nothing waits or the buffer is too small.
  bool Read(u8* buffer, u32 capacity, u32& length, std::string& sender);

  // Called with a short reason for every datagram dropped by the checks.
  std::function<void(const char* reason)> onDrop;

  const NetworkConfig& config() const { return config_; }

 private:
  const StationAddress* findStation(const std::string& name) const;
  bool sendTo(u32 ipv4, const u8* data, u32 length);
  void drop(const char* reason);
  bool accept(const u8* datagram, size_t size, u32 fromIp, u16 fromPort);

  int fd_ = -1;
  NetworkConfig config_;
  std::string slotName_;
  u8 key_[16] = {};
  u64 sequence_ = 0;
  struct Seen {
    std::string name;
    u64 sequence;
  };
  std::vector<Seen> seen_;
  std::vector<u8> pending_;  // the waiting authentic message
  std::string pendingSender_;
  bool hasPending_ = false;
};

// Splits a mailslot path "\\HOST\MAILSLOT\NAME" ("/" counts as "\"); the
// host and the name are upper-cased. False when it has another form.
bool SplitMailslotPath(const std::string& path, std::string& host, std::string& name);

}  // namespace plat
