/*
 * Carries short tagged datagrams between workgroup stations over UDP. ReadNetworkConfig fills a
 * NetworkConfig from the profile. Create derives the station keys from it, binds a non-blocking
 * socket to this station's address and the shared port, and draws a start number. Write has sendTo
 * build one envelope per receiver, tagged with SipHash-2-4 over the receiver's name and the
 * envelope. NextSize drains the socket through accept until one datagram passes every check and
 * holds it as the single pending message, which Read hands out and clears.
 */
#include "platform/sys/mailslot.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <random>

#include "platform/sys/bytes.h"
#include "platform/sys/profile.h"

namespace plat {

namespace {

// Envelope: [u8 'K'][u8 2][u8 n][n sender name][u8 m][m slot name]
//           [u64 sequence][u64 sender's start][u64 receiver's start as heard]
//           [message][u64 tag]
// The tag covers [u8 r][r receiver name] followed by everything before it.
constexpr u8 kMagic = 'K';
constexpr u8 kVersion = 2;
constexpr size_t kTagSize = 8;
constexpr size_t kNumbersSize = 3 * 8;
// Room in front of an envelope for the receiver prefix: a length byte and up to 15 name
// characters.
constexpr size_t kReceiverMax = 1 + kStationNameMax;
// Magic, version and name length (3), a 15-character name, the slot length byte, an 80-character
// slot name, three numbers (24), 400 message bytes and the tag (8): 531 bytes.
constexpr size_t kEnvelopeMax = 3 + kStationNameMax + 1 + 80 + kNumbersSize + kMailslotMessageMax + kTagSize;

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

u64 Rotl(u64 x, int b) { return (x << b) | (x >> (64 - b)); }

void SipRound(u64& v0, u64& v1, u64& v2, u64& v3) {
  v0 += v1;
  v1 = Rotl(v1, 13);
  v1 ^= v0;
  v0 = Rotl(v0, 32);
  v2 += v3;
  v3 = Rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = Rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = Rotl(v1, 17);
  v1 ^= v2;
  v2 = Rotl(v2, 32);
}

u64 GetU64(const u8* p) { return static_cast<u64>(GetU32(p)) | (static_cast<u64>(GetU32(p + 4)) << 32); }
void PutU64(u8* p, u64 v) {
  PutU32(p, static_cast<u32>(v));
  PutU32(p + 4, static_cast<u32>(v >> 32));
}

// The 16-byte key from the configured text: two hashes under fixed keys.
void DeriveKey(const std::string& text, u8 out[16]) {
  static const u8 kSalt[2][16] = {{'k', 'm', 'x', ' ', 'c', 'l', 'a', 's', 's', 'r', 'o', 'o', 'm', ' ', 'k', '0'},
                                  {'k', 'm', 'x', ' ', 'c', 'l', 'a', 's', 's', 'r', 'o', 'o', 'm', ' ', 'k', '1'}};
  // The same text hashed under the two fixed keys gives the two 8-byte halves, so equal texts
  // always give equal keys.
  for (int i = 0; i < 2; ++i)
    PutU64(out + 8 * i, SipHash24(kSalt[i], reinterpret_cast<const u8*>(text.data()), text.size()));
}

std::string Hex(const u8* bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15]};
  return out;
}

// Puts [u8 n][name] before the envelope at `envelope`, so that the tag
// covers the receiver; gives the start of the tagged bytes.
u8* PrefixReceiver(u8* envelope, const std::string& receiver) {
  // The caller must leave kReceiverMax bytes free in front of `envelope`; the prefix written there
  // is hashed but never sent.
  u8* at = envelope - 1 - receiver.size();
  at[0] = static_cast<u8>(receiver.size());
  std::memcpy(at + 1, receiver.data(), receiver.size());
  return at;
}

u64 RandomStart() {
  std::random_device device;
  const u64 value = (static_cast<u64>(device()) << 32) | device();
  // A start of 0 means not heard: a sender that has not heard this station echoes 0, which must
  // never match start_.
  return value ? value : 1;
}

bool ParseIpv4(const std::string& text, u32& out) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  out = ntohl(a.s_addr);
  return true;
}

sockaddr_in SocketAddress(u32 ipv4, u16 port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(ipv4);
  return a;
}

std::string ProfileString(const char* section, const char* key, const std::string& file) {
  char buffer[256];
  GetProfileString(section, key, "", buffer, sizeof buffer, file.c_str());
  return buffer;
}

}  // namespace

