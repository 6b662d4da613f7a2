/*
 * Runs the PLC monitor of each channel: the operator defines rows as operand text, which is parsed
 * into kind, number and format. Outputs, inputs and markers inside the PLC header's ranges are
 * remapped to indexes in the PLC byte image. Each defined row sends a 'D' 'L' read request, and
 * every reply formats the value and asks again, so rows poll continuously while the monitor is on.
 * Names and values are kept as text with per-row change bits, which the display reads and clears.
 * The header must be requested and stored before link_StartPlcMonitor can turn the monitor on. 'B'
 * rows only choose the data block for later 'D' rows and are never polled.
 */
#include "control/link/plc_monitor.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "control/link/ac_frames.h"
#include "control/link/dispatcher.h"
#include "control/link/frame_builder.h"
#include "control/link/frame_ring.h"
#include "control/shell/channel_data.h"
#include "platform/sys/bytes.h"

PlcMonitorHeader g_plcMonitorHeader[kChannelCount];
PlcMonitor g_plcMonitor[kChannelCount];
// The data block chosen by the last 'B' row; every row defined later starts with it.
u8 g_plcMonitorBlock = 0;

namespace {

constexpr u16 CONTROL_MONITOR_ON = 0x80, CONTROL_MONITOR_WANTED = 0x100;
constexpr u32 UPDATE_MONITOR_ROW = 101;
constexpr u8 FORMAT_DECIMAL = 1, FORMAT_HEX = 2, FORMAT_BINARY = 3;
// IDLE polls and reformats only on change, FIRST formats its next reply even if unchanged, and
// REDEFINED waits for the reply to the old definition.
constexpr u8 STATE_UNDEFINED = 0, STATE_IDLE = 1, STATE_REDEFINED = 2, STATE_FIRST = 3;
// A request length of 0, used for 'B' and undefined rows, makes sendRequest send nothing.
constexpr u8 REQUEST_BYTE = 8, REQUEST_WORD = 9;
// Header byte offsets: output byte count, input byte count, marker byte count and the first marker
// mapped into the image.
constexpr u8 HDR_OUTPUTS = 0, HDR_INPUTS = 1, HDR_MARKERS = 2, HDR_FIRST_MARKER = 3;

// Operand numbers must stay below these: they are stored in one byte and
// a number at the bound would name another operand.
struct KindBound {
  u8 kind;
  u16 bound;
};
constexpr KindBound kBounds[] = {{'A', 128}, {'E', 128}, {'M', 256}, {'S', 256},
                                 {'D', 256}, {'B', 256}, {'T', 64},  {'Z', 32}};

u8 kidx() { return g_kernelChannelIndex; }
PlcMonitor& mon(u8 channel) { return g_plcMonitor[channel]; }
const u8* header(u8 channel) { return g_plcMonitorHeader[channel].bytes; }
u16 bit(u8 row) { return u16(1u << row); }

bool monitorOn(u8 channel) {
  const ChannelRecord* ch = g_channelTable[channel];
  return ch && (ch->controlFlags & CONTROL_MONITOR_ON);
}

// Sends nothing without machine data, for an emulated PLC, while the monitor is off, or for a row
// with request length 0. The block byte is sent only for 'D' rows.
void sendRequest(u8 row, u8 channel) {
  const PlcMonitor& m = mon(channel);
  if (!g_amsd || link_IsEmulated(g_amsd->plcAddress(channel)) || !monitorOn(channel) || !m.requestLength[row])
    return;
  OutFrame f = OutFrame::ToPlc(channel, 'D');
  f.u8v('L');
  f.u8v(row);
  f.u8v(m.kind[row]);
  if (m.kind[row] == 'D') f.u8v(m.block[row]);
  f.u8v(m.number[row]);
  f.send();
}

void clearRow(u8 row, u8 channel) {
  PlcMonitor& m = mon(channel);
  m.state[row] = STATE_UNDEFINED;
  m.kind[row] = 0;
  m.requestLength[row] = 0;
  m.nameText[row][0] = 0;
  m.valueText[row][0] = 0;
  m.namesChanged |= bit(row);
  m.valuesChanged |= bit(row);
  link_SetUpdateBit(channel, UPDATE_MONITOR_ROW);
}

// Turns 'R' rows back into the name the operator typed. Example with 4 outputs, 4 inputs and first
// marker 10: image index 9 lies past 8, so it reads as marker 9 + 10 - 4 - 4 = 11. A 'B' row shows
// as "DB" with its block number.
void formatName(u8 row, u8 channel) {
  const PlcMonitor& m = mon(channel);
  const u8* h = header(channel);
  const u8 kind = m.kind[row];
  u8 letter = kind, number = m.number[row];
  if (kind == 'R') {
    const u8 n = m.number[row];
    if (n < h[HDR_OUTPUTS]) {
      letter = 'A';
    } else if (n < h[HDR_OUTPUTS] + h[HDR_INPUTS]) {
      letter = 'E';
      number = u8(n - h[HDR_OUTPUTS]);
    } else {
      letter = 'M';
      number = u8(n + h[HDR_FIRST_MARKER] - h[HDR_OUTPUTS] - h[HDR_INPUTS]);
    }
  } else if (kind == 'B') {
    letter = 'D';
    number = m.block[row];
  }
  const char second = kind == 'D' ? 'W' : kind == 'S' ? 'Y' : (kind == 'T' || kind == 'Z') ? ' ' : 'B';
  std::snprintf(mon(channel).nameText[row], kPlcMonitorNameSize, "%c%c %3d", letter, second, number);
}

// Most significant bit first, followed by 'B' and a terminator, so out needs digits + 2 chars.
void binary(char* out, u32 value, u32 digits) {
  for (u32 i = 0; i < digits; ++i) out[i] = (value >> (digits - 1 - i)) & 1 ? '1' : '0';
  out[digits] = 'B';
  out[digits + 1] = 0;
}

void formatValue(u8 row, u8 channel, const u8* v) {
  PlcMonitor& m = mon(channel);
  char* out = m.valueText[row];
  const size_t n = kPlcMonitorValueSize;
  switch (m.kind[row]) {
    case 'D':
      // Data words arrive high byte first, while 'Z' values below arrive low byte first.
      if (m.format[row] == FORMAT_DECIMAL) std::snprintf(out, n, "%-5d", v[0] * 256 + v[1]);
      else if (m.format[row] == FORMAT_HEX) std::snprintf(out, n, "%02X%02XH", v[0], v[1]);
      else binary(out, u32(v[0] * 256 + v[1]), 16);
      break;
    case 'T': {
      // Timer counts are in 5 ms units: 200 gives 1.0 and prints as "001.0 sec", and 0 prints as
      // STOP.
      const double t = plat::GetU32(v) * 5.0 / 1000.0;
      if (t == 0) std::snprintf(out, n, "STOP");
      else std::snprintf(out, n, "%05.1f sec", t);
      break;
    }
    case 'Z':
      std::snprintf(out, n, "%03d", v[0] + v[1] * 256);
      break;
    default:
      if (m.format[row] == FORMAT_DECIMAL) std::snprintf(out, n, "%-3d", v[0]);
      else if (m.format[row] == FORMAT_HEX) std::snprintf(out, n, "%02XH", v[0]);
      else binary(out, v[0], 8);
  }
  m.valuesChanged |= bit(row);
}

// The bytes a reply carries for the row's kind.
u16 valueBytes(u8 kind) { return kind == 'T' ? 4 : (kind == 'D' || kind == 'Z') ? 2 : 1; }

struct Operand {
  u8 kind = 0, number = 0, format = FORMAT_BINARY, requestLength = REQUEST_BYTE;
};

// Advances t past the kind letters. "DB" selects a block (decimal, no request) and "DW" is a data
// word (hex, word request). A bare D is refused. After A, E and M a 'B' may follow, and after S a
// 'Y'.
bool parseKind(const char*& t, Operand& op) {
  const char c = *t++;
  switch (c) {
    case 'A': case 'E': case 'M':
      op.kind = u8(c);
      if (*t == 'B') ++t;
      return true;
    case 'D':
      if (*t == 'B') op = {'B', 0, FORMAT_DECIMAL, 0};
      else if (*t == 'W') op = {'D', 0, FORMAT_HEX, REQUEST_WORD};
      else return false;
      ++t;
      return true;
    case 'S':
      op.kind = 'S';
      if (*t == 'Y') ++t;
      return true;
    case 'T': case 'Z':
      op.kind = u8(c);
      op.format = FORMAT_DECIMAL;
      return true;
    default:
      return false;
  }
}

// The early 0xFFFF check keeps the sum from overflowing on long digit strings. Kinds missing from
// kBounds are refused.
bool parseNumber(const char* t, u8 kind, u8& number) {
  if (!*t) return false;
  u32 value = 0;
  for (; *t; ++t) {
    if (!std::isdigit(u8(*t))) return false;
    value = value * 10 + u32(*t - '0');
    if (value > 0xFFFF) return false;
  }
  for (const KindBound& b : kBounds) {
    if (b.kind == kind) {
      if (value >= b.bound) return false;
      number = u8(value);
      return true;
    }
  }
  return false;
}

bool parseFormat(const char* t, u8 kind, u8& format) {
  // T, Z and block rows have a fixed format, so a format letter for them fails the whole
  // definition.
  if (std::strlen(t) != 1 || kind == 'T' || kind == 'Z' || kind == 'B') return false;
  switch (*t) {
    case 'B': format = FORMAT_BINARY; return true;
    case 'D': format = FORMAT_DECIMAL; return true;
    case 'H': format = FORMAT_HEX; return true;
    default: return false;
  }
}

// The operand text: kind letters, the number (in the same token or the
// next) and an optional one-letter format.
bool parseOperand(char* text, Operand& op) {
  constexpr const char* kSeparators = " ,;\t";
  char* rest = nullptr;
  // strtok_r writes into text. When the kind letters fill the first token, the number comes from
  // the next one, so "EB5 H" and "EB 5 H" parse alike; a fourth token is refused.
  const char* token = strtok_r(text, kSeparators, &rest);
  if (!token || !parseKind(token, op)) return false;
  if (!*token) token = strtok_r(nullptr, kSeparators, &rest);
  if (!token || !parseNumber(token, op.kind, op.number)) return false;
  const char* format = strtok_r(nullptr, kSeparators, &rest);
  if (format && !parseFormat(format, op.kind, op.format)) return false;
  return strtok_r(nullptr, kSeparators, &rest) == nullptr;
}

// Output, input and held marker bytes are read from the PLC's byte image.
void mapToImage(Operand& op, const u8* h) {
  const u8 n = op.number;
  // Only numbers inside the header's ranges are remapped; outside them the operand keeps its own
  // kind.
  if (op.kind == 'A' && n < h[HDR_OUTPUTS]) {
    op = {'R', n, op.format, op.requestLength};
  } else if (op.kind == 'E' && n < h[HDR_INPUTS]) {
    op = {'R', u8(n + h[HDR_OUTPUTS]), op.format, op.requestLength};
  } else if (op.kind == 'M' && n >= h[HDR_FIRST_MARKER] && n < h[HDR_FIRST_MARKER] + h[HDR_MARKERS]) {
    op = {'R', u8(n + h[HDR_OUTPUTS] + h[HDR_INPUTS] - h[HDR_FIRST_MARKER]), op.format, op.requestLength};
  }
}

void undefineIfRefused(const u8* data, u16 length) {
  // A refusal names its row in byte 2; that row is cleared.
  if (length >= 3 && data[2] < kPlcMonitorRows) clearRow(data[2], kidx());
}

}  // namespace

