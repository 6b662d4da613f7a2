/*
 * Tests plat::Mailslot, which carries datagrams between the stations of a workgroup configuration,
 * addressed as \\STn\MAILSLOT\name for one station or \\class\mailslot\name for all of them.
 * Receivers poll NextSize and Read, and each datagram a receiver discards is reported through
 * onDrop with a reason string. The security tests capture genuine envelopes with bare sockets
 * (RawStation) at a station's address and resend them cut, altered, redirected or repeated, then
 * compare the drop reasons in order. Further tests cover freshness, class and student keys, long
 * station names, reading the network settings and SipHash24.
 */
#include "platform/sys/mailslot.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/tests/tempdir.h"
#include "testsupport/workgroup.h"

namespace {

using kmx_test::RawStation;
using kmx_test::StationIp;
using kmx_test::Workgroup;

struct Received {
  std::string bytes;
  std::string sender;
};

// Reads until NextSize reports no waiting message or a Read fails, pairing each message's bytes
// with the sender name Read reports; the buffer holds the largest message Write accepts.
std::vector<Received> Drain(plat::Mailslot& slot) {
  std::vector<Received> out;
  u8 buffer[plat::kMailslotMessageMax];
  u32 length = 0;
  std::string sender;
  while (slot.NextSize() != plat::kMailslotNoMessage && slot.Read(buffer, sizeof buffer, length, sender))
    out.push_back({std::string(reinterpret_cast<char*>(buffer), length), sender});
  return out;
}

bool Send(plat::Mailslot& slot, const std::string& path, const std::string& bytes) {
  return slot.Write(path, reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
}

class MailslotTest : public ::testing::Test {
 protected:
  // Each slot becomes station STn of a three-station workgroup; the lower-case mailslot name still
  // receives paths spelled ORIK_NLV, so names match regardless of case.
  void SetUp() override {
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(slot[n - 1].Create(Workgroup(3, n, port), "orik_nlv")) << n;
      slot[n - 1].onDrop = [this](const char* reason) { drops.push_back(reason); };
    }
  }
  u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot slot[3];
  std::vector<std::string> drops;
};

TEST_F(MailslotTest, BroadcastReachesEveryStationAndANameReachesOne) {
  // The class path reaches every station, the sender included, while a station name reaches only
  // that station; both forms match regardless of case and accept either kind of slash.
  EXPECT_TRUE(Send(slot[0], "\\\\class\\mailslot\\ORIK_NLV", "hello all"));
  EXPECT_TRUE(Send(slot[0], "//ST3/MAILSLOT/ORIK_NLV", "only three"));
  for (int n = 0; n < 3; ++n) {
    const std::vector<Received> got = Drain(slot[n]);
    ASSERT_EQ(got.size(), n == 2 ? 2u : 1u) << n;
    EXPECT_EQ(got[0].bytes, "hello all");
    EXPECT_EQ(got[0].sender, "ST1");
    if (n == 2) {
      EXPECT_EQ(got[1].bytes, "only three");
    }
  }
  EXPECT_TRUE(drops.empty());
}

TEST_F(MailslotTest, EqualMessagesSentTwiceBothArrive) {
  Send(slot[1], "\\\\ST1\\MAILSLOT\\ORIK_NLV", std::string("\x02\x97\x10\x00", 4));
  Send(slot[1], "\\\\ST1\\MAILSLOT\\ORIK_NLV", std::string("\x02\x97\x10\x00", 4));
  EXPECT_EQ(Drain(slot[0]).size(), 2u);
}

TEST_F(MailslotTest, WritesThatCannotBeDeliveredFail) {
  // Rejected: an unknown station, another mailslot name, a non-MAILSLOT path, a path without the
  // leading double backslash, an empty message and one byte over kMailslotMessageMax; exactly
  // kMailslotMessageMax bytes is accepted and arrives intact.
  const std::string big(plat::kMailslotMessageMax + 1, 'x');
  const struct {
    const char* path;
    std::string bytes;
  } cases[] = {
      {"\\\\NOBODY\\MAILSLOT\\ORIK_NLV", "x"},  // no such station
      {"\\\\ST2\\MAILSLOT\\OTHER", "x"},        // another mailslot
      {"\\\\ST2\\PIPE\\ORIK_NLV", "x"},         // not a mailslot path
      {"ST2\\MAILSLOT\\ORIK_NLV", "x"},
      {"\\\\ST2\\MAILSLOT\\ORIK_NLV", ""},
      {"\\\\ST2\\MAILSLOT\\ORIK_NLV", big},
  };
  for (const auto& c : cases) EXPECT_FALSE(Send(slot[0], c.path, c.bytes)) << c.path << " " << c.bytes.size();
  std::string full(plat::kMailslotMessageMax, 'y');
  EXPECT_TRUE(Send(slot[0], "\\\\ST2\\MAILSLOT\\ORIK_NLV", full));
  const std::vector<Received> got = Drain(slot[1]);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, full);
}

