// Machine data on diskette: the helpers of both document families, the AC41
// save with its diskette copy, and the AC41 copy command.
//
// The AC41 save checks the diskette first (is it there, does it hold this
// machine), then writes the project's machine file and "$SPS$.DAT", and only
// then the diskette file: the project keeps the newest data whatever
// happens to the diskette afterwards.
#include <filesystem>
#include <optional>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/machine_data/diskette.h"
#include "config_editor/machine_data/msd_data.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

// Ini section whose keys are the drive letters "A" and "B"; each value is the host folder that
// stands in for that diskette drive.
constexpr const char* kDisketteSection = "Diskette";
// A diskette root holding this file is the one CopyToDisk picks for the text tables.
constexpr const char* kMsdMarkerFile = "$MSD$.dat";
// Wildcard listed in the project folder by CopyToDisk; each match is copied to the chosen diskette
// root.
constexpr const char* kTextTables = "0??.PTB";

}  // namespace

// An empty ini value means the drive is not configured and gives "". Otherwise the drive is mapped
// to its folder on every call, and the result is a root such as "A:\".
std::string DisketteRoot(char drive) {
  std::string ini = CProfile::LocateProgramFile(CProfile::ProgramIniName());
  std::string folder = CProfile::ReadIniValue(kDisketteSection, std::string(1, drive), ini);
  if (folder.empty()) return "";
  plat::SetDriveMap(drive, folder);
  return std::string(1, drive) + ":\\";
}

// Both drives are looked up, so both drive mappings are refreshed as a side effect.
bool HasDiskettes() { return !DisketteRoot('A').empty() || !DisketteRoot('B').empty(); }

// Clearing bit 0x20 folds lower case, so 'b' (0x62) matches 'B' (0x42). A letter and colon
// anywhere in the path counts, not only at its start.
bool IsOnDiskette(const std::string& path) {
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    char c = static_cast<char>(path[i] & ~0x20);
    if ((c == 'A' || c == 'B') && path[i + 1] == ':') return true;
  }
  return false;
}

int AskDiskette(u32 text, u32 buttons) {
  std::string question = LoadResourceString(text);
  return plat::MessageBox(nullptr, question.c_str(), kVardoAppName, buttons | plat::MB_ICONEXCLAMATION);
}

// Without a running application no level is granted.
bool UserHasLevel(int level) {
  CVardoApp* app = CVardoApp::Current();
  return app != nullptr && app->password.HasAccessLevel(level);
}

// A path with no separator comes back whole; a trailing separator gives "".
std::string FileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

void CMsdData::SetReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Removes the write bits for owner, group and others; an error is kept in `error` and not
  // reported.
  fs::permissions(plat::HostPath(path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, error);
}

// A non-empty `target` on entry means the project itself is on a diskette. A is searched before B,
// and the first file that opens in compare mode wins. The same machine gives 1 with `target`. A
// missing file lets a level-2 user, whose project is not on a diskette, write a new file (1, drive
// chosen later) or skip it (0). A different machine lets that user overwrite it as a new file;
// anyone else may only retry or give up (-1).
int CMsdData::FindDisketteFile(const std::string& name, std::string& target, bool& newFile) {
  const bool service = UserHasLevel(2);
  const bool projectOnDiskette = !target.empty();
  target.clear();
  while (true) {
    std::string found;
    int compared = -1;
    for (char drive : {'A', 'B'}) {
      std::string root = DisketteRoot(drive);
      // Once a drive has matched, B is skipped, so `compared` keeps the matching drive's answer.
      if (!found.empty() || root.empty()) continue;
      compared = OpenMsdFile(root + name, 3);
      if (compared >= 0) found = root + name;
    }
    if (found.empty()) {
      if (AskDiskette(kStrNoDisketteFile, plat::MB_RETRYCANCEL) == plat::IDRETRY) continue;
      if (!service || projectOnDiskette) return -1;
      newFile = AskDiskette(kStrWriteAnyway, plat::MB_YESNO) == plat::IDYES;
      return newFile ? 1 : 0;
    }
    if (compared == 0) {
      target = found;
      return 1;
    }
    if (!service) {
      if (AskDiskette(kStrOtherMachine, plat::MB_RETRYCANCEL) == plat::IDRETRY) continue;
      return -1;
    }
    if (AskDiskette(kStrWriteAnyway, plat::MB_YESNO) != plat::IDYES) return 0;
    target = found;
    newFile = true;
    return 1;
  }
}

// A known target is written in mode 2 when it is new and in mode 1 when it exists. Without a
// target, A and then B are tried in mode 2 until one returns 0, and `written` ends as the drive
// that succeeded. After a failed write, a level-2 user who cancels gets 1 (skipped); anyone else
// gets -1.
int CMsdData::WriteDisketteFile(const std::string& name, const std::string& target, bool newFile) {
  while (true) {
    std::string written;
    int result = -1;
    if (!target.empty()) {
      result = OpenMsdFile(target, newFile ? 2 : 1);
      written = target;
    } else {
      for (char drive : {'A', 'B'}) {
        std::string root = DisketteRoot(drive);
        if (result == 0 || root.empty()) continue;
        result = OpenMsdFile(root + name, 2);
        written = root + name;
      }
    }
    if (result == 0) {
      if (newFile) SetReadOnly(written);
      return 0;
    }
    if (AskDiskette(result == -2 ? kStrReadOnlyStays : kStrDisketteWriteFailed, plat::MB_RETRYCANCEL) ==
        plat::IDRETRY)
      continue;
    return UserHasLevel(2) ? 1 : -1;
  }
}

