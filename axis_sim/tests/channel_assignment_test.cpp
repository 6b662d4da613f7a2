/*
 * Checks how the base turns the machine's INI keys and its machine-data file into the channel
 * count, per-slot axis names, types and availability masks in the variable dictionary. It also
 * checks how the base then keeps channel activity, deferred mode requests and machining time in
 * those variables. Each test calls Setup, which writes the files, defines the AC1 instance and
 * runs the base's setup on a simulated BaseOnly. Some tests call Setup twice to re-read changed
 * files on the same controller.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/BASE/core/covaraccess.h"
#include "axis_sim/ac_clock.h"
#include "axis_sim/tests/base_only.h"

namespace acemu_test {
namespace {

// A host whose INI names machine `machine` under instance AC1, with `machineKeys`
// in the machine's node and `paramKeys` in its AxisParams0 node, and the
// machine-data file AcConfigPath\<machine>.MSD holding `msd`.
class ChannelAssignment : public ::testing::Test {
 protected:
  // Deletes the factory singleton so each test gets a fresh one. It also clears the time source,
  // whose lambda in the machining-time test captures a local by reference and would dangle after
  // that test.
  void TearDown() override {
    CoFactory::DeleteInstance();
    AcSetTimeSource({});
  }

  void Setup(const std::string& machine, const std::string& machineKeys, const std::string& paramKeys,
             const std::string& msd, bool withVars = true) {
    // Keys are joined with CRLF line ends, and Win turns the folder path into backslashes so that
    // AcConfigPath reads as a Windows path.
    dir_.Write("host.ini", "[Host\\AC1]\r\nAcConfigPath=" + Win(dir_.Path()) + "\r\nMachineName=" + machine +
                               "\r\n[Host\\AC1\\" + machine + "]\r\n" + machineKeys + "[Host\\AC1\\" + machine +
                               "\\AxisParams0]\r\n" + paramKeys);
    dir_.Write(machine + ".msd", msd);
    vars_.Define("AC1");
    CoConfiguration root(&store_, "Host");
    ac_.simulated = true;
    ac_.Setup(root, "AC1", "", "", "", &cmd_, nullptr, nullptr, nullptr, withVars ? &vars_ : nullptr, nullptr,
              &log_);
  }

  // Declared before store_, which is built from dir_.Path() and so needs the folder to exist first
  // in member order.
  TempFolder dir_;
  IniConfigStore store_{dir_.Path() + "host.ini"};
  HostCommands cmd_;
  HostVariables vars_;
  HostLog log_;
  BaseOnly ac_;
};

TEST_F(ChannelAssignment, ConnectedSlotsGetNamesTypesAndAvailability) {
  Setup("Mill1", "NcChannels=2\r\nBelowRotationAxis=4\r\nBelowRotationAxis1=7\r\n",
        "Axis1=Y1\r\nDiam2=1\r\nAxis7=SP\r\n",
        "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection01=1\r\nAxisConnection02=2\r\n"
        "AxisConnection06=3\r\nAxisConnection07=4\r\nAxisConnection10=5\r\nAxisConnection14=6\r\n"
        "AxisConnection15=7\r\nAxisConnection03=16\r\n"
        "[Channel1]\r\nAxisConnection00=0\r\n");
  EXPECT_EQ(ac_.ChannelCount(), 2);
  EXPECT_EQ(vars_.Int("AC1.NcChannels"), 2);
  // Slots 1 and 7 take their names from Axis1 and Axis7 in AxisParams0. Slot 6 is S1 here because
  // slot 7 is connected in channel 0, unlike channel 1 below.
  struct Slot {
    int slot;
    const char* name;
    int type;
  } slots[] = {{0, "X", 1},  {1, "Y1", 1}, {2, "Z", 0},  {6, "S1", 2},
               {7, "SP", 2}, {10, "A", 3}, {14, "X2", 1}, {15, "Y2", 1}};
  for (const Slot& s : slots) {
    EXPECT_EQ(vars_.Text("AC1.AxisName", 0, s.slot), s.name) << s.slot;
    EXPECT_EQ(vars_.Int("AC1.AxisParameter", 0, s.slot), s.type) << s.slot;
    EXPECT_EQ(ac_.AxisNames(0)[static_cast<size_t>(s.slot)], s.name);
  }
  EXPECT_EQ(vars_.Text("AC1.AxisName", 0, 3), "");  // connection 16 is no connection
  // Slots 14 and 15 are connected but never available.
  EXPECT_EQ(vars_.Int("AC1.AvailableChannelAxis", 0), (1 << 0) | (1 << 1) | (1 << 2) | (1 << 6) | (1 << 7) | (1 << 10));
  EXPECT_EQ(vars_.Int("AC1.BelowRotationAxis", 0), 4);
  EXPECT_EQ(vars_.Int("AC1.BelowRotationAxis", 1), 7);

  // Channel 1: slot 7 unconnected, so slot 6 is named "S".
  EXPECT_EQ(vars_.Int("AC1.AvailableChannelAxis", 1), 1);
  EXPECT_EQ(vars_.Text("AC1.AxisName", 1, 6), "S");
  EXPECT_EQ(ac_.AxisNames(1)[6], "S");
  EXPECT_EQ(vars_.Text("AC1.AxisName", 2, 0), "");  // channel 2 is not configured
}

TEST_F(ChannelAssignment, LatheSlotZeroIsADiameterAxisUnlessConfigured) {
  const std::string msd = "[Channel0]\r\nAxisConnection00=0\r\nAxisConnection06=1\r\n";
  Setup("turn-1", "", "", msd);
  EXPECT_EQ(vars_.Int("AC1.AxisParameter", 0, 0), 0);
  EXPECT_EQ(vars_.Text("AC1.AxisName", 0, 6), "S");  // slot 7 is not connected

  Setup("Turn-1", "", "Diam0=0\r\n", msd);
  EXPECT_EQ(vars_.Int("AC1.AxisParameter", 0, 0), 1);
}

TEST_F(ChannelAssignment, ChannelCountIsOneByDefaultAndAtMostThree) {
  Setup("M", "", "", "");
  EXPECT_EQ(ac_.ChannelCount(), 1);
  // A count above 3 is cut to 3, and without a log line, as the empty log checks.
  Setup("M", "NcChannels=7\r\n", "", "");
  EXPECT_EQ(ac_.ChannelCount(), 3);
  EXPECT_TRUE(log_.lines.empty());

  // With a count of 0 no channel table is read: the base logs the message once, publishes
  // NcChannels as 0 and leaves slot 0 of channel 0 unnamed despite the file's connection.
  Setup("M", "NcChannels=0\r\n", "", "[Channel0]\r\nAxisConnection00=0\r\n");
  EXPECT_EQ(ac_.ChannelCount(), 0);
  EXPECT_EQ(vars_.Int("AC1.NcChannels"), 0);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"Channel assignment table could not be found!!!"});
  EXPECT_EQ(vars_.Text("AC1.AxisName", 0, 0), "");
}

TEST_F(ChannelAssignment, WithoutVariablesNothingIsRead) {
  // Without a variable dictionary the count keeps its default of 1, even though the INI asks for
  // 2.
  Setup("M", "NcChannels=2\r\n", "", "", false);
  EXPECT_EQ(ac_.ChannelCount(), 1);
}

TEST_F(ChannelAssignment, IdleChannelLetsDeferredModeRequestsGo) {
  Setup("M", "NcChannels=3\r\n", "", "");
  CoSetVar(&vars_, "AC1.NcRun", 1, 1);
  ac_.UpdateChannelActive(1);
  EXPECT_EQ(vars_.Int("AC1.ChannelActive", 1), 1);
  EXPECT_TRUE(ac_.IsAnyChannelActive());

  // These are deferred mode requests for channels 0 and 2. Once channel 1 goes idle and no channel
  // is active, the base sends each request with value channel + mode × 65536 in channel order
  // (channel 2, mode 1 gives 65538) and resets the request to -1.
  ac_.PendingMode(0) = 4;
  ac_.PendingMode(2) = 1;
  CoSetVar(&vars_, "AC1.NcStop", 1, 1);
  ac_.UpdateChannelActive(1);
  EXPECT_EQ(vars_.Int("AC1.ChannelActive", 1), 0);
  EXPECT_FALSE(ac_.IsAnyChannelActive());
  EXPECT_EQ(ac_.sent, (std::vector<BaseOnly::Sent>{{0x6815, 0 + 4 * 65536, {}}, {0x6815, 2 + 1 * 65536, {}}}));
  EXPECT_EQ(ac_.PendingMode(0), -1);
  EXPECT_EQ(ac_.PendingMode(2), -1);
}

TEST_F(ChannelAssignment, AvailableAxesAreSentWithoutTheSpindleSlots) {
  Setup("M", "", "", "");
  CoSetVar(&vars_, "AC1.AvailableChannelAxis", 0, (1 << 0) | (1 << 2) | (1 << 7));
  ac_.SendAvailableChannelAxes(0);
  EXPECT_EQ(ac_.sent, (std::vector<BaseOnly::Sent>{{0x6800, 0, {0, 0, 2, 0}}}));
}

TEST_F(ChannelAssignment, MachiningTimeRunsWhileTheChannelMachines) {
  AcTime now{1000, 500};
  AcSetTimeSource([&] { return now; });
  Setup("M", "", "", "");
  ac_.UpdateMachiningTime(0);  // clock not started: nothing
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 0), 0);

  ac_.SendACCommand(0x6814, 0, 0, nullptr);  // NC start
  CoSetVar(&vars_, "AC1.NcRun", 0, 1);
  // The time is kept in seconds and milliseconds: 12 s and 345 ms after the start give 1234.5
  // hundredths, rounded half up to 1235.
  now = {1012, 845};  // 12.345 s later
  ac_.UpdateMachiningTime(0);
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 0), 1235);  // hundredths, half up

  // Stopped: the time stands; the clock start stays where it was.
  CoSetVar(&vars_, "AC1.NcStop", 0, 1);
  now = {1020, 0};
  ac_.UpdateMachiningTime(0);
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 0), 1235);

  // A start while running keeps the time and only restarts the clock.
  CoSetVar(&vars_, "AC1.NcStop", 0, 0);
  ac_.SendACCommand(0x6814, 0, 0, nullptr);
  // The start at 1020.000 restarted the clock, so one second later adds 100 hundredths: 1235 + 100
  // = 1335.
  now = {1021, 0};
  ac_.UpdateMachiningTime(0);
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 0), 1335);

  // A start of an idle channel begins again at 0.
  CoSetVar(&vars_, "AC1.NcRun", 0, 0);
  ac_.SendACCommand(0x6814, 0 + (5 << 16), 0, nullptr);
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 0), 0);
  ac_.SendACCommand(0x6814, 3, 0, nullptr);  // no such channel: ignored

  ac_.AddMachiningTime(1, 0.004);
  EXPECT_EQ(vars_.Int("AC1.Bearbeitungszeit", 1), 0);
}

}  // namespace
}  // namespace acemu_test
