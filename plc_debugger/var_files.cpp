/*
 * Handles both variable-list formats: the binary list file the page saves and loads, and the text
 * lines of an operand file. StoreVariableList writes a version, a count and, for each variable,
 * two length-prefixed texts followed by five 32-bit numbers. LoadVariableList reads these through
 * a bounds-checked reader and keeps only whole records. ParsePlcLine normalises one text line and
 * hands it to the data block parser or the area parser, filling a record that the page turns into
 * a variable.
 */
#include "plc_debugger/var_files.h"

#include <algorithm>

#include "platform/sys/bytes.h"
#include "plc_debugger/number_text.h"
#include "plc_debugger/variable.h"

namespace sps {

namespace {

// Written as the first word of every list. LoadVariableList reads it but does not compare it.
constexpr u32 kListVersion = 2;

// Bytes come out in plat::PutU32 order, least significant first as the layout test expects.
void PutU32(std::vector<u8>& out, u32 value) {
  u8 bytes[4];
  plat::PutU32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

// The length is a 32-bit prefix and no terminator follows the text.
void PutText(std::vector<u8>& out, const std::string& text) {
  PutU32(out, static_cast<u32>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads a saved list without ever reaching past its end.
class ListReader {
 public:
  explicit ListReader(const std::vector<u8>& data) : data_(data) {}
  bool U32(u32& value) {
    if (data_.size() - pos_ < 4) return false;
    value = plat::GetU32(data_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool Int(int& value) {
    u32 raw;
    if (!U32(raw)) return false;
    // Values of 2^31 and above come out negative; 0xFFFFFFFF gives −1.
    value = static_cast<int>(raw);
    return true;
  }
  bool Text(std::string& text) {
    u32 length;
    if (!U32(length) || data_.size() - pos_ < length) return false;
    text.assign(reinterpret_cast<const char*>(data_.data() + pos_), length);
    pos_ += length;
    return true;
  }

 private:
  const std::vector<u8>& data_;
  size_t pos_ = 0;
};

struct LetterValue {
  char letter;
  int value;
};
constexpr LetterValue kDisplayKinds[] = {{'D', KIND_DECIMAL}, {'H', KIND_HEX}, {'B', KIND_BINARY}, {'G', KIND_FLOAT}};
constexpr LetterValue kSizes[] = {{'B', 1}, {'W', 2}, {'D', 4}};
constexpr LetterValue kAreas[] = {
    {'A', AREA_OUTPUT}, {'E', AREA_INPUT}, {'M', AREA_FLAG}, {'T', AREA_TIMER}, {'Z', AREA_COUNTER}};

// The value of the letter in the table, 0 for a letter it does not hold.
template <size_t N>
int ValueOf(const LetterValue (&table)[N], char letter) {
  for (const LetterValue& entry : table)
    if (entry.letter == letter) return entry.value;
  return 0;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "DB20.DBW4/D": the prefix runs to the size letter, the address from the
// fourth character after the point up to the last two characters.
bool ParseDataBlockLine(std::string_view line, PlcVarRecord& record) {
  size_t point = line.find('.');
  if (point == std::string_view::npos || !AllDigits(line.substr(2, point - 2))) return false;
  if (line.size() <= point + 4 + 2 || line.substr(point + 1, 2) != "DB") return false;
  record.prefix = std::string(line.substr(0, point + 4));
  record.address = std::string(line.substr(point + 4, line.size() - 2 - (point + 4)));
  // A letter other than B, W or D, such as X or Q, gives size 0.
  record.size = ValueOf(kSizes, line[point + 3]);
  record.area = AREA_DATA_BLOCK;
  record.dbNumber = ReadInt(line.substr(2, point - 2));
  return true;
}

// "EW4/H", "M10.3/B", "T5/D": area letter, optional size letter, address up
// to the first "/".
void ParseAreaLine(std::string_view line, PlcVarRecord& record) {
  record.area = ValueOf(kAreas, line[0]);
  record.size = line.size() > 1 ? ValueOf(kSizes, line[1]) : 0;
  size_t prefixLength = record.size ? 2 : 1;
  record.prefix = std::string(line.substr(0, prefixLength));
  record.address = std::string(line.substr(prefixLength, line.find('/', prefixLength) - prefixLength));
  record.dbNumber = 1;
  // Timers and counters are always words shown in decimal, overriding the line's final letter.
  if (record.area == AREA_TIMER || record.area == AREA_COUNTER) {
    record.size = 2;
    record.displayKind = KIND_DECIMAL;
  }
}

}  // namespace

std::vector<u8> StoreVariableList(const CPlcVarList& list) {
  std::vector<u8> out;
  PutU32(out, kListVersion);
  PutU32(out, static_cast<u32>(list.GetCount()));
  for (int pos = 0; pos < list.GetCount(); ++pos) {
    const CPlcVariable& v = *list.GetAt(pos);
    PutText(out, v.GetOperandPrefix());
    PutText(out, v.GetAddressText());
    // The size is written twice. LoadVariableList reads both copies into the same field, so the
    // second one wins.
    for (int value : {v.GetSize(), v.GetDisplayKind(), v.GetSize(), v.GetArea(), v.GetDbNumber()})
      PutU32(out, static_cast<u32>(value));
  }
  return out;
}

std::vector<PlcVarRecord> LoadVariableList(const std::vector<u8>& data) {
  ListReader in(data);
  u32 version, count;
  std::vector<PlcVarRecord> records;
  // A list shorter than its header yields no records.
  if (!in.U32(version) || !in.U32(count)) return records;
  // The count is not trusted: the loop stops at the first record that does not fit in the data.
  for (u32 i = 0; i < count; ++i) {
    PlcVarRecord r;
    if (!in.Text(r.prefix) || !in.Text(r.address) || !in.Int(r.size) || !in.Int(r.displayKind) || !in.Int(r.size) ||
        !in.Int(r.area) || !in.Int(r.dbNumber))
      break;
    records.push_back(std::move(r));
  }
  return records;
}

bool ParsePlcLine(std::string_view raw, PlcVarRecord& record) {
  // A blank or whitespace-only line is refused and leaves the record untouched.
  size_t first = raw.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return false;
  size_t last = raw.find_last_not_of(" \t\r\n\f\v");
  std::string line(raw.substr(first, last - first + 1));
  std::transform(line.begin(), line.end(), line.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  // The trimmed line is non-empty here, so line[0] and line.back() exist.
  if (line[0] == ';') return false;
  record = {};
  // The final character must be D, H, B or G. "EW2" and "EW2/X" stop here.
  record.displayKind = ValueOf(kDisplayKinds, line.back());
  if (record.displayKind == 0) return false;
  if (line.starts_with("DB")) return ParseDataBlockLine(line, record);
  // Any other first letter, as in "X5/D", is refused.
  if (ValueOf(kAreas, line[0]) == AREA_NONE) return false;
  ParseAreaLine(line, record);
  return true;
}

}  // namespace sps
