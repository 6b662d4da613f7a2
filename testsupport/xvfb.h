// The command prefix that runs a test's child on its own virtual X display.
#pragma once

#include <unistd.h>

#include <string>

namespace kmx_test {

// xvfb-run -a alone starts every caller at display 99, so two tests started
// together can pick the same free number and one of them fails; starting each
// process at a number of its own keeps parallel runs apart.
inline std::string XvfbRun() {
  const int display = 100 + static_cast<int>(getpid() % 20000);
  return "xvfb-run -a -n " + std::to_string(display) + " -s '-screen 0 1024x768x24'";
}

}  // namespace kmx_test
