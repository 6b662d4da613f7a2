/*
 * Checks the interface base's set-up and text handling. The machine folder and identity come from
 * the host INI, and PLC alarm and message texts come from a table that msgbind links from a text
 * source. PLC alarms and messages are raised and cleared from bit arrays through the command
 * interface. Configure writes the INI and, unless told not to, writes and links the text source;
 * Setup then reads both through a configuration rooted at the Host section. As the tests show,
 * each Setup clears the ready halves and the PLC bits already seen.
 */
#include "axis_sim/ac_interface_base.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/tests/base_only.h"
#include "textlinker/msgbind.h"

namespace acemu_test {
namespace {

// The '#2' and '#5' lines begin the alarm and message sections. '#tnr n' moves to text number n,
// and each braced line takes the next number, so the alarms are 0, 5 and 24 to 26 and the messages
// are 0 and 3.
constexpr const char* kPlcTexts =
    "#2 PLC alarms\r\n"
    "{EMERGENCY STOP pressed}\r\n"
    "#tnr 5\r\n"
    "{Lubrication oil level low}\r\n"
    "#tnr 24\r\n"
    "{Safety door opened}\r\n"
    "{Air pressure missing}\r\n"
    "{T\xFCr offen}\r\n"  // CP1252 u-umlaut, stored in the OEM page
    "#5 PLC messages\r\n"
    "{Reference the axes}\r\n"
    "#tnr 3\r\n"
    "{Part count reached}\r\n";

class InterfaceBase : public ::testing::Test {
 protected:
  void TearDown() override { CoFactory::DeleteInstance(); }

  // The host's INI and, unless told otherwise, the machine's PLC text table
  // linked by msgbind from its source.
  void Configure(const std::string& configPath, const std::string& machine, const std::string& language,
                 bool withTable = true) {
    std::string ini = "[Host\\AC1]\r\n";
    // Each key is written only when given, so the empty case exercises the defaults.
    if (!configPath.empty()) ini += "AcConfigPath=" + configPath + "\r\n";
    if (!machine.empty()) ini += "MachineName=" + machine + "\r\n";
    if (!language.empty()) ini += "Language=" + language + "\r\n";
    dir_.Write("host.ini", ini);
    if (!withTable) return;
    std::filesystem::create_directories(dir_.Path() + machine);
    // The source is named 0, then the language, then .PTL, inside the machine folder; the link
    // must return 1 for the test to go on.
    std::string source = dir_.Write(machine + "/0" + language + ".PTL", kPlcTexts);
    ASSERT_EQ(TxtLinkText(source.c_str(), nullptr), 1);
  }

  void Setup(const char* name = "AC1", const char* target = "", bool withCommands = true) {
    CoConfiguration root(&store_, "Host");
    // A failed ASSERT here only returns from this helper; the calling test keeps running.
    ASSERT_TRUE(ac_.Setup(root, name, target, "", "", withCommands ? &cmd_ : nullptr, nullptr, nullptr, nullptr,
                          nullptr, &texts_, &log_));
  }

