// pageasm: assembles screen pages and the fixed screen part.
//
//   pageasm pages <source> <out.BBV>   page file: u32 page positions, then pages
//   pageasm fixed <source> <out.FBV>   91-byte header, then one program
//
// Source, one statement per line ('#' starts a comment):
//   PAGE n                      starts page n (pages mode; 1, 2, 3 ... in order)
//   HEADER name value...        a field of the fixed screen header (fixed mode)
//   <mask opcode> operands...   e.g. BEVEL_BOX 0x71 10 100 50 0 (names and
//                               operand kinds of control/screen/mask_opcodes.h)
//   FIELD opcode operands...    a field-list record; a plain number is a byte,
//                               w:n a 16-bit word, "text" a zero-ended text
// A record with a text is its size of the opcode table with the text's
// first character as the last fixed byte, so the text is never empty.
// List rows (49, 52, 53, 203) stand between a list header (202) and its row
// end (254); message rows, names and the block window need a width.
// A program is its mask up to END, then its field list up to FIELD 255. Every
// record is checked against the opcode tables: operand count and kinds for the
// mask, the record size (and text) for the field list.
#include <cstring>
#include <string>
#include <vector>

#include "control/operator/control_definitions.h"
#include "control/screen/field_opcodes.h"
#include "control/screen/mask_opcodes.h"
#include "tools/common/source_reader.h"

namespace {

using gen::Token;

enum class Phase { None, Mask, Fields, Done };

struct HeaderField {
  const char* name;
  u32 offset;
  u32 bytesEach;  // 1 or 2
  u32 count;
};

constexpr HeaderField kHeader[] = {
    {"labelY1", FSH_LABEL_Y1, 2, 1},        {"labelY2", FSH_LABEL_Y2, 2, 1},
    {"recallY", FSH_RECALL_Y, 2, 1},        {"helpY", FSH_HELP_Y, 2, 1},
    {"nextY", FSH_NEXT_Y, 2, 1},            {"slotX", FSH_SLOT_X, 2, 10},
    {"labelWidth", FSH_LABEL_WIDTH, 1, 1},  {"areaMenu", FSH_AREA_MENU, 1, 1},
    {"menuOffset", FSH_MENU_OFFSET, 1, 1},  {"menuSetSize", FSH_MENU_SET_SIZE, 1, 1},
    {"modeKeyMenu", FSH_MODE_KEY_MENU, 1, 16}, {"mainMenu", FSH_MAIN_MENU, 1, 16},
    {"modeKeyMenu2", FSH_MODE_KEY_MENU2, 1, 1}, {"controlFlags", FSH_CONTROL_FLAGS, 1, 1},
    {"settingOptions", FSH_SETTING_OPTIONS, 1, 1}, {"viewOptions", FSH_VIEW_OPTIONS, 1, 1},
    {"version", FSH_VERSION, 2, 1},         {"leaveFunction", FSH_LEAVE_FUNCTION, 1, 8},
    {"leaveArgument", FSH_LEAVE_ARGUMENT, 1, 8}, {"keyIconSet", FSH_KEY_ICON_SET, 1, 1},
    {"options", FSH_OPTIONS, 2, 1},
};

class Assembler {
 public:
  explicit Assembler(gen::SourceReader& src) : src_(src) {}

  void Mask(const std::vector<Token>& t, const MaskOpcodeInfo& op) {
    if (phase_ != Phase::Mask) src_.Fail(std::string(op.name) + " outside a mask");
    const std::string kinds = op.operands;
    if (t.size() - 1 != kinds.size()) {
      src_.Fail(std::string(op.name) + " takes " + std::to_string(kinds.size()) + " operands");
    }
    const size_t start = program_.size();
    program_.push_back(op.opcode);
    for (size_t i = 0; i < kinds.size(); ++i) Operand(kinds[i], t[i + 1]);
    const size_t text = MaskHasText(op) ? t.back().text.size() + 1 : 0;
    if (program_.size() - start != op.size + text) src_.Fail("record size differs from the opcode table");
    if (op.opcode == MASK_END) phase_ = Phase::Fields;
  }

  void Field(const std::vector<Token>& t) {
    if (phase_ != Phase::Fields) src_.Fail("FIELD before the mask's END");
    if (t.size() < 2) src_.Fail("FIELD needs an opcode");
    const u8 opcode = u8(src_.Number(t[1], 0, 255));
    const FieldOpcodeRange* range = FieldOpcodeFor(opcode);
    if (!range) src_.Fail("unknown field opcode " + t[1].text);
    const size_t start = program_.size();
    program_.push_back(opcode);
    bool hasText = false;
    for (size_t i = 2; i < t.size(); ++i) {
      if (hasText) src_.Fail("the text must be the last operand");
      if (t[i].quoted) {
        Operand('t', t[i]);
        hasText = true;
      } else if (t[i].text.rfind("w:", 0) == 0) {
        Operand('w', Token{t[i].text.substr(2), false});
      } else {
        Operand('b', t[i]);
      }
    }
    if (hasText != range->text) src_.Fail(std::string("field opcode ") + t[1].text + (range->text ? " needs" : " takes no") + " text");
    if (hasText && t.back().text.empty()) src_.Fail("field opcode " + t[1].text + " needs a text of one character or more");
    const size_t fixed = program_.size() - start - (hasText ? t.back().text.size() : 0);
    if (fixed != range->size) {
      const size_t before = range->size - (hasText ? 1 : 0);
      src_.Fail("field opcode " + t[1].text + " is " + std::to_string(before) + " bytes before its text, not " +
                std::to_string(fixed - (hasText ? 1 : 0)));
    }
    Check(opcode, program_.data() + start);
    if (opcode == 255) phase_ = Phase::Done;
  }

