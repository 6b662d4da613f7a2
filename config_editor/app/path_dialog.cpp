#include "config_editor/app/path_dialog.h"

#include <QFileDialog>

#include "platform/gui/text_codec.h"

namespace {
CPathDialog::Answer g_answer;
}

void CPathDialog::SetAnswerForTest(Answer answer) { g_answer = std::move(answer); }

int CPathDialog::DoModal(const std::string& initialFolder, QWidget* parent) {
  std::string chosen;
  if (g_answer) {
    if (!g_answer(initialFolder, chosen)) return 2;
  } else {
    QString folder = QFileDialog::getExistingDirectory(parent, QString(),
                                                       plat::Cp1252ToQString(initialFolder));
    if (folder.isEmpty()) return 2;
    chosen = plat::QStringToCp1252(folder);
  }
  while (chosen.size() > 1 && (chosen.back() == '\\' || chosen.back() == '/')) chosen.pop_back();
  folder_ = chosen;
  return 1;
}