  std::string Folder() const { return Win(dir_.Path()); }

  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  HostTexts texts_;
  HostLog log_;
  BaseOnly ac_;
};

// A trailing backslash in the configuration path is not doubled, and with both keys missing the
// folder is a lone backslash.
TEST_F(InterfaceBase, MachineFolderJoinsConfigurationFolderAndMachineName) {
  struct Case {
    std::string configPath, machine, folder;
  } cases[] = {
      {"C:\\AC\\", "M1", "C:\\AC\\M1"},
      {"C:\\AC", "M1", "C:\\AC\\M1"},
      {"", "", "\\"},
  };
  for (const Case& c : cases) {
    // No table is linked, since only the folder is under test.
    Configure(c.configPath, c.machine, "DT", false);
    Setup();
    EXPECT_EQ(ac_.GetMachineFolder(), c.folder) << c.configPath;
  }
}

TEST_F(InterfaceBase, IdentityAndConfigurationTexts) {
  Configure(Folder(), "M1", "DT-LONGER", false);
  Setup("AC1", "Target");
  EXPECT_EQ(ac_.Language(), "DT-LONG");  // 7 characters
  EXPECT_TRUE(ac_.NotifyTarget());
  Setup("An-instance-name-of-25ch", "Target");
  EXPECT_STREQ(ac_.GetInstanceName(), "An-instance-name-of");  // 19 characters

  CoConfiguration root(&store_, "Host");
  // Without a command interface NotifyTarget is false even with a target, and with one it is false
  // for an empty target.
  ac_.Setup(root, "AC1", "Target", "", "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(ac_.NotifyTarget());  // no command interface to post to
  ac_.Setup(root, "AC1", "", "", "", &cmd_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(ac_.NotifyTarget());
}

TEST_F(InterfaceBase, PlcTextsFromTheTableThatMsgbindBuilt) {
  Configure(Folder(), "M1", "DT");
  Setup();
  ASSERT_TRUE(ac_.HasPlcTextFile());
  // An empty log shows that the table opened.
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(ac_.GetPlcAlarmText(0), "EMERGENCY STOP pressed");
  EXPECT_EQ(ac_.GetPlcAlarmText(5), "Lubrication oil level low");
  EXPECT_EQ(ac_.GetPlcAlarmText(26), "T\xFCr offen");  // back in the ANSI page
  // A number with no text gives an error text with the number right-aligned in three places; wider
  // numbers such as 999 and 60000 are printed whole.
  EXPECT_EQ(ac_.GetPlcAlarmText(7), "ERROR PLC alarm   7");
  EXPECT_EQ(ac_.GetPlcMessageText(3), "Part count reached");
  EXPECT_EQ(ac_.GetPlcMessageText(999), "ERROR PLC message 999");
  EXPECT_EQ(ac_.GetPlcMessageText(60000), "ERROR PLC message 60000");  // past the table's end

  // Texts of any number: PLC alarms and messages from the file, the rest from the host.
  texts_.texts[908000] = "Host text";
  // GetMessageText maps 6000 + n to PLC alarm n and 7000 + n to PLC message n, so 7999 is message
  // 999. Other numbers are asked of the host with 900000 added, so 8000 becomes 908000.
  EXPECT_EQ(ac_.GetMessageText(6005), "Lubrication oil level low");
  EXPECT_EQ(ac_.GetMessageText(7003), "Part count reached");
  EXPECT_EQ(ac_.GetMessageText(7999), "ERROR PLC message 999");
  EXPECT_EQ(ac_.GetMessageText(8000), "Host text");
  // 0x704B has no host text and gives an empty string; texts_.asked records only these two host
  // lookups.
  EXPECT_EQ(ac_.GetMessageText(0x704B), "");
  EXPECT_EQ(texts_.asked, (std::vector<int>{908000, 0x704B + 900000}));

  // Close drops the table and also empties the machine folder.
  ac_.Close();
  EXPECT_FALSE(ac_.HasPlcTextFile());
  EXPECT_EQ(ac_.GetPlcAlarmText(0), "");
  EXPECT_EQ(ac_.GetMachineFolder(), "");
}

TEST_F(InterfaceBase, MissingPlcTextFileIsLoggedOnceAndGivesEmptyTexts) {
  Configure(Folder(), "M1", "EN", false);
  Setup();
  EXPECT_FALSE(ac_.HasPlcTextFile());
  // The missing table is logged once during set-up, and every text is then empty rather than an
  // error text.
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Could not open PLC text file!\n"});
  EXPECT_EQ(ac_.GetPlcAlarmText(0), "");
  EXPECT_EQ(ac_.GetMessageText(6000), "");

  // A file too short for its header is no table either.
  dir_.Write("M1/0EN.PTB", "\x08\x00");
  // The second Setup tries the two-byte file, fails on its header and logs once more.
  log_.lines.clear();
  Setup();
  EXPECT_FALSE(ac_.HasPlcTextFile());
  EXPECT_EQ(log_.lines.size(), 1u);
}

TEST_F(InterfaceBase, TheSimulatedControllerOpensNoPlcTextFile) {
  Configure(Folder(), "M1", "DT");
  // The simulated flag is set before set-up, so no table is opened and nothing is logged, even
  // though one was linked.
  ac_.simulated = true;
  Setup();
  EXPECT_FALSE(ac_.HasPlcTextFile());
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(InterfaceBase, SimulationTypeNeedsBothReadyHalves) {
  Configure(Folder(), "M1", "DT", false);
  Setup();
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerNotReady);
  // Ready needs both arguments true; one alone still leaves the controller not ready.
  ac_.SetReady(true, false);
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerNotReady);
  ac_.SetReady(true, true);
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerReady);
  Setup();  // set-up clears both halves
  EXPECT_EQ(ac_.GetSimulationType(), kAcEmuControllerNotReady);
  // Both queries answer false, and a keeps its value.
  int a = 1, b = 2;
  EXPECT_FALSE(ac_.GetExtendedInfo(0, a, b));
  EXPECT_FALSE(ac_.ReservedQuery(0, 0, 0));
  EXPECT_EQ(a, 1);
}

TEST_F(InterfaceBase, PlcAlarmBitsRaiseAndClearTheirAlarms) {
  Configure(Folder(), "M1", "DT");
  Setup();
  u8 bits[kPlcBitBytes] = {};
  // 0x05 sets bits 0 and 2 of byte 3, which are PLC alarms 24 and 26. They are raised as 6024 and
  // 6026 with class 200.
  bits[3] = 0x05;
  EXPECT_TRUE(ac_.UpdatePlcAlarms(bits));
  EXPECT_EQ(cmd_.alarms, (std::vector<Alarm>{{"AC1_PLC", 200, 6024, "Safety door opened", 0, 0},
                                             {"AC1_PLC", 200, 6026, "T\xFCr offen", 0, 0}}));
  cmd_.alarms.clear();
  EXPECT_FALSE(ac_.UpdatePlcAlarms(bits));  // nothing changed
  EXPECT_TRUE(cmd_.alarms.empty());

  // Byte 3 becoming 0x01 clears alarm 26, shown with a fifth field of 1 and no text. Bit 7 of byte
  // 31 is alarm 8 × 31 + 7 = 255, which has no table text.
  bits[3] = 0x01;
  bits[31] = 0x80;
  EXPECT_TRUE(ac_.UpdatePlcAlarms(bits));
  EXPECT_EQ(cmd_.alarms, (std::vector<Alarm>{{"AC1_PLC", 200, 6026, "", 1, 0},
                                             {"AC1_PLC", 200, 6255, "ERROR PLC alarm 255", 0, 0}}));
  cmd_.alarms.clear();
  std::fill(bits, bits + kPlcBitBytes, 0);
  // The result is true only when some bit rose, so a pure clearing returns false even though
  // alarms are sent.
  EXPECT_FALSE(ac_.UpdatePlcAlarms(bits));  // only falling bits
  EXPECT_EQ(cmd_.alarms, (std::vector<Alarm>{{"AC1_PLC", 200, 6024, "", 1, 0}, {"AC1_PLC", 200, 6255, "", 1, 0}}));
}

TEST_F(InterfaceBase, PlcMessageBitsUseTheirOwnCopyAndClass) {
  Configure(Folder(), "M1", "DT");
  Setup();
  u8 alarms[kPlcBitBytes] = {}, messages[kPlcBitBytes] = {};
  alarms[0] = 0x01;
  // 0x09 sets message bits 0 and 3, raised as 7000 and 7003 with class 300. The alarm bit set
  // above has no effect on the message copy.
  messages[0] = 0x09;
  ac_.UpdatePlcAlarms(alarms);
  cmd_.alarms.clear();
  ac_.UpdatePlcMessages(messages);
  EXPECT_EQ(cmd_.alarms, (std::vector<Alarm>{{"AC1_PLC", 300, 7000, "Reference the axes", 0, 0},
                                             {"AC1_PLC", 300, 7003, "Part count reached", 0, 0}}));

  // Set-up forgets the bits seen: the same bits raise again.
  Setup();
  cmd_.alarms.clear();
  ac_.UpdatePlcMessages(messages);
  EXPECT_EQ(cmd_.alarms.size(), 2u);
}

TEST_F(InterfaceBase, WithoutCommandInterfaceNothingIsRaisedButBitsAreKept) {
  Configure(Folder(), "M1", "DT");
  // Without a command interface nothing is raised, yet the bits are remembered, so the identical
  // second update returns false.
  Setup("AC1", "", false);
  u8 bits[kPlcBitBytes] = {};
  bits[0] = 0x02;
  EXPECT_TRUE(ac_.UpdatePlcAlarms(bits));
  EXPECT_FALSE(ac_.UpdatePlcAlarms(bits));
  EXPECT_TRUE(cmd_.alarms.empty());
}

}  // namespace
}  // namespace acemu_test
