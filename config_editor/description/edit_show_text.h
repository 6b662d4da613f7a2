// The reader of command descriptions that menus, dialogs and parameter
// controls build on.
#pragma once
#include <string>

#include "config_editor/project/vardo_project.h"

class CVardoApp;

class CEditShowText {
 public:
  CEditShowText();  // takes the project's current description
  virtual ~CEditShowText() = default;

  // The first non-empty value in the project's description files, in list
  // order; the project's current element is left on the file that held it
  // (or on the last file).
  std::string ReadDescriptionKey(const std::string& section, const std::string& key) const;
  // The value from this object's own description file only.
  std::string ReadOwnKey(const std::string& section, const std::string& key) const;
  std::string GetTitleText(const std::string& section) const;
  std::string GetOwnTitleText(const std::string& section) const;
  // Show the status text and return the info text (lines joined by CR LF).
  std::string ShowEntryTexts(const std::string& section) const;
  std::string ShowOwnEntryTexts(const std::string& section) const;
  void TakeCurrentDescription();

  const CProjectFileElement& OwnDescription() const { return own_; }
  // The data file a parameter addresses: the own element's folder followed
  // by `fileValue`, or the own data file when it is empty.
  std::string DefaultDataFile(const std::string& fileValue) const;

 protected:
  CVardoApp* app_;
  CProjectFileElement own_;

 private:
  template <typename Read>
  std::string AssembleTexts(const std::string& section, Read read) const;
};
