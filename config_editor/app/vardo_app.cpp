/*
 * The application object loads the language library named in the program INI, reads the command
 * line, and picks the machine-data document type from the control-system config. It then builds
 * and places the main frame and starts project selection. After start-up it routes menu commands,
 * answers whether each command is enabled or checked, and opens each document into its own frame
 * window. The instance is registered in a file-level pointer, so LoadResourceString can reach the
 * library from anywhere. The destructor destroys the frame first and clears the pointer only when
 * it still names this instance.
 */
#include "config_editor/app/vardo_app.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "config_editor/app/main_frame.h"
#include "config_editor/app/string_ids.h"
#include "config_editor/dialogs/dialog_metrics.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/machine_data/ac41_msd_doc.h"
#include "config_editor/machine_data/ac63_msd_doc.h"
#include "config_editor/machine_data/diskette.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/vardo_error.h"
#include "config_editor/view/vardo_view.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"

namespace {

// The most recently constructed CVardoApp; read by Current and by LoadResourceString.
CVardoApp* g_current = nullptr;

using LoadTextFn = i32 (*)(u32, char*, i32);

// The main window in dialog units.
constexpr int kMainHeightUnits = 236;
constexpr int kMainWidthUnits = 360;

QString Text(u32 id) { return plat::Cp1252ToQString(LoadResourceString(id)); }

}  // namespace

CVardoApp::CVardoApp() { g_current = this; }

CVardoApp::~CVardoApp() {
  mainFrame_.reset();
  if (g_current == this) g_current = nullptr;
}

CVardoApp* CVardoApp::Current() { return g_current; }

bool CVardoApp::LoadLanguageLibrary(const std::string& code) {
  // Unloading first means a failed load leaves no library at all; code "EN" loads kVardoAppName +
  // "EN.DLL".
  languageLibrary_.Unload();
  return languageLibrary_.Load(std::string(kVardoAppName) + code + ".DLL");
}

std::string CVardoApp::LoadString(u32 id) const {
  // Looked up on each call; without the function every text is empty, so LoadResourceString
  // returns the bare number.
  auto load = languageLibrary_.Function<LoadTextFn>("LoadTextDLL");
  if (load == nullptr) return "";
  char buffer[256];
  load(id, buffer, sizeof buffer);
  return buffer;
}

void CVardoApp::SetStatusText(const std::string& text) {
  statusText = text;
  // statusBar is null until OnCreate has built the bars; the text is still kept in statusText.
  if (statusBar != nullptr) statusBar->OnSetText(text);
}

std::string LoadResourceString(u32 id) {
  std::string text = g_current != nullptr ? g_current->LoadString(id) : std::string();
  // For example, a missing text 32911 is shown as "32911".
  return text.empty() ? std::to_string(id) : text;
}

// ---- Start-up --------------------------------------------------------------

bool CVardoApp::InitInstance(const std::vector<std::string>& arguments) {
  // 1.
  if (!InitLanguageAndCommandLine(arguments)) return false;
  // 2. The first look at the control-system INI: the chooser may show here.
  DetectControllerType();
  // 3. Dialogs on the grey of the original.
  qApp->setStyleSheet("QDialog, QMessageBox { background-color: rgb(192, 192, 192); color: black; }");
  // 5.-7.
  mainFrame_ = std::make_unique<CMainFrame>();
  // OnCreate returns -1 when the bars cannot be made, which ends start-up with false.
  if (mainFrame_->OnCreate() != 0) return false;
  statusBar = mainFrame_->StatusBar();
  // 8.
  PlaceMainWindow();
  // 9.
  project.Reset();
  // Any nonzero result of the start-up selection is reported; start-up still goes on.
  if (project.SelectProject(0) != 0) project.ReportFailure();
  mainFrame_->UpdateCommandUI();
  // 10.
  return true;
}

int CVardoApp::ExitInstance() {
  mainFrame_.reset();
  // Cleared once the frame is gone, because it pointed to the frame's status bar.
  statusBar = nullptr;
  languageLibrary_.Unload();
  return 0;
}

bool CVardoApp::InitLanguageAndCommandLine(const std::vector<std::string>& arguments) {
  // 1.-2.
  language.ReadOptions();
  // Without the text library the program cannot start, so a fixed English message is shown
  // instead.
  if (!LoadLanguageLibrary(languageCode)) {
    // 3.
    std::string text = std::string("Text DLL ") + kVardoAppName + languageCode + " not found";
    plat::MessageBox(nullptr, text.c_str(), kVardoAppName, plat::MB_OK | plat::MB_ICONEXCLAMATION);
    return false;
  }
  // 4.
  ParseCommandLine(arguments);
  return true;
}

