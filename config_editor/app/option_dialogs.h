// The option dialogs: the editor's language (program INI, takes effect at
// the next start) and the control system's measurement system.
#pragma once
#include <string>

class QWidget;

// Dialog 135: combo box 1065 with the German and the English entry.
class CLanguage {
 public:
  // [Options] Language of the program INI: "DT" when absent, "EN" when empty.
  void ReadOptions();
  // 1 OK, 2 Cancel.
  int DoModal(QWidget* parent = nullptr);
  // OK with the combo text: warning 61322 for a text not in the list; a new
  // language is written, "DT" also sets the measurement system to METRIC.
  void OnOK(const std::string& comboText);

  std::string languageCode = "DT";
};

// Dialog 136: radio buttons 1067 metric and 1068 inch.
class CMeasurement {
 public:
  // True when the inch button is the one selected at start.
  static bool InitiallyInch();
  // OK: METRIC or INCH into [Options] MeasurementSystem of the control system.
  static void OnOK(bool metric);
  int DoModal(QWidget* parent = nullptr);
};
