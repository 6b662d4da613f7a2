// Helpers shared by the fuzz targets: a scratch folder per process and the
// input written to a file in it, since the parsers read files by path.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kmx_fuzz {

// A folder of this process, made on first use, ending in "/". In memory
// (/dev/shm) where there is one: the writers sync every file they replace.
inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm/kmx_fuzz_XXXXXX" : "/tmp/kmx_fuzz_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    return tmpl + "/";
  }();
  static const struct Remover {
    ~Remover() { std::filesystem::remove_all(dir); }
  } remover;
  return dir;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

// Writes the input as the file `name` of the scratch folder; returns its path.
inline std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + name;
  WriteFile(path, data, size);
  return path;
}

}  // namespace kmx_fuzz
