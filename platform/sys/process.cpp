// Starting programs with an argument vector; reaping them.
#include "platform/sys/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/sys/paths.h"
#include "platform/sys/pathutil.h"

extern char** environ;

namespace plat {

namespace {

std::mutex g_mutex;
// Pids of successful StartProcess calls that ReapLocked has not yet collected; both containers are
// guarded by g_mutex.
std::set<int> g_running;        // started, not yet reaped
// Holds at most 256 codes; when there are more, ReapLocked drops the lowest pids first, not the
// oldest entries.
std::map<int, int> g_finished;  // pid -> exit code

// Example: exit(3) gives 3 and SIGKILL (9) gives 137; any other status gives -1.
int CodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Collects every started process that has ended. Caller holds g_mutex.
void ReapLocked() {
  for (auto it = g_running.begin(); it != g_running.end();) {
    int status = 0;
    // With WNOHANG, r is 0 while the child still runs, so the loop never blocks.
    pid_t r = ::waitpid(*it, &status, WNOHANG);
    if (r == *it) {
      g_finished[*it] = CodeOf(status);
      it = g_running.erase(it);
    } else if (r < 0) {
      it = g_running.erase(it);  // not our child any more
    } else {
      ++it;
    }
  }
  // Keep the table of codes bounded.
  while (g_finished.size() > 256) g_finished.erase(g_finished.begin());
}

bool IsFile(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int StartProcess(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return -1;
  size_t cut = 0;
  // cut ends one past the last separator, or past a drive colon at index 1: "C:\bin\tool.exe"
  // gives 7, and "tool" gives 0.
  for (size_t i = 0; i < program.size(); ++i) {
    if (IsPathSeparator(program[i]) || (i == 1 && program[i] == ':')) cut = i + 1;
  }
  std::string name = program;
  // The file part must be longer than 4 characters, so "tool.EXE" becomes "tool" while ".exe"
  // alone stays.
  if (name.size() - cut > 4 &&
      detail::EqualIgnoreCase(std::string_view(name).substr(name.size() - 4), ".exe")) {
    name.resize(name.size() - 4);
  }
  std::string host;
  bool searchPath = false;
  // A bare name is first tried as a regular file in the program folder; otherwise posix_spawnp
  // searches PATH for it.
  if (cut == 0) {
    host = HostPath(ProgramFolder() + name);
    if (!IsFile(host)) {
      host = name;
      searchPath = true;
    }
  } else {
    host = HostPath(name);
    if (host.find('/') == std::string::npos) host = "./" + host;
  }

  std::vector<char*> argv;
  argv.push_back(host.data());
  // posix_spawn takes non-const char pointers, so the arguments are copied into strings that
  // outlive the call.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The lock covers reaping, spawning and recording the pid, so a WaitProcess on another thread
  // cannot look for the pid before it is in g_running.
  std::lock_guard lock(g_mutex);
  ReapLocked();
  pid_t pid = -1;
  int rc = searchPath ? ::posix_spawnp(&pid, host.c_str(), &actions, nullptr, argv.data(), environ)
                      : ::posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  // A pid can be reused, so a code left by an earlier process with the same id is dropped.
  g_finished.erase(pid);
  g_running.insert(pid);
  return pid;
}

// Polls every 2 ms and reaps on each pass; with ms 0 it checks only once.
int WaitProcess(int pid, unsigned ms) {
  if (pid <= 0) return -1;
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard lock(g_mutex);
      ReapLocked();
      auto done = g_finished.find(pid);
      if (done != g_finished.end()) return done->second;
      // A pid never started here, or one whose code was pushed out of g_finished, counts as
      // unknown.
      if (g_running.find(pid) == g_running.end()) return -1;  // not ours
    }
    if (ms != 0xFFFFFFFFu &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(ms)) {
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace plat
