// The computer's drives as the mounted file systems: each mount point is a
// drive root, and its kind follows from its device and file-system type.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class DriveKind { kNone, kRemovable, kFixed, kRemote, kCdRom };

struct DriveRoot {
  std::string root;  // the mount point
  DriveKind kind;
};

// CD-ROM: iso9660, udf or an optical device (/dev/sr*); remote: network file
// systems; removable and fixed: other block devices by their removable flag;
// everything else (proc, tmpfs, overlay, ...) is no drive.
DriveKind ClassifyMount(const std::string& device, const std::string& fsType, bool removable);

// The lines of a mounts table ("device mountpoint type options ..."), in
// order; octal escapes of the names are decoded.
std::vector<DriveRoot> ParseMounts(const std::string& table,
                                   const std::function<bool(const std::string& device)>& isRemovable);

// The mounts of this process, removable flags from the block devices.
std::vector<DriveRoot> ListDriveRoots();

}  // namespace plat
