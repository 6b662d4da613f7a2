/*
 * Implements the quick edit. The user types a short address; when the focus moves to the value
 * field, the address is looked up as a key in this dialog's section of the address field's own
 * description, and the parameter it names is checked and loaded. When the focus returns to the
 * address field, a typed value is stored and the value field is emptied for the next address. OK
 * stores a pending value and closes. The three base buttons reformat the shown value in another
 * number base.
 */
#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "config_editor/access/password.h"
#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/dialog_template.h"
#include "config_editor/dialogs/edit_dialog.h"
#include "config_editor/util/vardo_error.h"
#include "config_editor/view/vardo_view.h"
#include "platform/gui/text_codec.h"

namespace {

// The index matches the button IDs 1014 + i.
constexpr const char* kBases[] = {desc::kDecimal, desc::kHexadecimal, desc::kBinary};
constexpr int kFirstBaseButton = 1014;

// Runs a focus handler once: a warning box that takes the focus away and
// gives it back must not start it again.
template <typename Body>
void Guarded(bool& flag, Body body) {
  if (flag) return;
  flag = true;
  // The body must return normally, or the flag stays set and the handler never runs again.
  body();
  flag = false;
}

}  // namespace

// ---- The two fields --------------------------------------------------------

void CQEditAddr::CreateAddress(const std::string& section, const QRect& field, const QRect& label) {
  // Without a document this field has nothing to load or store; it takes the first control ID, and
  // the value field takes the next one.
  Init(section, kFirstControlId, nullptr);
  SetWindowId(this);
  CreateField(field, false, false);
  label_ = CreateStatic(label, LoadResourceString(kStrQuickAddress));
}

void CQEditValue::CreateValue(const QRect& field, const QRect& label, const QRect& unit) {
  // No section is set here; TakeParameter supplies it later.
  id_ = kFirstControlId + 1;
  SetWindowId(this);
  CreateField(field, false, true);
  label_ = CreateStatic(label, LoadResourceString(kStrQuickValue));
  unit_ = CreateStatic(unit, "");
}

void CQEditValue::TakeParameter(const std::string& section, CVardoDoc* document) {
  // ReadDescriptionKey left the project's current element on the file holding ShowType. Capturing
  // it makes loading, storing and the title read from that file.
  TakeCurrentDescription();
  Init(section, id_, document);
  LoadValue();
  label_->setText(plat::Cp1252ToQString(GetOwnTitleText(section)));
}

void CQEditValue::ForgetParameter() {
  // An empty section makes HasParameter false.
  section_.clear();
  clear();
  label_->setText(plat::Cp1252ToQString(LoadResourceString(kStrQuickValue)));
  unit_->clear();
}

void CQEditValue::SetShowAttribute(const std::string& base) {
  // The shown text is parsed in the old base and written in the new one; empty text needs no
  // conversion.
  if (base != base_ && !text().isEmpty()) {
    double value = ParseShown(plat::QStringToCp1252(text()), 1, base_);
    setText(plat::Cp1252ToQString(FormatValue(value, 1, digits_, base, memoryType_)));
    setFocus();
    selectAll();
  }
  // Updated even for empty text, so the next loaded value shows in this base.
  base_ = base;
}

// ---- The dialog ------------------------------------------------------------

CQEditDialog::CQEditDialog(CVardoDoc* document, CVardoView* view, std::string section, QWidget* parent)
    : QDialog(parent), document_(document), view_(view), section_(std::move(section)) {
  if (view_ != nullptr) view_->AppendPath(section_);
  dialog_template::Frame frame = dialog_template::Build(*this, dialog_template::kQuickEdit);
  info_ = frame.info;
  bases_ = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    // With these IDs, checkedId reports 1014 to 1016.
    bases_->addButton(frame.bases[i], kFirstBaseButton + i);
    connect(frame.bases[i], &QRadioButton::clicked, this, [this, i] {
      if (value_ != nullptr) value_->SetShowAttribute(kBases[i]);
    });
  }
  connect(frame.ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(frame.cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(qApp, &QApplication::focusChanged, this, &CQEditDialog::OnFocusChanged);
}

CQEditDialog::~CQEditDialog() {
  disconnect(qApp, nullptr, this, nullptr);
  delete address_;
  delete value_;
  if (view_ != nullptr) view_->CutPath();
}

int CQEditDialog::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? 1 : 2;
}

