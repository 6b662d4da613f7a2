/*
 * The base document that the INI and machine-data documents build on. Opening and saving both run
 * the virtual Serialize through RunSerialize, which clears the modified flag afterwards. The Close
 * command asks about unsaved changes before OnCloseDocument, and the Save command goes straight to
 * OnSaveDocument. A subclass that must stay modified after a load or save sets the flag again once
 * the base call returns.
 */
#include "config_editor/documents/vardo_doc.h"

#include <QCursor>
#include <QGuiApplication>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"

// A document without data reads every place as empty.
std::string CVardoDoc::GetValue(const std::string&, const std::string&, const std::string&, int,
                                const std::string&, const std::string&, int*) {
  return "";
}

// Stores nothing for any place and answers 1 each time.
int CVardoDoc::SetValue(const std::string&, const std::string&, const std::string&,
                        const std::string&, int, const std::string&, const std::string&, int) {
  return 1;
}

void CVardoDoc::RunSerialize(bool storing) {
  // The wait cursor is set only when a GUI application exists, so serializing also works without
  // one.
  bool cursor = QGuiApplication::instance() != nullptr;
  if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  Serialize(storing);
  if (cursor) QGuiApplication::restoreOverrideCursor();
  // Cleared after a load and after a save alike; this is why the subclasses that give up a save
  // set the flag again afterwards.
  SetModifiedFlag(false);
}

bool CVardoDoc::OnOpenDocument(const std::string&) {
  RunSerialize(false);
  return true;
}

bool CVardoDoc::OnSaveDocument(const std::string&) {
  RunSerialize(true);
  return true;
}

void CVardoDoc::OnCloseDocument() {
  if (CVardoApp* app = CVardoApp::Current()) app->project.ClearMode();
  closed_ = true;
}

bool CVardoDoc::SaveModified() {
  if (!IsModified()) return true;
  std::string prompt = FormatMessageText(LoadResourceString(kStrSaveChanges), pathName_, "");
  int answer = plat::MessageBox(nullptr, prompt.c_str(), kVardoAppName,
                                plat::MB_YESNOCANCEL | plat::MB_ICONEXCLAMATION);
  if (answer == plat::IDCANCEL) return false;
  // Yes saves before closing, and No closes without saving; both return true, so the close goes
  // ahead.
  if (answer == plat::IDYES) OnSaveDocument("");
  return true;
}

bool CVardoDoc::RouteFileCommand(int id) {
  if (id == ID_FILE_CLOSE) {
    // Only Cancel in the save prompt stops the close; the command counts as handled either way.
    if (SaveModified()) OnCloseDocument();
    return true;
  }
  if (id == ID_FILE_SAVE) {
    OnSaveDocument("");
    return true;
  }
  return false;
}
