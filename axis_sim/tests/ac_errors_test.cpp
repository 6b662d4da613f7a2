/*
 * Tests the alarm texts that ReportAcError raises. The fixture writes a host INI and a
 * machine-data file connecting slots 0, 13 and 3 to axes 0, 1 and 2, and gives three errors a host
 * text; Raised checks the fields of the single alarm and returns its text. The cases show a detail
 * suffix in parentheses after the host text, chosen by the error number and built from the value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/tests/base_only.h"

namespace acemu_test {
namespace {

class AcErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=M\r\n");
    dir_.Write("M.MSD", "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection13=1\r\nAxisConnection03=2\r\n");
    vars_.Define("AC1");
    // Host texts are keyed 900000 plus the error number; errors without one give an empty text
    // before the suffix.
    texts_.texts[900000 + 0x7029] = "Communication";
    texts_.texts[900000 + 0x7070] = "Limit";
    texts_.texts[900000 + 1000] = "Quiet";
  }
  void TearDown() override { CoFactory::DeleteInstance(); }

  // target names the receiver of events; "" sends none.
  void Setup(const char* target) {
    CoConfiguration root(&store_, "Host");
    ac_.simulated = true;
    ac_.Setup(root, "AC1", target, "", "", &cmd_, nullptr, nullptr, nullptr, &vars_, &texts_, nullptr);
  }

  // The alarm text that error `error` with `value` raises on channel 0.
  std::string Raised(int error, int value) {
    cmd_.alarms.clear();
    EXPECT_EQ(ac_.ReportAcError(error, value, 0), 0);
    EXPECT_EQ(cmd_.alarms.size(), 1u);
    if (cmd_.alarms.empty()) return "";
    const Alarm& a = cmd_.alarms[0];
    EXPECT_EQ(a.source, "AC1");
    EXPECT_EQ(a.alarmClass, 200);
    EXPECT_EQ(a.number, error);
    EXPECT_EQ(a.action, 2);
    EXPECT_EQ(a.flag, 1);
    return a.text;
  }

  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  HostVariables vars_;
  HostTexts texts_;
  BaseOnly ac_;
};

TEST_F(AcErrors, DetailSuffixes) {
  Setup("");
  struct Case {
    int error, value;
    const char* text;
  } cases[] = {
      {0x7029, 0x0302, "Communication (Invalid ACIF Msg. 3)"},
      {0x7029, 0x0107, "Communication (E0 1)"},
      {0x7032, 0x0102, " (E0 1)"},  // sub-code 2 has no text
      {0x7032, 0x0203, " (Unknowm message 2)"},
      {0x7070, 3, "Limit (D)"},  // slot 13 connected, default name
      {0x7070, 6, "Limit"},      // slot 16 does not exist
      {0x7020, 3, ""},           // slot 3 connected, but its default name is empty
      {0x7020, 0, " (X)"},
      {0x707A, 0, " (S 1)"},
      {0x7007, 0x1ABC, " (PCCOM at 1ABC)"},
      {0x7009, 0xFFFF, " (PCCOM 65535)"},  // the detail is the low 16 bits
      {0x7015, 0x1234F, " (Msg:234F)"},
      {0x7033, 7, " (FPGA 7)"},
      {0x7054, 0xAB, " (Cmd AB)"},
      {0x7055, 12, " (12)"},
      {0x706B, 40, " (L40)"},
      {0x7087, 2, " (A2)"},
      {0x704B, 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.error, c.value), c.text) << std::hex << c.error;
  EXPECT_TRUE(cmd_.events.empty());  // no target
}

// Error 1000 raises no alarm and only sends event 10 to the target; error 1004 raises both an
// alarm and an event.
TEST_F(AcErrors, ErrorThousandOnlyTellsTheTarget) {
  Setup("Panel");
  ac_.ReportAcError(1000, 0, 0);
  EXPECT_TRUE(cmd_.alarms.empty());
  EXPECT_EQ(cmd_.events, (std::vector<Event>{{"AC1", "Panel", 10, 0, 0}}));
  ac_.ReportAcError(1004, 0, 0);
  EXPECT_EQ(cmd_.alarms.size(), 1u);
  EXPECT_EQ(cmd_.events.size(), 2u);
}

TEST_F(AcErrors, AxisSuffixOfAnotherChannelOrNone) {
  Setup("");
  cmd_.alarms.clear();
  // Channel 5 does not exist, so no axis name is found for the suffix.
  ac_.ReportAcError(0x7020, 0, 5);  // no such channel: no suffix, alarm all the same
  ASSERT_EQ(cmd_.alarms.size(), 1u);
  EXPECT_EQ(cmd_.alarms[0].text, "");
}

}  // namespace
}  // namespace acemu_test
