/*
 * Gives every dialog control its shared plumbing. Init records the document, parameter section and
 * id, then reads from the own description where the value lives: section, keyword and data file.
 * GetDocValue and SetDocValue pass that place, plus the caller's plc, memory type and struct name,
 * to the document. CreateStatic and SetWindowId put texts and controls into the host's dialog
 * widget. ShowFocusTexts and RefuseInput talk to the user, and FindMemberOf maps a widget back to
 * its control.
 */
#include "config_editor/controls/edit_dialog_member.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "config_editor/app/string_ids.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/text_codec.h"

// Key reads through section_, so section_ must be set before the three Key calls below. Init must
// also run before GetDocValue or SetDocValue, which use the place read here.
void CEditDialogMember::Init(const std::string& section, int id, CVardoDoc* document) {
  document_ = document;
  section_ = section;
  id_ = id;
  valueSection_ = Key(desc::kSection);
  keyword_ = Key(desc::kKeyword);
  targetFile_ = DefaultDataFile(Key(desc::kFile));
}

std::string CEditDialogMember::GetDocValue(int plc, const std::string& memoryType,
                                           const std::string& structName, int* differs) const {
  // Without a document the read gives an empty text, which the controls in this program take as
  // "use the description's default value".
  if (document_ == nullptr) return "";
  return document_->GetValue(targetFile_, valueSection_, keyword_, plc, memoryType, structName, differs);
}

int CEditDialogMember::SetDocValue(const std::string& value, int plc, const std::string& memoryType,
                                   const std::string& structName) const {
  // Without a document nothing is written, and the result is 1, the same as the document's
  // "nothing stored".
  if (document_ == nullptr) return 1;
  return document_->SetValue(targetFile_, valueSection_, keyword_, value, plc, memoryType, structName, 1);
}

QLabel* CEditDialogMember::CreateStatic(const QRect& rect, const std::string& text) const {
  auto* label = new QLabel(plat::Cp1252ToQString(text), host_->DialogWidget());
  // Every static text gets the same object name kStaticId, while SetWindowId gives each control
  // its own id.
  label->setObjectName(QString::number(kStaticId));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setWordWrap(false);
  label->setGeometry(rect);
  label->show();
  return label;
}

void CEditDialogMember::SetWindowId(QWidget* window) const {
  window->setObjectName(QString::number(id_));
  window->setFont(host_->DialogWidget()->font());
}

void CEditDialogMember::ShowFocusTexts() {
  // Without a section there is no description to take texts from, so the info text stays as it
  // was.
  if (section_.empty()) return;
  host_->SetInfoText(ShowOwnEntryTexts(section_));
}

void CEditDialogMember::RefuseInput() {
  CVardoError::ShowWarning(kStrValueRefused);
  QWidget* window = Window();
  window->setFocus();
  // Only a line edit gets its text selected; any other window just takes the focus.
  if (auto* edit = qobject_cast<QLineEdit*>(window)) edit->selectAll();
}

CEditDialogMember* FindMemberOf(const std::vector<CEditDialogMember*>& members, const QWidget* widget) {
  // Each widget is walked up through its parents, so a child of a control's window (such as a
  // combo box's inner edit) still finds the control. The first member in the vector that matches
  // wins.
  for (CEditDialogMember* member : members)
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
      if (w == member->Window()) return member;
  return nullptr;
}