// Captures what `from` sends to station `to` with a bare socket at that
// station's address; the station's mailslot opens afterwards.
std::vector<std::string> Capture(plat::Mailslot& from, int to, u16 port, const std::vector<std::string>& messages) {
  // The socket is bound before anything is sent, so it already holds station to's address and port
  // when each datagram arrives; receive returns the envelope as it travelled.
  RawStation at(StationIp(to), port);
  std::vector<std::string> out;
  for (const std::string& m : messages) {
    Send(from, "\\\\ST" + std::to_string(to) + "\\MAILSLOT\\ORIK_NLV", m);
    out.push_back(at.receive());
  }
  return out;
}

// A bare socket at station 3's address sends a real envelope of station 1
// for station 2: from the wrong address, cut, altered; then from station
// 1's own address once and twice.
TEST(MailslotSecurityTest, ForgedTruncatedAndReplayedDatagramsAreDropped) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, two;
  ASSERT_TRUE(one.Create(Workgroup(3, 1, port), "ORIK_NLV"));
  const std::string envelope = Capture(one, 2, port, {"\x01\x37 command"})[0];
  ASSERT_FALSE(envelope.empty());
  ASSERT_TRUE(two.Create(Workgroup(3, 2, port), "ORIK_NLV"));
  std::vector<std::string> drops;
  two.onDrop = [&](const char* reason) { drops.push_back(reason); };
  RawStation three(StationIp(3), port);
  ASSERT_GE(three.fd, 0);

  std::string altered = envelope;
  // Flips the lowest bit of the twelfth byte from the end, which the receiver reports as a bad
  // tag.
  altered[altered.size() - 12] ^= 1;
  // Five datagrams in order: the genuine envelope from station 3's address, the envelope one byte
  // short, only its first five bytes, the altered copy and a single byte.
  for (const std::string& bad : {envelope, envelope.substr(0, envelope.size() - 1), envelope.substr(0, 5), altered,
                                 std::string("K")})
    three.send(StationIp(2), port, bad);
  EXPECT_TRUE(Drain(two).empty());
  // One reason per datagram, in send order: the source address must belong to the sender, a
  // one-byte cut still reaches the tag check and fails it, while the five-byte stub is reported as
  // truncated.
  EXPECT_EQ(drops, (std::vector<std::string>{"unknown sender address", "bad tag", "truncated datagram", "bad tag",
                                             "not a mailslot datagram"}));

  // From station 1's own address it is taken once, then it is a replay.
  one.Close();
  RawStation fakeOne(StationIp(1), port);
  ASSERT_GE(fakeOne.fd, 0);
  drops.clear();
  fakeOne.send(StationIp(2), port, envelope);
  fakeOne.send(StationIp(2), port, envelope);
  const std::vector<Received> got = Drain(two);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, "ST1");
  EXPECT_EQ(drops, std::vector<std::string>{"replayed datagram"});
}

