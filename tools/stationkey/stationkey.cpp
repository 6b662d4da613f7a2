// Prints the StationKey line of each station named (default: every station
// of [Workgroup]), derived from the ClassroomKey of this computer's platform
// profile. Run on a teacher PC; each line goes into that student's profile,
// which then holds no class key.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sys/mailslot.h"

int main(int argc, char** argv) {
  plat::NetworkConfig config;
  if (plat::ReadNetworkConfig(config) == plat::NetworkConfigError::kUnreadable || config.key.empty()) {
    std::fprintf(stderr, "stationkey: no ClassroomKey in this computer's platform profile\n");
    return 1;
  }
  std::vector<std::string> names(argv + 1, argv + argc);
  if (names.empty())
    for (const plat::StationAddress& s : config.stations) names.push_back(s.name);
  for (const std::string& name : names)
    std::printf("%s: StationKey=%s\n", name.c_str(), plat::StationKey(config.key, name).c_str());
  return 0;
}
