/*
 * Reads the debug data file that describes PLC blocks. ReadBlockDirectory gives each block's name,
 * statement range and text offset. ReadBlockLines uses that offset and line count to cut the
 * block's lines from the same bytes, and IsStatement sorts those lines. Reads are checked against
 * the file's size, so a short file yields fewer entries rather than an error.
 */
#include "plc_debugger/block_directory.h"

#include <cstring>

#include "platform/sys/bytes.h"

namespace sps {

std::vector<PlcBlockInfo> ReadBlockDirectory(const std::vector<u8>& file) {
  std::vector<PlcBlockInfo> blocks;
  if (file.size() < 12) return blocks;
  u64 directory = plat::GetU32(file.data() + 8);
  if (directory + 4 > file.size()) return blocks;
  u64 count = plat::GetU32(file.data() + directory);
  // Records that fit whole after the count. A 100-byte file with D = 12 holds (100-12-4)/56 = 1
  // record, whatever count says.
  u64 whole = (file.size() - directory - 4) / kPlcBlockInfoSize;
  for (u64 i = 0; i < count && i < whole; ++i) {
    const u8* record = file.data() + directory + 4 + i * kPlcBlockInfoSize;
    PlcBlockInfo block;
    block.name.assign(reinterpret_cast<const char*>(record),
                      strnlen(reinterpret_cast<const char*>(record), kPlcBlockNameSize));
    block.firstStatement = plat::GetU16(record + 48);
    block.lineCount = plat::GetU16(record + 50);
    block.textOffset = plat::GetU32(record + 52);
    blocks.push_back(std::move(block));
  }
  return blocks;
}

std::vector<std::string> ReadBlockLines(const std::vector<u8>& file, const PlcBlockInfo& block) {
  std::vector<std::string> lines;
  size_t pos = block.textOffset;
  while (lines.size() < block.lineCount && pos < file.size()) {
    size_t end = pos;
    while (end < file.size() && file[end] != '\n') ++end;
    std::string line(reinterpret_cast<const char*>(file.data() + pos), end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    if (line.size() > kStatementTextMax) line.resize(kStatementTextMax);
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

bool IsStatement(std::string_view line) {
  size_t colon = line.find(':');
  // Text before the first colon is not searched, so a label such as NOP1: in front of a statement
  // leaves it a statement.
  std::string_view tail = colon == std::string_view::npos ? line : line.substr(colon);
  for (std::string_view keyword : {"NOP", "BLD", "NETWORK", "TITLE"})
    if (tail.find(keyword) != std::string_view::npos) return false;
  return true;
}

}  // namespace sps
