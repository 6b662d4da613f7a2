/*
 * Shows the editor's warnings: each ShowWarning loads a resource string or takes a text,
 * FormatMessageText fills in its inserts, and Warn beeps and shows an exclamation box with OK
 * under the application's name.
 */
#include "config_editor/util/vardo_error.h"

#include <QApplication>

#include "config_editor/app/vardo_app.h"
#include "platform/gui/gui.h"

namespace {

int Warn(const std::string& text) {
  QApplication::beep();
  return plat::MessageBox(nullptr, text.c_str(), kVardoAppName, plat::MB_OK | plat::MB_ICONEXCLAMATION);
}

}  // namespace

// Scans left to right: "%1" and "%2" are replaced and any other "%" is copied. For example, "File
// %1 in %2" with "a" and "b" gives "File a in b". Inserted text is not scanned again.
std::string FormatMessageText(const std::string& text, const std::string& insert1,
                              const std::string& insert2) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? insert1 : insert2;
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

int CVardoError::ShowWarning(u32 stringId) { return Warn(LoadResourceString(stringId)); }

int CVardoError::ShowWarning(const std::string& text) { return Warn(text); }

void CVardoError::ShowWarning(u32 stringId, const std::string& insert1) {
  Warn(FormatMessageText(LoadResourceString(stringId), insert1, ""));
}

void CVardoError::ShowWarning(u32 stringId, const std::string& insert1, const std::string& insert2) {
  Warn(FormatMessageText(LoadResourceString(stringId), insert1, insert2));
}