void link_RequestPlcMonitorHeader(u8 channel) {
  if (channel >= kChannelCount || !g_amsd) return;
  // Cleared so link_StartPlcMonitor waits until link_StorePlcMonitorHeader marks a new header
  // valid.
  g_plcMonitorHeader[channel].valid = 0;
  OutFrame f = OutFrame::ToPlc(channel, 'D');
  f.u8v('M');
  f.u8v('A');
  f.send();
}

void link_StorePlcMonitorHeader(const u8* data) {
  PlcMonitorHeader& h = g_plcMonitorHeader[kidx()];
  std::memcpy(h.bytes, data, sizeof h.bytes);
  h.valid = 1;
}

void link_DefinePlcMonitorRow(const u8* data, u16 length) {
  if (length < 1 || data[0] >= kPlcMonitorRows) return;
  const u8 row = data[0], c = kidx();
  PlcMonitor& m = mon(c);
  const u8 previousState = m.state[row], previousKind = m.kind[row];
  // The row is reset to defaults before parsing, so a definition that fails leaves it cleared.
  m.kind[row] = m.number[row] = 0;
  m.block[row] = g_plcMonitorBlock;
  m.format[row] = FORMAT_BINARY;
  m.requestLength[row] = REQUEST_BYTE;
  m.lastValue[row][0] = m.lastValue[row][1] = 0;
  char text[32] = "";
  // At most 31 characters are copied, upper-cased, stopping at the first zero byte.
  const u16 n = u16(length - 1) < sizeof text - 1 ? u16(length - 1) : u16(sizeof text - 1);
  for (u16 i = 0; i < n && data[1 + i]; ++i) text[i] = char(std::toupper(data[1 + i]));
  Operand op;
  if (!parseOperand(text, op)) {
    clearRow(row, c);
    return;
  }
  mapToImage(op, header(c));
  m.kind[row] = op.kind;
  m.format[row] = op.format;
  m.requestLength[row] = op.requestLength;
  if (op.kind == 'B') m.block[row] = g_plcMonitorBlock = op.number;
  else m.number[row] = op.number;
  m.valueText[row][0] = 0;
  m.valuesChanged |= bit(row);
  formatName(row, c);
  m.namesChanged |= bit(row);
  // An undefined row, or an idle 'B' row, takes the definition at once: a 'B' row goes IDLE and
  // any other row goes FIRST with its first request. Any other row may still have a request out,
  // so it is marked REDEFINED.
  if (previousState == STATE_UNDEFINED || (previousState == STATE_IDLE && previousKind == 'B')) {
    m.state[row] = op.kind == 'B' ? STATE_IDLE : STATE_FIRST;
    if (op.kind != 'B') sendRequest(row, c);
  } else {
    m.state[row] = STATE_REDEFINED;
  }
}

