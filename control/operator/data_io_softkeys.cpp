// Data input/output soft keys and the 3D view data file.
#include "control/operator/data_io_softkeys.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "control/link/axis_positions.h"
#include "control/operator/control_definitions.h"
#include "control/operator/editor.h"
#include "control/operator/keys.h"
#include "control/operator/menu_engine.h"
#include "control/operator/program_softkeys.h"
#include "control/operator/operator_seams.h"
#include "control/operator/softkey_dispatch.h"
#include "control/screen/screen_mask.h"
#include "control/screen/screen_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/shell/view3d.h"
#include "control/transfer/data_io.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/files.h"

u8 g_dioRpaNumber = 0;
u8 g_dioZoaNumber = 0;
u16 g_dioRangeFrom = 0, g_dioRangeTo = 0;
u16 g_dioRange2From = 0, g_dioRange2To = 0;
char g_dioPendingItem[kDioPendingItemSize];
u8 g_dioConfirmState = 0;

namespace {

constexpr u32 kDevice = 90, kDeviceAlt1 = 91, kDeviceAlt2 = 92;  // AsetBlock byte area
constexpr u8 kInputNotThisMode = 50, kInputNoDevice = 41, kInputDone = 19, kInputConfirm = 46, kInputTakeAll = 17;
constexpr u32 kMsgItemRefused = 56, kMsgBadFile = 62, kMsgNoFile = 64, kMsgNotClosed = 66;
constexpr u8 kPrinterDevice = 3;
constexpr u16 kPageTransfer = 0x08;      // page flag word 1
constexpr u16 kPageViewData = 0x04;      // page flag word 2
constexpr u16 kPageItemBits = 0x03;      // page flag word 2: the page's item
constexpr char kViewDataFile[] = "3DVIEW.DAT";

bool Family(u8 bits) { return (g_controlFlags & bits) == bits; }
u8 Device() { return u8(std::toupper(g_aset->bytes[AsetBlock::kByteArea + kDevice])); }
bool SerialDevice(u8 d) { return d == '1' || d == '2'; }
bool DriveDevice(u8 d) { return d >= 'A' && d <= 'C'; }
u8 ProgramLetter() { return g_channelTable[0]->md.progLetter(); }
bool ProgramSelected() { return g_selectedProgramName[0] != 0; }

// The edited program as "%c%u" ("O0012" is "O12").
std::string EditedName() {
  const char* name = g_edProgramBuffer.name;
  if (!name[0]) return "";
  char text[kDioPendingItemSize];
  std::snprintf(text, sizeof text, "%c%d", std::toupper(u8(name[0])), std::atoi(name + 1));
  return text;
}

// Family 0x10 receives tool data only while a tool-offset file is chosen.
bool ToolTransferChosen() { return g_dioToolFileNumber != -1; }

// "O12" or "O12-15" typed by the operator: the item "O12,O12" or
// "O12,O15"; empty when the text does not begin with the program letter.
std::string RangeOf(const char* typed) {
  std::string text = typed;
  for (char& c : text) c = char(std::toupper(u8(c)));
  if (text.empty() || u8(text[0]) != ProgramLetter()) return "";
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return text + "," + text;
  char item[kDioPendingItemSize];
  std::snprintf(item, sizeof item, "%c%u,%c%u", text[0], unsigned(std::atoi(text.c_str() + 1)), text[0],
                unsigned(std::atoi(text.c_str() + dash + 1)));
  return item;
}

std::string LetterRange(u8 letter, u16 from, u16 to) {
  char item[kDioPendingItemSize];
  std::snprintf(item, sizeof item, "%c%u,%c%u", letter, unsigned(from), letter, unsigned(to));
  return item;
}

// The input address with a blank at position 2 removed ("O 12" -> "O12").
std::string TypedAddress() {
  std::string a(g_inputAddress, strnlen(g_inputAddress, sizeof g_inputAddress));
  if (a.size() > 2 && a[1] == ' ') a.erase(1, 1);
  return a;
}

// ---- The 3D view data file ---------------------------------------------------

// One value line: its text and the AsetBlock long it holds (the diameter is
// stored as a radius).
struct ViewValue {
  const char* label;
  u32 index;
  bool diameter;
};
constexpr ViewValue kMillValues[] = {
    {"WORKPIECE-REF-PT.(X)    ", 16, false}, {"WORKPIECE-REF-PT.(Y)    ", 17, false},
    {"WORKPIECE-REF-PT.(Z)    ", 18, false}, {"WORKPIECE-EXPANSION(+X) ", 19, false},
    {"WORKPIECE-EXPANSION(+Y) ", 20, false}, {"WORKPIECE-EXPANSION(-X) ", 22, false},
    {"WORKPIECE-EXPANSION(-Y) ", 23, false}, {"WORKPIECE-EXPANSION(Z)  ", 24, false},
    {"REL.FIXTURE-POS.(-X,-Y) ", 26, false}, {"REL.FIXTURE-POS.(+Z)    ", 25, false},
};
constexpr ViewValue kTurnValues[] = {
    {"WORKPIECE-REF-PT.(Z)    ", 18, false}, {"WORKPIECE-EXPANSION(+Z) ", 21, false},
    {"WORKPIECE-EXPANSION(-Z) ", 24, false}, {"WORKPIECE-DIAMETER      ", 22, true},
    {"REL.FIXTURE-POS.(-Z)    ", 27, false},
};

struct ViewLayout {
  const ViewValue* values;
  u32 count;
  bool turning;
};
ViewLayout Layout() {
  if (link_FindAxisIndex('Y', 0) >= 0) return {kMillValues, std::size(kMillValues), false};
  return {kTurnValues, std::size(kTurnValues), true};
}

u32 HolderCount() { return g_view3dToolSetting ? g_view3dToolSetting : 6; }
bool ViewInstalled() { return g_view3dActive || g_view3dVersion != -3; }
f64 Scale(const ViewValue& v) { return v.diameter ? 5000.0 : 10000.0; }

std::string ViewFilePath() {
  const u8 device = Device();
  if (device == 'C') return std::string(g_programDir ? g_programDir : "") + kViewDataFile;
  return std::string(1, char(device)) + ":\\" + kViewDataFile;
}

// The lines of the file, without line ends.
std::vector<std::string> ViewLines() {
  const ViewLayout layout = Layout();
  std::vector<std::string> lines;
  char text[128];
  for (u32 i = 0; i < layout.count; ++i) {
    const ViewValue& v = layout.values[i];
    std::snprintf(text, sizeof text, "%s%8.6f", v.label, f64(g_aset->L(v.index)) / Scale(v));
    lines.push_back(text);
  }
  lines.push_back(layout.turning ? "TOOLHOLDER TOOLNUMBER TOOLOFFSET-NO.1 TOOLOFFSET-NO.2" : "TOOLHOLDER TOOLNUMBER");
  for (u32 h = 1; h <= HolderCount(); ++h) {
    if (layout.turning)
      std::snprintf(text, sizeof text, "    %2u         %2u           %2u              %2u", h,
                    g_aset->holderTool(h), g_aset->holderOffset1(h), g_aset->holderOffset2(h));
    else
      std::snprintf(text, sizeof text, "    %2u         %2u", h, g_aset->holderTool(h));
    lines.push_back(text);
  }
  return lines;
}

u8 WriteViewData() {
  if (!ViewInstalled()) return 0;
  const std::vector<std::string> lines = ViewLines();
  if (Device() == 'P') {
    std::vector<const char*> texts;
    for (const std::string& l : lines) texts.push_back(l.c_str());
    // The print holds the control cycle of the 1 ms timer off meanwhile.
    g_quit = 1;
    const i32 result = dio_PrintViewData(texts.data(), u32(texts.size()));
    g_quit = 0;
    if (result != 0) return 1;
  } else {
    const std::string path = ViewFilePath();
    std::FILE* f = plat::fopen(path.c_str(), "w+");
    if (!f) {
      alm_SetMessage(kMsgNoFile);
      return 0;
    }
    bool ok = true;
    for (const std::string& l : lines) ok = std::fprintf(f, "%s\r\n", l.c_str()) > 0 && ok;
    if (std::fclose(f) != 0 || !ok) {
      alm_SetMessage(kMsgNotClosed);
      plat::DeleteFile(path.c_str());
      return 0;
    }
  }
  if (Family(0x10)) g_inputError = kInputDone;
  return 0;
}

// The word after `word` blank-separated words of a line as a number, or
// false when it is not wholly one.
bool WordAt(const char* line, u32 word, f64* value) {
  char copy[128];
  std::snprintf(copy, sizeof copy, "%s", line);
  char* t = std::strtok(copy, " \r\n");
  for (u32 i = 0; t && i < word; ++i) t = std::strtok(nullptr, " \r\n");
  if (!t) return false;
  char* end = nullptr;
  *value = std::strtod(t, &end);
  return end != t && *end == 0;
}

// A length in internal units; false beyond what an operator could type (a
// NaN fails every comparison).
bool LengthAt(const char* line, f64 scale, i32* internal) {
  f64 value = 0;
  if (!WordAt(line, 1, &value)) return false;
  // Rounded, not cut: 1.6007 * 10000 is 16006.99... in binary.
  const f64 scaled = std::round(value * scale);
  if (!(std::fabs(scaled) <= UTIL_LONGEST_LENGTH)) return false;
  *internal = i32(scaled);
  return true;
}

// A tool or offset number: whole, 0-255.
bool ByteAt(const char* line, u32 word, u8* number) {
  f64 value = 0;
  if (!WordAt(line, word, &value) || !(value >= 0 && value <= 255) || value != std::trunc(value)) return false;
  *number = u8(value);
  return true;
}

// Reads the values in order; the values before a bad line stay stored.
bool ReadViewLines(std::FILE* f) {
  const ViewLayout layout = Layout();
  char line[128];
  for (u32 i = 0; i < layout.count; ++i) {
    i32 value = 0;
    if (!std::fgets(line, sizeof line, f) || !LengthAt(line, Scale(layout.values[i]), &value)) return false;
    g_aset->SetL(layout.values[i].index, value);
  }
  if (!std::fgets(line, sizeof line, f)) return false;
  for (u32 h = 1; h <= HolderCount(); ++h) {
    u8 tool = 0, offset1 = 0, offset2 = 0;
    if (!std::fgets(line, sizeof line, f) || !ByteAt(line, 1, &tool)) return false;
    if (layout.turning && (!ByteAt(line, 2, &offset1) || !ByteAt(line, 3, &offset2))) return false;
    g_aset->SetB(aset::B_holderTool + h, tool);
    if (!layout.turning) continue;
    g_aset->SetB(aset::B_holderOffset1 + h, offset1);
    g_aset->SetB(aset::B_holderOffset2 + h, offset2);
  }
  return true;
}

u8 ReadViewData() {
  if (!ViewInstalled() || !DriveDevice(Device())) return 0;
  std::FILE* f = plat::fopen(ViewFilePath().c_str(), "r+");
  if (!f) {
    alm_SetMessage(kMsgNoFile);
    return 0;
  }
  const bool ok = ReadViewLines(f);
  std::fclose(f);
  if (!ok) alm_SetMessage(kMsgBadFile);
  else if (Family(0x10)) g_inputError = kInputDone;
  return 0;
}

// ---- Items -------------------------------------------------------------------

// The first program of a typed item that is not the edited one is opened
// and selected, so that the operator sees what goes out.
void OpenTyped(const std::string& item) {
  const std::string name = item.substr(0, item.find(','));
  if (strcasecmp(name.c_str(), g_edProgramBuffer.name) == 0) return;
  if (sk_OpenAndSelectProgram(name.c_str()) && g_edFieldElement) g_keyState = 0;
}

// Sub-code 8: the program or range typed in the input line.
std::string TypedItem() {
  const std::string edited = std::string(g_edProgramBuffer.name) + "," + g_edProgramBuffer.name;
  if (Family(0x0A) && !g_inputLine[0] && ProgramSelected()) return edited;
  if (Family(0x02) && ProgramSelected()) (void)ed_SaveProgram();
  const std::string item = RangeOf(g_inputLine);
  if (!item.empty() && Family(0x0A)) OpenTyped(item);
  if (item.empty() || !Family(0x10)) g_inputLine[0] = 0;
  return item;
}

std::string Refused() {
  alm_SetMessage(kMsgItemRefused);
  return "";
}

// Sub-code 11: the edited program, or the program typed as the address.
std::string AddressItem() {
  if (ProgramSelected()) return std::string(g_edProgramBuffer.name) + "," + g_edProgramBuffer.name;
  const std::string item = RangeOf(TypedAddress().c_str());
  return item.empty() ? Refused() : item;
}

// Sub-code 1 in family 0x10: the input address names what comes, and a
// program that the channel has selected is confirmed first.
std::string ReceiveItem(bool* confirm) {
  if (!Family(0x10)) return "EIN";
  const std::string address = TypedAddress();
  if (!address.empty() && address[0] == 'T') return ToolTransferChosen() ? "EIN" : Refused();
  if (ProgramSelected()) {
    if (address != EditedName()) return Refused();
    *confirm = true;
    return "EIN";
  }
  if (address.size() < 2 || u8(address[0]) != ProgramLetter()) return Refused();
  return "EIN";
}

// Sub-code 15: the program of the input address from the drive; the
// selected program only after the operator's confirmation.
std::string ConfirmedAddressItem(bool* confirm) {
  const std::string address = TypedAddress();
  if (ProgramSelected()) {
    if (address != EditedName()) return Refused();
    *confirm = true;
    return address + "," + address;
  }
  if (address.size() < 2 || u8(address[0]) != ProgramLetter()) return Refused();
  return g_inputError == kInputTakeAll ? address + "," + address : AddressItem();
}

// Step 7: the item waits for the operator, who sees the program's number.
u8 AskConfirmation(const std::string& item, u8 a2) {
  std::snprintf(g_dioPendingItem, sizeof g_dioPendingItem, "%s", item.c_str());
  g_dioConfirmState = 1;
  const unsigned number = unsigned(std::atoi(g_edProgramBuffer.name + 1));
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "%c %04u", char(ProgramLetter()), number);
  std::snprintf(g_inputLine, sizeof g_inputLine, "%c%04u", char(ProgramLetter()), number);
  g_inputError = kInputConfirm;
  return a2;
}

