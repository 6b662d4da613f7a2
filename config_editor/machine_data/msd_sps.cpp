// The saved setting data "$SPS$.DAT" of the control: the running-seconds
// counter and channel 0's PLC setting bytes and four longs. The running
// control holds the lock file "$SPS$.LCK" and replaces the data file whole;
// the editor takes the same lock to write, re-reads the file under it and
// changes only the values the user changed, so that counts the control
// added meanwhile are kept.
#include <unistd.h>

#include <cstring>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/machine_data/msd_data.h"
#include "platform/sys/bytes.h"
#include "platform/sys/file_lock.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

constexpr u32 kAsetCounterOffset = 4 * 28;                                 // $ASET L28
constexpr u32 kKsetRetainOffset = kMsdGroups[kKset].ByteArea() + 74;       // $KSET B74
constexpr u32 kKsetReferenceOffset = 0;                                   // $KSET L0
constexpr u32 kChannelEnd = kSpsReferenceOffset + kSpsReferenceSize;

// One value kept in the file and in memory; `unit` bytes change together.
struct SpsField {
  u32 fileOffset;
  int group;
  u32 memoryOffset;
  u32 size;
  u32 unit;
  u32 snapshotOffset;
  bool channel;  // only when $AMSD B0 counts channel 0
};

constexpr SpsField kSpsFields[] = {
    {kSpsCounterOffset, kAset, kAsetCounterOffset, 4, 4, 0, false},
    {kSpsRetainOffset, kKset, kKsetRetainOffset, kSpsRetainSize, 1, 4, true},
    {kSpsReferenceOffset, kKset, kKsetReferenceOffset, kSpsReferenceSize, 4, 4 + kSpsRetainSize, true},
};

bool HasChannel(const std::vector<u8>& amsd) { return amsd[kMsdGroups[kAmsd].ByteArea()] >= 1; }

}  // namespace

SpsLock::SpsLock(const std::string& folder) : fd_(plat::TryLockFile(plat::HostPath(folder + kSpsLockName))) {}

SpsLock::~SpsLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

void CMsdData::ReadSpsFile(const std::string& folder) {
  // 1.-3.
  spsLoaded_ = false;
  const std::string path = folder + kSpsFileName;
  std::vector<u8> image;
  if (!plat::ReadWholeFile(path.c_str(), image)) return;
  if (image.size() < 4) {
    ReportError(LoadResourceString(kStrSpsReadFailed), false);
    return;
  }
  if (plat::GetU16(image.data() + 2) != kSpsRecordMark) return;
  const bool channel = HasChannel(blocks_[kAmsd]);
  if (image.size() < (channel ? kChannelEnd : kSpsCounterOffset + 4)) {
    ReportError(LoadResourceString(kStrSpsReadFailed), false);
    return;
  }
  // 4.-5. An old file is brought up to date: version 799, counter 0.
  if (plat::GetU16(image.data()) < kSpsUpgradeVersion) {
    SpsLock lock(folder);
    plat::PutU16(image.data(), kSpsUpgradeVersion);
    plat::PutU32(image.data() + kSpsCounterOffset, 0);
    if (!lock.Held() || !plat::ReplaceFile(path.c_str(), image.data(), image.size())) {
      ReportError(LoadResourceString(kStrSpsUpgradeFailed), false);
      return;
    }
  }
  // 4. and 6.
  for (const SpsField& f : kSpsFields) {
    if (f.channel && !channel) continue;
    std::memcpy(blocks_[f.group].data() + f.memoryOffset, image.data() + f.fileOffset, f.size);
    std::memcpy(spsAtLoad_.data() + f.snapshotOffset, image.data() + f.fileOffset, f.size);
  }
  // 7.
  spsLoaded_ = true;
}

bool CMsdData::SpsChanged() const {
  if (!spsLoaded_) return false;
  const bool channel = HasChannel(blocks_[kAmsd]);
  for (const SpsField& f : kSpsFields) {
    if (f.channel && !channel) continue;
    if (std::memcmp(blocks_[f.group].data() + f.memoryOffset, spsAtLoad_.data() + f.snapshotOffset, f.size) != 0)
      return true;
  }
  return false;
}

int CMsdData::WriteSpsFile(const std::string& folder) {
  // 1. Nothing changed: the file and the control's lock are left alone.
  if (!SpsChanged()) return 0;
  // 2.-3. Under the control's lock, from the file as it is now.
  SpsLock lock(folder);
  if (!lock.Held()) return -3;
  return WriteSpsLocked(folder);
}

int CMsdData::WriteSpsLocked(const std::string& folder) {
  const std::string path = folder + kSpsFileName;
  if (!SpsChanged() || !plat::FileExists(path.c_str())) return 0;
  std::vector<u8> image;
  if (!plat::ReadWholeFile(path.c_str(), image)) return -1;
  const bool channel = HasChannel(blocks_[kAmsd]);
  if (image.size() < (channel ? kChannelEnd : kSpsCounterOffset + 4)) return -1;
  // 4. Values the user changed go in; the others keep the file's value.
  for (const SpsField& f : kSpsFields) {
    if (f.channel && !channel) continue;
    u8* memory = blocks_[f.group].data() + f.memoryOffset;
    u8* loaded = spsAtLoad_.data() + f.snapshotOffset;
    for (u32 u = 0; u < f.size; u += f.unit) {
      if (std::memcmp(memory + u, loaded + u, f.unit) != 0) {
        std::memcpy(image.data() + f.fileOffset + u, memory + u, f.unit);
      }
    }
  }
  // 5. The file keeps its permissions and gets a new time.
  if (!plat::ReplaceFile(path.c_str(), image.data(), image.size())) return -1;
  for (const SpsField& f : kSpsFields) {
    if (f.channel && !channel) continue;
    std::memcpy(blocks_[f.group].data() + f.memoryOffset, image.data() + f.fileOffset, f.size);
    std::memcpy(spsAtLoad_.data() + f.snapshotOffset, image.data() + f.fileOffset, f.size);
  }
  return 0;
}
