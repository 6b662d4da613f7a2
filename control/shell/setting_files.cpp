#include "control/shell/setting_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/global_blocks.h"
#include "control/shell/machine_data_files.h"
#include "control/shell/util.h"
#include "platform/sys/file_lock.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

// One of the two data files. There is no hidden attribute on Linux; the
// files are ordinary files of the folder.
struct DataFile {
  const char* name;
  const char* lockName;
  const char* backupName;
  std::string folder;      // Windows-style, ends in "\"
  int lockFd = -1;
  bool open = false;       // the lock is held
  bool writable = false;   // memory and file agree; false after a failed load
  std::vector<u8> image;   // the file as it was last read or written
};

DataFile s_set{"$SET$.DAT", "$SET$.LCK", "$SET$.BAK", {}, -1, false, false, {}};
DataFile s_sps{"$SPS$.DAT", "$SPS$.LCK", "$SPS$.BAK", {}, -1, false, false, {}};
i32 s_callError;
void (*s_beforeRename)();

void Fail(i32 textNumber, const DataFile& f) {
  msd_ReportFatal(textNumber, f.name);
  if (s_callError == 0) s_callError = textNumber;
}

std::string PathOf(const DataFile& f, const char* name) { return f.folder + name; }

// The lock file holds the folder for this copy of the control. A failure
// names the folder and why: it does not exist, or another copy holds it.
bool AcquireLock(DataFile& f) {
  const int fd = plat::TryLockFile(plat::HostPath(PathOf(f, f.lockName)));
  if (fd < 0) {
    if (errno == EWOULDBLOCK) msd_ReportFatal(FATAL_FOLDER_IN_USE, f.folder.c_str());
    if (errno == ENOENT || errno == ENOTDIR) msd_ReportFatal(FATAL_FOLDER_MISSING, f.folder.c_str());
    Fail(FATAL_CANNOT_CREATE, f);
    return false;
  }
  f.lockFd = fd;
  f.open = true;
  return true;
}

void Release(DataFile& f) {
  if (f.lockFd >= 0) ::close(f.lockFd);  // closing drops the flock
  f.lockFd = -1;
  f.open = false;
  f.writable = false;
  f.image.clear();
}

bool WriteAll(int fd, const u8* p, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Temporary file, flushed to disk, renamed over the file while the lock is
// held: a crash at any point leaves either the old or the new file whole.
bool ReplaceWithImage(const DataFile& f) {
  const std::string host = plat::HostPath(PathOf(f, f.name));
  const std::string temp = host + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, f.image.data(), f.image.size()) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    return false;
  }
  if (s_beforeRename != nullptr) s_beforeRename();
  if (::rename(temp.c_str(), host.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  const std::string dir = host.substr(0, host.find_last_of('/') + 1);
  const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool CopyOut(const std::vector<u8>& image, u32 offset, u8* dst, u32 size) {
  if (image.size() < static_cast<size_t>(offset) + size) return false;
  std::memcpy(dst, image.data() + offset, size);
  return true;
}

void CopyIn(std::vector<u8>& image, u32 offset, const u8* src, u32 size) {
  if (image.size() < static_cast<size_t>(offset) + size) image.resize(static_cast<size_t>(offset) + size);
  std::memcpy(image.data() + offset, src, size);
}

void PutHeader(std::vector<u8>& image, u16 mark) {
  u8 header[SET_HEADER_SIZE];
  plat::PutU16(header, g_moduleVersionBlock->ownVersion);
  plat::PutU16(header + 2, mark);
  CopyIn(image, 0, header, SET_HEADER_SIZE);
}

u32 SetChannelOffset(u32 c, u32 stride) { return SET_HEADER_SIZE + stride * (c + 1); }

void PatchSettingBody(std::vector<u8>& image) {
  CopyIn(image, SET_HEADER_SIZE, g_aset->bytes, sizeof g_aset->bytes);
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    const ChannelSettingData& sd = g_channelTable[c]->sd;
    CopyIn(image, SetChannelOffset(c, SET_BLOCK_STRIDE), sd.bytes, sizeof sd.bytes);
  }
}

void PatchRetentiveBody(std::vector<u8>& image) {
  u8 counter[4];
  plat::PutU32(counter, g_aset->runningSeconds());
  CopyIn(image, SPS_COUNTER_OFFSET, counter, 4);
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    const ChannelSettingData& sd = g_channelTable[c]->sd;
    CopyIn(image, SPS_RETAIN_OFFSET + SPS_CHANNEL_STRIDE * c, sd.plcRetain(), kset::kPlcRetainSize);
    CopyIn(image, SPS_REFERENCE_OFFSET + SPS_CHANNEL_STRIDE * c, sd.bytes + 4 * kset::L_referencePosition,
           4 * kAxisCount);
  }
}

bool SaveBody(DataFile& f, void (*patch)(std::vector<u8>&)) {
  if (!f.open || !f.writable) return false;
  patch(f.image);
  return ReplaceWithImage(f);
}

