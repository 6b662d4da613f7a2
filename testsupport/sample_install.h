// A copy of the build's sample installation for a run of kamex32 in a scratch
// folder, so that the run may write its files without touching the build's.
#pragma once

#include <filesystem>
#include <string>

namespace kmx_test {

// Files a run of the control writes into a control system folder. A run by
// hand in the build folder leaves them there; a copy starts without them, as
// a fresh build does, and not from the settings that run saved.
inline constexpr const char* kRunStateFiles[] = {"SETTING/$SET$.DAT", "SETTING/$SET$.LCK", "SETTING/$SET$.BAK",
                                                 "MACHINE/$SPS$.DAT", "MACHINE/$SPS$.LCK", "MACHINE/$SPS$.BAK"};

// Copies from the program folder `bin` into `root` (both ending with "/")
// what kamex32 needs to run the samples; with `program` also kamex32 itself.
inline void CopySampleInstallation(const std::string& bin, const std::string& root, bool program = false) {
  namespace fs = std::filesystem;
  for (const fs::directory_entry& e : fs::directory_iterator(bin)) {
    const std::string name = e.path().filename().string();
    if ((program && name == "kamex32") || name == "KAMEX32.INI" || name == "SAMPLE" || name == "SAMPLE_LATHE" ||
        name.rfind("libKMXRES", 0) == 0 || name == "libmsgbind.so")
      fs::copy(e.path(), root + name, fs::copy_options::recursive);
  }
  for (const char* system : {"SAMPLE/", "SAMPLE_LATHE/"})
    for (const char* file : kRunStateFiles) fs::remove(root + system + file);
}

}  // namespace kmx_test
