// The application object of SRNQ: the state that the editor's parts read
// through it. Start-up, the main frame and the top-level commands are not
// built yet; this holds what the built parts need.
#pragma once
#include <string>

#include "config_editor/access/password.h"
#include "config_editor/project/vardo_project.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/types.h"

class QStatusBar;

inline constexpr const char* kVardoAppName = "SRNQ";

class CVardoApp {
 public:
  CVardoApp();  // becomes the current application
  ~CVardoApp();
  CVardoApp(const CVardoApp&) = delete;
  CVardoApp& operator=(const CVardoApp&) = delete;

  static CVardoApp* Current();

  // Loads "SRNQ" + code + ".DLL" from the program folder.
  bool LoadLanguageLibrary(const std::string& languageCode);
  // The text of a string number; empty when it has none.
  std::string LoadString(u32 id) const;

  // Shows the status text of an entry or control: kept for the frame's
  // idle text and put into the status bar at once.
  void SetStatusText(const std::string& text);

  std::string languageCode = "DT";
  CPassword password;
  CVardoProject project;
  QStatusBar* statusBar = nullptr;
  std::string statusText;
  std::string commandLineProjectFolder;  // ends with a backslash when set

 private:
  plat::Library languageLibrary_;
};

// The text of a string number from the current application's language
// library; when there is none, the number itself, so a message never shows
// up blank.
std::string LoadResourceString(u32 id);
