/*
 * Edits the bus device table held in the general machine data through the document. The
 * constructor loads the mask, the channel count, each channel's axis controller and PLC, and the
 * must-answer list from fixed addresses. The dialog lets the user add and remove devices in memory
 * only. OK first rebuilds the must-answer and PLC lists from the mask and then writes everything
 * back; Cancel writes nothing. CheckDeviceChoice checks the add dialog's three combo texts, and
 * RunDeviceAddDialog keeps that dialog open until they pass or the user cancels.
 */
#include "config_editor/commands/rs485_device.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config_editor/app/string_ids.h"
#include "config_editor/app/vardo_app.h"
#include "config_editor/description/description_keys.h"
#include "config_editor/description/edit_show_text.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/util/vardo_error.h"
#include "config_editor/view/vardo_view.h"
#include "platform/gui/gui.h"
#include "platform/gui/text_codec.h"

namespace {

// Address of PLC 0; a PLC's number is its address minus 16, e.g. address 18 is PLC 2.
constexpr int kPlcBase = 16;
constexpr int kKindsPerBus = 16;
constexpr int kMustAnswerEntries = 32;  // the last byte always stays 255
// The low half of the mask covers the axis controllers and the high half the PLCs; a half of all
// ones means no real device of that kind.
constexpr u32 kAxisBits = 0x0000FFFFu;
constexpr u32 kPlcBits = 0xFFFF0000u;
constexpr int kKindCombo = 1063, kNumberCombo = 1062, kChannelCombo = 1064;

// Only ASCII letters are folded, so the kind texts must otherwise match byte for byte.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// e.g. Address('B', 7) gives "B7".
std::string Address(char kind, int number) {
  std::string address(1, kind);
  address += std::to_string(number);
  return address;
}

// Numbers up to and including the first 255, empty texts after it.
template <size_t N>
std::vector<std::string> EndedList(const std::array<u8, N>& list) {
  // e.g. {16, 255, 255} gives "16", "255", ""; the marker itself is written, then blanks.
  std::vector<std::string> values;
  bool ended = false;
  for (u8 v : list) {
    values.push_back(ended ? "" : std::to_string(v));
    ended = ended || v == kNoDevice;
  }
  return values;
}

}  // namespace

CCmdRS485Device::CCmdRS485Device(std::string entrySection, CVardoDoc* document, CVardoView* view)
    : document_(document), view_(view), entrySection_(std::move(entrySection)) {
  mustAnswer_.fill(kNoDevice);
  LoadDeviceTable();
}

std::string CCmdRS485Device::Read(const std::string& address) const {
  // Without a document every read is empty, which the loader's atol turns into 0.
  return document_ == nullptr ? "" : document_->GetValue(desc::kNoFile, desc::kGeneralGroup, address, 0, "", "", nullptr);
}

void CCmdRS485Device::Write(const std::string& address, const std::string& value) {
  if (document_ != nullptr) document_->SetValue(desc::kNoFile, desc::kGeneralGroup, address, value, 0, "", "", 0);
}

void CCmdRS485Device::LoadDeviceTable() {
  // Empty or non-numeric texts read as 0.
  auto number = [this](const std::string& address) { return std::atol(Read(address).c_str()); };
  // 1.
  mask_ = static_cast<u32>(number(desc::kAddressL0));
  // The count is kept as read; Channels() caps the loops at three.
  channelCount_ = static_cast<u8>(number(desc::kAddressB0));
  // 2.
  for (int c = 0; c < Channels(); ++c) {
    // A kind whose mask half is all ones keeps its 255 defaults. Axis controllers come from B1-B3,
    // PLCs from B7-B9.
    if ((mask_ & kAxisBits) != kAxisBits) axis_[c] = static_cast<u8>(number(Address('B', 1 + c)));
    if ((mask_ & kPlcBits) != kPlcBits) plc_[c] = static_cast<u8>(number(Address('B', 7 + c)));
  }
  // 3.
  for (int i = 0; i < kMustAnswerEntries; ++i) {
    // Entries are read from B32 on until a 255 arrives; the rest, and always the 33rd, keep the
    // 255 set by the constructor, so the list stays ended.
    mustAnswer_[i] = static_cast<u8>(number(Address('B', 32 + i)));
    if (mustAnswer_[i] == kNoDevice) break;
  }
}

std::vector<std::string> CCmdRS485Device::DeviceLines() const {
  if (!HasRealDevice()) return {LoadResourceString(kStrNoRealDevice)};
  std::vector<std::string> lines;
  // Each clear mask bit is a real device, listed by ascending address; e.g. mask 0xFFFEFFFE lists
  // axis controller 0 and PLC 0.
  for (int a = 0; a < 32; ++a) {
    if (mask_ & (1u << a)) continue;
    const bool plc = a >= kPlcBase;
    lines.push_back(LoadResourceString(plc ? kStrPlc : kStrAxisController) + "\t\t" +
                    std::to_string(plc ? a - kPlcBase : a));
  }
  return lines;
}

