// SRNQ's reader of the control's files. Without KMX_FUZZ_SRNQ_SPS the input
// is an AC41 machine-data text: parsed, written back, and the written text
// parsed again, which must give the same text (every file the editor
// accepts comes back unchanged). With it, the input is "$SPS$.DAT" read on
// the sample mill's machine data and written back.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config_editor/app/vardo_app.h"
#include "config_editor/machine_data/msd_data.h"
#include "fuzz/fuzz_util.h"
#include "platform/gui/gui.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace {

std::string s_sampleMsd;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* app = new QApplication(*argc, *argv);
  (void)app;
  const std::string dir = kmx_fuzz::ScratchDir();
  plat::SetProgramFolder(dir);
  std::filesystem::create_symlink(std::string(KMX_BUILD_BIN_DIR) + "/libSRNQEN.so", dir + "libSRNQEN.so");
  static std::unique_ptr<CVardoApp> editor = std::make_unique<CVardoApp>();
  editor->languageCode = "EN";
  if (!editor->LoadLanguageLibrary("EN")) abort();
  plat::SetMessageBoxHook([](const char*, const char*, u32) { return 1; });
  std::vector<u8> msd;
  if (!plat::ReadWholeFile((std::string(KMX_BUILD_BIN_DIR) + "/SAMPLE/MACHINE/_MSD1_41.dat").c_str(), msd)) abort();
  s_sampleMsd.assign(msd.begin(), msd.end());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMsdData msd;
#ifdef KMX_FUZZ_SRNQ_SPS
  if (msd.ParseMsdText(s_sampleMsd) != 0) abort();
  kmx_fuzz::WriteInput(kSpsFileName, data, size);
  msd.ReadSpsFile(kmx_fuzz::ScratchDir());
  (void)msd.WriteSpsFile(kmx_fuzz::ScratchDir());
#else
  if (msd.ParseMsdText(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
  const std::string written = msd.WriteMsdText();
  CMsdData again;
  if (again.ParseMsdText(written) != 0 || again.WriteMsdText() != written) abort();
#endif
  return 0;
}
