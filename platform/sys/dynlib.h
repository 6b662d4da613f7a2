// Dynamic libraries, loaded by absolute path from the program folder.
// A name "X.DLL" (any case) maps to "libX.so", the file our build produces.
#pragma once
#include <string>

namespace plat {

// "KMXRES.DLL" -> "libKMXRES.so"; other names are kept.
std::string LibraryFileName(const std::string& name);

class Library {
 public:
  Library() = default;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library() { Unload(); }

  // `path` is Windows-style or a bare name; a bare name is taken from the
  // program folder. Returns false when the file cannot be loaded.
  bool Load(const std::string& path);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

}  // namespace plat
