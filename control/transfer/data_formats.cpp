// The output texts of data input/output: a start line naming the item, one
// body line per program line, tool, offset slot or parameter, and an end
// line, in the syntax of the emulated family. The same lines go to the
// serial line, the disk file and the printer.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/link/axis_positions.h"
#include "control/nc/language.h"
#include "control/nc/rparam.h"
#include "control/operator/control_definitions.h"
#include "control/operator/operator_seams.h"
#include "control/path/prep_stage.h"
#include "control/screen/channel_codes.h"
#include "control/screen/field_change_bits.h"
#include "control/shell/alarms.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/util.h"
#include "control/transfer/data_io_common.h"
#include "control/transfer/transfer_seams.h"

// The one transfer state all producers here read: kind selects the producer and n is the body
// counter that the caller advances after each line.
DioState g_dio;
u8 g_dioOverwriteState = 1;
// Stays -1 until DataItemName first names a family 0x10 tool item, which sets it to 0; the end
// line shows the same number.
i16 g_dioToolFileNumber = -1;

namespace {

constexpr u8 kEnumeratedSlot = 0x08;
// kToolLines is the last tool line (family 0x10 puts an empty line after it), kSlotsPerTable
// splits the offset counter into tables, and kGlobalRCount is the number of global R lines.
constexpr u32 kToolLines = 99, kSlotsPerTable = 15, kGlobalRCount = 300;

// "%f" of a value cut to `width` characters, one more when it holds a '-'.
void AppendCut(char* out, size_t size, const char* prefix, f64 value, u32 width) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%f", prefix, value);
  // The width counts the prefix too. For example, prefix "X=" and 123.456 give "X=123.456000" (12
  // characters), which is cut to "X=123.45600". With -1.5, "X=-1.500000" has 11 characters, under
  // the limit of 12, so it stays whole.
  const u32 limit = width + (std::strchr(text, '-') ? 1 : 0);
  if (std::strlen(text) > limit) text[limit] = 0;
  // Bounded by the room left, so out never holds more than size-1 characters.
  std::strncat(out, text, size - std::strlen(out) - 1);
}

// Family 0x02: wear lines of tools 1-16 and geometry lines (P 10001-10016)
// without a Y axis, or first lengths of tools 1-32 with one; to a drive the
// zero offsets of the first table follow as "O" lines.
u32 ToolLine02(char* buffer) {
  const ChannelRecord& ch = dio_Channel();
  const int unit = scr_UnitCode(ch);
  const u32 n = g_dio.n;
  auto v = [&](u32 column, u32 tool, bool flagged) {
    return util_LengthFromInternal(ch.sd.ToolTable(column, tool), unit,
                                   flagged ? dio_ToolDiameter(ch, column, ch.sd.toolKind(tool)) : 0);
  };
  // With a Y axis, only the first lengths (column 1) of tools 1-32 go out, with no diameter flag.
  // For example, n=5 gives "G10 G90 P005 R...". Geometry lines are not written in that case.
  if (link_FindAxisIndex('Y', 0) >= 0) {
    if (n >= 1 && n <= 32) return u32(std::snprintf(buffer, kDioLineSize, "G10 G90 P%03u R%8.3f\r\n", n, v(1, n, false)));
  } else if (n >= 1 && n <= 16) {
    // Wear columns 4-6 with the tool kind as Q. Only X (column 4) and R (column 6) use a diameter
    // flag.
    return u32(std::snprintf(buffer, kDioLineSize, "G10 P%02u X%8.3f Z%8.3f R%8.3f Q%d\r\n", n, v(4, n, true),
                             v(5, n, false), v(6, n, true), int(ch.sd.toolKind(n))));
  } else if (n >= 17 && n <= 32) {
    // Geometry of tools 1-16 from columns 1-3. For example, n=17 gives t=1 and "P10001".
    const u32 t = n - 16;
    return u32(std::snprintf(buffer, kDioLineSize, "G10 P%05u X%8.3f Z%8.3f R%8.3f\r\n", 10000 + t, v(1, t, true),
                             v(2, t, false), v(3, t, true)));
  }
  // Counters 33-46 look up slots 1-14 and print them as "O0"-"O13". They go only to a drive, so a
  // serial body ends after 32. Returning 0 ends the body.
  if (n < 33 || n > 46 || g_dio.interfaceClass == DIO_CLASS_SERIAL) return 0;
  const int slot = path_FindOffsetSlot(n - 32, kEnumeratedSlot, 0);
  if (slot < 0) return 0;
  std::snprintf(buffer, kDioLineSize, "O%u ", n - 33);
  static constexpr char kAxes[] = "XYZ";
  for (const char* a = kAxes; *a; ++a) {
    const int axis = link_FindAxisIndex(u8(*a), 0);
    // Only axes found among the first four indices get a word; a missing axis leaves no word at
    // all.
    if (axis < 0 || axis >= 4) continue;
    const f64 value = util_LengthFromInternal(ch.sd.zeroOffsets(u32(slot), u32(axis)), unit, dio_SlotDiameter(ch, axis));
    const size_t at = std::strlen(buffer);
    // Z is the last word, so it gets no trailing blank.
    std::snprintf(buffer + at, kDioLineSize - at, *a == 'Z' ? "%c%8.3f" : "%c%8.3f ", *a, value);
  }
  std::strncat(buffer, "\r\n", kDioLineSize - std::strlen(buffer) - 1);
  return u32(std::strlen(buffer));
}

