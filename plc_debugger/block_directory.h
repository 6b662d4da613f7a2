// The block directory file that the host prepares (PathPrefix +
// "_SPSDBGI.DAT"): at offset 8 the offset D of the directory, at D the
// number of blocks, then one 56-byte record per block (48-byte name, u16
// first statement, u16 line count, u32 offset of the block's text lines).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/types.h"

namespace sps {

struct PlcBlockInfo {
  std::string name;
  u16 firstStatement = 0;
  u16 lineCount = 0;
  u32 textOffset = 0;
};

constexpr size_t kPlcBlockInfoSize = 56;
constexpr size_t kPlcBlockNameSize = 48;
constexpr size_t kStatementTextMax = 255;

// The blocks whose records the file holds whole; none when the directory
// lies outside the file.
std::vector<PlcBlockInfo> ReadBlockDirectory(const std::vector<u8>& file);
// The block's text lines without their line ends, each cut to 255
// characters; fewer than its line count when the file ends first.
std::vector<std::string> ReadBlockLines(const std::vector<u8>& file, const PlcBlockInfo& block);
// A line is no statement when the text from its first colon on (the whole
// line without one) holds NOP, BLD, NETWORK or TITLE.
bool IsStatement(std::string_view line);

}  // namespace sps
