// Setting and retentive data files: creation, layout upgrades with backups,
// save and reload, failed loads, a crash between write and rename, and a
// second running copy.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "control/shell/alarms.h"
#include "control/shell/setting_files.h"
#include "control/shell/tests/data_test_env.h"

namespace {

// The setting file is a 4-byte header, a 20480-byte block and then the channel data, which these
// tests address from 4 + 20480 onwards.
constexpr u32 kSetSize = 40628;  // one channel
// The retentive file holds a 4-byte header, the running seconds at offset 4, the PLC retain bytes
// from 1028, and reference positions as 32-bit values from 2052.
constexpr u32 kSpsSize = 2068;

// Byte 0 of the general machine data is set to 1, the single channel that kSetSize assumes.
class SettingFilesTest : public DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    g_amsd->SetB(0, 1);
  }
  std::string SetPath() { return Dir("set") + "$SET$.DAT"; }
  std::string SpsPath() { return Dir("mach") + "$SPS$.DAT"; }
  // Restarts the program's memory as machine data alone would leave it.
  void FreshMemory() {
    // Drops the open-file state and resets the records, so the next msd_OpenSettingFile takes its
    // values from disk alone.
    msd_ResetSettingFilesForTests();
    glb_ResetForTests();
    chn_ResetForTests();
    g_amsd->SetB(0, 1);
  }
};

// Builds the 4-byte file header: the version, then the mark, each as a u16.
std::vector<u8> Header(u16 version, u16 mark) {
  std::vector<u8> h(4);
  plat::PutU16(h.data(), version);
  plat::PutU16(h.data() + 2, mark);
  return h;
}

// With neither file present, both are written from memory with the current header (version 0x0E0E,
// mark 0x9EB0), and settingFlags bit 0 stays clear.
TEST_F(SettingFilesTest, MissingFilesAreCreatedFromMemory) {
  Ch().sd.setWorkLimitB(0, 123456);
  g_aset->setRunningSeconds(77);
  ASSERT_EQ(msd_OpenSettingFile(), 0);

  const std::vector<u8> set = ReadBytes(SetPath());
  ASSERT_EQ(set.size(), kSetSize);
  EXPECT_EQ(plat::GetU16(set.data()), 0x0E0E);
  EXPECT_EQ(plat::GetU16(set.data() + 2), 0x9EB0);
  // The value follows the 4-byte header and the 20480-byte block; L8 is the ninth 32-bit value, 4
  // * 8 = 32 bytes in.
  EXPECT_EQ(plat::GetI32(set.data() + 4 + 20480 + 32), 123456);  // KSET L8
  EXPECT_EQ(Ch().settingFlags & 0x01, 0);

  const std::vector<u8> sps = ReadBytes(SpsPath());
  ASSERT_EQ(sps.size(), kSpsSize);
  EXPECT_EQ(plat::GetU16(sps.data() + 2), 64);
  EXPECT_EQ(plat::GetU32(sps.data() + 4), 77u);
}

TEST_F(SettingFilesTest, SaveAndReloadRoundTrip) {
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  Ch().sd.setToolTable(3, 5, 40000);
  Ch().sd.setToolTable(6, 5, -250);
  Ch().sd.setRParam(300, 301.0);
  g_aset->setRParam(1999, -2.5);
  Ch().sd.setReferencePosition(2, -777);
  Ch().sd.plcRetain()[63] = 0x5A;
  g_aset->setRunningSeconds(3600);
  // msd_SaveAll gives 1 when it wrote the files; later tests show 0 when it refuses to write.
  ASSERT_EQ(msd_SaveAll(), 1);

  FreshMemory();
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  // The two tool-table entries set for tool 5 combine: 40000 + (-250) = 39750.
  EXPECT_EQ(Ch().sd.effectiveToolRadius(5), 39750);
  EXPECT_EQ(Ch().sd.rParam(300), 301.0);
  EXPECT_EQ(g_aset->rParam(1999), -2.5);
  EXPECT_EQ(Ch().sd.referencePosition(2), -777);
  EXPECT_EQ(Ch().sd.plcRetain()[63], 0x5A);
  EXPECT_EQ(g_aset->runningSeconds(), 3600u);
}