// Family 0x10: tools 1-99 as T lines, an empty line after them, then the
// zero offsets G01-G05 (slots 1-5 of the first table).
u32 ToolLine10(char* buffer) {
  const ChannelRecord& ch = dio_Channel();
  const int unit = scr_UnitCode(ch);
  const u32 n = g_dio.n;
  const int y = link_FindAxisIndex('Y', 0);
  // With a Y axis, X is written as zero and Z is column 1 with the family 0x10 diameter flag.
  // Without one, X and Z are columns 1 and 2 with no flag. Tool 99 carries the empty line in its
  // own text.
  if (n >= 1 && n <= kToolLines) {
    const u8 kind = ch.sd.toolKind(n);
    auto v = [&](u32 column, int diameter) { return util_LengthFromInternal(ch.sd.ToolTable(column, n), unit, diameter); };
    const f64 x = y >= 0 ? 0.0 : v(1, 0);
    const f64 z = y >= 0 ? v(1, dio_ToolDiameter10(ch, kind)) : v(2, 0);
    return u32(std::snprintf(buffer, kDioLineSize, "T%02u X%08.3f Z%08.3f R%06.3f L%d\r\n%s", n, x, z,
                             v(3, dio_ToolDiameter(ch, 3, kind)), int(kind), n == kToolLines ? "\r\n" : ""));
  }
  // Counters 100-104 give G01-G05. The slot is used directly as the table index, with no slot
  // lookup.
  if (n < 100 || n > 104) return 0;
  const u32 slot = n - 99;
  std::snprintf(buffer, kDioLineSize, "G%02u ", slot);
  static constexpr char kAxes[] = "XYZ";
  for (const char* a = kAxes; *a; ++a) {
    const int axis = link_FindAxisIndex(u8(*a), 0);
    const size_t at = std::strlen(buffer);
    if (axis < 0 || axis >= 4) {
      // A missing Y axis is still written, as zero, so the column layout stays fixed. A missing X
      // or Z is left out.
      if (*a == 'Y') std::snprintf(buffer + at, kDioLineSize - at, "Y0000.000 ");
      continue;
    }
    const f64 value = util_LengthFromInternal(ch.sd.zeroOffsets(slot, u32(axis)), unit, dio_SlotDiameter(ch, axis));
    std::snprintf(buffer + at, kDioLineSize - at, *a == 'Z' ? "%c%08.3f" : "%c%08.3f ", *a, value);
  }
  std::strncat(buffer, "\r\n", kDioLineSize - std::strlen(buffer) - 1);
  return u32(std::strlen(buffer));
}