u64 SipHash24(const u8 key[16], const u8* data, size_t length) {
  const u64 k0 = GetU64(key), k1 = GetU64(key + 8);
  u64 v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
  u64 v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
  // Bytes past the last whole word go into the final block: for 13 bytes one word is compressed,
  // and the other 5 fill the low bytes of `last`, with 13 in its top byte.
  const size_t whole = length - length % 8;
  for (size_t i = 0; i < whole; i += 8) {
    const u64 m = GetU64(data + i);
    v3 ^= m;
    SipRound(v0, v1, v2, v3);
    SipRound(v0, v1, v2, v3);
    v0 ^= m;
  }
  u64 last = static_cast<u64>(length & 0xFF) << 56;
  for (size_t i = 0; i < length % 8; ++i) last |= static_cast<u64>(data[whole + i]) << (8 * i);
  v3 ^= last;
  SipRound(v0, v1, v2, v3);
  SipRound(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xFF;
  for (int i = 0; i < 4; ++i) SipRound(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

std::string StationKey(const std::string& classKey, const std::string& station) {
  u8 classBytes[16], out[16];
  DeriveKey(classKey, classBytes);
  for (char half = 0; half < 2; ++half) {
    // A one-byte 0 or 1 prefix separates the halves; upper-casing makes "pc1" and "PC1" get the
    // same key.
    const std::string text = std::string(1, half) + Upper(station);
    PutU64(out + 8 * half, SipHash24(classBytes, reinterpret_cast<const u8*>(text.data()), text.size()));
  }
  // Create passes both this hex text and a configured StationKey through DeriveKey, so teacher and
  // student end with the same 16 bytes.
  return Hex(out, sizeof out);
}

NetworkConfigError ReadNetworkConfig(NetworkConfig& out, const std::string& profilePath) {
  const std::string file = profilePath.empty() ? PlatformProfile() : profilePath;
  out = NetworkConfig();
  out.computerName = Upper(ProfileString("Network", "ComputerName", file));
  if (out.computerName.empty()) {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) out.computerName = Upper(host);
  }
  out.workgroup = Upper(ProfileString("Network", "Workgroup", file));
  const i32 port = GetProfileInt("Network", "Port", kMailslotDefaultPort, file.c_str());
  // A port outside 1-65535, such as 0 or 70000, falls back to the default.
  out.port = port > 0 && port < 65536 ? static_cast<u16>(port) : kMailslotDefaultPort;
  out.key = ProfileString("Network", "ClassroomKey", file);
  out.stationKey = ProfileString("Network", "StationKey", file);

  std::vector<std::string> names;
  char keys[4096];
  const u32 n = GetProfileString("Workgroup", nullptr, "", keys, sizeof keys, file.c_str());
  // The key names arrive as NUL-terminated strings one after another; the loop stops at the
  // returned length or at an empty name.
  for (u32 i = 0; i < n && keys[i]; i += static_cast<u32>(std::strlen(keys + i)) + 1) names.push_back(keys + i);
  for (const std::string& name : names) {
    StationAddress s;
    s.name = Upper(name);
    // Empty or over-long names and entries whose value is not a dotted IPv4 address are skipped
    // without an error.
    if (s.name.empty() || s.name.size() > kStationNameMax) continue;
    if (!ParseIpv4(ProfileString("Workgroup", name.c_str(), file), s.ipv4)) continue;
    out.stations.push_back(s);
  }
  const bool known = std::any_of(out.stations.begin(), out.stations.end(),
                                 [&](const StationAddress& s) { return s.name == out.computerName; });
  if (out.computerName.empty() || !known) return NetworkConfigError::kUnreadable;
  if (out.workgroup.empty()) return NetworkConfigError::kNoWorkgroup;
  return NetworkConfigError::kNone;
}

bool SplitMailslotPath(const std::string& path, std::string& host, std::string& name) {
  auto sep = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() < 2 || !sep(path[0]) || !sep(path[1])) return false;
  const size_t hostEnd = std::find_if(path.begin() + 2, path.end(), sep) - path.begin();
  static const std::string kWord = "MAILSLOT";
  // hostEnd == 2 is an empty host; the length check needs room for the separator, MAILSLOT and the
  // separator after it. A host without a following separator gives hostEnd == size and fails here.
  if (hostEnd == 2 || hostEnd + kWord.size() + 2 > path.size()) return false;
  if (Upper(path.substr(hostEnd + 1, kWord.size())) != kWord || !sep(path[hostEnd + 1 + kWord.size()])) return false;
  host = Upper(path.substr(2, hostEnd - 2));
  name = Upper(path.substr(hostEnd + kWord.size() + 2));
  return !name.empty() && std::none_of(name.begin(), name.end(), sep);
}

Mailslot::~Mailslot() { Close(); }

bool Mailslot::Create(const NetworkConfig& config, const std::string& slotName) {
  Close();
  config_ = config;
  slotName_ = Upper(slotName);
  const int own = findStation(config_.computerName);
  classKey_ = !config_.key.empty();
  // The slot name is limited to the 80 bytes kEnvelopeMax reserves for it.
  if (own < 0 || (!classKey_ && config_.stationKey.empty()) || slotName_.empty() || slotName_.size() > 80)
    return false;
  self_ = static_cast<size_t>(own);
  peers_.assign(config_.stations.size(), Peer());
  for (size_t i = 0; i < peers_.size(); ++i) {
    // A class key holder derives every station's key; a student fills only its own entry.
    if (classKey_)
      DeriveKey(StationKey(config_.key, config_.stations[i].name), peers_[i].key);
    else if (i == self_)
      DeriveKey(config_.stationKey, peers_[i].key);
  }
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Every station binds the same port on its own address, which lets several stations share one
  // machine on different loopback addresses.
  const sockaddr_in a = SocketAddress(config_.stations[self_].ipv4, config_.port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  // Above every number an earlier run of this station sent.
  sequence_ = static_cast<u64>(
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  start_ = RandomStart();
  // Kept in this station's own peer entry, so datagrams it sends to itself echo the right start
  // and count as fresh.
  peers_[self_].start = start_;
  return true;
}

void Mailslot::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  peers_.clear();
  hasPending_ = false;
  lastFresh_ = lastFromClassKey_ = false;
}

int Mailslot::findStation(const std::string& name) const {
  for (size_t i = 0; i < config_.stations.size(); ++i)
    if (config_.stations[i].name == name) return static_cast<int>(i);
  return -1;
}

bool Mailslot::sendTo(size_t station, const u8* data, u32 length) {
  u8 buffer[kReceiverMax + kEnvelopeMax];
  u8* const envelope = buffer + kReceiverMax;
  size_t n = 0;
  envelope[n++] = kMagic;
  envelope[n++] = kVersion;
  envelope[n++] = static_cast<u8>(config_.computerName.size());
  std::memcpy(envelope + n, config_.computerName.data(), config_.computerName.size());
  n += config_.computerName.size();
  envelope[n++] = static_cast<u8>(slotName_.size());
  std::memcpy(envelope + n, slotName_.data(), slotName_.size());
  n += slotName_.size();
  // Pre-incremented for every datagram, so a workgroup send gives each receiver a different
  // number.
  PutU64(envelope + n, ++sequence_);
  PutU64(envelope + n + 8, start_);
  PutU64(envelope + n + 16, peers_[station].start);
  n += kNumbersSize;
  std::memcpy(envelope + n, data, length);
  n += length;
  const u8* tagged = PrefixReceiver(envelope, config_.stations[station].name);
  const u8* key = peers_[classKey_ ? station : self_].key;
  // The tag covers the receiver prefix, which is not sent: each receiver rebuilds it from its own
  // name, so a datagram replayed to another station fails.
  PutU64(envelope + n, SipHash24(key, tagged, static_cast<size_t>(envelope + n - tagged)));
  n += kTagSize;
  const sockaddr_in a = SocketAddress(config_.stations[station].ipv4, config_.port);
  return sendto(fd_, envelope, n, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) == static_cast<ssize_t>(n);
}

bool Mailslot::Write(const std::string& path, const u8* data, u32 length) {
  std::string host, name;
  if (fd_ < 0 || length == 0 || length > kMailslotMessageMax || !SplitMailslotPath(path, host, name)) return false;
  if (name != slotName_) return false;
  if (host == config_.workgroup) {
    bool all = true;
    // sendTo is evaluated first so every station is tried even after a failure; this station is
    // one of them.
    for (size_t i = 0; i < config_.stations.size(); ++i) all = sendTo(i, data, length) && all;
    return all;
  }
  const int station = findStation(host);
  return station >= 0 && sendTo(static_cast<size_t>(station), data, length);
}

void Mailslot::drop(const char* reason) {
  if (onDrop) onDrop(reason);
}

bool Mailslot::tagMatches(const Tagging& t, const u8 key[16]) const {
  u8 buffer[kReceiverMax + kEnvelopeMax];
  std::memcpy(buffer + kReceiverMax, t.data, t.size);
  // The copy is prefixed with this station's own name, so only datagrams tagged for this receiver
  // match.
  const u8* tagged = PrefixReceiver(buffer + kReceiverMax, config_.computerName);
  return SipHash24(key, tagged, static_cast<size_t>(buffer + kReceiverMax + t.size - tagged)) == t.tag;
}

bool Mailslot::accept(const u8* d, size_t size, u32 fromIp, u16 fromPort) {
  if (size < 3 || d[0] != kMagic || d[1] != kVersion) return drop("not a mailslot datagram"), false;
  size_t at = 2;
  const size_t nameLength = d[at++];
  if (nameLength == 0 || nameLength > kStationNameMax || at + nameLength + 1 > size)
    return drop("truncated datagram"), false;
  const std::string sender(reinterpret_cast<const char*>(d + at), nameLength);
  at += nameLength;
  const size_t slotLength = d[at++];
  // The + 1 requires at least one message byte, so an empty message counts as truncated.
  if (at + slotLength + kNumbersSize + 1 + kTagSize > size) return drop("truncated datagram"), false;
  const std::string slot(reinterpret_cast<const char*>(d + at), slotLength);
  at += slotLength;
  const u64 sequence = GetU64(d + at), senderStart = GetU64(d + at + 8), echo = GetU64(d + at + 16);
  at += kNumbersSize;
  const size_t messageLength = size - kTagSize - at;
  if (messageLength > kMailslotMessageMax) return drop("datagram too long"), false;
  // A student's own key signs what it sends; a class key holder signs with
  // the receiver's key, which a holder of the class key alone can check.
  const int station = findStation(sender);
  const Tagging t{d, size - kTagSize, GetU64(d + size - kTagSize)};
  // With the class key, a known sender's key is tried first; otherwise, or when that fails, this
  // station's key must match.
  const bool bySender = classKey_ && station >= 0 && tagMatches(t, peers_[static_cast<size_t>(station)].key);
  if (!bySender && !tagMatches(t, peers_[self_].key)) return drop("bad tag"), false;
  // Slot and address are checked only after the tag, so an authentic datagram for another slot is
  // reported as other mailslot.
  if (slot != slotName_) return drop("other mailslot"), false;
  const StationAddress* address = station >= 0 ? &config_.stations[static_cast<size_t>(station)] : nullptr;
  // Every station sends from the configured port, so another source port is dropped even from the
  // right address.
  if (!address || address->ipv4 != fromIp || fromPort != config_.port) return drop("unknown sender address"), false;
  Peer& peer = peers_[static_cast<size_t>(station)];
  // The first datagram from a peer is taken whatever its number; later ones must exceed the last
  // one taken.
  if (peer.heard && sequence <= peer.sequence) return drop("replayed datagram"), false;
  peer.heard = true;
  peer.sequence = sequence;
  peer.start = senderStart;
  // Once a datagram echoes this opening's start_, later ones from that peer count as fresh. Create
  // draws a new start_ and rebuilds peers_, so traffic recorded earlier echoes a stale start.
  peer.fresh = peer.fresh || echo == start_;
  pending_.assign(d + at, d + at + messageLength);
  pendingSender_ = sender;
  pendingFresh_ = peer.fresh;
  // True whenever the tag matched this station's key, including a class key holder's datagrams to
  // itself.
  pendingFromClassKey_ = !bySender || static_cast<size_t>(station) == self_;
  hasPending_ = true;
  return true;
}

u32 Mailslot::NextSize() {
  while (fd_ >= 0 && !hasPending_) {
    u8 buffer[kEnvelopeMax + 1];
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    // MSG_TRUNC makes recvfrom return the full datagram length, so anything above kEnvelopeMax is
    // detected and dropped instead of cut short.
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0) break;
    if (static_cast<size_t>(n) > kEnvelopeMax) {
      drop("datagram too long");
      continue;
    }
    accept(buffer, static_cast<size_t>(n), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
  }
  // Nothing is consumed here: repeated calls report the same size until Read takes the message.
  return hasPending_ ? static_cast<u32>(pending_.size()) : kMailslotNoMessage;
}

bool Mailslot::Read(u8* buffer, u32 capacity, u32& length, std::string& sender) {
  // A too-small buffer leaves the message pending, and it holds back later ones until a large
  // enough buffer is offered.
  if (NextSize() == kMailslotNoMessage || pending_.size() > capacity) return false;
  std::memcpy(buffer, pending_.data(), pending_.size());
  length = static_cast<u32>(pending_.size());
  sender = pendingSender_;
  lastFresh_ = pendingFresh_;
  lastFromClassKey_ = pendingFromClassKey_;
  hasPending_ = false;
  return true;
}

}  // namespace plat