void link_HandlePlcMonitorReply(const u8* data, u16 length) {
  if (length < 1) return;
  if (data[0] == 'N') {
    undefineIfRefused(data, length);
    return;
  }
  const u8 row = data[0], c = kidx();
  if (row >= kPlcMonitorRows) return;
  PlcMonitor& m = mon(c);
  const u8* v = data + 1;
  // Values are stored and formatted only from a complete reply, for an IDLE or FIRST row, while
  // the monitor is on. Only the first two value bytes decide whether the value changed.
  const bool complete = length >= 1 + valueBytes(m.kind[row]);
  if (complete && (m.state[row] == STATE_IDLE || m.state[row] == STATE_FIRST) && monitorOn(c)) {
    const u8 second = valueBytes(m.kind[row]) > 1 ? v[1] : 0;
    const bool same = v[0] == m.lastValue[row][0] && second == m.lastValue[row][1];
    if (!same || m.state[row] == STATE_FIRST) {
      m.lastValue[row][0] = v[0];
      m.lastValue[row][1] = second;
      formatValue(row, c, v);
    }
  }
  // A REDEFINED row ignores this reply, which belongs to its old definition, and switches to the
  // new one. A FIRST row goes IDLE after its first reply.
  if (m.state[row] == STATE_REDEFINED) m.state[row] = m.kind[row] == 'B' ? STATE_IDLE : STATE_FIRST;
  else if (m.state[row] == STATE_FIRST) m.state[row] = STATE_IDLE;
  // Asking again after each reply keeps the row polling; 'B' rows send nothing because their
  // request length is 0.
  if (m.state[row] == STATE_IDLE || m.state[row] == STATE_FIRST) sendRequest(row, c);
}

