// Dynamic libraries by absolute path.
#include "platform/sys/dynlib.h"

#include <dlfcn.h>

#include "platform/sys/paths.h"
#include "platform/sys/pathutil.h"

namespace plat {

namespace {

// Returns the index just past the last separator, or past an "X:" prefix, and 0 for a bare name.
// For example "C:KMX.DLL" gives 2.
size_t LastComponentStart(const std::string& path) {
  size_t cut = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsPathSeparator(path[i]) || (i == 1 && path[i] == ':')) cut = i + 1;
  }
  return cut;
}

}  // namespace

std::string LibraryFileName(const std::string& name) {
  size_t cut = LastComponentStart(name);
  std::string base = name.substr(cut);
  // The name must be longer than four characters, so ".dll" alone is kept. "dir\\X.Dll" becomes
  // "dir\\libX.so", keeping the folder part unchanged.
  if (base.size() > 4 &&
      detail::EqualIgnoreCase(std::string_view(base).substr(base.size() - 4), ".dll")) {
    return name.substr(0, cut) + "lib" + base.substr(0, base.size() - 4) + ".so";
  }
  return name;
}

bool Library::Load(const std::string& path) {
  // Any loaded library is released first, so a failed Load leaves the object empty.
  Unload();
  if (path.empty()) return false;
  std::string file = LibraryFileName(path);
  // Only bare names get the program folder in front. Names with a folder are converted as given.
  std::string host =
      LastComponentStart(path) == 0 ? HostPath(ProgramFolder() + file) : HostPath(file);
  // dlopen searches the library path for names without "/"; ours never do.
  if (host.find('/') == std::string::npos) host = "./" + host;
  // RTLD_NOW resolves every symbol at load, so a missing dependency fails here rather than at
  // first call.
  handle_ = ::dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void Library::Unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace plat
