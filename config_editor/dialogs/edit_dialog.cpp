/*
 * Builds the edit dialog for one section. It reads the section's Param list from the descriptions
 * and keeps only the parameters the password's level allows. It creates one control per parameter
 * from its ShowType and EditType, placed in evenly stepped rows, and on OK stores every value.
 * Controls get consecutive IDs from kFirstControlId. The application's focus signal is routed to
 * the member losing or gaining focus. A dialog-menu control enables the Open button, which opens a
 * nested edit dialog at this dialog's corner.
 */
#include "config_editor/dialogs/edit_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>

#include "config_editor/access/password.h"
#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/controls/value_lists.h"
#include "config_editor/description/description_file.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/dialog_template.h"
#include "config_editor/util/vardo_error.h"
#include "config_editor/view/vardo_view.h"
#include "platform/gui/text_codec.h"

namespace {

// The control kinds a parameter's ShowType asks for.
enum class Kind { kCheck, kRadioGroup, kRadio, kDialogMenu, kEdit, kShow, kCombo, kMultiSelect };

struct ShowTypeRow {
  const char* showType;
  Kind kind;
};

// ShowType values must match exactly, case included.
constexpr ShowTypeRow kShowTypes[] = {
    {desc::kCheckButton, Kind::kCheck},     {desc::kRadioButtonGroup, Kind::kRadioGroup},
    {desc::kRadioButton, Kind::kRadio},     {desc::kDialogMenu, Kind::kDialogMenu},
    {desc::kEditField, Kind::kEdit},        {desc::kShowField, Kind::kShow},
    {desc::kComboBox, Kind::kCombo},        {desc::kMultiSelect, Kind::kMultiSelect},
};

bool IsButton(Kind kind) { return kind == Kind::kCheck || kind == Kind::kRadioGroup || kind == Kind::kRadio; }

CEditButton* NewButton(const std::string& editType, CEditDialogHost* host, CEditButton::Look look) {
  if (editType == desc::kText) return new CEditTextButton(host, look);
  if (editType == desc::kNumber) return new CEditNumberButton(host, look);
  if (editType == desc::kBit) return new CEditBitButton(host, look);
  // A null result makes the caller report a bad EditType.
  return nullptr;
}

bool IsUncheckedBitButton(CEditDialogMember* member) {
  auto* bit = dynamic_cast<CEditBitButton*>(member);
  return bit != nullptr && !bit->isChecked();
}

}  // namespace