void CVardoApp::ParseCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  // The arguments are joined with single spaces and then split at space, comma or semicolon.
  // Uppercasing touches ASCII letters only, so "/d:c:\proj" becomes option "D:" with rest
  // "C:\PROJ" and folder "C:\PROJ\".
  for (const std::string& argument : arguments) line += (line.empty() ? "" : " ") + argument;
  if (line.empty()) return;
  for (char& c : line) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  size_t start = 0;
  bool passwordGiven = false;
  while (start < line.size()) {
    size_t end = line.find_first_of(" ,;", start);
    std::string token = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? line.size() : end + 1;
    // Tokens of three characters or fewer are skipped, including empty ones between two separators
    // and a bare "/D:", so rest is never empty when back() is read.
    if (token.size() <= 3 || (token[0] != '/' && token[0] != '-')) continue;
    std::string option = token.substr(1, 2), rest = token.substr(3);
    // A pass word on the command line is readable by every user of the
    // machine: it grants nothing, the user is told where it belongs.
    if (option == "P:") {
      passwordGiven = true;
    } else if (option == "D:") {
      // A backslash is added only when missing; a folder ending in "/" still gets one added.
      commandLineProjectFolder = rest.back() == '\\' ? rest : rest + "\\";
    }
  }
  // The warning appears once after the loop, however many /P: tokens were given.
  if (passwordGiven) CVardoError::ShowWarning(kStrPasswordNotOnCommandLine);
}

bool CVardoApp::DetectControllerType() {
  // AKZ is checked second, so it wins when both keys are set. When neither is set, controllerType_
  // keeps its value and CreateMsdDocument falls to AC41. The function returns true in every case.
  if (!CProfile::ReadConfigValue("MSD_AC63", "MsdFile").empty()) controllerType_ = kControllerAC63;
  if (!CProfile::ReadConfigValue("MSD_AKZ", "MsdFile").empty()) controllerType_ = kControllerAKZ;
  return true;
}

std::unique_ptr<CVardoDoc> CVardoApp::CreateMsdDocument() const {
  switch (controllerType_) {
    case kControllerAC63:
      return std::make_unique<CAC63MsdDoc>();
    case kControllerAKZ:
      return std::make_unique<CAKZMsdDoc>();
    default:
      return std::make_unique<CAC41MsdDoc>();
  }
}

