// Shared by the parameter processing and its "@" code families: the call in
// progress, operand reading, errors and generated output.
#pragma once
#include <string>
#include <vector>

#include "control/nc/rparam.h"
#include "control/shell/channel_data.h"

enum ParError : u16 {
  PERR_TOO_LONG = 110,     // the written-back text would not fit the translator
  PERR_EXPRESSION = 149,
  PERR_SECOND_CALL = 150,
  PERR_CODE = 190,         // no such code, missing operand, stack, no case matched
  PERR_OPERAND_FORM = 191,
  PERR_OPERAND_VALUE = 192,
};

constexpr u16 PF_ERROR = 0x01, PF_JUMP = 0x02, PF_STOP = 0x04, PF_FILE_OPEN = 0x100;
constexpr u32 kParamCount = 2000;

struct ParWord {
  const char* text;
  u16 column;  // position in the block text
};

// The block being processed. Set at the start of each call; the operand
// readers and the error recorder use it.
struct ParCall {
  ChannelRecord* ch = nullptr;
  u8 channel = 0;
  std::string work;              // the block copy, words ended by NUL
  std::vector<ParWord> words;
  size_t next = 0;               // next word to be read
  std::string out;
  u16 codeColumn = 0;            // the "@" word being executed
  u8 skipCount = 0;              // @cfn
};
extern ParCall g_par;

ParamInterpState& par_State();
bool par_Failed();
// Records an error; a later one of the same block overwrites it.
void par_SetError(u16 number, u16 column);
inline void par_CodeError(u16 number) { par_SetError(number, g_par.codeColumn); }
void par_Jump(i32 target);
// Reads the operands of the current code by signature (K R V W); false with
// the error recorded.
[[nodiscard]] bool par_ReadOperands(const char* signature, u32* numbers, f64* values);
// The next word of the block, consumed; null at the end.
const ParWord* par_NextWord();
[[nodiscard]] bool par_ReadParamNumber(const char* word, u32* n);
[[nodiscard]] bool par_ReadParamValue(const char* word, f64* value);
[[nodiscard]] bool par_ReadConstant(const char* word, f64* value);
[[nodiscard]] bool par_ReadOperandValue(const char* word, f64* value);
// Stores a finite value; else error 192 and nothing changes.
[[nodiscard]] bool par_Store(u32 n, f64 value);
// Appends a word and a blank to the output; error 110 when it would not fit.
[[nodiscard]] bool par_AppendWord(const char* word);
// Appends a letter (or name) with a number printed with `decimals` places.
[[nodiscard]] bool par_AppendValueWord(const char* address, f64 value, int decimals);
// Appends a record for the translator; error 191 when parItems is full.
[[nodiscard]] bool par_AppendItem(u8 type, const u8* payload, u32 length);
// Truncation toward zero into [lo, hi]; false outside or not finite.
[[nodiscard]] bool par_ToInt(f64 v, i64 lo, i64 hi, i64* out);
f64 par_Snap(f64 v);
// Locale-independent fixed printing, trailing zeros trimmed.
std::string par_Print(f64 v, int decimals);

// The code families; false when the family does not know the code.
bool par_RunGeneralCode(const char* code);
bool par_RunDataCode(const char* code);
bool par_RunFileCode(const char* code);

// NC files (the family @d1); 0 or the error number.
u16 par_CreateNcFile(u16 number);
u16 par_WriteNcBlock(u8 gIndex, const f64 (*groups)[3], u32 count);
u16 par_CopyCallerBlocks(i32 from, i32 to, bool rewind);
u16 par_CloseNcFile();
void par_DeleteNcFile(u16 number);
u16 par_FindCallerG80();

// The contour program reader.
bool par_RunContourCode(const char* code);
void par_RunContourStart(bool whole);  // @d18, @d19
// Input: program number, start on the second and first plane axis, start
// flag (1 starts; set to 0). Output: the element (start, end, centre offsets
// second axis first, motion type, end code). 0 or the error number.
u16 par_ReadContourElement(f64* in, f64* out);
void par_ReadContourLine();
bool par_ReadContourValue(const char* text, const char* next, f64* value);
void par_StoreContourLine(ContourLineSlot& slot);
