// The one view of every document: the menu tree of the command descriptions
// as a list of the current menu's entries, the path line of the titles
// walked so far, the info box of the selected entry and the buttons Open,
// Back and Top (form 101). Opening an entry enters a sub-menu, runs its
// commands or opens an edit dialog on the view's document.
#pragma once
#include <QListWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "config_editor/description/edit_show_text.h"

class CVardoDoc;
class QLabel;
class QPushButton;

// Control 1002: line i shows entry i.
class CEditListBox : public QListWidget, public CEditShowText {
 public:
  explicit CEditListBox(QWidget* parent);

  // The number of entries (the way back included), 0 on error; the entries
  // are replaced only on success.
  int LoadMenu(const std::string& section);
  void FillEntries();
  std::string GetEntry(int index) const;
  // 1, or 0 when the index does not exist. Shows the entry's texts.
  int SelectEntry(const std::string& name, int index);
  void SelectEntryByName(const std::string& name);
  std::string ReadShowType() const;

  const std::vector<std::string>& Entries() const { return entries_; }
  const std::string& Selected() const { return selected_; }
  int SelectedIndex() const { return selectedIndex_; }
  const std::string& CurrentMenu() const { return currentMenu_; }
  void SetCurrentMenu(const std::string& section) { currentMenu_ = section; }
  const std::string& InfoText() const { return info_; }
  // Called after every selection: the view transfers the texts to its form.
  std::function<void()> onSelected;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  std::vector<std::string> entries_;
  std::string selected_;
  std::string currentMenu_;
  int selectedIndex_ = -1;
  std::string info_;
};

class CVardoView : public QWidget {
 public:
  explicit CVardoView(CVardoDoc* document, QWidget* parent = nullptr);
  ~CVardoView() override;

  // Every update of the document shows the root menu again.
  void OnUpdate();
  int ShowMenu(const std::string& section);
  int GoBack();
  void OnOpenEntry();
  void OnSelChangeEntry(int row);
  void OnOpenButton();
  void OnBackButton();
  void OnTopButton();
  void OpenEditDialog(const std::string& section);
  void OpenQuickEditDialog(const std::string& section);
  void RunCommands(const std::string& section);
  // The print command: the machine-data document's listing on the default
  // printer.
  void OnFilePrint();
  static void SetPrintFileForTest(const std::string& pdfPath);
  void AppendPath(const std::string& section);
  void CutPath();

  CVardoDoc* GetDocument() const { return document_; }
  CEditListBox& MenuList() { return *list_; }
  const std::vector<std::string>& MenuStack() const { return stack_; }
  const std::string& FullPath() const { return fullPath_; }
  const std::string& PathLine() const { return pathLine_; }
  const std::string& InfoText() const { return infoText_; }
  // Data exchange to the form: path line and info box.
  void UpdateData();
  void SetInfoText(const std::string& text) { infoText_ = text; }

 private:
  void SelectAgain(const std::string& entry);
  void EnableBackButtons(bool enable);

  QPushButton* top_;
  QPushButton* back_;
  QPushButton* open_;
  CEditListBox* list_;
  QLabel* info_;
  QLabel* path_;
  std::string infoText_;
  std::string pathLine_;
  std::vector<std::string> stack_;
  std::string fullPath_;
  CVardoDoc* document_;
};