// Genuine envelopes of station 1, sent again in ways the receiver must
// refuse: to another station, from another port, any earlier number.
TEST(MailslotSecurityTest, RedirectedAndEarlierDatagramsAreDropped) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, two, otherSlot;
  ASSERT_TRUE(one.Create(Workgroup(3, 1, port), "ORIK_NLV"));
  // The three envelopes for station 3 are captured in send order, then one for station 2; all of
  // them before their receivers exist.
  const std::vector<std::string> toThree = Capture(one, 3, port, {"first", "second", "third"});
  const std::string toTwo = Capture(one, 2, port, {"for two"})[0];
  ASSERT_TRUE(two.Create(Workgroup(3, 2, port), "ORIK_NLV"));
  std::vector<std::string> drops;
  two.onDrop = [&](const char* reason) { drops.push_back(reason); };
  one.Close();

  {
    // Port 0 binds station 1's address with a system-chosen port, so only the source port differs
    // from a genuine datagram.
    RawStation fakeOne(StationIp(1), port), otherPort(StationIp(1), 0);
    ASSERT_GE(fakeOne.fd, 0);
    ASSERT_GE(otherPort.fd, 0);
    // Reasons in order: the envelope meant for station 3 fails the tag at station 2, the other
    // source port counts as an unknown sender address, and the genuine toTwo is taken.
    fakeOne.send(StationIp(2), port, toThree[1]);  // meant for station 3
    otherPort.send(StationIp(2), port, toTwo);
    fakeOne.send(StationIp(2), port, toTwo);
    EXPECT_EQ(Drain(two).size(), 1u);
    // Every number below the last one taken is refused, not only its own.
    plat::Mailslot three;
    ASSERT_TRUE(three.Create(Workgroup(3, 3, port), "ORIK_NLV"));
    three.onDrop = [&](const char* reason) { drops.push_back(reason); };
    // Sends the last captured envelope (index 2) first; it is taken, and then indices 0 and 1 are
    // both replays although station 3 never saw them.
    for (size_t i : {2, 0, 1}) fakeOne.send(StationIp(3), port, toThree[i]);
    const std::vector<Received> got = Drain(three);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, "third");
  }
  // fakeOne has gone out of scope, leaving station 1's address free for a mailslot named OTHER on
  // the same port; its datagram reaches station 2 and is dropped as another mailslot.
  ASSERT_TRUE(otherSlot.Create(Workgroup(3, 1, port), "OTHER"));
  Send(otherSlot, "\\\\ST2\\MAILSLOT\\OTHER", "x");
  EXPECT_TRUE(Drain(two).empty());
  EXPECT_EQ(drops, (std::vector<std::string>{"bad tag", "unknown sender address", "replayed datagram",
                                             "replayed datagram", "other mailslot"}));
}