void CCmdRS485Device::AddDevice(int address, int channel) {
  // Out-of-range input is ignored; the channel bound is three even when fewer channels are
  // counted.
  if (address < 0 || address >= 32 || channel < 0 || channel >= kDeviceChannels) return;
  // e.g. address 17 on channel 1 clears bit 17 and sets plc_[1] to 17, replacing any PLC that
  // channel had.
  mask_ &= ~(1u << address);
  (address >= kPlcBase ? plc_ : axis_)[channel] = static_cast<u8>(address);
}

void CCmdRS485Device::RemoveDevice(int address) {
  if (address < 0 || address >= 32) return;
  // Only channels below the counted number lose the address.
  mask_ |= 1u << address;
  auto& kind = address >= kPlcBase ? plc_ : axis_;
  for (int c = 0; c < Channels(); ++c)
    if (kind[c] == address) kind[c] = kNoDevice;
}

void CCmdRS485Device::SyncModuleList() {
  int plcs = 0;
  for (int a = 0; a < 32; ++a) {
    // The list end is found again on each pass because removing and appending move it.
    auto listEnd = std::find(mustAnswer_.begin(), mustAnswer_.begin() + kMustAnswerEntries, kNoDevice);
    if (mask_ & (1u << a)) {
      // Emulated: out of the list, the rest moves up.
      auto kept = std::remove(mustAnswer_.begin(), listEnd, static_cast<u8>(a));
      // std::remove packs the kept entries forward; the freed tail becomes 255 so the list stays
      // ended.
      std::fill(kept, listEnd, kNoDevice);
      continue;
    }
    // A real device not yet listed is appended while fewer than 32 entries are used; the byte
    // after it becomes 255, at most at index 32.
    if (std::find(mustAnswer_.begin(), listEnd, a) == listEnd && listEnd < mustAnswer_.begin() + kMustAnswerEntries) {
      *listEnd = static_cast<u8>(a);
      *(listEnd + 1) = kNoDevice;
    }
    // The first two real PLC addresses, in ascending order, go to the PLC list; entries not
    // reached here keep their earlier values.
    if (a >= kPlcBase && plcs < 2) plcList_[plcs++] = static_cast<u8>(a);
  }
}

// The mask is written as signed 32-bit text, e.g. all emulated, 0xFFFFFFFF, becomes "-1".
void CCmdRS485Device::SaveDeviceTable() {
  // 1.
  Write(desc::kAddressL0, std::to_string(static_cast<i32>(mask_)));
  // 2.
  const bool noAxis = (mask_ & kAxisBits) == kAxisBits;
  const bool noPlc = (mask_ & kPlcBits) == kPlcBits;
  // All three channels are written; channels beyond the count, kinds with no real device and empty
  // slots get an empty text.
  for (int c = 0; c < kDeviceChannels; ++c) {
    const bool counted = c < channelCount_;
    Write(Address('B', 1 + c), counted && !noAxis && axis_[c] != kNoDevice ? std::to_string(axis_[c]) : "");
    Write(Address('B', 7 + c), counted && !noPlc && plc_[c] != kNoDevice ? std::to_string(plc_[c]) : "");
  }
  // 3.-4.
  std::vector<std::string> plcList = EndedList(plcList_);
  // B4-B6 take the PLC list and B32-B64 the 33 must-answer bytes, each list's numbers up to its
  // first 255 and blanks after it.
  for (int i = 0; i < kDeviceChannels; ++i) Write(Address('B', 4 + i), plcList[i]);
  std::vector<std::string> mustAnswer = EndedList(mustAnswer_);
  for (int i = 0; i < kMustAnswerSize; ++i) Write(Address('B', 32 + i), mustAnswer[i]);
}

void CCmdRS485Device::OnOK() {
  // Syncing comes first so the saved lists match the mask the user edited.
  SyncModuleList();
  SaveDeviceTable();
}

// Checks in order kind, number, free address and channel, and returns the first failure's warning
// and combo. E.g. PLC, number 3, channel "2" with bit 19 set gives address 19, channel 1.
DeviceChoice CheckDeviceChoice(u32 freeMask, const std::string& kind, const std::string& number,
                               const std::string& channel, bool channelEnabled) {
  DeviceChoice choice;
  const std::string axisLabel = LoadResourceString(kStrAxisController);
  // 1.
  if (!SameText(kind, axisLabel) && !SameText(kind, LoadResourceString(kStrPlc)))
    return DeviceChoice{static_cast<int>(kStrChooseKind), kKindCombo};
  // 2.
  int n = -1;
  for (int k = 0; k < kKindsPerBus; ++k)
    if (number == std::to_string(k)) n = k;
  if (n < 0) return DeviceChoice{static_cast<int>(kStrChooseNumber), kNumberCombo};
  // 3.
  choice.address = n + (SameText(kind, axisLabel) ? 0 : kPlcBase);
  // A set bit in freeMask marks an emulated, hence free, address; an address that is already real
  // is refused.
  if (!(freeMask & (1u << choice.address))) return DeviceChoice{static_cast<int>(kStrDeviceExists), kNumberCombo};
  // 4.
  if (channelEnabled) {
    int c = -1;
    for (int k = 0; k < kDeviceChannels; ++k)
      if (channel == std::to_string(k + 1)) c = k;
    if (c < 0) return DeviceChoice{static_cast<int>(kStrChooseChannel), kChannelCombo};
    choice.channel = c;
  }
  return choice;
}