void CVardoApp::PlaceMainWindow() {
  QWidget& window = *mainFrame_;
  DialogMetrics m = DialogMetrics::ForFont(window.font(), QRect());
  int height = kMainHeightUnits * m.charHeight / 8;
  int width = kMainWidthUnits * m.avgCharWidth / 4;
  QRect screen = window.screen() != nullptr ? window.screen()->geometry() : QRect(0, 0, 1024, 768);
  // Centred only when strictly smaller than the screen in both directions, else it fills the
  // screen; with no screen, 1024 by 768 is assumed.
  if (height < screen.height() && width < screen.width())
    window.setGeometry((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
  else
    window.setGeometry(0, 0, screen.width(), screen.height());
  window.show();
  window.activateWindow();
}

// ---- Commands --------------------------------------------------------------

void CVardoApp::OnCommand(int id) {
  switch (id) {
    case ID_PROJECT_SELECT:
      // Start-up selects with 0 and this menu command with 1; on success the active document is
      // closed.
      if (project.SelectProject(1) == 0)
        CloseActiveDocument();
      else
        project.ReportFailure();
      break;
    case ID_PROJECT_CLOSE:
      // NoDocumentOpen is checked before closing, so with a document open the first use only
      // closes it and a second use resets the project.
      if (NoDocumentOpen()) project.Reset();
      CloseActiveDocument();
      break;
    case ID_OPEN_INI_DOCUMENTS:
      OpenSequence(true);
      break;
    case ID_OPEN_MACHINE_DATA:
      OpenSequence(false);
      break;
    case ID_MACHINE_DATA_TO_DISK:
      CopyOrExport(true);
      break;
    case ID_MACHINE_DATA_EXPORT:
      CopyOrExport(false);
      break;
    case ID_OPTIONS_LANGUAGE:
      language.DoModal(mainFrame_.get());
      break;
    case ID_OPTIONS_MEASUREMENT:
      measurement.DoModal(mainFrame_.get());
      break;
    case ID_ACCESS_LEVEL:
      // The typed word is cleared each time, so the dialog never starts with an earlier entry.
      password.ClearTypedWord();
      password.DoModal(mainFrame_.get());
      break;
    case ID_APP_ABOUT:
      AboutBox();
      break;
    case ID_APP_EXIT:
      if (mainFrame_ != nullptr) mainFrame_->close();
      break;
    default:
      // Save and Print belong to the document and its view.
      if (CVardoFrameWnd* frame = mainFrame_ != nullptr ? mainFrame_->ActiveDocumentWindow() : nullptr) {
        if (id == ID_FILE_PRINT)
          frame->View()->OnFilePrint();
        else
          frame->Document()->OnCommand(id);
      }
      break;
  }
}

bool CVardoApp::IsCommandEnabled(int id) const {
  const bool machineData = project.HasMachineData();
  switch (id) {
    case ID_PROJECT_SELECT:
    case ID_OPTIONS_LANGUAGE:
    case ID_ACCESS_LEVEL:
      return NoDocumentOpen();
    case ID_PROJECT_CLOSE:
      return !project.Entry().empty();
    case ID_OPEN_INI_DOCUMENTS:
      return project.HasIniFiles();
    case ID_OPEN_MACHINE_DATA:
      return machineData;
    case ID_MACHINE_DATA_TO_DISK:
      return machineData && NoDocumentOpen();
    case ID_MACHINE_DATA_EXPORT:
      return password.HasAccessLevel(3) && machineData && NoDocumentOpen();
    case ID_OPTIONS_MEASUREMENT:
      // Only in English, since choosing German already forces METRIC.
      return NoDocumentOpen() && languageCode == "EN";
    case ID_FILE_PRINT:
      // Print needs access level 2 while machine data are shown; export needs level 3.
      return password.HasAccessLevel(2) && project.IsMsdMode();
    case ID_FILE_SAVE:
      return !NoDocumentOpen();
    default:
      return true;
  }
}

bool CVardoApp::IsCommandChecked(int id) const {
  if (id == ID_OPEN_INI_DOCUMENTS) return project.IsIniMode();
  if (id == ID_OPEN_MACHINE_DATA) return project.IsMsdMode();
  return false;
}

int CVardoApp::CloseActiveDocument() {
  // Cleared even when there is no frame, in which case -1 is returned. close() runs the frame's
  // closeEvent, where the document is asked first.
  currentDocument_ = nullptr;
  CVardoFrameWnd* frame = mainFrame_ != nullptr ? mainFrame_->ActiveDocumentWindow() : nullptr;
  if (frame == nullptr) return -1;
  frame->close();
  return 0;
}

void CVardoApp::OpenSequence(bool ini) {
  auto isOpen = [this](bool iniKind) { return iniKind ? project.IsIniMode() : project.IsMsdMode(); };
  // 1.-3.
  if (isOpen(ini)) return;
  CloseActiveDocument();
  if (isOpen(!ini)) return;
  // 4.
  project.ClearMode();
  // 5.
  try {
    // A CUserException from any step ends the sequence with the mode left cleared.
    project.OpenFileList(ini ? "INI" : "MSD");
    project.CheckFilesExist();
    if ((ini ? OpenIniDocument() : OpenMachineDataDocument()) == nullptr) return;
    // The mode is set only once the document has opened.
    if (ini)
      project.SetIniMode();
    else
      project.SetMsdMode();
  } catch (const CUserException&) {
  }
}

void CVardoApp::CopyOrExport(bool copy) {
  // Only the copy needs the diskette folder; export goes straight to the file list.
  if (copy && !HasDiskettes()) {
    CVardoError::ShowWarning(kStrNoDisketteFolder);
    return;
  }
  try {
    project.OpenFileList("MSD");
    project.CheckFilesExist();
  } catch (const CUserException&) {
    return;
  }
  auto* document = dynamic_cast<CMsdDoc*>(OpenMachineDataDocument());
  if (document == nullptr) return;
  if (copy)
    document->CopyToDisk();
  else
    document->Export();
  // The document is opened just for the copy or export and closed right after.
  CloseActiveDocument();
}

CVardoDoc* CVardoApp::OpenIniDocument() { return OpenDocument(std::make_unique<CIniDoc>(), kStrIniDocumentName); }

CVardoDoc* CVardoApp::OpenMachineDataDocument() { return OpenDocument(CreateMsdDocument(), kStrMsdDocumentName); }

CVardoDoc* CVardoApp::OpenDocument(std::unique_ptr<CVardoDoc> document, u32 nameId) {
  if (document == nullptr || mainFrame_ == nullptr) return nullptr;
  std::string name = LoadResourceString(nameId);
  document->SetPathName(name);
  // On failure the document is destroyed with its unique_ptr and no frame is made.
  if (!document->OnOpenDocument(name)) return nullptr;
  CVardoDoc* opened = document.get();
  // The frame takes ownership; `opened` stays valid for as long as the frame keeps the document.
  auto* frame = new CVardoFrameWnd(std::move(document));
  mainFrame_->AddDocumentWindow(frame);
  // Called after AddDocumentWindow, so the view is filled once it sits in its window.
  frame->View()->OnUpdate();
  currentDocument_ = opened;
  return opened;
}

void CVardoApp::AboutBox() {
  QDialog dialog(mainFrame_.get());
  dialog.setObjectName("100");
  dialog.setWindowTitle(Text(kStrAboutTitle));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(Text(kStrAboutText), &dialog));
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(Text(kStrOkButton), QDialogButtonBox::AcceptRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  // The result is ignored; the box has only OK.
  dialog.exec();
}
