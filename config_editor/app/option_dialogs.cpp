/*
 * The language and measurement option dialogs, built in code on QDialog with OK and Cancel
 * labelled from the editor's text library. Each DoModal builds its widgets, selects the current
 * setting, and on OK calls the matching OnOK before accepting the dialog. OnOK does all of the
 * checking and writing, so it can be called without a dialog. The language code is kept in
 * [Options] Language of the program INI and read back by ReadOptions. The measurement system is
 * kept in [Options] MeasurementSystem of the control system's config. Both DoModal return 1 when
 * accepted and 2 otherwise.
 */
#include "config_editor/app/option_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/profile/profile.h"
#include "config_editor/util/vardo_error.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/profile.h"

namespace {

constexpr const char* kOptions = "Options";
constexpr const char* kLanguageKey = "Language";
constexpr const char* kMeasurementKey = "MeasurementSystem";
constexpr const char* kGerman = "DT";
constexpr const char* kEnglish = "EN";

// LoadResourceString falls back to the decimal id for a missing text; the result is converted from
// CP1252.
QString Text(u32 id) { return plat::Cp1252ToQString(LoadResourceString(id)); }

// Case-insensitive, so a text typed into the editable combo in other letter case still matches an
// entry.
bool SameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// OK and Cancel of the editor's own texts.
QDialogButtonBox* Buttons(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(Text(kStrOkButton), QDialogButtonBox::AcceptRole)->setObjectName("1");
  buttons->addButton(Text(kStrCancelButton), QDialogButtonBox::RejectRole)->setObjectName("2");
  // Only rejected is wired here; each caller connects accepted itself, so that its OnOK runs
  // before the dialog closes.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

void CLanguage::ReadOptions() {
  std::string ini = CProfile::LocateProgramFile(CProfile::ProgramIniName());
  char value[256];
  // "DT" comes back only when the key is absent; a key that is present but empty ends up as "EN"
  // on the next line.
  plat::GetProfileString(kOptions, kLanguageKey, kGerman, value, sizeof value, ini.c_str());
  languageCode = value[0] == '\0' ? kEnglish : value;
}

void CLanguage::OnOK(const std::string& comboText) {
  // 1.
  QString text = plat::Cp1252ToQString(comboText);
  // The combo is editable, so its text can be anything; an empty text or one matching neither
  // entry only shows the warning and leaves languageCode and the INI untouched.
  if (text.isEmpty() || (!SameText(text, Text(kStrLanguageGerman)) && !SameText(text, Text(kStrLanguageEnglish)))) {
    CVardoError::ShowWarning(kStrChooseLanguage);
    return;
  }
  // 2.
  std::string code = SameText(text, Text(kStrLanguageGerman)) ? kGerman : kEnglish;
  // Choosing the language already in use writes nothing and shows no note; the comparison ignores
  // case, so a stored "dt" equals a chosen "DT".
  if (SameText(plat::Cp1252ToQString(code), plat::Cp1252ToQString(languageCode))) return;
  languageCode = code;
  CProfile::WriteIniValue(kOptions, kLanguageKey, code, CProfile::LocateProgramFile(CProfile::ProgramIniName()));
  // Only a switch to German forces METRIC; a switch to English leaves the measurement system as it
  // was.
  if (code == kGerman) CProfile::WriteConfigValue(kOptions, kMeasurementKey, "METRIC");
  std::string note = LoadResourceString(kStrLanguageAtNextStart);
  // The text library is loaded only at start-up, so the dialogs keep their old language until the
  // next start.
  plat::MessageBox(nullptr, note.c_str(), kVardoAppName, plat::MB_OK | plat::MB_ICONASTERISK);
}

int CLanguage::DoModal(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("135");
  dialog.setWindowTitle(Text(kStrLanguageTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* combo = new QComboBox(&dialog);
  combo->setObjectName("1065");
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->addItems({Text(kStrLanguageGerman), Text(kStrLanguageEnglish)});
  // Any code other than exactly "DT" selects index 1, so the order of the addItems entries must
  // stay German first, English second.
  combo->setCurrentIndex(languageCode == kGerman ? 0 : 1);
  layout->addWidget(combo);
  QDialogButtonBox* buttons = Buttons(dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    OnOK(plat::QStringToCp1252(combo->currentText()));
    // The dialog closes as accepted even after the warning or when nothing changed, so DoModal
    // returns 1 in those cases too.
    dialog.accept();  // also after the warning
  });
  dialog.resize(260, dialog.sizeHint().height());
  return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

// Any value other than exactly "INCH", including an absent key or "METRIC", leaves the metric
// button selected.
bool CMeasurement::InitiallyInch() { return CProfile::ReadConfigValue(kOptions, kMeasurementKey) == "INCH"; }

void CMeasurement::OnOK(bool metric) { CProfile::WriteConfigValue(kOptions, kMeasurementKey, metric ? "METRIC" : "INCH"); }

int CMeasurement::DoModal(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setObjectName("136");
  dialog.setWindowTitle(Text(kStrMeasurementTitle));
  auto* layout = new QVBoxLayout(&dialog);
  auto* metric = new QRadioButton(Text(kStrMetric), &dialog);
  auto* inch = new QRadioButton(Text(kStrInch), &dialog);
  metric->setObjectName("1067");
  inch->setObjectName("1068");
  (InitiallyInch() ? inch : metric)->setChecked(true);
  layout->addWidget(metric);
  layout->addWidget(inch);
  QDialogButtonBox* buttons = Buttons(dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // Both radio buttons share a parent, so they are auto-exclusive and an unchecked metric button
    // means inch; OK always writes, even when unchanged.
    OnOK(metric->isChecked());
    dialog.accept();
  });
  dialog.resize(260, dialog.sizeHint().height());
  return dialog.exec() == QDialog::Accepted ? 1 : 2;
}
