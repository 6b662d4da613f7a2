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

// Station 3 is a bare socket that captures a real envelope of station 1;
// the copy then arrives from the wrong address, cut, altered, or twice.
TEST(MailslotSecurityTest, ForgedTruncatedAndReplayedDatagramsAreDropped) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, two;
  ASSERT_TRUE(one.Create(Workgroup(3, 1, port), "ORIK_NLV"));
  ASSERT_TRUE(two.Create(Workgroup(3, 2, port), "ORIK_NLV"));
  std::vector<std::string> drops;
  two.onDrop = [&](const char* reason) { drops.push_back(reason); };
  RawStation three(StationIp(3), port);
  ASSERT_GE(three.fd, 0);
  Send(one, "\\\\ST3\\MAILSLOT\\ORIK_NLV", "\x01\x37 command");
  const std::string envelope = three.receive();
  ASSERT_FALSE(envelope.empty());

  std::string altered = envelope;
  altered[altered.size() - 12] ^= 1;
  for (const std::string& bad : {envelope, envelope.substr(0, envelope.size() - 1), envelope.substr(0, 5), altered,
                                 std::string("K")})
    three.send(StationIp(2), port, bad);
  EXPECT_TRUE(Drain(two).empty());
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

TEST(MailslotSecurityTest, AnotherClassroomKeyIsNotHeard) {
  const u16 port = kmx_test::FreeUdpPort();
  plat::Mailslot one, two;
  ASSERT_TRUE(one.Create(Workgroup(2, 1, port, "other key"), "ORIK_NLV"));
  ASSERT_TRUE(two.Create(Workgroup(2, 2, port), "ORIK_NLV"));
  Send(one, "\\\\ST2\\MAILSLOT\\ORIK_NLV", "x");
  EXPECT_TRUE(Drain(two).empty());
  plat::Mailslot keyless;
  EXPECT_FALSE(keyless.Create(Workgroup(2, 1, port, ""), "ORIK_NLV"));
}

TEST(NetworkConfigTest, ReadsTheWorkgroupFromTheProfile) {
  plat_test::TempDir dir;
  const struct {
    const char* profile;
    plat::NetworkConfigError error;
  } cases[] = {
      {"[Network]\r\nComputerName=st2\r\nWorkgroup=class\r\nPort=5000\r\nClassroomKey=k\r\n"
       "[Workgroup]\r\nST1=127.0.0.2\r\nst2 = 127.0.0.3\r\nBAD=not an address\r\n",
       plat::NetworkConfigError::kNone},
      {"[Network]\r\nComputerName=ST9\r\nWorkgroup=CLASS\r\n[Workgroup]\r\nST1=127.0.0.2\r\n",
       plat::NetworkConfigError::kUnreadable},
      {"[Network]\r\nComputerName=ST1\r\n[Workgroup]\r\nST1=127.0.0.2\r\n", plat::NetworkConfigError::kNoWorkgroup},
  };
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
