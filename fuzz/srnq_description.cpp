// SRNQ's command-description files: the input is the description of the
// sample project's SETUP.INI (beside the sample's AXES.MEN). The form view shows its root menu, and every
// entry is walked as an operator would open it: sub-menus entered and left,
// edit and quick-edit dialogs set up on an in-memory document and closed
// with OK. Command lists are not run (some open dialogs of their own).
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/profile/profile.h"
#include "config_editor/view/vardo_view.h"
#include "fuzz/fuzz_util.h"
#include "platform/gui/gui.h"
#include "platform/sys/paths.h"

namespace {

// Values by "section/key"; every write is taken.
class MemoryDoc : public CVardoDoc {
 public:
  std::string GetValue(const std::string&, const std::string& section, const std::string& keyword, int,
                       const std::string&, const std::string&, int* differs) override {
    if (differs != nullptr) *differs = 0;
    auto it = values_.find(section + "/" + keyword);
    return it == values_.end() ? "" : it->second;
  }
  int SetValue(const std::string&, const std::string& section, const std::string& keyword, const std::string& value,
               int, const std::string&, const std::string&, int) override {
    values_[section + "/" + keyword] = value;
    return 0;
  }

 private:
  std::map<std::string, std::string> values_;
};

CVardoApp* s_app = nullptr;

void Write(const std::string& name, const std::string& text) {
  kmx_fuzz::WriteFile(kmx_fuzz::ScratchDir() + name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Bounded in depth and in entries opened: a description may name its menus
// in a cycle.
void Walk(CVardoView& view, MemoryDoc& doc, int depth, int& budget) {
  CEditListBox& list = view.MenuList();
  const std::vector<std::string> entries = list.Entries();
  const std::string menu = list.CurrentMenu();
  for (size_t i = 0; i < entries.size() && budget > 0; ++i) {
    --budget;
    if (entries[i] == menu) continue;  // the way back
    list.setCurrentRow(static_cast<int>(i));
    const std::string type = list.ReadShowType();
    if (type == desc::kListBox) {
      if (depth < 4 && view.ShowMenu(entries[i]) != 0) {
        Walk(view, doc, depth + 1, budget);
        view.GoBack();
      }
    } else if (type == desc::kQEditBox) {
      CQEditDialog dialog(&doc, &view, entries[i]);
      dialog.OnInitDialog();
      dialog.OnOK();
    } else if (!type.empty() && type != desc::kCommand) {
      CEditDialog dialog(&doc, &view, entries[i]);
      if (dialog.OnInitDialog()) dialog.OnOK();
    }
  }
}

}  // namespace

// The font library's own cache, made when the first dialog measures its
// font, is never freed.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication* qt = new QApplication(*argc, *argv);
  (void)qt;
  const std::string dir = kmx_fuzz::ScratchDir();
  plat::SetProgramFolder(dir);
  CProfile::ResetControlSystemForTest();
  std::filesystem::create_symlink(std::string(KMX_BUILD_BIN_DIR) + "/libSRNQEN.so", dir + "libSRNQEN.so");
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[ConfigFiles]\r\nSETUP.INI=y\r\n");
  Write("CS.INI", "[Options]\r\nMeasurementSystem=METRIC\r\n[Project]\r\nProjectPath=" + dir +
                      "PROJ\r\nProjectList=Mill\r\nMill=MILL.MRK\r\n[Mill]\r\nIniFile=SETUP.INI,AXES.INI\r\n"
                      "SETUP.INI=\r\nAXES.INI=\r\n[ConfigFiles]\r\nSETUP.INI=SETUP.*\r\nAXES.INI=AXES.*\r\n");
  std::filesystem::create_directory(dir + "PROJ");
  Write("PROJ/MILL.MRK", "");
  Write("PROJ/SETUP.INI", "[S]\r\n");
  Write("PROJ/AXES.INI", "[X]\r\n");
  // The sample's axis menus, which the sample's SETUP.MEN enters.
  std::filesystem::copy_file(KMX_FUZZ_SOURCE_DIR "/../samples/srnq/desc/AXES.MEN", dir + "AXES.MEN");
  s_app = new CVardoApp();
  s_app->languageCode = "EN";
  if (!s_app->LoadLanguageLibrary("EN")) abort();
  plat::SetMessageBoxHook([](const char*, const char*, u32) { return plat::IDOK; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kmx_fuzz::WriteInput("SETUP.MEN", data, size);
  if (s_app->project.SelectProject(0) != 0 || s_app->project.OpenFileList("INI") != 0) abort();
  MemoryDoc doc;
  CVardoView view(&doc);
  view.OnUpdate();
  int budget = 64;
  Walk(view, doc, 0, budget);
  return 0;
}
