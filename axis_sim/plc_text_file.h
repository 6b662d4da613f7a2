// Binary text tables as msgbind writes them: a header of 32-bit table
// positions, tables of 32-bit text offsets (0 = no text), NUL-terminated
// texts in the OEM code page.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "axis_sim/BASE/classlib.h"
#include "platform/sys/types.h"

namespace acemu {

// Text kinds; their names stand in the text of a missing entry.
enum TextKind {
  kTextNc52Alarm = 0,
  kTextNckAlarm = 1,
  kTextAcAlarm = 2,
  kTextPlcAlarm = 3,
  kTextEditorAlarm = 4,
  kTextNc52Message = 5,
  kTextNckMessage = 6,
  kTextPlcMessage = 7,
  kTextEditorMessage = 8,
};

class CTextTableFile : public CObject {
 public:
  // Opens `path` (Windows-style) for binary reading without creating it.
  explicit CTextTableFile(const char* path);
  ~CTextTableFile() override;

  bool IsValid() const { return valid_; }
  // Text `index` of `kind`, converted to the ANSI page; "ERROR <kind name>
  // <index>" for an entry without text; empty when the file is not valid or
  // a kind 1 or 2 table is absent. Valid until the next call.
  const std::string& GetText(unsigned index, int kind);

 protected:
  // Reads the 32-bit word at `at`; false past the end of the file.
  bool ReadU32(u64 at, u32& out);

  // Table positions of kinds 1, 3, 2, 6 and 7; 0 after opening.
  u32 nckAlarms_ = 0;
  u32 plcAlarms_ = 0;
  u32 acAlarms_ = 0;
  u32 nckMessages_ = 0;
  u32 plcMessages_ = 0;
  bool valid_ = false;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::string fileName_;
  std::string result_;
  std::unique_ptr<std::FILE, FileCloser> stream_;
};

// The PLC text table (".ptb"): its header holds the positions of the PLC
// alarm table and the PLC message table.
class CPlcTextFile : public CTextTableFile {
 public:
  explicit CPlcTextFile(const char* path);
  ~CPlcTextFile() override;
};

}  // namespace acemu