// The standard family writes tools 1-99 as "D" lines. P0 is column 0 raw as an integer and P1 is
// the kind. P2-P9 are columns 1-8 converted; columns 2, 5 and 8 never carry a diameter flag.
u32 ToolLine(char* buffer) {
  if (dio_IsFamily02()) return ToolLine02(buffer);
  if (dio_IsFamily10()) return ToolLine10(buffer);
  if (g_dio.n < 1 || g_dio.n > kToolLines) return 0;
  const ChannelRecord& ch = dio_Channel();
  const u32 t = g_dio.n;
  const int unit = scr_UnitCode(ch);
  const u8 kind = ch.sd.toolKind(t);
  auto v = [&](u32 column, int diameter) {
    return util_LengthFromInternal(ch.sd.ToolTable(column, t), unit, diameter);
  };
  return u32(std::snprintf(buffer, kDioLineSize,
                           "D%d P0=%ld P1=%d P2=%f P3=%f P4=%f P5=%f P6=%f P7=%f P8=%f P9=%f\r\n", int(t),
                           long(ch.sd.ToolTable(0, t)), int(kind),
                           v(1, dio_ToolDiameter(ch, 1, kind)), v(2, 0), v(3, dio_ToolDiameter(ch, 3, kind)),
                           v(4, dio_ToolDiameter(ch, 4, kind)), v(5, 0), v(6, dio_ToolDiameter(ch, 6, kind)),
                           v(7, dio_ToolDiameter(ch, 7, kind)), v(8, 0)));
}


u32 ZeroOffsetLine(char* buffer) {
  // Two tables give counters 0-29. The call moves n past counters that have no slot, so the
  // caller's advance after this line continues from the slot found.
  const int slot = dio_NextOffsetSlot(&g_dio.n, 2);
  if (slot < 0) return 0;
  const ChannelRecord& ch = dio_Channel();
  const bool second = g_dio.n >= kSlotsPerTable;
  // The slot's first byte plus 100 for the first table or 200 for the second. For example, a byte
  // of 4 gives "G104" or "G204".
  std::snprintf(buffer, kDioLineSize, "G%d ", ch.md.offsetSlot(u32(slot))[0] + (second ? 200 : 100));
  static constexpr char kAxes[] = "XYZ";
  for (const char* a = kAxes; *a; ++a) {
    const int axis = link_FindAxisIndex(u8(*a), 0);
    if (axis < 0 || axis >= 4) continue;
    // The second table reads its own array at the same slot index.
    const i32 raw = second ? ch.sd.zeroOffsets2(u32(slot), u32(axis)) : ch.sd.zeroOffsets(u32(slot), u32(axis));
    const char prefix[3] = {*a, '=', 0};
    // A width of 11 includes the "X=" prefix, leaving 9 characters for the number plus its sign.
    // Serial transfers convert without a diameter flag.
    AppendCut(buffer, kDioLineSize, prefix, util_LengthFromInternal(raw, scr_UnitCode(ch), dio_OffsetDiameter(ch, axis)),
              11);
    if (*a != 'Z') std::strncat(buffer, " ", kDioLineSize - std::strlen(buffer) - 1);
  }
  std::strncat(buffer, "\r\n", kDioLineSize - std::strlen(buffer) - 1);
  return u32(std::strlen(buffer));
}

u32 RotationLine(char* buffer) {
  const char letter = dio_RotationLetter();
  // A dialect without a rotation letter sends an empty body.
  if (!letter) return 0;
  const int slot = dio_NextOffsetSlot(&g_dio.n, 1);
  if (slot < 0) return 0;
  const ChannelRecord& ch = dio_Channel();
  std::snprintf(buffer, kDioLineSize, "G%d ", ch.md.offsetSlot(u32(slot))[0] + 100);
  const char prefix[3] = {letter, '=', 0};
  // Only one table. The slot value is held in thousandths.
  AppendCut(buffer, kDioLineSize, prefix, util_FromThousandths(ch.sd.slotValues(u32(slot))), 11);
  std::strncat(buffer, "\r\n", kDioLineSize - std::strlen(buffer) - 1);
  return u32(std::strlen(buffer));
}