// A restarted station takes nothing recorded before as fresh, and a sender
// becomes fresh again once it has heard the new start.
TEST(MailslotSecurityTest, OnlyAFreshHandshakeMakesASenderFresh) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, three;
  ASSERT_TRUE(one.Create(Workgroup(3, 1, port), "ORIK_NLV"));
  ASSERT_TRUE(three.Create(Workgroup(3, 3, port), "ORIK_NLV"));
  // Station 1 writes before hearing from station 3, so the message is delivered but not fresh;
  // once station 1 has read station 3's register, its next two messages are fresh.
  Send(one, "\\\\ST3\\MAILSLOT\\ORIK_NLV", "unasked");
  ASSERT_EQ(Drain(three).size(), 1u);
  EXPECT_FALSE(three.lastFresh());
  Send(three, "\\\\ST1\\MAILSLOT\\ORIK_NLV", "register");
  ASSERT_EQ(Drain(one).size(), 1u);
  for (const char* m : {"accept", "key"}) {
    Send(one, "\\\\ST3\\MAILSLOT\\ORIK_NLV", m);
    ASSERT_EQ(Drain(three).size(), 1u);
    EXPECT_TRUE(three.lastFresh()) << m;
  }

  three.Close();
  // Recorded while station 3 is closed; station 3 then restarts, and station 1 closes so a bare
  // socket can resend the envelope from station 1's address.
  const std::string recorded = Capture(one, 3, port, {"key"})[0];
  ASSERT_TRUE(three.Create(Workgroup(3, 3, port), "ORIK_NLV"));
  one.Close();
  {
    RawStation fakeOne(StationIp(1), port);
    fakeOne.send(StationIp(3), port, recorded);
    ASSERT_EQ(Drain(three).size(), 1u);
    // A datagram from before the restart is still delivered but does not count as fresh.
    EXPECT_FALSE(three.lastFresh());
  }
  ASSERT_TRUE(one.Create(Workgroup(3, 1, port), "ORIK_NLV"));
  // Station 1, itself restarted, has read nothing since station 3's new start, so hello is not
  // fresh.
  Send(one, "\\\\ST3\\MAILSLOT\\ORIK_NLV", "hello");
  ASSERT_EQ(Drain(three).size(), 1u);
  EXPECT_FALSE(three.lastFresh());
  Send(three, "\\\\ST1\\MAILSLOT\\ORIK_NLV", "register");
  // Station 1 must read the register before answering; only then is its answer fresh.
  Drain(one);
  Send(one, "\\\\ST3\\MAILSLOT\\ORIK_NLV", "accept");
  ASSERT_EQ(Drain(three).size(), 1u);
  EXPECT_TRUE(three.lastFresh());
}

// ST1 holds the class key, ST2 and ST3 only their own keys, ST4 a key
// of another class.
TEST(MailslotSecurityTest, AStudentKeyReachesOnlyClassKeyHolders) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot slot[4];
  ASSERT_TRUE(slot[0].Create(Workgroup(4, 1, port), "ORIK_NLV"));
  ASSERT_TRUE(slot[1].Create(kmx_test::AsStudent(Workgroup(4, 2, port)), "ORIK_NLV"));
  ASSERT_TRUE(slot[2].Create(kmx_test::AsStudent(Workgroup(4, 3, port)), "ORIK_NLV"));
  ASSERT_TRUE(slot[3].Create(kmx_test::AsStudent(Workgroup(4, 4, port, "other class")), "ORIK_NLV"));
  std::vector<std::string> drops;
  for (auto& s : slot) s.onDrop = [&](const char* reason) { drops.push_back(reason); };
  const struct {
    int from, to;
    bool heard, fromClassKey;
  } cases[] = {
      {2, 1, true, false},  // a student to its teacher: signed with its own key
      {1, 2, true, true},   // the teacher to a student
      {1, 1, true, true},   // the teacher to itself
      {2, 2, true, true},   // a student to itself
      {2, 3, false, false},  // a classmate cannot check it
      {4, 1, false, false},  // nor can the teacher check another class
  };
  // from and to are station numbers, so slot[from - 1] sends to station to; a datagram whose tag
  // the receiver cannot check gives exactly one bad tag drop.
  for (const auto& c : cases) {
    drops.clear();
    Send(slot[c.from - 1], "\\\\ST" + std::to_string(c.to) + "\\MAILSLOT\\ORIK_NLV", "m");
    const std::vector<Received> got = Drain(slot[c.to - 1]);
    ASSERT_EQ(got.size(), c.heard ? 1u : 0u) << c.from << " to " << c.to;
    if (c.heard)
      EXPECT_EQ(slot[c.to - 1].lastFromClassKey(), c.fromClassKey) << c.from << " to " << c.to;
    else
      EXPECT_EQ(drops, std::vector<std::string>{"bad tag"});
  }
}

