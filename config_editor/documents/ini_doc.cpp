#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/file_ext.h"
#include "config_editor/util/vardo_error.h"
#include "platform/sys/paths.h"
#include "platform/sys/files.h"

namespace {

bool SameContent(const std::string& a, const std::string& b) {
  std::vector<u8> left, right;
  return plat::ReadWholeFile(a.c_str(), left) && plat::ReadWholeFile(b.c_str(), right) && left == right;
}

// Calls `visit` with the data path of every file of the project's list.
template <typename Visit>
void ForEachProjectFile(Visit visit) {
  CVardoApp* app = CVardoApp::Current();
  if (app == nullptr) return;
  CProjectFileData& files = app->project.FileList();
  if (files.First() != 0) return;
  do {
    visit(files.GetCurrentPath());
  } while (files.Next() == 0);
}

}  // namespace

std::string CIniDoc::BackupPath(const std::string& path) {
  // Only a point of the file name counts: a point in a folder name would
  // give files of one folder a shared backup beside the folder.
  size_t name = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (name != std::string::npos && dot < name)) return "";
  return path.substr(0, dot + 1) + "BAK";
}

void CIniDoc::Serialize(bool storing) {
  ForEachProjectFile([storing](const std::string& path) {
    std::string backup = BackupPath(path);
    if (backup.empty()) return;
    // A backup found at opening was left by a session that ended without
    // closing: it holds the last saved state, which the data file no longer
    // does. It is kept, so that closing without saving still returns to it.
    if (!storing && plat::FileExists(backup.c_str()) && !SameContent(backup, path)) {
      CVardoError::ShowWarning(kStrLeftoverBackup, plat::HostPath(path));
      return;
    }
    (void)CFileExt::CopyFile(backup, path);  // a failed backup is not fatal
  });
}

void CIniDoc::OnCloseDocument() {
  ForEachProjectFile([](const std::string& path) {
    std::string backup = BackupPath(path);
    if (backup.empty() || !CFileExt::CopyFile(path, backup)) return;
    try {
      CFileExt::Remove(backup);
    } catch (const CFileException&) {
      // The restored file is whole; a backup left behind is found next time.
    }
  });
  CVardoDoc::OnCloseDocument();
}

std::string CIniDoc::GetValue(const std::string& file, const std::string& section,
                              const std::string& keyword, int, const std::string&,
                              const std::string&, int*) {
  return CProfile::ReadIniValue(section, keyword, file);
}

int CIniDoc::SetValue(const std::string& file, const std::string& section,
                      const std::string& keyword, const std::string& value, int,
                      const std::string&, const std::string&, int) {
  SetModifiedFlag(true);
  return CProfile::WriteIniValue(section, keyword, value, file);
}