u32 RParameterLine(char* buffer) {
  const bool global = g_dio.kind == DIO_R_GLOBAL;
  // Global lines number from aset::kFirstRParam upward, channel lines from 0. A counter past the
  // count ends the body.
  if (g_dio.n >= (global ? kGlobalRCount : kset::kRParamCount)) return 0;
  const u32 number = global ? aset::kFirstRParam + g_dio.n : g_dio.n;
  const f64 value = global ? g_aset->rParam(number) : dio_Channel().sd.rParam(number);
  // 16 characters (and the sign): decimals that do not fit are rounded
  // away; an integer part that does not fit is written whole, since a cut
  // one would read back as another value.
  const u32 limit = 16 + (value < 0 ? 1 : 0);
  // Large enough for the whole integer part of any double that "%f" can print.
  char text[400];
  // The length checked covers the whole text, including "R%4d =", which is 7 characters for
  // numbers up to four digits. For example, 3.14159265 as R5 gives "R   5 =3.1415927": exactly 16
  // characters, so 7 decimals stay. When nothing fits, the last try (0 decimals) is written.
  for (int decimals = 7; decimals >= 0; --decimals) {
    std::snprintf(text, sizeof text, "R%4d =%.*f", int(number), decimals, value);
    if (std::strlen(par_TrimZeros(text)) <= limit) break;
  }
  return u32(std::snprintf(buffer, kDioLineSize, "%s\r\n", text));
}

}  // namespace

namespace {

// The name of a data item: its marker; family 0x02 with 0x08 names tool data
// and zero offsets by the end character, family 0x10 by "%", the marker and
// the tool-offset file number.
void DataItemName(i16 kind) {
  char marker[amsd::kTransferIdSize + 1];
  const bool toolOrOffsets = kind == DIO_TOOL_DATA || kind == DIO_ZERO_OFFSETS;
  // Rotation uses the zero-offset marker. Both R kinds use the global R marker and differ only in
  // the '0' or '1' after it.
  dio_Marker(marker, toolOrOffsets ? kind : i16(kind == DIO_ROTATION ? DIO_ZERO_OFFSETS : DIO_R_GLOBAL));
  if (!toolOrOffsets) {
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s%c", marker, kind == DIO_R_GLOBAL ? '0' : '1');
  } else if (dio_IsFamily08()) {
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "%c ", char(dio_EndCharacter()));
  } else if (dio_IsFamily10()) {
    if (g_dioToolFileNumber < 0) g_dioToolFileNumber = 0;
    // For example, file 12 gives "%" + marker + "0012 ".
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "%%%s%04d ", marker, int(g_dioToolFileNumber));
  } else {
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "%s", marker);
  }
}

bool IsDataItem(i16 kind) {
  // The five table kinds. Programs, end of text, read-all and none are not data items.
  return kind == DIO_TOOL_DATA || kind == DIO_ZERO_OFFSETS || kind == DIO_R_GLOBAL || kind == DIO_R_CHANNEL ||
         kind == DIO_ROTATION;
}

}  // namespace

u32 dio_FormatStartLine(char* buffer, i32* status) {
  *status = 0;
  buffer[0] = 0;
  // Program starts delegate both length and status. Every other path leaves status at 0.
  if (g_dio.kind == DIO_MAIN_PROGRAMS || g_dio.kind == DIO_SUBPROGRAMS) {
    u32 length = 0;
    *status = dio_FormatProgramStart(buffer, &length);
    return length;
  }
  if (g_dio.kind == DIO_END_OF_TEXT) {
    std::snprintf(g_dioTransferName, kDioTransferNameSize, "ETX");
    g_screenUpdate |= SCRUPD_DIO_START | SCRUPD_DIO_PROGRESS;
    g_dio.firstLine = 1;
    // End of text is the end character alone, with no CR LF, so its length is 1. "ETX" is only the
    // name shown on screen.
    buffer[0] = char(dio_EndCharacter());
    buffer[1] = 0;
    return 1;
  }
  // Kinds that are not data items get no start line (length 0).
  if (!IsDataItem(g_dio.kind)) return 0;
  DataItemName(g_dio.kind);
  g_screenUpdate |= SCRUPD_DIO_START | SCRUPD_DIO_PROGRESS;
  g_dio.firstLine = 1;
  // The name set just above becomes the start line, followed by CR LF.
  return u32(std::snprintf(buffer, kDioLineSize, "%s\r\n", g_dioTransferName));
}

