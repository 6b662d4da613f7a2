/*
 * Sets up and drives the control's first channel for the fuzz targets. ResetRecords points the
 * project and setting folders at a project directory and the machine and program folders at the
 * scratch directory, then clears the global, channel, line-reader and setting-file state.
 * LoadSampleMachine does this for a built sample system and loads its machine data. SelectProgram
 * writes the text as the input file MAIN and selects it on channel 0; RunProgram then runs it on a
 * simulated clock. ReleaseChannel applies the blocks still sent and frees the run between inputs.
 */
#include "fuzz/control_harness.h"

#include <cstdlib>

#include "control/nc/block_executor.h"
#include "control/nc/block_record.h"
#include "control/nc/line_reader.h"
#include "control/nc/pipeline.h"
#include "control/nc/reader.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/setting_files.h"
#include "control/shell/util.h"
#include "fuzz/fuzz_util.h"
#include "platform/sys/clock.h"
#include "testsupport/sample_channel.h"

namespace kmx_fuzz {

namespace {

// A folder that cannot be set aborts the process.
void SetFolder(char* folder, const std::string& path) {
  if (!app_SetFolder(folder, path.c_str())) abort();
}

ChannelRecord& Ch() { return *g_channelTable[0]; }

// Ended only when the reader saw the end and the prepare, output and sent-block queues and channel
// 0's AC block queue are all empty.
bool Ended() {
  ChannelRecord& ch = Ch();
  return (ch.reader.readerFlags & RF_END) && ch.prepareQueue.count == 0 && ch.outputQueue.count == 0 &&
         ch.sentBlocks.count == 0 && !util_RingPeek(g_acBlockQueue[0], nullptr);
}

}  // namespace

std::string SampleDir(const char* system) { return std::string(KMX_BUILD_BIN_DIR) + "/" + system + "/"; }

void ResetRecords(const std::string& project) {
  // The folder block is allocated once and kept for later inputs.
  if (g_folderBlock == nullptr && !app_AllocFolderBlock()) abort();
  SetFolder(g_projectDir, project);
  SetFolder(g_settingDir, project);
  SetFolder(g_machineDir, ScratchDir());
  SetFolder(g_programDir, ScratchDir());
  glb_ResetForTests();
  chn_ResetForTests();
  prg_ResetLineReader();
  msd_ClearFatal();
  msd_ResetSettingFilesForTests();
}

i32 LoadSampleMachine(const char* system) {
  ResetRecords(SampleDir(system) + "MACHINE/");
  return LoadMachineData();
}

i32 LoadMachineData() {
  // A non-zero fatal code is returned as it is, and the channel is then not made ready.
  const i32 fatal = msd_LoadAll();
  if (fatal != 0) return fatal;
  kmx_test::MakeChannelReady();
  return 0;
}

void ReleaseChannel() {
  // Before the first channel exists there is nothing to release.
  if (g_channelTable[0] == nullptr) return;
  kmx_test::ApplySentBlocks();
  kmx_test::FreeChannelRun();
}

bool SelectProgram(const uint8_t* text, size_t size) {
  WriteInput("MAIN", text, size);
  // Success is a zero result from selecting "MAIN", whose name length is 4.
  return prg_SelectProgram(0, "MAIN", 4) == 0;
}

bool SelectProgram(const char* text) {
  return SelectProgram(reinterpret_cast<const uint8_t*>(text), std::char_traits<char>::length(text));
}

void RunProgram(int ticks) {
  // The reader reads for a time budget per pass: on the real clock a program
  // that loops for ever makes every pass last the whole budget. Here the
  // clock moves on at each look, which bounds a pass by a few lines instead.
  static u32 now = 0;
  plat::SetTickSource([] { return now += 10; });
  Ch().stateBits |= 0x04;
  prg_StartProgram();
  // Stops at the tick budget, when state bit 0x01 clears, or once everything has drained.
  for (int i = 0; i < ticks && (Ch().stateBits & 0x01); ++i) {
    nc_RunChannelPipelines();
    kmx_test::ApplySentBlocks();
    if (Ended()) break;
  }
  // `now` is static, so the next call's clock goes on from where this one stopped.
  plat::SetTickSource({});
}

}  // namespace kmx_fuzz
