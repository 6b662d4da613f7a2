#include "config_editor/app/vardo_app.h"

#include <QStatusBar>

#include "platform/gui/text_codec.h"

namespace {

CVardoApp* g_current = nullptr;

using LoadTextFn = i32 (*)(u32, char*, i32);

}  // namespace

CVardoApp::CVardoApp() { g_current = this; }

CVardoApp::~CVardoApp() {
  if (g_current == this) g_current = nullptr;
}

CVardoApp* CVardoApp::Current() { return g_current; }

bool CVardoApp::LoadLanguageLibrary(const std::string& languageCode) {
  languageLibrary_.Unload();
  return languageLibrary_.Load(std::string(kVardoAppName) + languageCode + ".DLL");
}

std::string CVardoApp::LoadString(u32 id) const {
  auto load = languageLibrary_.Function<LoadTextFn>("LoadTextDLL");
  if (load == nullptr) return "";
  char buffer[256];
  load(id, buffer, sizeof buffer);
  return buffer;
}

void CVardoApp::SetStatusText(const std::string& text) {
  statusText = text;
  if (statusBar != nullptr) statusBar->showMessage(plat::Cp1252ToQString(text));
}

std::string LoadResourceString(u32 id) {
  std::string text = g_current != nullptr ? g_current->LoadString(id) : std::string();
  return text.empty() ? std::to_string(id) : text;
}