u32 dio_FormatNextLine(char* buffer) {
  buffer[0] = 0;
  // Each producer returns 0 when its counter is past its last line, which ends the body.
  switch (g_dio.kind) {
    case DIO_MAIN_PROGRAMS:
    case DIO_SUBPROGRAMS: return dio_FormatProgramLine(buffer);
    case DIO_TOOL_DATA: return ToolLine(buffer);
    case DIO_ZERO_OFFSETS: return ZeroOffsetLine(buffer);
    case DIO_R_GLOBAL:
    case DIO_R_CHANNEL: return RParameterLine(buffer);
    case DIO_ROTATION: return RotationLine(buffer);
    default: return 0;
  }
}

u32 dio_FormatEndLine(char* buffer) {
  buffer[0] = 0;
  const i16 kind = g_dio.kind;
  const bool programOrTools = kind == DIO_MAIN_PROGRAMS || kind == DIO_SUBPROGRAMS || kind == DIO_TOOL_DATA;
  // Family 0x02 closes programs and tool data with the end character. Its zero offsets and R
  // parameters fall through to "M02".
  if (dio_IsFamily02() && programOrTools)
    return u32(std::snprintf(buffer, kDioLineSize, "%c\r\n", char(dio_EndCharacter())));
  if (dio_IsFamily10() && kind == DIO_TOOL_DATA) {
    // That control names the tool-offset file in its input line.
    if (dio_GetDeviceLetter() == 'P') return 0;
    char marker[amsd::kTransferIdSize + 1], address[32], text[32];
    dio_Marker(marker, DIO_TOOL_DATA);
    // For example, file 3 shows the address as marker + " 0003" and the text as marker + "0003",
    // with input message 19. No line is written.
    std::snprintf(address, sizeof address, "%s %04d", marker, int(g_dioToolFileNumber));
    std::snprintf(text, sizeof text, "%s%04d", marker, int(g_dioToolFileNumber));
    dio_ShowInInput(address, text, 19);
    return 0;
  }
  // Programs outside family 0x02 get no end line from here.
  if (!IsDataItem(kind)) return 0;
  return u32(std::snprintf(buffer, kDioLineSize, "M02\r\n"));
}

// ---- Shared helpers ---------------------------------------------------------

namespace {
// Byte indices inside the global settings byte area.
constexpr u32 B_transferOptions = 93, B_endCharacter = 94;
constexpr u8 kRotationWordCode = 88;

bool DiameterAxis(const ChannelRecord& ch, int axis) {
  // Bit `axis` of the diameter-axis mask. Indices outside 0-3, such as -1 for an axis that was not
  // found, are never diameter axes.
  return axis >= 0 && axis < 4 && (ch.md.diameterAxes() >> axis & 1);
}
}  // namespace

ChannelRecord& dio_Channel() { return *g_channelTable[0]; }

void dio_Marker(char* out, i16 kind) {
  const char* id = g_amsd->transferId(u32(kind));
  // The stored id is read for at most kTransferIdSize characters, so an id filling its field still
  // ends in a NUL in `out`.
  const size_t length = strnlen(id, amsd::kTransferIdSize);
  std::memcpy(out, id, length);
  out[length] = 0;
  if (kind != DIO_MAIN_PROGRAMS) return;
  // For main programs, "&HE:" and everything after it are cut from the marker.
  if (char* cut = std::strstr(out, "&HE:")) *cut = 0;
}