// Sub-code 10: the item of the page.
std::string PageItem(u8* s, u8 device) {
  if (!(g_pageFlags & kPageTransfer)) {
    g_keyTableOverride = 1;
    return "";
  }
  const u16 pageItem = g_pageFlags2 & kPageItemBits;
  if (SerialDevice(device)) {
    if (!g_inputLine[0]) return "EIN";
    if (pageItem != 2) g_keyTableOverride = 1;
    return "";
  }
  if (pageItem == 2) {
    *s = 16;
    return TypedItem();
  }
  if (g_inputLine[0]) {
    g_keyTableOverride = 1;
    return "";
  }
  *s = pageItem == 0 ? 12 : 13;
  return pageItem == 0 ? "ZOA0" : "TOA";
}

std::string ItemOf(u8* s, u8 device, bool* confirm) {
  const ChannelMachineData& md = g_channelTable[0]->md;
  char item[kDioPendingItemSize];
  switch (*s) {
    case 1: return ReceiveItem(confirm);
    case 2:
    case 12: std::snprintf(item, sizeof item, "ZOA%u", unsigned(g_dioZoaNumber)); return item;
    case 3:
    case 13: return !Family(0x10) || ToolTransferChosen() || device == 'P' ? "TOA" : Refused();
    case 4: std::snprintf(item, sizeof item, "RPA%u", unsigned(g_dioRpaNumber)); return item;
    case 5: return "ETX";
    case 6:
    case 16: return LetterRange(md.progLetter(), g_dioRangeFrom, g_dioRangeTo);
    case 7:
    case 17: return LetterRange(md.progFilePrefix(), g_dioRange2From, g_dioRange2To);
    case 8: return TypedItem();
    case 9:
    case 14: return "O0,O9999";
    case 10: return PageItem(s, device);
    case 11: return AddressItem();
    case 15: return ConfirmedAddressItem(confirm);
    default: return "";
  }
}

}  // namespace