TEST_F(SettingFilesTest, RetentiveFileWinsOverSettingFile) {
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  // The open state is dropped first, so the files edited below are not overwritten from memory
  // before FreshMemory reloads them.
  msd_ResetSettingFilesForTests();
  // "$SET$.DAT" says 1, "$SPS$.DAT" says 2.
  std::vector<u8> set = ReadBytes(SetPath());
  // Reference position 0 lies at channel offset 0 in the setting file and at 2052 in the retentive
  // file. PLC retain byte 0 lies at channel offset 4380 and at 1028.
  plat::PutI32(set.data() + 4 + 20480, 1);
  set[4 + 20480 + 4380] = 1;
  WriteBytes(SetPath(), set);
  std::vector<u8> sps = ReadBytes(SpsPath());
  plat::PutI32(sps.data() + 2052, 2);
  sps[1028] = 2;
  WriteBytes(SpsPath(), sps);

  FreshMemory();
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  EXPECT_EQ(Ch().sd.referencePosition(0), 2);
  EXPECT_EQ(Ch().sd.plcRetain()[0], 2);
}

struct UpgradeCase {
  const char* name;
  u16 version, mark;
  u32 asetSize;
};

TEST_F(SettingFilesTest, OldSettingLayoutsAreUpgradedWithBackup) {
  // Two old layouts differ in how much of the old file belongs to the general block: 313 bytes for
  // mark 0x3268 and 10768 for version 0x0E00.
  const UpgradeCase cases[] = {{"mark 0x3268", 0x0D00, 0x3268, 313}, {"version 0x0E00", 0x0E00, 0x1111, 10768}};
  for (const UpgradeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rerunning TearDown and SetUp starts each case from fresh records.
    TearDown();
    SetUp();
    // Machine-data values everywhere, then the old file over part of them.
    for (u8& b : g_aset->bytes) b = 0xAA;
    for (u8& b : Ch().sd.bytes) b = 0xBB;
    std::vector<u8> old = Header(c.version, c.mark);
    // The old file holds 10240 bytes of 0x11, then 10184 bytes of 0x22 taken as channel data.
    // Anything the old layout lacks keeps the machine-data fills, 0xAA and 0xBB.
    old.resize(4 + 10240 + 10184, 0x11);
    std::fill(old.begin() + 4 + 10240, old.end(), 0x22);
    WriteBytes(SetPath(), old);

    ASSERT_EQ(msd_OpenSettingFile(), 0);
    EXPECT_EQ(0, std::memcmp(g_aset->bytes, old.data() + 4, c.asetSize));
    EXPECT_EQ(g_aset->bytes[c.asetSize], 0xAA);
    EXPECT_EQ(Ch().sd.bytes[10183], 0x22);
    EXPECT_EQ(Ch().sd.bytes[10184], 0xBB);
    const std::vector<u8> now = ReadBytes(SetPath());
    ASSERT_EQ(now.size(), kSetSize);
    EXPECT_EQ(plat::GetU16(now.data() + 2), 0x9EB0);
    // The rewritten file has the current size, and the channel bytes the old layout lacked carry
    // the machine-data value.
    EXPECT_EQ(now[4 + 20480 + 10184], 0xBB);
    // The backup holds the old file byte for byte.
    EXPECT_EQ(ReadBytes(Dir("set") + "$SET$.BAK"), old);
    EXPECT_EQ(Ch().settingFlags & 0x01, 0);
  }
}

// A six-byte file with an unknown header is replaced from machine data. Bit 0 of settingFlags and
// update bit 101 (word 6, mask 1 << 5) report the rebuild.
TEST_F(SettingFilesTest, UnknownSettingHeaderIsRewrittenFromMachineData) {
  Ch().sd.setSpindleSpeedMax(4321);
  const std::vector<u8> junk = {1, 2, 3, 4, 5, 6};
  WriteBytes(SetPath(), junk);
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  EXPECT_EQ(Ch().settingFlags & 0x01, 1);
  EXPECT_NE(Ch().updateBits[101 / 16] & (1 << (101 % 16)), 0);
  const std::vector<u8> now = ReadBytes(SetPath());
  ASSERT_EQ(now.size(), kSetSize);
  // Offset 48 is the thirteenth 32-bit value (4 * 12) of the channel block, where
  // setSpindleSpeedMax stored 4321.
  EXPECT_EQ(plat::GetI32(now.data() + 4 + 20480 + 48), 4321);
  EXPECT_EQ(ReadBytes(Dir("set") + "$SET$.BAK"), junk);
  // The operator is told, by an alarm that names the file and its backup.
  ASSERT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], ALARM_SYSTEM | ALARM_SETTING_FILE_DAMAGED);
  const std::string text = Ch().alarms.texts[0];
  EXPECT_NE(text.find("$SET$.DAT"), std::string::npos) << text;
  EXPECT_NE(text.find("$SET$.BAK"), std::string::npos) << text;
}

