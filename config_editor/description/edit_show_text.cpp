/*
 * Reads keys from command-description files, either searching every description in the project's
 * file list or only the one element captured as this object's own. The own element is the
 * project's current file at construction, or whenever TakeCurrentDescription is called again. On
 * top of these readers, the entry texts push the status text to the application and join the
 * numbered info lines.
 */
#include "config_editor/description/edit_show_text.h"

#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/profile/profile.h"

namespace {
constexpr int kMaxInfoLines = 9999;
}

CEditShowText::CEditShowText() : app_(CVardoApp::Current()) {
  TakeCurrentDescription();
}

void CEditShowText::TakeCurrentDescription() {
  // Without an application, own_ keeps its default state and ReadOwnKey returns empty.
  if (app_ != nullptr) own_ = app_->project.FileList().Current();
}

std::string CEditShowText::ReadDescriptionKey(const std::string& section, const std::string& key) const {
  if (app_ == nullptr) return "";
  CProjectFileData& files = app_->project.FileList();
  // A nonzero First() means there is nothing to search. The loop then moves the project's current
  // element, which later callers rely on.
  if (files.First() != 0) return "";
  do {
    const std::string& description = files.GetCurrentDescription();
    // Files without a description are skipped.
    std::string value = description.empty() ? "" : CProfile::ReadIniValue(section, key, description);
    if (!value.empty()) return value;
  } while (files.Next() == 0);
  return "";
}

std::string CEditShowText::ReadOwnKey(const std::string& section, const std::string& key) const {
  if (own_.description.empty()) return "";
  return CProfile::ReadIniValue(section, key, own_.description);
}

std::string CEditShowText::GetTitleText(const std::string& section) const {
  return ReadDescriptionKey(section, desc::kTitleText);
}

std::string CEditShowText::GetOwnTitleText(const std::string& section) const {
  return ReadOwnKey(section, desc::kTitleText);
}

template <typename Read>
std::string CEditShowText::AssembleTexts(const std::string& section, Read read) const {
  // 1. The status text, also when empty.
  std::string status = read(section, desc::kStatusText);
  // The status text is set even when empty, which replaces the previous one.
  if (app_ != nullptr) app_->SetStatusText(status);
  // 2.-3. InfoText, then InfoText1, InfoText2, ... up to the first gap.
  std::string info = read(section, desc::kInfoText);
  // Numbering starts at 1 and stops at the first empty line. Example: InfoText "A", InfoText1 "B",
  // InfoText2 empty, InfoText3 "C" gives "A\r\nB"; InfoText3 is never read.
  for (int n = 1; n <= kMaxInfoLines; ++n) {
    std::string line = read(section, desc::kInfoText + std::to_string(n));
    if (line.empty()) break;
    // The separator goes in only after existing text, so an empty InfoText does not leave a
    // leading CR LF.
    if (!info.empty()) info += "\r\n";
    info += line;
  }
  return info;
}

std::string CEditShowText::ShowEntryTexts(const std::string& section) const {
  return AssembleTexts(section, [this](const std::string& s, const std::string& k) {
    return ReadDescriptionKey(s, k);
  });
}

std::string CEditShowText::ShowOwnEntryTexts(const std::string& section) const {
  return AssembleTexts(section, [this](const std::string& s, const std::string& k) {
    return ReadOwnKey(s, k);
  });
}

std::string CEditShowText::DefaultDataFile(const std::string& fileValue) const {
  // The folder is prefixed as it stands, with no separator added.
  return own_.folder + (fileValue.empty() ? own_.name : fileValue);
}
