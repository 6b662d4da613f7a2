/*
 * Implements the edit controls of an edit dialog: buttons drawn as a check or radio box, a text
 * field with its label, and the button that opens a nested dialog. Each Create calls Init with the
 * entry section, id and document, then loads the document value, falling back to the section's
 * default key, and remembers it. StoreValue later writes to the document only when the shown value
 * differs from the remembered one, and returns 0 otherwise. The button kinds differ only in how a
 * state is read and written: on/off texts, checked/unchecked texts or one bit of a number.
 */
#include "config_editor/controls/edit_controls.h"

#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "config_editor/description/description_keys.h"
#include "config_editor/dialogs/dialog_metrics.h"
#include "platform/gui/text_codec.h"

namespace {

constexpr int kToggleUnits = 10;
constexpr int kBitsPerValue = 32;

}  // namespace

// ---- Buttons ---------------------------------------------------------------

CEditButton::CEditButton(CEditDialogHost* host, Look look)
    : QCheckBox(host->DialogWidget()), CEditDialogMember(host), look_(look) {}

void CEditButton::Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry) {
  Init(section, id, document);
  SetWindowId(this);
  setText(plat::Cp1252ToQString(GetOwnTitleText(section)));
  setGeometry(geometry.row);
  setFocusPolicy(Qt::StrongFocus);
  const DialogMetrics& m = host_->Metrics();
  // The toggle area is a square of 10 dialog units at the top left, converted by the host's
  // metrics.
  toggleArea_ = QRect(0, 0, m.X(kToggleUnits), m.Y(kToggleUnits));
  invert_ = Key(desc::kInvertButton) == desc::kYes;
  loaded_ = LoadState();
  // With the invert key set, the box shows the opposite of the loaded state.
  setChecked(loaded_ != invert_);
  show();
}

bool CEditButton::hitButton(const QPoint& pos) const {
  // Without a usable toggle area the whole button reacts; otherwise only points strictly inside,
  // e.g. for left 0 and width 15 the x values 1 to 14.
  if (toggleArea_.width() <= 0 || toggleArea_.height() <= 0) return rect().contains(pos);
  // Strictly inside: the area's edges do not count.
  return pos.x() > toggleArea_.left() && pos.x() < toggleArea_.left() + toggleArea_.width() &&
         pos.y() > toggleArea_.top() && pos.y() < toggleArea_.top() + toggleArea_.height();
}

void CEditButton::paintEvent(QPaintEvent* event) {
  // The check look uses Qt's own painting; the other look draws the same state as a radio button.
  if (look_ == Look::kCheck) {
    QCheckBox::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_RadioButton, option);
}

int CEditButton::StoreValue() {
  bool state = StoredState();
  // An unchanged state writes nothing and reports 0.
  if (state == loaded_) return 0;
  return WriteState(state);
}

bool CEditTextButton::LoadState() {
  std::string v = GetDocValue();
  // An empty document value falls back to the default key, which must equal desc::kOn exactly to
  // count as on.
  return (v.empty() ? Key(desc::kDefaultValue) : v) == desc::kOn;
}

int CEditTextButton::WriteState(bool state) { return SetDocValue(state ? desc::kOn : desc::kOff); }

bool CEditNumberButton::LoadState() {
  std::string v = GetDocValue();
  return (v.empty() ? Key(desc::kDefaultValue) : v) == desc::kChecked;
}

int CEditNumberButton::WriteState(bool state) { return SetDocValue(state ? desc::kChecked : desc::kUnchecked); }

void CEditBitButton::ReadBitKeys() {
  // Bit numbers wrap at 32, e.g. 35 means bit 3; text that is not a number gives bit 0.
  bit_ = static_cast<int>(static_cast<u32>(std::atol(Key(desc::kBitNumber).c_str())) % kBitsPerValue);
  plc_ = Key(desc::kSpsParam) == desc::kYes;
  memoryType_ = Key(desc::kMemoryType);
  structName_ = Key(desc::kStructName);
}