bool dio_IsFamily02() { return g_controlFlags & 0x02; }
// Needs both bits, so family 0x08 is a subset of family 0x02.
bool dio_IsFamily08() { return (g_controlFlags & 0x0A) == 0x0A; }
bool dio_IsFamily10() { return !(g_controlFlags & 0x02) && (g_controlFlags & 0x10); }

void dio_ShowInInput(const char* address, const char* text, u8 message) {
  std::snprintf(g_inputAddress, sizeof g_inputAddress, "%s", address);
  std::snprintf(g_inputLine, sizeof g_inputLine, "%s", text);
  g_inputError = message;
  g_screenUpdate |= SCRUPD_INPUT_LINE;
}

u8 dio_TransferOptions() { return g_aset->bytes[AsetBlock::kByteArea + B_transferOptions]; }

u8 dio_ProgramLetter(i16 kind) {
  const ChannelMachineData& md = dio_Channel().md;
  const u8 letter = kind == DIO_MAIN_PROGRAMS ? md.progLetter() : md.progFilePrefix();
  // A stored 255 stands for no letter and is returned as 0.
  return letter == 255 ? 0 : letter;
}

bool dio_ProgramNumber(const char* text, u32* number) {
  // Empty text or more than five characters fails without touching *number. Five digits (at most
  // 99999) always fit.
  if (!*text || std::strlen(text) > 5) return false;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') return false;
  *number = u32(std::atoi(text));
  return true;
}

u8 dio_EndCharacter() { return g_aset->bytes[AsetBlock::kByteArea + B_endCharacter]; }

int dio_ToolDiameter(const ChannelRecord& ch, u32 column, u8 kind) {
  const u8 options = ch.md.toolDataOptions();
  // Columns 3 and 6 follow option bit 0x08 alone, whatever the tool kind.
  if (column == 3 || column == 6) return (options & 0x08) ? 1 : 0;
  // Columns 1, 4 and 7 use bits 0x01, 0x02 and 0x04, and give 1 only for kinds 1-9 when the second
  // plane axis is a diameter axis. Other columns never get a flag.
  const u8 bit = column == 1 ? 0x01 : column == 4 ? 0x02 : column == 7 ? 0x04 : 0;
  if (!(options & bit)) return 0;
  return kind >= 1 && kind <= 9 && DiameterAxis(ch, ch.planeAxes[1]) ? 1 : 0;
}

int dio_SlotDiameter(const ChannelRecord& ch, int axis) {
  return DiameterAxis(ch, axis) && (ch.md.displayOptions() & 0x08) ? 1 : 0;
}

int dio_OffsetDiameter(const ChannelRecord& ch, int axis) {
  // Serial transfers never carry the diameter flag.
  return g_dio.interfaceClass == DIO_CLASS_SERIAL ? 0 : dio_SlotDiameter(ch, axis);
}

int dio_ToolDiameter10(const ChannelRecord& ch, u8 kind) {
  const int y = link_FindAxisIndex('Y', 0);
  // Unlike dio_ToolDiameter, this tests the Y axis itself rather than the plane axis.
  return (ch.md.toolDataOptions() & 0x01) && kind >= 1 && kind <= 9 && DiameterAxis(ch, y) ? 1 : 0;
}

int dio_NextOffsetSlot(u16* n, u32 tables) {
  for (; *n < tables * kSlotsPerTable; ++*n) {
    // Counter modulo 15, plus 1, is the slot number, so counters 0-14 and 15-29 look up slots 1-15
    // of each table. When nothing is found, *n ends at tables*15 and -1 is returned.
    const int slot = path_FindOffsetSlot(*n % kSlotsPerTable + 1, kEnumeratedSlot, 0);
    if (slot >= 0) return slot;
  }
  return -1;
}

char dio_RotationLetter() {
  char text[16] = {};
  // The first character of word 88's text, or 0 when the lookup fails.
  return nc_GetWordText(text, kRotationWordCode, 0) ? text[0] : 0;
}
