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
// sends, the sender's start number, the receiver's start number as the
// sender last heard it, the message, and a keyed tag (SipHash-2-4) over the
// receiving station's name and everything before the tag.
//
// Keys: every station has a key of its own, derived from the class key and
// its name (StationKey). A teacher PC holds the class key and so every
// station's key; a student PC holds only its own. A student signs with its
// own key; a holder of the class key signs with the receiver's key. So a
// student can neither pose as another station nor be heard by classmates.
//
// A receiver takes a datagram only when its tag is right, its sender is a
// station of the workgroup sending from that station's address and port,
// and its sequence number is above every one taken from that sender;
// anything else is dropped and reported to the drop handler. A taken
// datagram is fresh when it carries the receiver's start number (drawn at
// random when the mailslot opens), or follows a fresh one of that sender:
// nothing recorded before the receiver started is ever fresh.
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
  std::string key;         // the class key (teacher PCs); a secret: never logged or shown
  std::string stationKey;  // this station's own key (student PCs); a secret as well
  std::vector<StationAddress> stations;
};

enum class NetworkConfigError { kNone, kUnreadable, kNoWorkgroup };

// Reads the network of this computer from the platform profile:
//   [Network] ComputerName (default: the host name), Workgroup, Port
//             (default 4070), ClassroomKey, StationKey
//   [Workgroup] one key per station: NAME=dotted IPv4 address
// kUnreadable: no computer name, or it is not a station of [Workgroup];
// kNoWorkgroup: the workgroup name is empty.
NetworkConfigError ReadNetworkConfig(NetworkConfig& out, const std::string& profilePath = "");

// The 64-bit SipHash-2-4 of the bytes under a 16-byte key.
u64 SipHash24(const u8 key[16], const u8* data, size_t length);

// The key of `station` under the class key, as 32 hexadecimal digits: the
// StationKey of that station's profile.
std::string StationKey(const std::string& classKey, const std::string& station);

class Mailslot {
 public:
  Mailslot() = default;
  ~Mailslot();
  Mailslot(const Mailslot&) = delete;
  Mailslot& operator=(const Mailslot&) = delete;

  // Opens this station's mailslot `slotName` at its workgroup address.
  // False when the station has no address, it has neither key or the
  // socket cannot be bound.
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
  // Of the message Read took last: it was sent after this mailslot opened
  // (see above); its tag is made with this station's key, which only
  // holders of the class key and this station know.
  bool lastFresh() const { return lastFresh_; }
  bool lastFromClassKey() const { return lastFromClassKey_; }

  // Called with a short reason for every datagram dropped by the checks.
  std::function<void(const char* reason)> onDrop;

  const NetworkConfig& config() const { return config_; }

 private:
  // What this station knows of another (or of itself), by the index of
  // its address in config_.stations.
  struct Peer {
    u8 key[16];          // its key; a student knows only its own
    u64 start = 0;       // its start number as last heard; 0: not heard
    u64 sequence = 0;    // the highest sequence number taken from it
    bool heard = false;  // a datagram was taken from it
    bool fresh = false;  // a fresh datagram was taken from it
  };
  struct Tagging {
    const u8* data;
    size_t size;  // everything before the tag
    u64 tag;
  };

  int findStation(const std::string& name) const;
  bool sendTo(size_t station, const u8* data, u32 length);
  void drop(const char* reason);
  bool accept(const u8* datagram, size_t size, u32 fromIp, u16 fromPort);
  bool tagMatches(const Tagging& t, const u8 key[16]) const;

  int fd_ = -1;
  NetworkConfig config_;
  std::string slotName_;
  size_t self_ = 0;
  bool classKey_ = false;  // this station holds the class key
  u64 start_ = 0;          // this station's start number, random per opening
  u64 sequence_ = 0;
  std::vector<Peer> peers_;
  std::vector<u8> pending_;  // the waiting authentic message
  std::string pendingSender_;
  bool pendingFresh_ = false, pendingFromClassKey_ = false;
  bool hasPending_ = false;
  bool lastFresh_ = false, lastFromClassKey_ = false;
};

// Splits a mailslot path "\\HOST\MAILSLOT\NAME" ("/" counts as "\"); the
// host and the name are upper-cased. False when it has another form.
bool SplitMailslotPath(const std::string& path, std::string& host, std::string& name);

}  // namespace plat
