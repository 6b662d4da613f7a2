// Starting another program with an argument vector (no shell, no quoting).
#pragma once
#include <string>
#include <vector>

namespace plat {

// Starts `program` (Windows-style path; "X.EXE" maps to "X") with `args`
// (argv[1] onwards; argv[0] is the program's host path). A bare name is taken
// from the program folder, else searched in PATH. Returns the process id, or
// -1 when it cannot be started. Does not wait. Descriptors above 2 are not
// passed on.
int StartProcess(const std::string& program, const std::vector<std::string>& args);

// Waits up to `ms` milliseconds (0xFFFFFFFF: no limit) for a process started
// by StartProcess to end. Returns its exit code, 128 + the signal number when
// a signal ended it, or -1 when it is still running or unknown. Finished
// processes are reaped by every StartProcess and WaitProcess call, so that
// none is left behind; their codes stay available to WaitProcess.
int WaitProcess(int pid, unsigned ms = 0xFFFFFFFFu);

}  // namespace plat