  void Begin() {
    inList_ = false;
    if (phase_ == Phase::Mask || phase_ == Phase::Fields) src_.Fail("previous program not ended by END and FIELD 255");
    program_.clear();
    phase_ = Phase::Mask;
  }
  bool Complete() const { return phase_ == Phase::Done || phase_ == Phase::None; }
  const std::vector<u8>& Program() const { return program_; }

 private:
  void Operand(char kind, const Token& t) {
    if (kind == 'b') program_.push_back(src_.Byte(t));
    else if (kind == 'w') gen::PutU16(program_, src_.Word(t));
    else {
      const std::string& s = src_.Text(t);
      program_.insert(program_.end(), s.begin(), s.end());
      program_.push_back(0);
    }
  }

  // What the field list would get wrong without a message: a list row
  // outside its list (never drawn), a text field of no width.
  void Check(u8 opcode, const u8* r) {
    const std::string name = "field opcode " + std::to_string(opcode);
    const bool listRow = opcode == 49 || opcode == 52 || opcode == 53 || opcode == 203;
    if (listRow && !inList_) src_.Fail(name + " draws only inside a list (FIELD 202 ... FIELD 254)");
    if (opcode == 202 && inList_) src_.Fail("a list inside a list");
    if (opcode == 254 && !inList_) src_.Fail("FIELD 254 without its list header FIELD 202");
    if (opcode == 255 && inList_) src_.Fail("the list is not ended by FIELD 254");
    if (opcode == 202 || opcode == 254) inList_ = opcode == 202;
    const bool lengthFirst = listRow || opcode == 31 || opcode == 200 || opcode == 201 || opcode == 216;
    if (lengthFirst && opcode != 203 && r[1] == 0) src_.Fail(name + " has no width");
    if (opcode == 204 && (r[8] >> 4) == 0 && (r[6] == 0 || r[7] == 0 || r[9] == 0)) {
      src_.Fail("the program block window needs a width, rows and a row height");
    }
  }

  gen::SourceReader& src_;
  std::vector<u8> program_;
  Phase phase_ = Phase::None;
  bool inList_ = false;
};

void SetHeader(gen::SourceReader& src, const std::vector<Token>& t, u8* header) {
  if (t.size() < 2) src.Fail("HEADER needs a name");
  for (const HeaderField& f : kHeader) {
    if (t[1].text != f.name) continue;
    if (t.size() - 2 != f.count) src.Fail(std::string(f.name) + " takes " + std::to_string(f.count) + " values");
    for (u32 i = 0; i < f.count; ++i) {
      u8* p = header + f.offset + i * f.bytesEach;
      if (f.bytesEach == 1) *p = u8(src.Number(t[i + 2], 0, 255));
      else plat::PutU16(p, u16(src.Number(t[i + 2], 0, 65535)));
    }
    return;
  }
  src.Fail("unknown header field " + t[1].text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "pages") != 0 && std::strcmp(argv[1], "fixed") != 0)) {
    std::fprintf(stderr, "usage: pageasm pages|fixed <source> <output>\n");
    return 2;
  }
  const bool fixed = std::strcmp(argv[1], "fixed") == 0;
  gen::SourceReader src(argv[2]);
  Assembler as(src);
  std::vector<std::vector<u8>> pages;
  u8 header[kFixedScreenHeaderSize] = {};
  if (fixed) as.Begin();
  std::vector<Token> t;
  u32 started = 0;
  std::vector<u8> previous;
  while (src.Next(t)) {
    if (!fixed) previous = as.Program();
    const std::string& word = t[0].text;
    if (word == "PAGE" && !fixed) {
      if (t.size() != 2 || src.Number(t[1], 1, 255) != i64(started + 1)) {
        src.Fail("pages are numbered 1, 2, 3 ... in order");
      }
      as.Begin();
      if (started++ > 0) pages.push_back(previous);
    } else if (word == "HEADER" && fixed) {
      SetHeader(src, t, header);
    } else if (word == "FIELD") {
      as.Field(t);
    } else if (const MaskOpcodeInfo* op = [&]() -> const MaskOpcodeInfo* {
                 for (const MaskOpcodeInfo& m : kMaskOpcodes) if (word == m.name) return &m;
                 return nullptr;
               }()) {
      as.Mask(t, *op);
    } else {
      src.Fail("unknown statement " + word);
    }
  }
  if (!as.Complete()) src.Fail("the last program is not ended by END and FIELD 255");
  std::vector<u8> out;
  if (fixed) {
    out.assign(header, header + sizeof header);
    out.insert(out.end(), as.Program().begin(), as.Program().end());
  } else {
    if (started > 0) pages.push_back(as.Program());
    u32 position = u32(4 * (pages.size() + 1));
    out.resize(position);
    plat::PutU32(out.data(), position);
    for (size_t i = 0; i < pages.size(); ++i) {
      position += u32(pages[i].size());
      plat::PutU32(out.data() + 4 * (i + 1), position);
    }
    for (const auto& p : pages) out.insert(out.end(), p.begin(), p.end());
  }
  gen::WriteFile(argv[3], out);
  return 0;
}
