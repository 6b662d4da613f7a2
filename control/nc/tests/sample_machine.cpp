/*
 * Loads the machine data generated into the build's SAMPLE/MACHINE folder through the real loader
 * and makes the channel ready; teardown frees the channel run before the base fixture's own
 * teardown.
 */
#include "control/nc/tests/sample_machine.h"

#include <cstdlib>

#include "testsupport/sample_channel.h"

void SampleMachineTest::SetUp() {
  DataFilesTest::SetUp();
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string sample = std::string(bin) + "/SAMPLE/MACHINE/";
  SetFolders(sample, sample, Dir("mach"));
  ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;
  kmx_test::MakeChannelReady();
}

void SampleMachineTest::TearDown() {
  kmx_test::FreeChannelRun();
  DataFilesTest::TearDown();
}