// Reads the setting block and the channel areas of one layout. Nothing is
// taken over unless the file holds all of them.
bool LoadSettingBlocks(const std::vector<u8>& image, u32 asetSize, u32 stride, u32 channelSize) {
  const u32 channels = chn_ChannelCount();
  const u32 needed = channels == 0 ? SET_HEADER_SIZE + asetSize : SetChannelOffset(channels - 1, stride) + channelSize;
  if (image.size() < needed) return false;
  CopyOut(image, SET_HEADER_SIZE, g_aset->bytes, asetSize);
  for (u32 c = 0; c < channels; ++c) {
    CopyOut(image, SetChannelOffset(c, stride), g_channelTable[c]->sd.bytes, channelSize);
  }
  return true;
}

bool KeepBackup(const DataFile& f) {
  return plat::CopyFile(PathOf(f, f.name).c_str(), PathOf(f, f.backupName).c_str(), false);
}

// Before an existing file is rewritten in another layout it is kept as a
// backup; without a backup it is not touched. True when the backup was made.
bool RewriteWithBackup(DataFile& f, i32 (*writer)()) {
  if (!KeepBackup(f)) {
    Fail(FATAL_WRITE_ERROR, f);
    return false;
  }
  f.writable = true;
  if (writer() == 0) Fail(FATAL_WRITE_ERROR, f);
  return true;
}

// A setting file whose header is damaged loses every setting to the machine
// data; the operator hears of it, and where the old file went.
void ReportDamagedSettingFile(const DataFile& f) {
  char text[kAlarmTextSize];
  std::snprintf(text, sizeof text, "%s damaged: settings reset, old file is %s", f.name, f.backupName);
  alm_AddAlarm(ALARM_SYSTEM | ALARM_SETTING_FILE_DAMAGED, 0, text);
}

// The lengths of a channel's setting data: tool lengths (column 0 of the
// tool table holds a number), both zero-offset tables, scaling and rotation
// centres.
struct LengthCells {
  u32 first, count;
};
constexpr LengthCells kLengthCells[] = {
    {kset::L_ToolTable + kset::kToolCount, kset::kToolCount * (kset::kToolColumns - 1)},
    {kset::L_zeroOffsets, kset::L_zeroOffsets2 - kset::L_zeroOffsets},
    {kset::L_zeroOffsets2, kset::L_zeroOffsets2 - kset::L_zeroOffsets},
    {kset::L_scaleCentre, kAxisCount},
    {kset::L_rotationCentre, kAxisCount},
};

// Sets every stored length beyond the typed range to 0 and returns how many
// there were; the valid ones stay.
u32 ClearDamagedLengths() {
  u32 cleared = 0;
  for (u32 c = 0; c < chn_ChannelCount(); ++c) {
    ChannelSettingData& sd = g_channelTable[c]->sd;
    for (const LengthCells& cells : kLengthCells) {
      for (u32 i = cells.first; i < cells.first + cells.count; ++i) {
        const i32 v = sd.L(i);
        if (v >= -UTIL_LONGEST_LENGTH && v <= UTIL_LONGEST_LENGTH) continue;
        sd.SetL(i, 0);
        ++cleared;
      }
    }
  }
  return cleared;
}

void ReportDamagedLengths(const DataFile& f, u32 cleared) {
  char text[kAlarmTextSize];
  std::snprintf(text, sizeof text, "%s damaged: %u lengths out of range set to 0, old file is %s", f.name,
                static_cast<unsigned>(cleared), f.backupName);
  alm_AddAlarm(ALARM_SYSTEM | ALARM_SETTING_FILE_DAMAGED, 0, text);
}

// Opens (locks) the file and reads it. Returns true when an existing file was
// read into the image; a missing file is created from memory by `writer`.
bool OpenAndRead(DataFile& f, const char* folder, i32 (*writer)()) {
  f.folder = folder;
  if (!AcquireLock(f)) return false;
  const std::string path = PathOf(f, f.name);
  if (!plat::FileExists(path.c_str())) {
    f.writable = true;
    f.image.clear();
    if (writer() == 0) Fail(FATAL_WRITE_ERROR, f);
    return false;
  }
  if (!plat::ReadWholeFile(path.c_str(), f.image) || f.image.size() < SET_HEADER_SIZE) {
    Fail(FATAL_READ_ERROR, f);
    return false;
  }
  return true;
}

