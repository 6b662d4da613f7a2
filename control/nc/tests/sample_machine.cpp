#include "control/nc/tests/sample_machine.h"

#include <cstdlib>

#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/byte_ring.h"
#include "control/shell/util.h"

void SampleMachineTest::SetUp() {
  DataFilesTest::SetUp();
  const char* bin = std::getenv("KMX_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string sample = std::string(bin) + "/SAMPLE/MACHINE/";
  SetFolders(sample, sample, Dir("mach"));
  ASSERT_EQ(msd_LoadAll(), 0) << g_msdFatalError.context;
  alm_ResetForTest();
  util_RingResetAll();
  g_kernelChannelIndex = g_interpChannelIndex = 0;
  g_kernelChannel = g_interpChannel = g_channelTable[0];
  ChannelRecord& ch = Ch();
  alm_ResetModalState(0);
  ch.stateBits = 0x82;  // automatic mode, reset state
  ch.errorColumn = 0xFFFF;
  ch.feedOverride = 1000;
  nc_InitChannelInterpreter();
}

void SampleMachineTest::TearDown() {
  ChannelRecord& ch = Ch();
  alm_FreeChannelBlocks(0);
  prg_FreeReadAheadLines(ch.reader);
  prg_FreePendingMacroLines(ch.reader);
  for (ProgramStackEntry& level : ch.readerStack.levels) prg_CloseProgramFile(level);
  for (ProgramStackEntry& level : ch.programStack.levels) prg_CloseProgramFile(level);
  DataFilesTest::TearDown();
}