// Stored lengths beyond what an operator can type (99999.999 mm) are damage: they are set to 0 with an alarm and a backup, the rest of
// the file stays.
TEST_F(SettingFilesTest, LengthsBeyondTheTypedRangeAreDamage) {
  // 99999.999 mm in steps of 0.0001 mm: 99999.999 * 10000 = 999999990.
  constexpr i32 kLongest = 999999990;
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  // These four values lie outside plus or minus kLongest, which is where the "4 lengths" in the
  // alarm text comes from. The four set after them sit exactly on the limits and are kept.
  Ch().sd.setZeroOffsets(2, 0, INT32_MAX);
  Ch().sd.setZeroOffsets2(14, 3, -kLongest - 1);
  Ch().sd.setToolTable(8, 100, INT32_MIN);
  Ch().sd.setRotationCentre(3, kLongest + 1);
  Ch().sd.setZeroOffsets(0, 1, kLongest);
  Ch().sd.setZeroOffsets2(0, 2, -kLongest);
  Ch().sd.setToolTable(1, 0, -kLongest);
  Ch().sd.setScaleCentre(0, kLongest);
  Ch().sd.setToolTable(0, 7, INT32_MAX);  // a number, not a length
  // The save writes the out-of-range values to disk unchanged, so they are only judged when the
  // file is loaded again.
  ASSERT_EQ(msd_SaveAll(), 1);
  const std::vector<u8> damaged = ReadBytes(SetPath());

  FreshMemory();
  // Alarms are cleared so that the count below covers only this load.
  alm_ResetForTest();
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(2, 0), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets2(14, 3), 0);
  EXPECT_EQ(Ch().sd.ToolTable(8, 100), 0);
  EXPECT_EQ(Ch().sd.rotationCentre(3), 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 1), kLongest);
  EXPECT_EQ(Ch().sd.zeroOffsets2(0, 2), -kLongest);
  EXPECT_EQ(Ch().sd.ToolTable(1, 0), -kLongest);
  EXPECT_EQ(Ch().sd.scaleCentre(0), kLongest);
  EXPECT_EQ(Ch().sd.ToolTable(0, 7), INT32_MAX);
  EXPECT_EQ(ReadBytes(Dir("set") + "$SET$.BAK"), damaged);
  ASSERT_EQ(Ch().alarms.count, 1);
  EXPECT_EQ(Ch().alarms.codes[0], ALARM_SYSTEM | ALARM_SETTING_FILE_DAMAGED);
  const std::string text = Ch().alarms.texts[0];
  EXPECT_NE(text.find("$SET$.DAT damaged: 4 lengths"), std::string::npos) << text;
  EXPECT_NE(text.find("$SET$.BAK"), std::string::npos) << text;

  // The file was mended: the next start reads it without an alarm.
  FreshMemory();
  alm_ResetForTest();
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  EXPECT_EQ(Ch().alarms.count, 0);
  EXPECT_EQ(Ch().sd.zeroOffsets(0, 1), kLongest);
}

// A retentive file with version 798 and mark 64 keeps its PLC retain bytes and reference
// positions. The running counter restarts at 0, ignoring both the file's 5000 and memory's 12.
TEST_F(SettingFilesTest, OldRetentiveFileRestartsTheCounter) {
  std::vector<u8> old = Header(798, 64);
  old.resize(kSpsSize, 0);
  plat::PutU32(old.data() + 4, 5000);
  // PLC retain byte 5 lies at 1028 + 5, and reference position 1 lies at 2052 + 4.
  old[1028 + 5] = 0x44;
  plat::PutI32(old.data() + 2052 + 4, -99);
  WriteBytes(SpsPath(), old);
  g_aset->setRunningSeconds(12);

  ASSERT_EQ(msd_OpenSettingFile(), 0);
  EXPECT_EQ(g_aset->runningSeconds(), 0u);
  EXPECT_EQ(Ch().sd.plcRetain()[5], 0x44);
  EXPECT_EQ(Ch().sd.referencePosition(1), -99);
  const std::vector<u8> now = ReadBytes(SpsPath());
  EXPECT_EQ(plat::GetU16(now.data()), 0x0E0E);
  EXPECT_EQ(plat::GetU32(now.data() + 4), 0u);
  EXPECT_EQ(ReadBytes(Dir("mach") + "$SPS$.BAK"), old);
}

