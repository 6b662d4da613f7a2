// Starting another program with an argument vector (no shell, no quoting).
#pragma once
#include <string>
#include <vector>

namespace plat {

// Starts `program` (Windows-style path; "X.EXE" maps to "X") with `args`;
// returns the process id, or -1 when it cannot be started. Does not wait.
int StartProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace plat
