/*
 * Reads texts from a binary text table file by kind and index. The constructor opens the file, a
 * derived class reads the table positions from the header, and GetText reads the 32-bit text
 * offset at table + 4 × index, then up to kMaxText bytes at that offset, converted from the OEM
 * page. Every read seeks first and clears the stream's error state, so one read past the end does
 * not spoil the next.
 */
#include "axis_sim/plc_text_file.h"

#include <cstring>

#include "platform/sys/bytes.h"
#include "platform/sys/codepage.h"
#include "platform/sys/files.h"

namespace acemu {

namespace {

constexpr const char* kKindNames[] = {
    "NC52 alarm",   "NCK alarm",   "AC alarm",    "PLC alarm",      "Editor alarm",
    "NC52 message", "NCK message", "PLC message", "Editor message",
};
constexpr size_t kMaxText = 255;

// An out-of-range kind gets an empty name.
const char* KindName(int kind) {
  return kind >= 0 && kind < static_cast<int>(std::size(kKindNames)) ? kKindNames[kind] : "";
}

}  // namespace

CTextTableFile::CTextTableFile(const char* path) : fileName_(path ? path : "") {
  stream_.reset(plat::fopen(fileName_.c_str(), "rb"));
  valid_ = stream_ != nullptr;
}

CTextTableFile::~CTextTableFile() = default;

bool CTextTableFile::ReadU32(u64 at, u32& out) {
  u8 b[4];
  // fseek takes a long, so positions above 0x7FFFFFFF fail.
  bool ok = at <= 0x7FFFFFFF && std::fseek(stream_.get(), static_cast<long>(at), SEEK_SET) == 0 &&
            std::fread(b, 1, sizeof b, stream_.get()) == sizeof b;
  std::clearerr(stream_.get());
  if (ok) out = plat::GetU32(b);
  return ok;
}

const std::string& CTextTableFile::GetText(unsigned index, int kind) {
  result_.clear();
  if (!valid_) return result_;
  u32 table = 0;
  switch (kind) {
    case kTextNckAlarm: table = nckAlarms_; break;
    case kTextAcAlarm: table = acAlarms_; break;
    case kTextPlcAlarm: table = plcAlarms_; break;
    case kTextNckMessage: table = nckMessages_; break;
    case kTextPlcMessage: table = plcMessages_; break;
    default: break;
  }
  // Only the NCK and AC alarm kinds give an empty text for an absent table.
  if ((kind == kTextNckAlarm || kind == kTextAcAlarm) && table == 0) return result_;

  // An entry past the end of the file counts as an entry without text.
  u32 offset = 0;
  ReadU32(u64{table} + 4 * u64{index}, offset);
  if (offset == 0) {
    char text[64];
    // Kind 3, index 7 gives "ERROR PLC alarm   7", the index padded to three places.
    std::snprintf(text, sizeof text, "ERROR %s %3hu", KindName(kind), static_cast<unsigned short>(index));
    result_ = text;
    return result_;
  }
  char text[kMaxText + 1] = {};
  size_t got = 0;
  if (std::fseek(stream_.get(), static_cast<long>(offset), SEEK_SET) == 0) {
    // A text ends at its first NUL or after 255 bytes, whichever comes first.
    got = std::fread(text, 1, kMaxText, stream_.get());
  }
  text[got] = '\0';
  // Reading past the end must not block later reads.
  std::clearerr(stream_.get());
  plat::OemToAnsi(text);
  result_ = text;
  return result_;
}

CPlcTextFile::CPlcTextFile(const char* path) : CTextTableFile(path) {
  // A file too short for its header is no text table.
  if (valid_) valid_ = ReadU32(0, plcAlarms_) && ReadU32(4, plcMessages_);
}

CPlcTextFile::~CPlcTextFile() = default;

}  // namespace acemu
