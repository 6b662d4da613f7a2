// The application object of SRNQ: start-up (language library, command
// line, controller type, main frame, project), the top-level commands with
// their enabling rules, and the state the other parts read through it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config_editor/access/password.h"
#include "config_editor/app/option_dialogs.h"
#include "config_editor/project/vardo_project.h"
#include "platform/sys/dynlib.h"
#include "platform/sys/types.h"

class CMainFrame;
class CVardoDoc;
class CVardoStatusBar;

inline constexpr const char* kVardoAppName = "SRNQ";

// Commands of the menu and tool bar.
inline constexpr int ID_OPEN_INI_DOCUMENTS = 32771;
inline constexpr int ID_OPEN_MACHINE_DATA = 32772;
inline constexpr int ID_ACCESS_LEVEL = 32774;
inline constexpr int ID_PROJECT_CLOSE = 32775;
inline constexpr int ID_MACHINE_DATA_EXPORT = 32784;
inline constexpr int ID_PROJECT_SELECT = 32786;
inline constexpr int ID_OPTIONS_LANGUAGE = 32787;
inline constexpr int ID_OPTIONS_MEASUREMENT = 32788;
inline constexpr int ID_MACHINE_DATA_TO_DISK = 32822;
inline constexpr int ID_FILE_PRINT = 57607;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;

// Controller types of the machine data.
inline constexpr int kControllerAC41 = 1;
inline constexpr int kControllerAC63 = 2;
inline constexpr int kControllerAKZ = 3;

class CVardoApp {
 public:
  CVardoApp();  // becomes the current application
  ~CVardoApp();
  CVardoApp(const CVardoApp&) = delete;
  CVardoApp& operator=(const CVardoApp&) = delete;

  static CVardoApp* Current();

  // The start-up sequence; false ends the program.
  bool InitInstance(const std::vector<std::string>& arguments);
  int ExitInstance();
  bool InitLanguageAndCommandLine(const std::vector<std::string>& arguments);
  // Option "/D:folder" (project folder), the line upper-cased and split at
  // blanks, commas and semicolons. "/P:" grants no level and says so.
  void ParseCommandLine(const std::vector<std::string>& arguments);
  bool DetectControllerType();
  int GetControllerType() const { return controllerType_; }
  // The machine-data document of the controller type.
  std::unique_ptr<CVardoDoc> CreateMsdDocument() const;

  // Loads "SRNQ" + code + ".DLL" from the program folder.
  bool LoadLanguageLibrary(const std::string& languageCode);
  // The text of a string number; empty when it has none.
  std::string LoadString(u32 id) const;

  // Shows the status text of an entry or control: kept for the frame's
  // idle text and put into the status bar at once.
  void SetStatusText(const std::string& text);

  // Commands.
  void OnCommand(int id);
  bool IsCommandEnabled(int id) const;
  bool IsCommandChecked(int id) const;
  int CloseActiveDocument();
  CVardoDoc* OpenIniDocument();
  CVardoDoc* OpenMachineDataDocument();
  CVardoDoc* CurrentDocument() const { return currentDocument_; }
  CMainFrame* MainFrame() const { return mainFrame_.get(); }

  CLanguage language;
  std::string& languageCode = language.languageCode;
  CMeasurement measurement;
  CPassword password;
  CVardoProject project;
  CVardoStatusBar* statusBar = nullptr;
  std::string statusText;
  std::string commandLineProjectFolder;  // ends with a backslash when set

 private:
  void OpenSequence(bool ini);
  void CopyOrExport(bool copy);
  CVardoDoc* OpenDocument(std::unique_ptr<CVardoDoc> document, u32 nameId);
  bool NoDocumentOpen() const { return !project.IsIniMode() && !project.IsMsdMode(); }
  void PlaceMainWindow();
  void AboutBox();

  plat::Library languageLibrary_;
  std::unique_ptr<CMainFrame> mainFrame_;
  CVardoDoc* currentDocument_ = nullptr;
  int controllerType_ = kControllerAC41;
};

// The text of a string number from the current application's language
// library; when there is none, the number itself, so a message never shows
// up blank.
std::string LoadResourceString(u32 id);
