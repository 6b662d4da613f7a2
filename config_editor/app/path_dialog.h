// Folder chooser of the project selection. A folder with two separators in
// a row after its first character is refused ("Invalid Folder") and the
// choice goes on.
#pragma once
#include <functional>
#include <string>

class QWidget;

class CPathDialog {
 public:
  // 1 (OK) or 2 (Cancel); starts in `initialFolder`.
  int DoModal(const std::string& initialFolder, QWidget* parent = nullptr);
  // The folder accepted by OK, without trailing separator.
  const std::string& GetFolder() const { return folder_; }

  // Tests answer instead of the dialog: return false for Cancel.
  using Answer = std::function<bool(const std::string& initial, std::string& chosen)>;
  static void SetAnswerForTest(Answer answer);

 private:
  std::string folder_;
};
