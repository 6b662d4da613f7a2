/*
 * Builds and reports controller errors. ReportAcError masks the value to a 16-bit detail word, and
 * ErrorSuffix formats that word as the kDetails table prescribes for the error. GetMessageText
 * supplies the base text. The joined text is raised as an alarm, after the target is notified when
 * notifyTarget_ is set. Errors absent from kDetails get no suffix, and sub-codes absent from the
 * text tables show as "E0".
 */
#include <cstdio>

#include "axis_sim/ac_interface_base.h"

namespace acemu {

namespace {

// Added to an error number to find its host text: error 1234 is looked up as 901234.
constexpr int kHostTextBase = 900000;
constexpr int kEventAcError = 10;
// This error still notifies the target but raises no alarm.
constexpr int kErrorWithoutAlarm = 1000;

// How an error's 16-bit detail word d is shown behind its text.
enum class Detail {
  kNone,
  kPccomAt,        // " (PCCOM at %X)"
  kPccom,          // " (PCCOM %d)"
  kMessage,        // " (Msg:%X)"
  kCommunication,  // " (%s %d)": text of d & 0xFF, d >> 8
  kFpgaStatus,     // " (%s %d)": text of d & 0xFF, d >> 8
  kFpga,           // " (FPGA %d)"
  kCommand,        // " (Cmd %X)"
  kNumber,         // " (%d)"
  kLine,           // " (L%d)"
  kAxis,           // " (%s)": name of axis slot d
  kAxisPlus10,     // " (%s)": name of axis slot d + 10
  kSpindle,        // " (S %d)" with d + 1
  kAxisNumber,     // " (A%d)"
};

struct ErrorDetail {
  int error;
  Detail detail;
};

// Error numbers here are hexadecimal, so 0x7007 is 28679, and GetMessageText looks its text up in
// the host texts, not in the 7000 to 7999 message range.
constexpr ErrorDetail kDetails[] = {
    {0x7007, Detail::kPccomAt},      {0x7008, Detail::kPccomAt},   {0x700A, Detail::kPccomAt},
    {0x7009, Detail::kPccom},        {0x702F, Detail::kPccom},     {0x7030, Detail::kPccom},
    {0x7031, Detail::kPccom},        {0x7035, Detail::kPccom},     {0x7015, Detail::kMessage},
    {0x7036, Detail::kMessage},      {0x705A, Detail::kMessage},   {0x7078, Detail::kMessage},
    {0x7029, Detail::kCommunication}, {0x7032, Detail::kFpgaStatus}, {0x7033, Detail::kFpga},
    {0x7034, Detail::kFpga},         {0x7054, Detail::kCommand},   {0x7055, Detail::kNumber},
    {0x706B, Detail::kLine},         {0x7020, Detail::kAxis},      {0x703C, Detail::kAxis},
    {0x7040, Detail::kAxis},         {0x7044, Detail::kAxis},      {0x7058, Detail::kAxis},
    {0x7086, Detail::kAxis},         {0x708F, Detail::kAxis},      {0x7070, Detail::kAxisPlus10},
    {0x7074, Detail::kAxisPlus10},   {0x707A, Detail::kSpindle},   {0x707B, Detail::kSpindle},
    {0x707E, Detail::kSpindle},      {0x707F, Detail::kSpindle},   {0x7087, Detail::kAxisNumber},
    {0x708B, Detail::kAxisNumber},   {0x7094, Detail::kAxisNumber},
};

struct SubCodeText {
  int code;
  const char* text;
};

constexpr SubCodeText kCommunicationTexts[] = {
    {1, "Sender Blocked"}, {2, "Invalid ACIF Msg."}, {3, "Multi Repeat"},    {4, "No ACIF Reaction"},
    {5, "Com Error"},      {10, "Invalid DPRAM"},    {11, "Receive Overrun"}, {12, "Receive Timeout"},
    {13, "Wrong Message"},
};

constexpr SubCodeText kFpgaStatusTexts[] = {
    {1, "Com Error"},        {3, "Unknowm message"},        {4, "Prg-Inv Start Address"},
    {5, "Prg Inv Stat"},     {6, "FPGA: Inv Stat"},         {7, "FPGA: Checksum"},
    {8, "FPGA: Inv. Packet Nr."}, {9, "FPGA: Insuff. Packets"}, {10, "FPGA DP Not High"},
    {11, "Hang HSO"},        {12, "Connect Timeout"},
};

template <size_t N>
const char* SubCode(const SubCodeText (&table)[N], int code) {
  for (const SubCodeText& t : table) {
    if (t.code == code) return t.text;
  }
  // An unknown sub-code shows as "E0", so the suffix is still produced.
  return "E0";
}

Detail DetailOf(int error) {
  for (const ErrorDetail& e : kDetails) {
    if (e.error == error) return e.detail;
  }
  return Detail::kNone;
}

}  // namespace

std::string CAcInterfaceBase::AxisSuffix(int channel, int slot) const {
  // Slots above 15, a channel out of range, a slot past the names or an empty name give no suffix
  // at all, not even empty brackets.
  if (channel < 0 || channel >= kMaxChannels || slot > 15) return "";
  const CoStringArray& names = axisNames_[channel];
  if (static_cast<size_t>(slot) >= names.size() || names[static_cast<size_t>(slot)].empty()) return "";
  return " (" + names[static_cast<size_t>(slot)] + ")";
}

std::string CAcInterfaceBase::ErrorSuffix(int error, unsigned d, int channel) const {
  // snprintf truncates at 79 characters; a Detail without output leaves the buffer empty, which
  // gives an empty suffix.
  char text[80] = "";
  switch (DetailOf(error)) {
    case Detail::kNone: break;
    case Detail::kPccomAt: std::snprintf(text, sizeof text, " (PCCOM at %X)", d); break;
    case Detail::kPccom: std::snprintf(text, sizeof text, " (PCCOM %u)", d); break;
    case Detail::kMessage: std::snprintf(text, sizeof text, " (Msg:%X)", d); break;
    case Detail::kCommunication:
      // Example: d = 0x0305 gives low byte 5, "Com Error", and high byte 3, so the suffix is "
      // (Com Error 3)".
      std::snprintf(text, sizeof text, " (%s %u)", SubCode(kCommunicationTexts, static_cast<int>(d & 0xFF)), d >> 8);
      break;
    case Detail::kFpgaStatus:
      std::snprintf(text, sizeof text, " (%s %u)", SubCode(kFpgaStatusTexts, static_cast<int>(d & 0xFF)), d >> 8);
      break;
    case Detail::kFpga: std::snprintf(text, sizeof text, " (FPGA %u)", d); break;
    case Detail::kCommand: std::snprintf(text, sizeof text, " (Cmd %X)", d); break;
    case Detail::kNumber: std::snprintf(text, sizeof text, " (%u)", d); break;
    case Detail::kLine: std::snprintf(text, sizeof text, " (L%u)", d); break;
    case Detail::kAxis: return AxisSuffix(channel, static_cast<int>(d));
    // Example: d = 2 names axis slot 12.
    case Detail::kAxisPlus10: return AxisSuffix(channel, static_cast<int>(d) + 10);
    // Spindles show 1-based: d = 0 gives " (S 1)".
    case Detail::kSpindle: std::snprintf(text, sizeof text, " (S %u)", d + 1); break;
    case Detail::kAxisNumber: std::snprintf(text, sizeof text, " (A%u)", d); break;
  }
  return text;
}

// Only the low 16 bits of `value` reach the suffix, so 0x12345 is shown as 0x2345. The result is 0
// on every path.
int CAcInterfaceBase::ReportAcError(int error, int value, int channel) {
  // 1. The detail suffix.
  std::string suffix = ErrorSuffix(error, static_cast<unsigned>(value) & 0xFFFF, channel);
  // 2. The target hears of every error.
  if (notifyTarget_) cmd_->PostEvent(instanceName_, targetName_, kEventAcError, 0, 0);
  // 3. and 4. The alarm.
  std::string text = GetMessageText(error) + suffix;
  if (error != kErrorWithoutAlarm && cmd_) {
    cmd_->SetAlarm(instanceName_, kAlarmClassError, error, text.c_str(), kAlarmRaiseAcError, 1);
  }
  return 0;
}

std::string CAcInterfaceBase::GetMessageText(int number) {
  // The PLC ranges pass the offset within the range: 6005 asks for PLC alarm text 5, and 7029 asks
  // for PLC message text 29.
  if (number >= 6000 && number <= 6999) return GetPlcAlarmText(static_cast<unsigned>(number - 6000));
  if (number >= 7000 && number <= 7999) return GetPlcMessageText(static_cast<unsigned>(number - 7000));
  // Without an intl service or a text for the number, the base text is empty and the alarm shows
  // only the suffix.
  const char* text = intl_ ? intl_->GetText(number + kHostTextBase) : nullptr;
  return text ? text : "";
}

}  // namespace acemu