// ---- The dialogs -----------------------------------------------------------

namespace {

QString Text(u32 id) { return plat::Cp1252ToQString(LoadResourceString(id)); }

}  // namespace

int RunDeviceAddDialog(u32 freeMask, u8 channelCount, DeviceChoice& choice, QWidget* parent) {
  QDialog dialog(parent);
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  auto makeCombo = [&](const char* name, u32 label, const QStringList& items) {
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->addItems(items);
    form->addRow(Text(label), combo);
    return combo;
  };
  QStringList numbers;
  for (int k = 0; k < kKindsPerBus; ++k) numbers << QString::number(k);
  QComboBox* kind = makeCombo("kind", kStrDeviceKind, {Text(kStrAxisController), Text(kStrPlc)});
  QComboBox* number = makeCombo("number", kStrDeviceNumber, numbers);
  // With one counted channel only channel 1 is offered and the combo is disabled.
  const bool several = channelCount >= 2;
  QComboBox* channel =
      makeCombo("channel", kStrDeviceChannel, several ? QStringList{"1", "2", "3"} : QStringList{"1"});
  channel->setEnabled(several);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    DeviceChoice checked = CheckDeviceChoice(freeMask, plat::QStringToCp1252(kind->currentText()),
                                             plat::QStringToCp1252(number->currentText()),
                                             plat::QStringToCp1252(channel->currentText()), channel->isEnabled());
    // A failed check warns, focuses its combo and returns without accepting, so the dialog stays
    // open.
    if (checked.warning != 0) {
      CVardoError::ShowWarning(static_cast<u32>(checked.warning));
      (checked.focus == kKindCombo ? kind : checked.focus == kNumberCombo ? number : channel)->setFocus();
      return;
    }
    choice = checked;
    dialog.accept();
  });
  return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

int CCmdRS485Device::DoModal(QWidget* parent) {
  // The entry section is added to the view's path while the dialog runs and cut again afterwards,
  // however it closes.
  if (view_ != nullptr) view_->AppendPath(entrySection_);
  CEditShowText texts;
  QDialog dialog(parent);
  dialog.setWindowTitle(plat::Cp1252ToQString(texts.GetTitleText(entrySection_)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget;
  list->setObjectName("devices");
  list->setColumnCount(2);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  layout->addWidget(list);
  auto* info = new QLabel(plat::Cp1252ToQString(texts.ShowEntryTexts(entrySection_)));
  info->setWordWrap(true);
  layout->addWidget(info);
  auto* row = new QHBoxLayout;
  auto* add = new QPushButton(Text(kStrAddDevice));
  auto* remove = new QPushButton(Text(kStrRemoveDeviceButton));
  add->setObjectName("add");
  remove->setObjectName("remove");
  row->addWidget(add);
  row->addWidget(remove);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  layout->addWidget(buttons);

  // Rebuilds the list from DeviceLines, split at the double tab into kind and number columns; the
  // no-device text has no tab and fills only the first column.
  auto fill = [&] {
    list->clear();
    for (const std::string& line : DeviceLines()) {
      size_t tab = line.find("\t\t");
      QStringList columns{plat::Cp1252ToQString(line.substr(0, tab))};
      if (tab != std::string::npos) columns << plat::Cp1252ToQString(line.substr(tab + 2));
      new QTreeWidgetItem(list, columns);
    }
    list->setCurrentItem(list->topLevelItem(0));
    // Remove is only usable while a real device exists.
    remove->setEnabled(HasRealDevice());
    list->setFocus();
  };
  QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
    DeviceChoice choice;
    // Adding changes only this object; the document is written on OK.
    if (RunDeviceAddDialog(mask_, channelCount_, choice, &dialog) == 1) AddDevice(choice.address, choice.channel);
    fill();
  });
  QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
    QTreeWidgetItem* item = list->currentItem();
    if (item != nullptr && HasRealDevice()) {
      std::string question = LoadResourceString(kStrRemoveDevice);
      if (plat::MessageBox(nullptr, question.c_str(), kVardoAppName, plat::MB_YESNO | plat::MB_ICONQUESTION) ==
          plat::IDYES) {
        // The kind column is compared with the PLC text exactly, and the number column becomes the
        // address, e.g. PLC 2 gives 18.
        const bool plc = plat::QStringToCp1252(item->text(0)) == LoadResourceString(kStrPlc);
        RemoveDevice(item->text(1).toInt() + (plc ? kPlcBase : 0));
      }
    }
    fill();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // OK syncs and writes the table before closing; Cancel closes with the document untouched.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    OnOK();
    dialog.accept();
  });
  fill();
  dialog.resize(360, 300);
  int result = dialog.exec() == QDialog::Accepted ? 1 : 2;
  if (view_ != nullptr) view_->CutPath();
  return result;
}
