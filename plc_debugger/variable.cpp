/*
 * Carries the variables' side of the host protocol: each CPlcVariable builds fixed-layout requests
 * in its own message buffer (u16 code, u16 total length, then fields), passes the buffer to a host
 * callback, and turns value answers into the text of its list row. CPlcVarList owns the variables
 * and changes monitor states across all of them, stopping at once when a HostCallGuard reports
 * Destroyed after a host call. A variable's id, set by the page before the define request is
 * built, ties requests, answers and list rows together.
 */
#include "plc_debugger/variable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/sys/bytes.h"
#include "plc_debugger/host_interface.h"
#include "plc_debugger/var_page.h"

namespace sps {

namespace {

// Writes the operand text and its NUL from `at`; the length field covers both.
void PutOperand(SpsMessage& msg, u16 code, size_t at, const std::string& text) {
  plat::PutU16(msg.data(), code);
  // The length counts everything up to and including the NUL: "EW4" at offset 6 gives 6 + 3 + 1 =
  // 10.
  plat::PutU16(msg.data() + 2, static_cast<u16>(at + text.size() + 1));
  std::memcpy(msg.data() + at, text.data(), text.size());
  msg[at + text.size()] = 0;
}

std::string HexText(u32 value, int digits) {
  char text[16];
  // Zero-padded to the digit count: 0x1F with 2 digits gives "1F H", with 4 digits "001F H".
  std::snprintf(text, sizeof text, "%0*X H", digits, value);
  return text;
}

std::string BinaryText(u32 value, int bits) {
  std::string text;
  // Most significant bit first: 8 bits of the value 5 give "00000101".
  for (int bit = bits - 1; bit >= 0; --bit) text += (value >> bit) & 1 ? '1' : '0';
  return text;
}

// "%.6f" of the single-precision number, in the C way whatever the locale.
std::string FloatText(u32 value) {
  char text[64];
  // The raw bits are read as a float, so 0x3F800000 gives "1.000000".
  double number = std::bit_cast<float>(value);
  auto [end, ec] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, 6);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

CPlcVariable::CPlcVariable(std::string prefix, std::string address, int size, int displayKind, int area, int dbNumber,
                           const u32* writeValue)
    : displayKind_(displayKind),
      area_(area),
      dbNumber_(dbNumber),
      size_(size),
      writeValue_(writeValue ? *writeValue : 0),
      prefix_(std::move(prefix)),
      address_(std::move(address)) {
  name_ = prefix_;
  // The prefix is padded to three characters before the address, so "M" and "10.3" give "M  10.3";
  // OperandText removes the blanks again.
  if (name_.size() < 3) name_.resize(3, ' ');
  name_ += address_;
}

std::string CPlcVariable::OperandText(const std::string& prefix, const std::string& address) {
  std::string text = prefix + address;
  std::erase(text, ' ');
  return text;
}

bool CPlcVariable::OperandTextFits(const std::string& prefix, const std::string& address) {
  return OperandText(prefix, address).size() <= kMaxOperandText;
}

std::string CPlcVariable::OperandText() const {
  std::string text = name_;
  std::erase(text, ' ');
  return text;
}

std::string CPlcVariable::FormatValue(u32 value) const {
  // Size 0 is a single bit: any non-zero value shows "1", whatever the display kind.
  if (size_ == 0) return value ? "1" : "0";
  switch (displayKind_) {
    case KIND_DECIMAL:
      // The bits are read as signed, so 0xFFFFFFFF shows "-1".
      return std::to_string(static_cast<i32>(value));
    case KIND_HEX:
      // Two hex digits per byte; sizes other than 1, 2 and 4 show nothing.
      return size_ == 1 || size_ == 2 || size_ == 4 ? HexText(value, size_ * 2) : std::string();
    case KIND_BINARY:
      // Sizes above 4 are held to 32 bits; size 3 shows 24.
      return BinaryText(value, std::min(size_, 4) * 8);
    case KIND_FLOAT:
      return FloatText(value);
    default:
      return {};
  }
}

int CPlcVariable::BuildDefineMsg() {
  std::string text = OperandText();
  // The text starts at offset 6 and is followed by its NUL, so text length plus 7 must not exceed
  // SPSMSG_MAX_LENGTH.
  if (text.size() + 7 > SPSMSG_MAX_LENGTH) return 0;
  PutOperand(message_, SPSMSG_DEFINE_VAR, 6, text);
  // Layout: code at 0, length at 2, the variable's id at 4, operand text from 6.
  plat::PutU16(message_.data() + 4, static_cast<u16>(id_));
  return 1;
}

int CPlcVariable::SendDefine() {
  if (!BuildDefineMsg()) return 0;
  CallHost(g_spsHostBlock.DefineVariable, message_.data());
  return 1;
}

int CPlcVariable::BuildWriteMsg() {
  std::string text = OperandText();
  // kMaxOperandText (SPSMSG_MAX_LENGTH - 11) leaves room for the text at offset 10 and its NUL.
  if (text.size() > kMaxOperandText) return 0;
  PutOperand(message_, SPSMSG_WRITE_VAR, 10, text);
  // A write carries no variable id (0 at offset 4); the value to write follows at 6 as u32.
  plat::PutU16(message_.data() + 4, 0);
  plat::PutU32(message_.data() + 6, writeValue_);
  return 1;
}

int CPlcVariable::SendWrite() {
  if (!BuildWriteMsg()) return 0;
  CallHost(g_spsHostBlock.WriteVariable, message_.data());
  return 1;
}

// The count is formed in 16 bits and is 0, not 1, for a single statement.
int CPlcVariable::BuildStateRequest(i32 first, i32 last) {
  if (last < first) return 0;
  // First 5 and last 8 give 3, raised to 4 statements.
  u16 count = static_cast<u16>(last - first);
  if (count != 0) ++count;
  plat::PutU16(message_.data(), SPSMSG_PROG_STATE);
  plat::PutU16(message_.data() + 2, 14);
  plat::PutU16(message_.data() + 4, count);
  plat::PutI32(message_.data() + 6, first);
  plat::PutI32(message_.data() + 10, last);
  return 1;
}

int CPlcVariable::SendStateRequest() {
  // Sends whatever the buffer holds, so BuildStateRequest has to fill it first.
  CallHost(g_spsHostBlock.RequestProgState, message_.data());
  return 1;
}

void CPlcVariable::SetMonitorState(int state, bool send) {
  // The state is kept even when no request is sent.
  monitorState_ = state;
  if (!send) return;
  // MON_ACTIVE resumes, MON_PAUSED pauses, and MON_NONE or any other state removes the variable at
  // the host.
  SendMonitorMsg(state == MON_ACTIVE ? SPSMON_RESUME : state == MON_PAUSED ? SPSMON_PAUSE : SPSMON_REMOVE);
}

void CPlcVariable::SendMonitorMsg(u16 mode) const {
  u8 msg[8];
  plat::PutU16(msg, SPSMSG_MONITOR);
  plat::PutU16(msg + 2, sizeof msg);
  plat::PutU16(msg + 4, static_cast<u16>(id_));
  plat::PutU16(msg + 6, mode);
  CallHost(g_spsHostBlock.ControlMonitor, msg);
}

int CPlcVariable::ApplyAnswer(const u8* answer, CPlcVarListCtrl* list) {
  // A variable that is not monitored ignores answers and returns 0.
  if (monitorState_ == MON_NONE) return 0;
  i32 value = plat::GetI32(answer + 6);
  // Text and row change only when the value changed; lastValue_ starts at -10, so the first answer
  // with any other value fills the text.
  if (value == lastValue_) return 1;
  lastValue_ = value;
  valueText_ = FormatValue(static_cast<u32>(value));
  // The row is looked up by the id the answer carries at offset 4, the value having come from
  // offset 6.
  int row = list ? list->RowOfId(plat::GetU16(answer + 4)) : -1;
  if (row >= 0) list->SetValueText(row, valueText_);
  return 1;
}

int CPlcVarList::FindById(int id) const {
  for (int pos = 0; pos < GetCount(); ++pos)
    if (variables_[pos]->GetId() == id) return pos;
  return -1;
}

int CPlcVarList::SwitchAll(int newState, int oldState) {
  HostCallGuard guard;
  for (auto& variable : variables_) {
    if (variable->GetMonitorState() != oldState) continue;
    variable->SetMonitorState(newState, true);
    // Returns 0 and leaves the remaining variables as they are once a callback destroyed the
    // debugger.
    if (guard.Destroyed()) return 0;
  }
  return 1;
}

void CPlcVarList::DeleteAll() {
  HostCallGuard guard;
  for (auto& variable : variables_) {
    variable->SetMonitorState(MON_NONE, true);
    if (guard.Destroyed()) return;
  }
  // The entries are cleared only after every removal request went out without the guard reporting
  // Destroyed.
  variables_.clear();
}

int CPlcVarList::RemoveAt(int pos) {
  if (!GetAt(pos)) return 0;
  // No request is sent here; OnDelete sends the removal before calling this.
  variables_.erase(variables_.begin() + pos);
  return 1;
}

void CPlcVarList::AddTail(std::unique_ptr<CPlcVariable> variable) { variables_.push_back(std::move(variable)); }

CPlcVariable* CPlcVarList::GetAt(int pos) const {
  return pos >= 0 && pos < GetCount() ? variables_[pos].get() : nullptr;
}

}  // namespace sps
