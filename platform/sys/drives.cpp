/*
 * Lists the mounted file systems as drive roots. ListDriveRoots reads this process's mounts table
 * and passes it to ParseMounts. ParseMounts takes device, mount point and type from each line,
 * decodes octal escapes and asks ClassifyMount for the kind. The removability test is a callback
 * so tests can supply their own, and it is asked only about devices under /dev/. IsRemovableDevice
 * resolves the device node and reads the kernel's removable flag from sysfs, falling back to the
 * whole disk for a partition.
 */
#include "platform/sys/drives.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace plat {

namespace {

// These must match exactly, and they are checked only after the CD-ROM rule.
constexpr const char* kRemoteTypes[] = {"nfs",  "nfs4", "cifs", "smb3",      "smbfs",      "ncpfs",
                                        "9p",   "afs",  "ceph", "glusterfs", "fuse.sshfs", "davfs"};

// "\040" -> " " as the mounts table writes blanks and tabs.
std::string DecodeOctal(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash is decoded only when three octal digits follow, otherwise it is copied as is.
    // The i += 3 plus the loop step skip all four characters.
    if (text[i] == '\\' && i + 4 <= text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool ReadsOne(const std::filesystem::path& file) {
  std::ifstream in(file);
  char c = 0;
  return in.get(c) && c == '1';
}

bool IsRemovableDevice(const std::string& device) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path node = fs::canonical(device, error);
  if (error) return false;
  fs::path block = fs::path("/sys/class/block") / node.filename();
  if (ReadsOne(block / "removable")) return true;
  // A partition: the flag is its disk's.
  fs::path disk = fs::canonical(block, error).parent_path();
  // Resolving the sysfs link leads into the device tree, where a partition's folder lies inside
  // its disk's folder.
  return !error && ReadsOne(disk / "removable");
}

}  // namespace

DriveKind ClassifyMount(const std::string& device, const std::string& fsType, bool removable) {
  // rfind(prefix, 0) == 0 is a starts-with test.
  if (fsType == "iso9660" || fsType == "udf" || device.rfind("/dev/sr", 0) == 0) return DriveKind::kCdRom;
  for (const char* remote : kRemoteTypes)
    if (fsType == remote) return DriveKind::kRemote;
  if (device.rfind("/dev/", 0) != 0) return DriveKind::kNone;
  return removable ? DriveKind::kRemovable : DriveKind::kFixed;
}

std::vector<DriveRoot> ParseMounts(const std::string& table,
                                   const std::function<bool(const std::string& device)>& isRemovable) {
  std::vector<DriveRoot> drives;
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device, root, type;
    // Lines with fewer than three fields are skipped rather than returned as drives.
    if (!(fields >> device >> root >> type)) continue;
    device = DecodeOctal(device);
    DriveKind kind = ClassifyMount(device, type, device.rfind("/dev/", 0) == 0 && isRemovable(device));
    drives.push_back({DecodeOctal(root), kind});
  }
  return drives;
}

std::vector<DriveRoot> ListDriveRoots() {
  std::ifstream in("/proc/self/mounts");
  std::stringstream table;
  table << in.rdbuf();
  return ParseMounts(table.str(), IsRemovableDevice);
}

}  // namespace plat