u8 sk_DataInOut(u8 s, u8 a2) {
  // 1.
  if (s & 0x80) sk_Execute(SK_DATA_DEVICE, kPrinterDevice, 0);
  s &= 0x7F;
  // 2.
  const u8 device = Device();
  // 3.
  if (s == 0) {
    dio_Stop(1);
    return a2;
  }
  // 4.
  if (Family(0x0A) && sk_GetOperatingMode() != 1) {
    g_inputError = kInputNotThisMode;
    return 0;
  }
  // The operator confirms the program of a receive with the same key
  // again; the start line of that program is then taken.
  const bool confirmed = (s == 1 || s == 15) && g_dioConfirmState == 1 && g_inputError == kInputConfirm;
  std::string item = confirmed ? g_dioPendingItem : "";
  // 5.
  if (!confirmed) {
    g_dioPendingItem[0] = 0;
    g_dioConfirmState = 0;
  }
  if (s > 19) return 0;
  if (s == 18) return WriteViewData();
  if (s == 19) return ReadViewData();
  if (s == 10 && (g_pageFlags2 & kPageViewData)) {
    ReadViewData();
    g_repaintRequest = 1;
    return 0;
  }
  // 6.
  const u8 asked = s;
  bool confirm = false;
  if (!confirmed) item = ItemOf(&s, device, &confirm);
  if (item.empty()) return 0;
  // 7.
  if (confirm) return AskConfirmation(item, a2);
  // 8.
  if (s > 11) {
    if (DriveDevice(device)) dio_Start(2, item.c_str());
    else g_inputError = kInputNoDevice;
  } else if (SerialDevice(device) || (s > 1 && (DriveDevice(device) || device == 'P'))) {
    dio_Start(1, item.c_str());
  } else {
    g_inputError = kInputNoDevice;
  }
  return asked == 8 ? 0 : a2;
}

u8 sk_DataDevice(u8 a1, u8 a2) {
  if (!g_aset) return a2;  // before the setting blocks exist (page leave functions in tests)
  if (ProgramSelected()) (void)ed_SaveProgram();
  u8& device = g_aset->bytes[AsetBlock::kByteArea + kDevice];
  if (a1 == 1 || a1 == 2) {
    device = g_aset->bytes[AsetBlock::kByteArea + (a1 == 1 ? kDeviceAlt2 : kDeviceAlt1)];
    sk_Execute(SK_TOGGLE_BIT, 243, 254);
    g_edGMenuActive = 0;
    g_fullRedraw = 1;
  } else if (a1 == kPrinterDevice) {
    device = 'P';
  }
  return a2;
}

void sk_ResetDataIoForTest() {
  g_dioRpaNumber = g_dioZoaNumber = 0;
  g_dioRangeFrom = g_dioRangeTo = g_dioRange2From = g_dioRange2To = 0;
  g_dioPendingItem[0] = 0;
  g_dioConfirmState = 0;
}