int CMsdData::SaveMsd() {
  CVardoApp* app = CVardoApp::Current();
  // With no application, or when the file list's First() is not 0, nothing is written.
  if (app == nullptr || app->project.FileList().First() != 0) return -1;
  const CProjectFileData& files = app->project.FileList();
  const std::string path = files.GetCurrentPath();
  const std::string name = FileNameOf(path);
  const bool onDiskette = IsOnDiskette(path);
  // 1.-2. The diskette: wanted, there, this machine's.
  bool useDiskette = HasDiskettes() || onDiskette;
  // Only a level-2 user may decline the diskette copy, and only when the project is not itself on
  // a diskette.
  if (useDiskette && !onDiskette && UserHasLevel(2) && AskDiskette(kStrAlsoDiskette, plat::MB_YESNO) == plat::IDNO)
    useDiskette = false;
  // An empty target tells FindDisketteFile that the project is not on a diskette.
  std::string target = onDiskette ? path : "";
  bool newFile = false;
  if (useDiskette) {
    int found = FindDisketteFile(name, target, newFile);
    if (found < 0) return -1;
    // A result of 0 continues the save without the diskette.
    useDiskette = found == 1;
  }
  // 5.-6. The project first. A changed setting value needs the lock the
  // running control holds; it is taken before any file is written, so that
  // the machine file and "$SPS$.DAT" never disagree.
  if (!onDiskette) {
    const std::string folder = files.GetCurrentFolder();
    std::optional<SpsLock> lock;
    // The lock is tried only while a setting value changed. Each emplace destroys the previous
    // failed attempt before trying again.
    while (SpsChanged() && !lock.emplace(folder).Held())
      if (AskDiskette(kStrSpsHeldByControl, plat::MB_RETRYCANCEL) != plat::IDRETRY) return -1;
    for (int result; (result = OpenMsdFile(path, 1)) != 0;)
      if (AskDiskette(result == -2 ? kStrReadOnlyStays : kStrProjectMsdNotWritten, plat::MB_RETRYCANCEL) !=
          plat::IDRETRY)
        return -1;
    // Without a lock nothing changed, so the loop ends at once. -1 selects the upgrade message, -2
    // the not-writable one, and any other code the cannot-open one.
    for (int result; (result = lock ? WriteSpsLocked(folder) : 0) != 0;) {
      u32 text = result == -1 ? kStrSpsUpgradeFailed : result == -2 ? kStrSpsNotWritable : kStrSpsCannotOpen;
      if (AskDiskette(text, plat::MB_RETRYCANCEL) != plat::IDRETRY) return -1;
    }
  }
  // 3.-4. Then the diskette.
  if (useDiskette && WriteDisketteFile(name, target, newFile) < 0) return -1;
  return 0;
}

// Drives are tried A then B, and the first success is made read-only. After a failure, `result`
// holds the last configured drive's code; with no drive configured it stays -1.
int CMsdData::SaveMsdToDisk(const std::string& name) {
  while (true) {
    int result = -1;
    for (char drive : {'A', 'B'}) {
      std::string root = DisketteRoot(drive);
      if (root.empty()) continue;
      result = OpenMsdFile(root + name, 2);
      if (result == 0) {
        SetReadOnly(root + name);
        return 0;
      }
    }
    if (AskDiskette(result == -2 ? kStrReadOnlyStays : kStrDisketteWriteFailed, plat::MB_RETRYCANCEL) !=
        plat::IDRETRY)
      return -1;
  }
}

int CAC41MsdDoc::CopyToDisk() {
  CVardoApp* app = CVardoApp::Current();
  // Every early stop returns 0; 1 is returned only once the text-table step is reached.
  if (RefusesWriting() || app == nullptr || app->project.FileList().First() != 0) return 0;
  const CProjectFileData& files = app->project.FileList();
  // 1.
  if (data_->SaveMsdToDisk(FileNameOf(files.GetCurrentPath())) != 0) return 0;
  // 2.
  std::string root;
  for (char drive : {'A', 'B'}) {
    std::string candidate = DisketteRoot(drive);
    if (root.empty() && !candidate.empty() && plat::FileExists((candidate + kMsdMarkerFile).c_str())) root = candidate;
  }
  if (root.empty()) return 0;
  // 3. The compiled message-text tables; their copies' errors do not count.
  for (const plat::DirEntry& entry : plat::ListDirectory((files.GetCurrentFolder() + kTextTables).c_str())) {
    std::string target = root + entry.name;
    // An existing copy first has its hidden and read-only attributes cleared so that it can be
    // overwritten; the result of CopyFile is not checked.
    if (plat::FileExists(target.c_str())) ClearHiddenReadOnly(target);
    CFileExt::CopyFile(target, files.GetCurrentFolder() + entry.name);
  }
  return 1;
}