CEditDialog::CEditDialog(CVardoDoc* document, CVardoView* view, std::string section, int x, int y,
                         QWidget* parent)
    : QDialog(parent), section_(std::move(section)), x_(x), y_(y), document_(document), view_(view) {
  // Paired with CutPath in the destructor, so the view's path follows the dialog nesting.
  if (view_ != nullptr) view_->AppendPath(section_);
  dialog_template::Frame frame = dialog_template::Build(*this, dialog_template::kEditDialog);
  info_ = frame.info;
  open_ = frame.open;
  ok_ = frame.ok;
  connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(frame.cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(open_, &QPushButton::clicked, this, [this] {
    if (subDialogButton_ != nullptr) subDialogButton_->OpenNested();
  });
  // Focus changes of the whole application arrive here; OnFocusChanged keeps only those inside
  // this dialog.
  connect(qApp, &QApplication::focusChanged, this, &CEditDialog::OnFocusChanged);
}

CEditDialog::~CEditDialog() {
  // Disconnected first, so OnFocusChanged no longer runs while members are being deleted.
  disconnect(qApp, nullptr, this, nullptr);
  for (CEditDialogMember* member : members_) delete member;
  if (view_ != nullptr) view_->CutPath();
}

int CEditDialog::DoModal() {
  // When controls cannot be created, the dialog is never shown and 2 is returned.
  if (!OnInitDialog()) return 2;
  return exec() == QDialog::Accepted ? 1 : 2;
}

bool CEditDialog::OnInitDialog() {
  // 1.
  setWindowTitle(plat::Cp1252ToQString(GetTitleText(section_)));
  // 2.-3.
  metrics_ = DialogMetrics::Measure(*this);
  // Stays disabled until a dialog-menu member calls SetSubDialogButton.
  open_->setEnabled(false);
  // 4.
  if (x_ != 0 && y_ != 0) move(x_, y_);
  // 5.
  if (CreateControls() <= 0) return false;
  // 6.
  for (CEditDialogMember* member : members_)
    if (!IsUncheckedBitButton(member)) {
      member->Window()->setFocus();
      return true;
    }
  members_.front()->Window()->setFocus();
  return true;
}

int CEditDialog::LoadParams() {
  params_.clear();
  std::string list = ReadDescriptionKey(section_, desc::kParam);
  // A section without Param is itself the only parameter.
  if (list.empty()) {
    params_.push_back(section_);
    return 1;
  }
  // Without an application, every listed parameter is kept; a parameter without Protection has
  // level 0.
  CPassword* password = app_ != nullptr ? &app_->password : nullptr;
  for (const std::string& item : SplitDescriptionList(list, false)) {
    int required = ProtectionLevel(ReadDescriptionKey(item, desc::kProtection));
    if (password == nullptr || password->HasAccessLevel(required)) params_.push_back(item);
  }
  // This can be 0 when every parameter is filtered out, and CreateControls then reports a
  // description error.
  return static_cast<int>(params_.size());
}

int CEditDialog::RowStep() const {
  int n = static_cast<int>(params_.size());
  // Up to 4 rows step by X(30); more rows share 4 * X(30). Example: X(30) = 45 and 8 parameters
  // give 180 / 8 = 22 per row.
  return n > 4 ? metrics_.X(30) * 4 / n : metrics_.X(30);
}

RowGeometry CEditDialog::Row(int index) const {
  const DialogMetrics& m = metrics_;
  int left = m.X(8), top = m.Y(12) + index * RowStep();
  int right = m.client.width() - m.X(8), bottom = top + m.Y(12);
  int fieldRight = right - m.X(44) - m.X(4), fieldLeft = fieldRight - m.X(154);
  auto box = [&](int l, int r) { return QRect(QPoint(l, top), QSize(r - l, bottom - top)); };
  // Four boxes in order: the whole row, the part left of the field, the field of X(154), and the
  // last X(44) at the right edge, with X(4) between the field and that box.
  return RowGeometry{box(left, right), box(left, fieldLeft), box(fieldLeft, fieldRight), box(right - m.X(44), right)};
}

int CEditDialog::CreateControls() {
  // 1.
  int n = LoadParams();
  // Both an empty list and more than kMaxDialogRows parameters are refused.
  if (n < 1 || n > kMaxDialogRows) {
    CVardoError::ShowWarning(kStrDescriptionError, section_, desc::kParam);
    return -1;
  }
  // 2.-3.
  for (int k = 0; k < n; ++k) {
    CEditDialogMember* member = CreateControl(params_[k], nextId_, Row(k));
    // Members created before the failure stay in members_ and are deleted by the destructor.
    if (member == nullptr) return -1;  // 4.
    members_.push_back(member);
    ++nextId_;
  }
  return n;
}

CEditDialogMember* CEditDialog::CreateControl(const std::string& param, int id, const RowGeometry& geometry) {
  std::string showType = ReadDescriptionKey(param, desc::kShowType);
  const ShowTypeRow* row = nullptr;
  for (const ShowTypeRow& r : kShowTypes)
    if (showType == r.showType) row = &r;
  if (row == nullptr) {
    CVardoError::ShowWarning(kStrDescriptionError, param, desc::kShowType);
    return nullptr;
  }
  // A control other than a continued radio button starts a group.
  if (row->kind != Kind::kRadio) radioGroup_ = nullptr;
  std::string editType;
  if (IsButton(row->kind) || row->kind == Kind::kEdit || row->kind == Kind::kShow)
    editType = ReadDescriptionKey(param, desc::kEditType);
  auto badEditType = [&]() -> CEditDialogMember* {
    CVardoError::ShowWarning(kStrDescriptionError, param, desc::kEditType);
    return nullptr;
  };
  switch (row->kind) {
    case Kind::kCheck:
    case Kind::kRadioGroup:
    case Kind::kRadio: {
      auto look = row->kind == Kind::kCheck ? CEditButton::Look::kCheck : CEditButton::Look::kRadio;
      CEditButton* button = NewButton(editType, this, look);
      if (button == nullptr) return badEditType();
      if (row->kind != Kind::kCheck) {
        // The group is parented to the dialog, so Qt deletes it with the dialog.
        if (radioGroup_ == nullptr) radioGroup_ = new QButtonGroup(this);
        radioGroup_->addButton(button);
      }
      button->Create(param, id, document_, geometry);
      return button;
    }
    case Kind::kDialogMenu: {
      auto* button = new CEditDialogMenuButton(this);
      button->Create(param, id, document_, geometry);
      return button;
    }
    case Kind::kEdit:
    case Kind::kShow: {
      const bool readOnly = row->kind == Kind::kShow;
      if (editType == desc::kText) {
        auto* text = new CEditText(this);
        text->Create(param, id, document_, geometry, readOnly);
        return text;
      }
      // Any EditType other than TEXT or NUMBER is refused for fields.
      if (editType != desc::kNumber) return badEditType();
      auto* number = new CEditNumber(this);
      number->Create(param, id, document_, geometry, readOnly);
      return number;
    }
    case Kind::kCombo: {
      auto* combo = new CEditComboBox(this);
      combo->Create(param, id, document_, geometry);
      return combo;
    }
    case Kind::kMultiSelect: {
      auto* list = new CEditMultiSelectList(this);
      list->Create(param, id, document_, geometry);
      return list;
    }
  }
  return nullptr;
}

void CEditDialog::OnOK() {
  // The dialog stays open when any control fails to store.
  if (StoreAll() == 0) accept();
}

int CEditDialog::StoreAll() {
  // The last created control stores first.
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if ((*it)->StoreValue() != 0) return -1;
  return 0;
}

void CEditDialog::SetInfoText(const std::string& text) {
  infoText_ = text;
  info_->setText(plat::Cp1252ToQString(text));
}

void CEditDialog::SetSubDialogButton(CEditDialogMenuButton* button) {
  subDialogButton_ = button;
  open_->setEnabled(button != nullptr);
  (button != nullptr ? open_ : ok_)->setDefault(true);
}

void CEditDialog::OpenNestedDialog(const std::string& section) {
  QPoint corner = frameGeometry().topLeft();
  // The nested dialog lives on the stack until it closes; its constructor appends its section to
  // the view's path and its destructor removes it again.
  CEditDialog nested(document_, view_, section, corner.x(), corner.y(), this);
  nested.DoModal();
}

void CEditDialog::OnFocusChanged(QWidget* old, QWidget* now) {
  if (old != nullptr && old->window() == this)
    if (CEditDialogMember* member = FindMemberOf(members_, old)) member->OnKillFocus(now);
  if (now != nullptr && now->window() == this)
    if (CEditDialogMember* member = FindMemberOf(members_, now)) member->OnSetFocus();
}
