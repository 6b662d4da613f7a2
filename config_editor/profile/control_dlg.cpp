/*
 * Builds the control-system chooser. LoadControlSystems reads the [ControlSystems] section of an
 * INI, gives each key a display name from a pattern table, and groups the keys by their value,
 * which is an INI name. ListLines and IniNames follow the same order, the map's sorted key order,
 * so a list row's index stored as item data maps back to its INI through GetSelectedIni.
 * ChooseControlSystem shows the dialog only for two or more INIs and falls back to the
 * constructor's INI on cancel.
 */
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>
#include <array>
#include <cstring>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/profile/profile.h"
#include "platform/gui/text_codec.h"
#include "platform/sys/profile.h"

namespace {

// Byte size of the zero-filled buffer that the whole [ControlSystems] section is read into.
constexpr unsigned kSectionBuffer = 32000;

// Maps a substring of a control-system key to the text shown in the list; two rows can share one
// display text, as D 10 and D 20 do.
struct DisplayRow {
  const char* pattern;
  const char* display;
};

// First row whose pattern the upper-cased name contains.
constexpr std::array<DisplayRow, 9> kDisplayNames{{
    {"SYSTEM A 40", "System A 40"},
    {"SYSTEM B 26", "System B 26"},
    {"SYSTEM C 55", "System C 55"},
    {"SYSTEM D 10", "System D 10/20"},
    {"SYSTEM D 20", "System D 10/20"},
    {"SYSTEM E SERIES 0", "System E 0/21"},
    {"SYSTEM E SERIES 21", "System E 0/21"},
    {"SYSTEM P", "System P"},
    {"VELANTIC", "Velantic"},
}};

// Upper-cases ASCII a to z only; every other byte stays as it is.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Matching is a case-insensitive substring search in table order: "my system d 20 x" upper-cases
// to contain "SYSTEM D 20" and gives "System D 10/20". A key that matches no row gives "Unknown".
std::string CControlDlg::GetDisplayName(const std::string& name) {
  std::string upper = Upper(name);
  for (const DisplayRow& row : kDisplayNames)
    if (upper.find(row.pattern) != std::string::npos) return row.display;
  return "Unknown";
}

// Both containers are cleared first, so loading again replaces the earlier result instead of
// adding to it.
void CControlDlg::LoadControlSystems(const std::string& iniFile) {
  iniFile_ = iniFile;
  iniNames_.clear();
  displayTexts_.clear();
  std::string buffer(kSectionBuffer, '\0');
  plat::GetProfileSection("ControlSystems", buffer.data(), kSectionBuffer, iniFile.c_str());
  // Walks the NUL-terminated "key=value" strings until an empty one; because the buffer starts
  // zero-filled, a section that yields nothing stops the loop at once.
  for (const char* entry = buffer.c_str(); *entry != '\0'; entry += std::strlen(entry) + 1) {
    std::string line = entry;
    size_t equals = line.find('=');
    // Entries without '=' or with an empty key are skipped.
    if (equals == std::string::npos || equals == 0) continue;
    std::string display = GetDisplayName(line.substr(0, equals));
    std::string value = line.substr(equals + 1);
    // The value, an INI name, is the map key, so keys naming one INI share a row. "SYSTEM D
    // 10=a.ini" and "SYSTEM C 55=a.ini" give "System D 10/20, System C 55". A display name already
    // contained in the text is not added again, so D 10 and D 20 on one INI show "System D 10/20"
    // only once.
    auto [it, added] = displayTexts_.try_emplace(value, display);
    if (!added && it->second.find(display) == std::string::npos) it->second += ", " + display;
  }
  // iniNames_ takes std::map's sorted order of INI names, and that order defines the row indices.
  for (const auto& entry : displayTexts_) iniNames_.push_back(entry.first);
}

std::vector<std::string> CControlDlg::ListLines() const {
  std::vector<std::string> lines;
  for (const std::string& ini : iniNames_) lines.push_back(displayTexts_.at(ini));
  return lines;
}

std::string CControlDlg::GetSelectedIni(int itemData) const {
  // A negative index or one past the end, including the -1 for no selection, gives the
  // constructor's INI.
  if (itemData < 0 || static_cast<size_t>(itemData) >= iniNames_.size()) return iniFile_;
  return iniNames_[itemData];
}

std::string CControlDlg::ChooseControlSystem(QWidget* parent) {
  // With no entries the constructor's INI is returned, and with one entry that entry is returned,
  // without any dialog.
  if (iniNames_.empty()) return iniFile_;
  if (iniNames_.size() == 1) return iniNames_.front();
  QDialog dialog(parent);
  dialog.setWindowTitle(plat::Cp1252ToQString(LoadResourceString(kStrControlTitle)));
  // The layout, and the widgets added to it, become children of the dialog and are deleted with it
  // when it leaves scope.
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget;
  list->setObjectName("controlSystems");
  std::vector<std::string> lines = ListLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* item = new QListWidgetItem(plat::Cp1252ToQString(lines[i]), list);
    // The row index is stored rather than the text, because different INIs can have the same
    // display text, such as two "Unknown" rows.
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.resize(320, 200);
  // Cancel or closing returns the constructor's INI and leaves chosenIni_ as it was.
  if (dialog.exec() != QDialog::Accepted) return iniFile_;
  QList<QListWidgetItem*> selected = list->selectedItems();
  // OK with nothing selected passes -1, which also falls back to the constructor's INI.
  chosenIni_ = GetSelectedIni(selected.isEmpty() ? -1 : selected.first()->data(Qt::UserRole).toInt());
  return chosenIni_;
}