TEST(MailslotNameTest, AStationNameOfFifteenCharactersWorks) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::NetworkConfig a = Workgroup(2, 1, port), b = Workgroup(2, 2, port);
  // Both configurations must list station 1 under the 15-character name and station 1 must call
  // itself by it; the receiver then reports the whole name as the sender.
  for (plat::NetworkConfig* c : {&a, &b}) c->stations[0].name = "WORKSHOP-PC-001";
  a.computerName = "WORKSHOP-PC-001";
  plat::Mailslot one, two;
  ASSERT_TRUE(one.Create(a, "ORIK_NLV"));
  ASSERT_TRUE(two.Create(b, "ORIK_NLV"));
  Send(one, "\\\\ST2\\MAILSLOT\\ORIK_NLV", "long name");
  const std::vector<Received> got = Drain(two);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, "WORKSHOP-PC-001");
}

TEST(MailslotSecurityTest, AnotherClassroomKeyIsNotHeard) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, two;
  ASSERT_TRUE(one.Create(Workgroup(2, 1, port, "other key"), "ORIK_NLV"));
  ASSERT_TRUE(two.Create(Workgroup(2, 2, port), "ORIK_NLV"));
  Send(one, "\\\\ST2\\MAILSLOT\\ORIK_NLV", "x");
  EXPECT_TRUE(Drain(two).empty());
  plat::Mailslot keyless;
  // Create refuses a configuration without a classroom key, and also a student configuration whose
  // station key was cleared.
  EXPECT_FALSE(keyless.Create(Workgroup(2, 1, port, ""), "ORIK_NLV"));
  plat::NetworkConfig noStationKey = kmx_test::AsStudent(Workgroup(2, 1, port));
  noStationKey.stationKey.clear();
  EXPECT_FALSE(keyless.Create(noStationKey, "ORIK_NLV"));
}

TEST(NetworkConfigTest, ReadsTheWorkgroupFromTheProfile) {
  plat_test::TempDir dir;
  const struct {
    const char* profile;
    plat::NetworkConfigError error;
  } cases[] = {
      {"[Network]\r\nComputerName=st2\r\nWorkgroup=class\r\nPort=5000\r\nClassroomKey=k\r\nStationKey=s2\r\n"
       "[Workgroup]\r\nST1=127.0.0.2\r\nst2 = 127.0.0.3\r\nBAD=not an address\r\n",
       plat::NetworkConfigError::kNone},
      {"[Network]\r\nComputerName=ST9\r\nWorkgroup=CLASS\r\n[Workgroup]\r\nST1=127.0.0.2\r\n",
       plat::NetworkConfigError::kUnreadable},
      {"[Network]\r\nComputerName=ST1\r\n[Workgroup]\r\nST1=127.0.0.2\r\n", plat::NetworkConfigError::kNoWorkgroup},
  };
  // The first profile is complete; the second names a computer, ST9, that is missing from the
  // station list and gives kUnreadable; the third lacks Workgroup and gives kNoWorkgroup.
  for (const auto& c : cases) {
    dir.Write("WIN.INI", c.profile);
    plat::NetworkConfig config;
    EXPECT_EQ(plat::ReadNetworkConfig(config, plat_test::Win(dir / "WIN.INI")), c.error) << c.profile;
  }
  plat::NetworkConfig config;
  dir.Write("WIN.INI", cases[0].profile);
  plat::ReadNetworkConfig(config, plat_test::Win(dir / "WIN.INI"));
  EXPECT_EQ(config.computerName, "ST2");
  EXPECT_EQ(config.workgroup, "CLASS");
  EXPECT_EQ(config.port, 5000);
  EXPECT_EQ(config.key, "k");
  EXPECT_EQ(config.stationKey, "s2");
  ASSERT_EQ(config.stations.size(), 2u);
  EXPECT_EQ(config.stations[1].name, "ST2");
  EXPECT_EQ(config.stations[1].ipv4, StationIp(2));
}

TEST(SipHashTest, MatchesTheReferenceVector) {
  u8 key[16], data[15];
  for (u8 i = 0; i < 16; ++i) key[i] = i;
  for (u8 i = 0; i < 15; ++i) data[i] = i;
  EXPECT_EQ(plat::SipHash24(key, data, 15), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(plat::SipHash24(key, data, 0), 0x726fdb47dd0e0e31ULL);
}

}  // namespace
