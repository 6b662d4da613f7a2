// A small ISO dialect in the language tables of channel 0, and helpers that
// translate blocks and collect the lists they queue.
#pragma once
#include <string>
#include <vector>

#include "control/shell/channel_data.h"
#include "testsupport/hex.h"

namespace nc_test {

// Fresh channel record, global blocks and reader state with the dialect:
// N G M S F T D H, X Y Z (G90/G91 decide absolute or incremental), I J K
// relative centres, R contour radius, P call, L repeat count, E jump.
void InstallDialect();
ChannelRecord& Ch();

// Lists waiting behind chainHead, removed and written as hex bytes.
std::vector<std::string> DrainLists();
using kmx_test::Hex;
// Translates one block and returns what it queued.
std::vector<std::string> Translate(const char* block);

}  // namespace nc_test
