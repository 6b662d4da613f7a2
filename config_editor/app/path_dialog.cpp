/*
 * Runs the folder chooser in a loop until the user cancels or picks a folder with no doubled
 * separator after its first character. The accepted folder is then stored with its trailing
 * separators stripped. When a test answer is set, it is called in place of QFileDialog.
 */
#include "config_editor/app/path_dialog.h"

#include <QFileDialog>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"

namespace {
// Shared by every CPathDialog; while it is set, no file dialog is shown at all.
CPathDialog::Answer g_answer;

// Two separators in a row after the first character (a network folder
// begins with two).
bool IsInvalidFolder(const std::string& folder) {
  // Starting at index 1 lets a leading network prefix such as "\\server" pass, while "C:\a\\b" is
  // refused.
  for (size_t i = 1; i + 1 < folder.size(); ++i)
    if ((folder[i] == '\\' || folder[i] == '/') && (folder[i + 1] == '\\' || folder[i + 1] == '/')) return true;
  return false;
}
}  // namespace

void CPathDialog::SetAnswerForTest(Answer answer) { g_answer = std::move(answer); }

int CPathDialog::DoModal(const std::string& initialFolder, QWidget* parent) {
  std::string chosen;
  while (true) {
    if (g_answer) {
      // After a refusal the answer is called again with `chosen` still holding the refused folder.
      if (!g_answer(initialFolder, chosen)) return 2;
    } else {
      QString title = plat::Cp1252ToQString(LoadResourceString(kStrFolderTitle));
      QString folder = QFileDialog::getExistingDirectory(parent, title, plat::Cp1252ToQString(initialFolder));
      if (folder.isEmpty()) return 2;
      chosen = plat::QStringToCp1252(folder);
    }
    if (!IsInvalidFolder(chosen)) break;
    plat::MessageBox(nullptr, "Invalid Folder", kVardoAppName, plat::MB_OK | plat::MB_ICONSTOP);
  }
  while (chosen.size() > 1 && (chosen.back() == '\\' || chosen.back() == '/')) chosen.pop_back();
  folder_ = chosen;
  return 1;
}
