/*
 * Loads the ACS, ACT and PLS side files into fixed-size byte arrays, hands out typed values in
 * them by StructName and writes changed arrays back over the start of the existing files. Find
 * turns a name such as "D[12]" or "REFPUNKT[3]" into a Place, which is a pointer into acs_ or pls_
 * with its kind. GetNamedValue and SetNamedValue both go through Find, so a value is reachable
 * only once its file was loaded in full. SetNamedValue marks the array it touched, and
 * SaveSideFiles writes only arrays that are both loaded and marked. ACT is never reached by name;
 * when its file is missing it is built from ACS.
 */
#include "config_editor/machine_data/msd_ac63_data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "config_editor/app/string_ids.h"
#include "config_editor/util/vardo_error.h"
#include "platform/sys/bytes.h"
#include "platform/sys/files.h"

namespace {

// ACT bytes 8+192k.. and 584+192k.. are the two ACS blocks, k = 0..2.
constexpr size_t kAcsBlock1 = 120, kAcsBlock2 = 312, kBlockSize = 192;
// The ACS blocks are bytes 120..311 and 312..503; the last ACT copy ends at 584 + 3*192 = 1160,
// inside the 1184 bytes of ACT.
constexpr size_t kActBlock1 = 8, kActBlock2 = 584;

enum class Kind { kReal, kInt32, kWord, kByte, kFloat };

// setResult is what SetNamedValue returns for the field, so a field with 2 makes a stored value
// count as a change of the machine data.
struct NamedField {
  const char* name;
  size_t offset;
  int count;  // index range 0..count-1
  Kind kind;
  int setResult;
};

// Offsets are bytes into acs_, and each index steps by the kind's size: G92LIMITSPEED[2] lies at
// 96 + 2*8 = 112, and DRYRUNFEED[2] ends at 504 + 24 = 528, inside the 608 bytes.
constexpr NamedField kAcsFields[] = {
    {"REFPUNKT", 0, 8, Kind::kReal, 2},
    {"ACTGETRIEBESTUFE", 64, 8, Kind::kInt32, 1},
    {"G92LIMITSPEED", 96, 3, Kind::kReal, 1},
    {"DRYRUNFEED", 504, 3, Kind::kReal, 2},
};

size_t KindSize(Kind kind) {
  switch (kind) {
    case Kind::kReal:
      return 8;
    case Kind::kInt32:
    case Kind::kFloat:
      return 4;
    case Kind::kWord:
      return 2;
    case Kind::kByte:
      return 1;
  }
  return 1;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

// Reads up to `size` bytes; the number read, -1 when the file is missing.
long ReadFile(const std::string& path, u8* out, size_t size) {
  std::vector<u8> data;
  if (!plat::FileExists(path.c_str()) || !plat::ReadWholeFile(path.c_str(), data)) return -1;
  // A shorter file leaves the rest of out as it was, which is why callers zero their arrays first.
  size_t n = std::min(size, data.size());
  std::copy(data.begin(), data.begin() + static_cast<long>(n), out);
  return static_cast<long>(n);
}

// Writes `size` bytes at the start of an existing file, keeping what lies
// beyond them; false when the file is missing or cannot be written.
bool OverwriteStart(const std::string& path, const u8* bytes, size_t size) {
  std::vector<u8> data;
  if (!plat::FileExists(path.c_str()) || !plat::ReadWholeFile(path.c_str(), data)) return false;
  // A file shorter than size grows to it; bytes past size in a longer file are kept.
  if (data.size() < size) data.resize(size);
  std::copy(bytes, bytes + size, data.begin());
  return plat::ReplaceFile(path.c_str(), data.data(), data.size());
}

std::string Format(const char* format, double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

struct CMsdAC63Data::Place {
  u8* bytes;
  Kind kind;
  int setResult;
  bool pls;
};

std::string CMsdAC63Data::MakeSideFileBase(const std::string& path) {
  std::string upper = Upper(path);
  size_t point = upper.rfind('.');
  // The path is returned unchanged, not upper-cased, when there is no point or the only point is
  // the first character.
  if (point == std::string::npos || point == 0) return path;
  upper.resize(point);
  // Searching from index 1 and cutting there drops "_AKZ" and everything after it, so
  // "X:\M1_AKZ2.MSD" gives "X:\M1.".
  size_t akz = upper.find("_AKZ", 1);
  if (akz != std::string::npos) upper.resize(akz);
  return upper + ".";
}

void CMsdAC63Data::Load() {
  ReadSideFiles();
  ReadPlsFile();
}

void CMsdAC63Data::ReadSideFiles() {
  acs_.fill(0);
  act_.fill(0);
  acsLoaded_ = false;
  // ACS counts as loaded only when all 608 bytes were read; a missing ACS returns at once and
  // leaves ACT zeroed too.
  long n = ReadFile(SideFile("ACS"), acs_.data(), kAcsSize);
  if (n < 0) return;
  acsLoaded_ = n == static_cast<long>(kAcsSize);
  // An existing ACT of any length is taken as read; only a missing one is built, by copying the
  // two ACS blocks into each of three slots.
  if (ReadFile(SideFile("ACT"), act_.data(), kActSize) >= 0) return;
  for (size_t k = 0; k < 3; ++k) {
    std::copy_n(acs_.begin() + kAcsBlock1, kBlockSize, act_.begin() + kActBlock1 + kBlockSize * k);
    std::copy_n(acs_.begin() + kAcsBlock2, kBlockSize, act_.begin() + kActBlock2 + kBlockSize * k);
  }
}

void CMsdAC63Data::ReadPlsFile() {
  pls_.fill(0);
  plsLoaded_ = false;
  long n = ReadFile(SideFile("PLS"), pls_.data(), kPlsSize);
  // PLS also needs the 16-bit word at byte 2 to equal 1024; otherwise the array is zeroed and
  // nothing in it is reachable.
  plsLoaded_ = n == static_cast<long>(kPlsSize) && plat::GetU16(pls_.data() + 2) == kPlcDataSize;
  if (!plsLoaded_) pls_.fill(0);
}

bool CMsdAC63Data::Find(const std::string& structName, const std::string& memoryType, Place& place) const {
  // "D[12]" gives name "D" and index 12; without "[" the index is 0, and a name that starts with
  // "[" is kept whole.
  size_t open = structName.find('[');
  std::string name = Upper(open != std::string::npos && open > 0 ? structName.substr(0, open) : structName);
  long index = open != std::string::npos ? std::strtol(structName.c_str() + open + 1, nullptr, 10) : 0;
  auto* self = const_cast<CMsdAC63Data*>(this);
  if (name == "D") {
    Kind kind = memoryType == "FLOAT" ? Kind::kFloat
                : memoryType == "LONG" ? Kind::kInt32
                : memoryType == "WORD" ? Kind::kWord
                                       : Kind::kByte;
    // The D index is a byte offset into the 1024 PLC bytes and is not scaled by the size: D[1020]
    // as LONG fits (1020 + 4 = 1024), D[1021] as LONG does not.
    if (!plsLoaded_ || index < 0 || static_cast<size_t>(index) + KindSize(kind) > kPlcDataSize) return false;
    place = Place{self->pls_.data() + 4 + index, kind, 1, true};
    return true;
  }
  for (const NamedField& field : kAcsFields) {
    if (name != field.name) continue;
    // A known name with a bad index or an unloaded ACS fails at once rather than trying later
    // fields.
    if (!acsLoaded_ || index < 0 || index >= field.count) return false;
    place = Place{self->acs_.data() + field.offset + KindSize(field.kind) * static_cast<size_t>(index), field.kind,
                  field.setResult, false};
    return true;
  }
  return false;
}

std::string CMsdAC63Data::GetNamedValue(const std::string& structName, const std::string& memoryType) const {
  Place place;
  if (!Find(structName, memoryType, place)) return "";
  switch (place.kind) {
    case Kind::kReal:
      return Format("%f", plat::GetF64(place.bytes));
    case Kind::kFloat:
      return Format("%f", plat::GetF32(place.bytes));
    case Kind::kInt32:
      return std::to_string(plat::GetI32(place.bytes));
    case Kind::kWord:
      return std::to_string(plat::GetU16(place.bytes));
    case Kind::kByte:
      return std::to_string(place.bytes[0]);
  }
  return "";
}

int CMsdAC63Data::SetNamedValue(const std::string& structName, const std::string& memoryType,
                                const std::string& value) {
  Place place;
  if (!Find(structName, memoryType, place)) return 0;
  // Both conversions run and the kind picks one; text that is no number stores 0, and digits after
  // a point are dropped for integer kinds.
  double real = std::strtod(value.c_str(), nullptr);
  long integer = std::strtol(value.c_str(), nullptr, 10);
  switch (place.kind) {
    case Kind::kReal:
      plat::PutF64(place.bytes, real);
      break;
    case Kind::kFloat:
      plat::PutF32(place.bytes, static_cast<f32>(real));
      break;
    case Kind::kInt32:
      plat::PutI32(place.bytes, static_cast<i32>(integer));
      break;
    case Kind::kWord:
      plat::PutU16(place.bytes, static_cast<u16>(integer));
      break;
    case Kind::kByte:
      place.bytes[0] = static_cast<u8>(integer);
      break;
  }
  (place.pls ? plsChanged_ : acsChanged_) = true;
  return place.setResult;
}

bool CMsdAC63Data::WriteAcsActFiles() {
  bool written = OverwriteStart(SideFile("ACS"), acs_.data(), kAcsSize);
  acsChanged_ = false;
  if (!written) return false;
  std::string act = SideFile("ACT");
  // ACT is rewritten only when its file exists, so an ACT built from ACS in memory is never
  // written out.
  return !plat::FileExists(act.c_str()) || OverwriteStart(act, act_.data(), kActSize);
}

bool CMsdAC63Data::WritePlsFile() {
  bool written = OverwriteStart(SideFile("PLS"), pls_.data(), kPlsSize);
  plsChanged_ = false;
  return written;
}

bool CMsdAC63Data::SaveSideFiles() {
  bool saved = true;
  // Both arrays are tried even when the first write fails, and each failure shows its own warning.
  if (acsLoaded_ && acsChanged_ && !WriteAcsActFiles()) {
    CVardoError::ShowWarning(kStrSideFilesNotWritten);
    saved = false;
  }
  if (plsLoaded_ && plsChanged_ && !WritePlsFile()) {
    CVardoError::ShowWarning(kStrSpsUpgradeFailed);
    saved = false;
  }
  return saved;
}

void CMsdAC63Data::DeleteSideFiles() {
  for (const char* extension : {"ACS", "ACT", "PLS"}) plat::DeleteFile(SideFile(extension).c_str());
  // The changed flags keep their values, but with the loaded flags false, SaveSideFiles writes
  // nothing.
  acsLoaded_ = plsLoaded_ = false;
}