void link_StartPlcMonitor() {
  const u8 c = kidx();
  ChannelRecord* ch = g_channelTable[c];
  if (!ch) return;
  // Without a valid header only the wish is recorded and the monitor stays off.
  if (!g_plcMonitorHeader[c].valid) {
    ch->controlFlags |= CONTROL_MONITOR_WANTED;
    return;
  }
  ch->controlFlags |= CONTROL_MONITOR_ON | CONTROL_MONITOR_WANTED;
  link_SendNcStatusToPlc(c);
  PlcMonitor& m = mon(c);
  // Each defined row gets its name rebuilt from the current header and goes FIRST, so its value
  // shows even if it did not change.
  for (u8 row = 0; row < kPlcMonitorRows; ++row) {
    if (m.state[row] == STATE_UNDEFINED) continue;
    formatName(row, c);
    m.namesChanged |= bit(row);
    m.state[row] = STATE_FIRST;
    sendRequest(row, c);
  }
}

void link_StopPlcMonitor() {
  const u8 c = kidx();
  ChannelRecord* ch = g_channelTable[c];
  if (!ch) return;
  // Rows keep their definitions. With the monitor off, sendRequest stops, so each row's polling
  // ends with the reply already under way.
  ch->controlFlags &= u16(~(CONTROL_MONITOR_ON | CONTROL_MONITOR_WANTED));
  link_SendNcStatusToPlc(c);
}

bool link_TestPlcMonitorChanged(u8 row, bool name) {
  if (row >= kPlcMonitorRows) return false;
  PlcMonitor& m = mon(kidx());
  // Reads and clears the row's bit, so each change is reported once.
  u16& bits = name ? m.namesChanged : m.valuesChanged;
  const bool changed = bits & bit(row);
  bits = u16(bits & ~bit(row));
  return changed;
}

void link_GetPlcMonitorTexts(u8 row, char name[8], char value[19]) {
  name[0] = value[0] = 0;
  if (row >= kPlcMonitorRows) return;
  const PlcMonitor& m = mon(kidx());
  // Copies may cut the texts to 7 and 18 characters.
  std::snprintf(name, 8, "%s", m.nameText[row]);
  std::snprintf(value, 19, "%s", m.valueText[row]);
}

void link_RequestPlcMonitorValue(u8 row) {
  if (row < kPlcMonitorRows) sendRequest(row, kidx());
}

void link_ResetPlcMonitorForTest() {
  for (PlcMonitor& m : g_plcMonitor) m = PlcMonitor{};
  for (PlcMonitorHeader& h : g_plcMonitorHeader) h = PlcMonitorHeader{};
  g_plcMonitorBlock = 0;
}
