/*
 * Checks typed access words against salted PBKDF2-HMAC-SHA256 settings from the program INI, and
 * writes new settings. The constructor loads one stored setting per level. DoModal shows a masked
 * edit, and OK hands the text to OnOK, which sets the level through CheckPassword. StorePassword
 * is static and needs no loaded object: it hashes the word with spaces and tabs removed, just as
 * CheckPassword strips the typed word, so the same word typed with blanks still matches.
 */
#include "config_editor/access/password.h"

#include <QByteArray>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/profile/profile.h"
#include "platform/gui/text_codec.h"

namespace {

constexpr const char* kHashScheme = "pbkdf2-sha256";
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

std::string LevelKey(int level) { return "Level" + std::to_string(level); }

// Computes only the first PBKDF2 output block: U1 = HMAC(word, salt || 00000001), each further U =
// HMAC(word, previous U), and out is the XOR of all of them. One SHA-256 block is 32 bytes, the
// size of kHashBytes. With iterations 1 the loop is skipped and out is U1.
QByteArray Pbkdf2(const QByteArray& word, const QByteArray& salt, int iterations) {
  QMessageAuthenticationCode mac(QCryptographicHash::Sha256, word);
  mac.addData(salt);
  mac.addData(QByteArray::fromHex("00000001"));  // block 1 is all we need
  QByteArray u = mac.result();
  QByteArray out = u;
  for (int i = 1; i < iterations; ++i) {
    // reset() clears the running data but keeps the key, so every round is keyed with the word.
    mac.reset();
    mac.addData(u);
    u = mac.result();
    for (int b = 0; b < out.size(); ++b) out[b] = static_cast<char>(out[b] ^ u[b]);
  }
  return out;
}

// Sizes that differ return at once; otherwise every byte pair is ORed into diff with no early
// exit, so the loop length depends only on the size.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  int diff = 0;
  for (int i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
  return diff == 0;
}

// A stored setting "pbkdf2-sha256$iterations$salt$hash" against a word; a
// malformed setting matches nothing.
bool MatchesStored(const std::string& stored, const std::string& word) {
  // "pbkdf2-sha256$10000$<salt hex>$<hash hex>" splits into exactly four parts; an extra or a
  // missing '$' fails the count.
  QList<QByteArray> parts = QByteArray::fromStdString(stored).split('$');
  if (parts.size() != 4 || parts[0] != kHashScheme) return false;
  bool ok = false;
  int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1) return false;
  QByteArray salt = QByteArray::fromHex(parts[2]);
  QByteArray hash = QByteArray::fromHex(parts[3]);
  // The salt may have any non-empty length, but the hash must decode to exactly 32 bytes.
  if (salt.isEmpty() || hash.size() != kHashBytes) return false;
  return SameBytes(Pbkdf2(QByteArray::fromStdString(word), salt, iterations), hash);
}

bool MatchesLevel(int level, const std::string& stored, const std::string& word) {
  // For levels 1 to 4 an empty setting returns false, so CheckPassword's loop moves on to the next
  // level.
  if (stored.empty()) return level == 0 && word == kDefaultLevel0Word;
  return MatchesStored(stored, word);
}

// Removes spaces and tabs anywhere in the word: "AB C\tD" becomes "ABCD".
std::string WithoutBlanks(const std::string& word) {
  std::string out;
  for (char c : word)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

}  // namespace

CPassword::CPassword() { LoadLevelWords(CProfile::LocateProgramFile(CProfile::ProgramIniName())); }

void CPassword::LoadLevelWords(const std::string& iniFile) {
  for (int level = 0; level < kAccessLevels; ++level)
    levelWords_[level] = CProfile::ReadIniValue(kAccessSection, LevelKey(level), iniFile);
}

void CPassword::CheckPassword(const std::string& word) {
  std::string typed = WithoutBlanks(word);
  // Levels are tried from 0 upward, so a word stored for both level 1 and level 3 grants level 1.
  for (int level = 0; level < kAccessLevels; ++level) {
    if (MatchesLevel(level, levelWords_[level], typed)) {
      accessLevel_ = level;
      return;
    }
  }
  accessLevel_ = 0;
}

void CPassword::OnOK(const std::string& typed) {
  // The unstripped text is kept so that DoModal shows it again in the edit next time.
  typedWord_ = typed;
  accessLevel_ = 0;
  CheckPassword(typedWord_);
}

int CPassword::DoModal(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(plat::Cp1252ToQString(LoadResourceString(kStrAccessTitle)));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(plat::Cp1252ToQString(LoadResourceString(kStrAccessPrompt))));
  auto* edit = new QLineEdit(plat::Cp1252ToQString(typedWord_));
  edit->setObjectName("typedWord");
  edit->setEchoMode(QLineEdit::Password);
  layout->addWidget(edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // Cancel returns before OnOK, leaving both the level and typedWord_ as they were.
  if (dialog.exec() != QDialog::Accepted) return 2;
  OnOK(plat::QStringToCp1252(edit->text()));
  return 1;
}

bool CPassword::StorePassword(int level, const std::string& word, const std::string& iniFile,
                              int iterations) {
  if (level < 0 || level >= kAccessLevels || iterations < 1) return false;
  QByteArray salt(kSaltBytes, '\0');
  // Each salt byte is the low 8 bits of one draw from the system generator.
  for (char& b : salt) b = static_cast<char>(QRandomGenerator::system()->generate() & 0xFF);
  QByteArray hash = Pbkdf2(QByteArray::fromStdString(WithoutBlanks(word)), salt, iterations);
  std::string stored = std::string(kHashScheme) + "$" + std::to_string(iterations) + "$" +
                       salt.toHex().toStdString() + "$" + hash.toHex().toStdString();
  // Success means WriteIniValue returned 0.
  return CProfile::WriteIniValue(kAccessSection, LevelKey(level), stored, iniFile) == 0;
}