void CQEditDialog::OnInitDialog() {
  setWindowTitle(plat::Cp1252ToQString(GetTitleText(section_)));
  metrics_ = DialogMetrics::Measure(*this);
  // Decimal is the starting base.
  bases_->button(kFirstBaseButton)->setChecked(true);
  const DialogMetrics& m = metrics_;
  int left = m.X(8), right = m.client.width() - m.X(8), top = m.Y(48), bottom = top + m.Y(12);
  auto box = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QSize(r - l, b - t)); };
  int fieldRight = right - m.X(44) - m.X(4), fieldLeft = fieldRight - m.X(154);
  // The title was just read: the address field's description is that file.
  address_ = new CQEditAddr(this);
  // The address field runs from the left margin to a quarter of the right edge; each label sits
  // Y(12) above its field.
  address_->CreateAddress(section_, box(left, top, right / 4, bottom), box(left, top - m.Y(12), right / 4, top));
  value_ = new CQEditValue(this);
  value_->CreateValue(box(fieldLeft, top, fieldRight, bottom), box(fieldLeft, top - m.Y(12), fieldRight, top),
                      box(right - m.X(44), top, right, bottom));
  // Once the focus arrives, OnAddressFocus shows the address entry's texts.
  address_->setFocus();
}

void CQEditDialog::RefuseAddress(u32 warning, const std::string& insert) {
  if (warning == kStrDescriptionError)
    CVardoError::ShowWarning(warning, insert, desc::kShowType);
  else
    CVardoError::ShowWarning(warning);
  // Returning the focus makes OnAddressFocus run for the refused entry.
  address_->setFocus();
}

void CQEditDialog::OnValueFocus() {
  // The lookup runs only for an empty value field with a typed address, so refocusing a filled
  // value keeps it.
  if (!value_->text().isEmpty() || address_->text().isEmpty()) return;
  Guarded(value_->reentry, [this] {
    // 1.
    std::string param = address_->ReadOwnKey(section_, plat::QStringToCp1252(address_->text()));
    // The typed address is the key; its value names the parameter section.
    if (param.empty()) return RefuseAddress(kStrUnknownAddress, "");
    // 2.
    if (ReadDescriptionKey(param, desc::kShowType).empty()) return RefuseAddress(kStrDescriptionError, param);
    CEditShowText found;  // the file that held ShowType
    // 3.
    int required = ProtectionLevel(found.ReadOwnKey(param, desc::kProtection));
    // A parameter above the user's level is refused with the same message as an unknown address.
    if (app_ != nullptr && !app_->password.HasAccessLevel(required)) return RefuseAddress(kStrUnknownAddress, "");
    // 4.
    value_->TakeParameter(param, document_);
    // 5.
    SelectBaseButton(value_->Base());
    // 6.
    SetInfoText(value_->ShowOwnEntryTexts(param));
  });
}

void CQEditDialog::OnAddressFocus() {
  Guarded(address_->reentry, [this] {
    SetInfoText(address_->ShowOwnEntryTexts(section_));
    address_->selectAll();
    // Nothing typed means nothing to store.
    if (value_->text().isEmpty()) return;
    // A value typed without an accepted address is dropped with a warning.
    if (!value_->HasParameter()) {
      CVardoError::ShowWarning(kStrUnknownAddress);
      value_->clear();
      return;
    }
    if (value_->StoreValue() == -1) {
      // On a failed store the focus goes back to the value; OnValueFocus then returns at once
      // because the field is not empty.
      value_->setFocus();
      return;
    }
    // After storing, the value field is emptied for the next address.
    value_->ForgetParameter();
  });
}

void CQEditDialog::OnOK() {
  // An empty value closes the dialog without storing.
  if (value_->text().isEmpty()) {
    accept();
    return;
  }
  if (!value_->HasParameter()) {
    address_->setFocus();
    // Runs the same warning and clearing as leaving the value field.
    OnAddressFocus();
    return;
  }
  // A failed store keeps the dialog open.
  if (value_->StoreValue() != -1) accept();
}

void CQEditDialog::SelectBaseButton(const std::string& base) {
  // Any base other than BINARY or HEXADECIMAL selects DECIMAL.
  int index = base == desc::kBinary ? 2 : base == desc::kHexadecimal ? 1 : 0;
  bases_->button(kFirstBaseButton + index)->setChecked(true);
  value_->SetShowAttribute(kBases[index]);
}

int CQEditDialog::CheckedBaseButton() const { return bases_->checkedId(); }

void CQEditDialog::SetInfoText(const std::string& text) {
  infoText_ = text;
  info_->setText(plat::Cp1252ToQString(text));
}

void CQEditDialog::OnFocusChanged(QWidget*, QWidget* now) {
  // Before OnInitDialog creates the fields, focus changes are ignored.
  if (address_ == nullptr || now == nullptr) return;
  if (now == value_) OnValueFocus();
  if (now == address_) OnAddressFocus();
}