bool CEditBitButton::LoadState() {
  // The keys are read again on each load, so WriteState uses those of the last load.
  ReadBitKeys();
  std::string v = GetDocValue(plc_, memoryType_, structName_);
  if (v.empty()) return Key(desc::kDefaultValue) == desc::kYes;
  // The value is parsed as decimal and the bit shifted down, e.g. "10" with bit 1 is on.
  return (static_cast<u32>(CEditNumber::ParseInteger(v, 10)) >> bit_) & 1u;
}

int CEditBitButton::WriteState(bool state) {
  // The current document value is read again so the other bits are kept.
  std::string v = GetDocValue(plc_, memoryType_, structName_);
  u32 value = static_cast<u32>(CEditNumber::ParseInteger(v, 10));
  value = state ? value | (1u << bit_) : value & ~(1u << bit_);
  // Written as signed text, so setting bit 31 of 0 gives "-2147483648".
  return SetDocValue(std::to_string(static_cast<i32>(value)), plc_, memoryType_, structName_);
}

// ---- Text fields -----------------------------------------------------------

void CEditField::CreateField(const QRect& rect, bool readOnly, bool rightAligned) {
  setGeometry(rect);
  setReadOnly(readOnly);
  setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  setFocusPolicy(Qt::StrongFocus);
  show();
}

CEditText::CEditText(CEditDialogHost* host) : CEditField(host->DialogWidget()), CEditDialogMember(host) {}

// The label made by CreateStatic is owned here and deleted with the field.
CEditText::~CEditText() { delete label_; }

void CEditText::Create(const std::string& section, int id, CVardoDoc* document, const RowGeometry& geometry,
                       bool readOnly) {
  Init(section, id, document);
  SetWindowId(this);
  CreateField(geometry.field, readOnly, false);
  label_ = CreateStatic(geometry.label, GetOwnTitleText(section));
  std::string v = GetDocValue();
  loaded_ = v.empty() ? Key(desc::kDefaultValue) : v;
  setText(plat::Cp1252ToQString(loaded_));
  // Selected so that typing replaces the loaded text.
  selectAll();
}

int CEditText::StoreValue() {
  std::string text = plat::QStringToCp1252(this->text());
  // Compared as code page 1252 bytes with the loaded text.
  if (text == loaded_) return 0;
  return SetDocValue(text);
}

// ---- The button of a nested dialog -----------------------------------------

CEditDialogMenuButton::CEditDialogMenuButton(CEditDialogHost* host)
    : QPushButton(host->DialogWidget()), CEditDialogMember(host) {}

void CEditDialogMenuButton::Create(const std::string& section, int id, CVardoDoc* document,
                                   const RowGeometry& geometry) {
  Init(section, id, document);
  SetWindowId(this);
  title_ = GetOwnTitleText(section);
  setGeometry(geometry.row);
  setFocusPolicy(Qt::StrongFocus);
  setAutoDefault(false);
  show();
}

void CEditDialogMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QString text = plat::Cp1252ToQString(title_) + " ...";
  QFontMetrics fm(font());
  int width = fm.horizontalAdvance(text), height = fm.height();
  // The text is centred vertically, or placed at y 1 when the font is as tall as the button or
  // taller.
  int y = height >= this->height() ? 1 : this->height() / 2 - height / 2;
  painter.fillRect(rect(), palette().color(QPalette::Button));
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(QRect(1, y, width, height), Qt::AlignLeft | Qt::AlignTop, text);
  // Remembered so the focus frame is drawn one pixel around the text.
  textBox_ = QRect(1, y, width, height);
  if (focus_) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = textBox_.adjusted(-1, -1, 1, 1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void CEditDialogMenuButton::OnSetFocus() {
  ShowFocusTexts();
  focus_ = true;
  update();
  // The button is the host's sub-dialog button while it has focus.
  host_->SetSubDialogButton(this);
}

void CEditDialogMenuButton::OnKillFocus(QWidget* newFocus) {
  focus_ = false;
  update();
  // The registration is kept when focus moves to the widget named "1005"; otherwise it is cleared.
  if (newFocus == nullptr || newFocus->objectName() != "1005") host_->SetSubDialogButton(nullptr);
}

// A double click opens the nested dialog of this entry's section through the host.
void CEditDialogMenuButton::mouseDoubleClickEvent(QMouseEvent*) { OpenNested(); }

void CEditDialogMenuButton::OpenNested() { host_->OpenNestedDialog(section_); }
