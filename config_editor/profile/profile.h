// The editor's one place for INI files: path resolution, wildcard names,
// reads and writes, and the control-system INI chosen once per run.
//
// Paths are Windows-style; "/" counts as a separator wherever "\" does. The
// program folder here has no drive letter, so a name that begins with one
// separator, joined to a base without a drive, stays rooted ("\X.INI").
#pragma once
#include <map>
#include <string>
#include <vector>

class QWidget;

class CProfile {
 public:
  static std::string GetProgramDirectory();
  static std::string ProgramIniName();  // "SRNQ.INI"
  static std::string LocateProgramFile(const std::string& name);
  static bool IsAbsolutePath(const std::string& path);
  static std::string ResolvePath(const std::string& name, const std::string& base);
  static std::string ResolveFolder(const std::string& folder, const std::string& base);

  // At most 255 characters; "" for a missing file, section or key.
  static std::string ReadIniValue(const std::string& section, const std::string& key,
                                  const std::string& file);
  // 0 on success, -1 on failure.
  static int WriteIniValue(const std::string& section, const std::string& key,
                           const std::string& value, const std::string& file);

  static std::string GetControlSystemIni();
  static std::string ReadConfigValue(const std::string& section, const std::string& key);
  static int WriteConfigValue(const std::string& section, const std::string& key,
                              const std::string& value);

  // Forgets the chosen control system (tests; a run chooses once).
  static void ResetControlSystemForTest();
};

// Chooser of the control system among the program INI's [ControlSystems].
class CControlDlg {
 public:
  explicit CControlDlg(std::string iniFile) : iniFile_(std::move(iniFile)) {}

  void LoadControlSystems(const std::string& iniFile);
  // No entry: the program INI; one: that INI; more: the dialog decides.
  std::string ChooseControlSystem(QWidget* parent = nullptr);
  static std::string GetDisplayName(const std::string& name);

  // The list lines as the dialog shows them, in order.
  std::vector<std::string> ListLines() const;
  const std::vector<std::string>& IniNames() const { return iniNames_; }
  // The INI name of a list line's item data; the program INI when out of range.
  std::string GetSelectedIni(int itemData) const;

 private:
  std::string iniFile_;
  std::string chosenIni_;
  std::vector<std::string> iniNames_;
  std::map<std::string, std::string> displayTexts_;  // INI name -> joined display names
};
