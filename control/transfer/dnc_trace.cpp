// The DNC trace "_dnctr.dbg": every frame sent and received, with its header
// decoded, the name of its command and a hex and character dump of its data.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "control/shell/app_globals.h"
#include "control/transfer/dnc.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/files.h"

namespace {

// Each rule line is 78 characters plus CR LF. The assertions keep the title line the same length,
// so the three header lines line up.
constexpr char kRule[] = "==============================================================================\r\n";
static_assert(sizeof kRule - 1 == 78 + 2);
constexpr char kTitle[] = "===                   Aufzeichnung der DNC Schnittstelle                   ===\r\n";
static_assert(sizeof kTitle == sizeof kRule);

// Each dump line shows up to kDumpBytes bytes. The hex columns start at column 4, and the
// characters start at column kDumpField.
constexpr u32 kDumpBytes = 16;
constexpr u32 kDumpField = 60;
constexpr u8 kUnprintable = 0xFA;
constexpr char kHex[] = "0123456789ABCDEF";

struct Name {
  u8 command, sub;
  const char* name;
};
// Names that do not depend on the direction or the data.
constexpr Name kNames[] = {
    {'A', 'R', "Reference"},        {'B', 'E', "DNC mode OFF"},     {'B', 'S', "DNC mode ON"},
    {'C', 'A', "Terminate command"}, {'C', 'B', "Exit machine"},     {'C', 'K', "Configuration"},
    {'D', 'A', "Terminate data"},   {'D', 'P', "Transfer data"},    {'D', 'R', "Request data"},
    {'D', 'S', "Inquiry data"},     {'O', 'F', "Feed override"},    {'O', 'S', "Spindle override"},
    {'P', 'A', "AUX"},              {'P', 'B', "Exhaust"},          {'P', 'C', "Coolant"},
    {'P', 'D', "Door"},             {'P', 'I', "Index head"},       {'P', 'P', "Quill"},
    {'P', 'S', "Clumping device"},  {'P', 'T', "Tool turret"},      {'Q', 'P', "Request data"},
    {'Q', 'V', "Alive"},            {'S', 'A', "SKIP"},             {'S', 'H', "NC Stop"},
    {'S', 'R', "NC Reset"},         {'S', 'S', "NC Start"},         {'S', 'W', "Select program"},
};
// Indexed by the 'N','V' data code minus one, so codes 1 to 5 are named and any other code is
// traced as "Comm. error".
constexpr const char* kRefusals[] = {"Fatal comm. error", "Unknown command", "Checksum error", "Inadmissible command",
                                     "Incomplete command"};

void Put(const char* text, u32 length) { plat::lwrite(g_dnc.traceFile, text, length); }

// Lines longer than the 160-byte buffer are cut to 159 characters, because vsnprintf returns the
// length it needed. A formatting error returns a negative count, and then nothing is written.
[[gnu::format(printf, 1, 2)]] void PutF(const char* format, ...) {
  char line[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) Put(line, u32(n) < sizeof line ? u32(n) : u32(sizeof line - 1));
}

// The data length as the trace reads it: the reduced ASCII form's length
// character minus '0'; never more than a frame holds.
u32 TracedLength(const DncFrame& frame) {
  // In reduced ASCII a length character of '7' gives 7. A character below '0' wraps through u8 to
  // a large value, which the clamp below cuts to kDncMaxData.
  const u32 length = g_dnc.reducedAscii ? u8(frame.bytes[DNC_LENGTH] - '0') : plat::GetU16(frame.bytes + DNC_LENGTH);
  return length < kDncMaxData ? length : kDncMaxData;
}

// 'C','V' and 'C','Z' are named by direction, and 'N','V' by its refusal code. Other pairs come
// from kNames, then any other 'N' or 'Q' from the generic fallbacks. Anything else gets an empty
// name.
const char* CommandName(const DncFrame& frame, u8 direction, u32 length) {
  const u8 command = frame.command(), sub = frame.sub();
  if (command == 'C' && sub == 'V') return direction == DNC_TRACE_OUTPUT ? "SW version" : "Connection";
  if (command == 'C' && sub == 'Z') return direction == DNC_TRACE_OUTPUT ? "System state" : "Request state";
  if (command == 'N' && sub == 'V') {
    // In reduced ASCII the code is a digit character, so '3' gives 3 and "Checksum error". An
    // empty frame gives code 0, which falls to "Comm. error".
    const u32 code = length == 0 ? 0 : u8(frame.data()[0] - (g_dnc.reducedAscii ? '0' : 0));
    return code >= 1 && code <= std::size(kRefusals) ? kRefusals[code - 1] : "Comm. error";
  }
  for (const Name& n : kNames)
    if (n.command == command && n.sub == sub) return n.name;
  if (command == 'N') return "Negative answer";
  if (command == 'Q') return "Positive answer";
  return "";
}

void PutDump(const u8* data, u32 length) {
  for (u32 at = 0; at < length; at += kDumpBytes) {
    const u32 n = length - at < kDumpBytes ? length - at : kDumpBytes;
    // The buffer holds the blank-filled hex field, up to 16 characters and the CR LF.
    char line[kDumpField + kDumpBytes + 2];
    std::memset(line, ' ', kDumpField);
    u32 col = 4;
    for (u32 i = 0; i < n; ++i) {
      line[col] = kHex[data[at + i] >> 4];
      line[col + 1] = kHex[data[at + i] & 0x0F];
      // Each byte takes three columns, with one more space after every fourth byte. For 16 bytes
      // the last hex digit lands in column 55, inside the 60-column field.
      col += i % 4 == 3 ? 4 : 3;
    }
    for (u32 i = 0; i < n; ++i) {
      const u8 c = data[at + i];
      // Only bytes 0x21 to 0x7E appear as themselves. Space and control bytes print as
      // kUnprintable.
      line[kDumpField + i] = char(c > 0x20 && c < 0x7F ? c : kUnprintable);
    }
    line[kDumpField + n] = '\r';
    line[kDumpField + n + 1] = '\n';
    Put(line, kDumpField + n + 2);
  }
}

}  // namespace

