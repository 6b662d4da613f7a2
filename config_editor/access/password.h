// Access levels 0 (lowest) to 4 and the dialog that raises them.
//
// The level words are settings of the installation in the program INI,
// section [Access], keys "Level0" to "Level4". A setting holds a salted
// PBKDF2-HMAC-SHA256 hash ("pbkdf2-sha256$iterations$salt$hash", hex), never
// the word. Without a "Level0" setting the built-in level-0 word serves;
// a level 1-4 without a setting cannot be reached.
#pragma once
#include <array>
#include <string>

class QWidget;

inline constexpr int kAccessLevels = 5;
inline constexpr const char* kAccessSection = "Access";
inline constexpr const char* kDefaultLevel0Word = "XXZOAJUY";
inline constexpr int kPasswordIterations = 10000;

class CPassword {
 public:
  CPassword();  // loads the level words from the program INI

  // Reads the level words again from the given INI file.
  void LoadLevelWords(const std::string& iniFile);
  // Blanks removed; the first level whose word is equal (case counts) sets
  // the level; none gives 0.
  void CheckPassword(const std::string& word);
  bool HasAccessLevel(int required) const { return accessLevel_ >= required; }
  int GetAccessLevel() const { return accessLevel_; }
  void ClearTypedWord() { typedWord_.clear(); }
  const std::string& TypedWord() const { return typedWord_; }

  // The dialog, modal: OK runs OnOK with the typed word, Cancel keeps the
  // level. Returns 1 for OK, 2 for Cancel.
  int DoModal(QWidget* parent = nullptr);
  void OnOK(const std::string& typed);

  // Writes the salted hash of `word` as the setting of `level` into the INI
  // file. False when the level is out of range or the file cannot be written.
  static bool StorePassword(int level, const std::string& word, const std::string& iniFile,
                            int iterations = kPasswordIterations);

 private:
  int accessLevel_ = 0;
  std::string typedWord_;
  std::array<std::string, kAccessLevels> levelWords_;  // stored settings, "" = none
};