void OpenSetting() {
  DataFile& f = s_set;
  if (!OpenAndRead(f, g_settingDir, msd_WriteSettingFile)) return;
  const u16 version = plat::GetU16(f.image.data());
  const u16 mark = plat::GetU16(f.image.data() + 2);
  if (mark == SET_OLD_LAYOUT_MARK || version == SET_OLD_VERSION) {
    const u32 asetSize = version == SET_OLD_VERSION ? SET_OLD_E00_ASET_SIZE : SET_OLD_ASET_SIZE;
    if (!LoadSettingBlocks(f.image, asetSize, SET_OLD_CHANNEL_STRIDE, SET_OLD_CHANNEL_SIZE)) {
      Fail(FATAL_READ_ERROR, f);
      return;
    }
    const u32 cleared = ClearDamagedLengths();
    if (RewriteWithBackup(f, msd_WriteSettingFile) && cleared > 0) ReportDamagedLengths(f, cleared);
    return;
  }
  if (mark == SET_LAYOUT_MARK) {
    if (!LoadSettingBlocks(f.image, SET_BLOCK_STRIDE, SET_BLOCK_STRIDE, sizeof(ChannelSettingData))) {
      Fail(FATAL_READ_ERROR, f);
      return;
    }
    const u32 cleared = ClearDamagedLengths();
    if (cleared == 0) {
      f.writable = true;
    } else if (RewriteWithBackup(f, msd_WriteSettingFile)) {
      ReportDamagedLengths(f, cleared);
    }
    return;
  }
  if (RewriteWithBackup(f, msd_WriteSettingFile)) ReportDamagedSettingFile(f);
  ChannelRecord& ch = *g_channelTable[0];
  ch.settingFlags |= 0x01;
  ch.updateBits[101 / 16] |= static_cast<u16>(1u << (101 % 16));
}

void OpenRetentive() {
  DataFile& f = s_sps;
  if (!OpenAndRead(f, g_machineDir, msd_WriteRetentiveFile)) return;
  const u16 version = plat::GetU16(f.image.data());
  const u16 mark = plat::GetU16(f.image.data() + 2);
  if (mark != SPS_LAYOUT_MARK) {
    RewriteWithBackup(f, msd_WriteRetentiveFile);
    return;
  }
  const u32 channels = chn_ChannelCount();
  const u32 needed = channels == 0 ? SPS_COUNTER_OFFSET + 4
                                   : SPS_REFERENCE_OFFSET + SPS_CHANNEL_STRIDE * (channels - 1) + 4 * kAxisCount;
  if (f.image.size() < needed) {
    Fail(FATAL_READ_ERROR, f);
    return;
  }
  const bool current = version > SPS_LAST_OLD_VERSION;
  if (current) {
    g_aset->setRunningSeconds(plat::GetU32(f.image.data() + SPS_COUNTER_OFFSET));
  } else if (!KeepBackup(f)) {
    Fail(FATAL_WRITE_ERROR, f);
    return;
  }
  for (u32 c = 0; c < channels; ++c) {
    ChannelSettingData& sd = g_channelTable[c]->sd;
    CopyOut(f.image, SPS_RETAIN_OFFSET + SPS_CHANNEL_STRIDE * c, sd.plcRetain(), kset::kPlcRetainSize);
    CopyOut(f.image, SPS_REFERENCE_OFFSET + SPS_CHANNEL_STRIDE * c, sd.bytes + 4 * kset::L_referencePosition,
            4 * kAxisCount);
  }
  f.writable = true;
  if (current) return;
  // An old file: current header, counter restarted at 0.
  PutHeader(f.image, SPS_LAYOUT_MARK);
  g_aset->setRunningSeconds(0);
  u8 zero[4] = {};
  CopyIn(f.image, SPS_COUNTER_OFFSET, zero, 4);
  if (!ReplaceWithImage(f)) Fail(FATAL_WRITE_ERROR, f);
}

}  // namespace

i32 msd_WriteSettingFile() {
  if (!s_set.open || !s_set.writable) return 0;
  PutHeader(s_set.image, SET_LAYOUT_MARK);
  PatchSettingBody(s_set.image);
  return ReplaceWithImage(s_set) ? 1 : 0;
}

i32 msd_WriteRetentiveFile() {
  if (!s_sps.open || !s_sps.writable) return 0;
  PutHeader(s_sps.image, SPS_LAYOUT_MARK);
  PatchRetentiveBody(s_sps.image);
  return ReplaceWithImage(s_sps) ? 1 : 0;
}

i32 msd_OpenSettingFile() {
  s_callError = 0;
  OpenSetting();
  OpenRetentive();
  return s_callError;
}

i32 msd_OpenRetentiveFile() {
  s_callError = 0;
  OpenRetentive();
  return s_callError;
}

i32 msd_SaveAll() {
  bool ok = SaveBody(s_set, PatchSettingBody);
  if (s_sps.open) ok = SaveBody(s_sps, PatchRetentiveBody) && ok;
  return ok ? 1 : 0;
}

// Mended: "$SPS$.DAT" is saved here too, so the running seconds and the
// reference positions since the last periodic save are not lost.
void msd_CloseSettingFile() {
  if (s_set.open) {
    if (s_set.writable) (void)SaveBody(s_set, PatchSettingBody);
    Release(s_set);
  }
  if (s_sps.open) {
    if (s_sps.writable) (void)SaveBody(s_sps, PatchRetentiveBody);
    Release(s_sps);
  }
}

void msd_ResetSettingFilesForTests() {
  Release(s_set);
  Release(s_sps);
  s_beforeRename = nullptr;
  s_callError = 0;
}

void msd_SetBeforeRenameHookForTests(void (*hook)()) { s_beforeRename = hook; }