// Any open trace is closed first, so reopening starts a new file. The counters, start tick and
// status bit are set only when the file could be created.
void dnc_OpenTrace() {
  dnc_CloseTrace();
  const std::string path = std::string(g_programFolder ? g_programFolder : "") + "_dnctr.dbg";
  g_dnc.traceFile = plat::lcreat(path.c_str());
  // On failure traceFile stays negative, and dnc_TraceFrame then traces nothing.
  if (g_dnc.traceFile < 0) return;
  Put(kRule, sizeof kRule - 1);
  Put(kTitle, sizeof kTitle - 1);
  Put(kRule, sizeof kRule - 1);
  Put("\r\n", 2);
  g_dnc.traceInputs = g_dnc.traceOutputs = 0;
  g_dnc.traceStartTick = plat::GetTickCount();
  g_dnc.status |= DNC_STATUS_TRACE;
}

// Can be called when no trace is open: the handle is only closed when valid and is always left at
// -1.
void dnc_CloseTrace() {
  if (g_dnc.traceFile >= 0) plat::lclose(g_dnc.traceFile);
  g_dnc.traceFile = -1;
  dnc_Clear(g_dnc.status, DNC_STATUS_TRACE);
}

void dnc_SetTrace(u8 on) {
  if (on) dnc_OpenTrace();
  else dnc_CloseTrace();
}

void dnc_TraceFrame(const DncFrame& frame, u8 direction) {
  if (g_dnc.traceFile < 0) return;
  // 1.
  const bool output = direction == DNC_TRACE_OUTPUT;
  // Inputs and outputs are numbered separately from 1. The u16 counters wrap to 0 after 65535.
  const u16 number = output ? ++g_dnc.traceOutputs : ++g_dnc.traceInputs;
  // Seconds since dnc_OpenTrace. For example, 12345 ms prints as 12.345. The unsigned difference
  // survives the tick counter wrapping.
  const double seconds = (plat::GetTickCount() - g_dnc.traceStartTick) / 1000.0;
  PutF(output ? "O ------ DNC Output    No.: %5d    Time: %8.3lf ------\r\n"
              : "I ------ DNC Input     No.: %5d    Time: %8.3lf ------\r\n",
       number, seconds);
  // 2.
  const u8* b = frame.bytes;
  const u32 length = TracedLength(frame);
  const char* name = CommandName(frame, direction, length);
  // In reduced ASCII, the message number and the length are printed as their two characters, the
  // byte at the higher offset first. In binary they are read as u16 and printed in decimal.
  if (g_dnc.reducedAscii)
    PutF("  Cmd=%c,%c   PNo=%3d=%c MNo=%c%c  Len=%c%c  Cs=%3d .. %s\r\n", b[DNC_COMMAND], b[DNC_SUB], b[DNC_PACKET],
         b[DNC_PACKET], b[DNC_MESSAGE + 1], b[DNC_MESSAGE], b[DNC_LENGTH + 1], b[DNC_LENGTH], b[DNC_CHECKSUM], name);
  else
    PutF("  Cmd=%c,%c   PNo=%3d=%c MNo=%5d   Len=%3d   Cs=%3d .. %s\r\n", b[DNC_COMMAND], b[DNC_SUB], b[DNC_PACKET],
         b[DNC_PACKET], plat::GetU16(b + DNC_MESSAGE), plat::GetU16(b + DNC_LENGTH), b[DNC_CHECKSUM], name);
  // 3.
  PutDump(frame.data(), length);
}