// The current header followed by too few bytes makes the open return 4. After that, saving and
// closing leave the file untouched, so a partly loaded memory is never written over it.
TEST_F(SettingFilesTest, FailedLoadWritesNothingBack) {
  std::vector<u8> truncated(30000, 0x33);  // shorter than one channel needs
  const std::vector<u8> header = Header(0x0E0E, 0x9EB0);
  std::copy(header.begin(), header.end(), truncated.begin());
  WriteBytes(SetPath(), truncated);
  EXPECT_EQ(msd_OpenSettingFile(), 4);
  EXPECT_EQ(msd_SaveAll(), 0);
  msd_CloseSettingFile();
  EXPECT_EQ(ReadBytes(SetPath()), truncated);
}

TEST_F(SettingFilesTest, CloseSavesBothFiles) {
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  g_aset->setRunningSeconds(4242);
  Ch().sd.setTotalTimeMs(99);
  msd_CloseSettingFile();
  EXPECT_EQ(plat::GetU32(ReadBytes(SpsPath()).data() + 4), 4242u);
  // The total time lies at channel offset 4300 of the setting file.
  EXPECT_EQ(plat::GetU32(ReadBytes(SetPath()).data() + 4 + 20480 + 4300), 99u);
}

// A process killed after writing the temporary file but before the rename
// leaves the previous file whole.
TEST_F(SettingFilesTest, KillBeforeRenameKeepsThePreviousFile) {
  Ch().sd.setToolTable(1, 1, 111);
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  const std::vector<u8> before = ReadBytes(SetPath());

  // The child inherits memory and the open state. Its hook ends it after the temporary file is
  // written and before the rename.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // _exit skips the child's destructors and atexit handlers, so the child never runs the test
    // framework's clean-up.
    msd_SetBeforeRenameHookForTests([] { _exit(0); });
    Ch().sd.setToolTable(1, 1, 222);
    (void)msd_SaveAll();
    _exit(1);  // not reached: the hook ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Status 0 shows that the hook ran; status 1 would mean msd_SaveAll returned without reaching
  // it.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(SetPath()), before);

  // The next save of the surviving process replaces it normally.
  Ch().sd.setToolTable(1, 1, 333);
  ASSERT_EQ(msd_SaveAll(), 1);
  // Tool-table entry (1, 1) is the 32-bit value at index 17 + 101 + 1 = 119 of the channel block.
  EXPECT_EQ(plat::GetI32(ReadBytes(SetPath()).data() + 4 + 20480 + 4 * (17 + 101 + 1)), 333);
}

// A second running copy cannot take the lock: it gets text 2 and never
// writes the files.
TEST_F(SettingFilesTest, SecondCopyDoesNotWrite) {
  ASSERT_EQ(msd_OpenSettingFile(), 0);
  msd_CloseSettingFile();
  const std::vector<u8> before = ReadBytes(SetPath());
  // flock locks belong to the open file description, so this second descriptor conflicts with the
  // controller's own open of the same lock file, even inside one process.
  const int other = ::open((Dir("set") + "$SET$.LCK").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

  // Memory is changed, so any write that slipped through would alter the file.
  Ch().sd.setSpindleSpeedMax(1);
  EXPECT_EQ(msd_OpenSettingFile(), 2);
  EXPECT_EQ(msd_SaveAll(), 0);
  msd_CloseSettingFile();
  EXPECT_EQ(ReadBytes(SetPath()), before);
  // The fatal text says which folder and why.
  EXPECT_EQ(g_msdFatalError.textNumber, FATAL_FOLDER_IN_USE);
  EXPECT_STREQ(g_msdFatalError.context, g_settingDir);
  ::close(other);
}

TEST_F(SettingFilesTest, MissingSettingFolderIsNamed) {
  // The setting folder, the second argument, points at a directory that does not exist. The open
  // then fails with the same result 2 as a locked folder, and the fatal text names the path.
  SetFolders(Dir("proj"), Dir("nowhere"), Dir("mach"));
  EXPECT_EQ(msd_OpenSettingFile(), 2);
  EXPECT_EQ(g_msdFatalError.textNumber, FATAL_FOLDER_MISSING);
  EXPECT_EQ(std::string(g_msdFatalError.context), Dir("nowhere"));
}

}  // namespace
