// A temporary folder for the tests of plat_sys, removed at the end.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace plat_test {

class TempDir {
 public:
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kmxplatXXXXXX").string();
    char* made = ::mkdtemp(templ.data());
    path_ = made != nullptr ? std::string(made) + "/" : std::string();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder as a host path ending in "/".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + rel; }

  void MakeDir(const std::string& rel) const { std::filesystem::create_directories(path_ + rel); }
  void Write(const std::string& rel, const std::string& content) const {
    std::ofstream f(path_ + rel, std::ios::binary | std::ios::trunc);
    f << content;
  }
  std::string Read(const std::string& rel) const {
    std::ifstream f(path_ + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& rel) const {
    struct stat st;
    return ::lstat((path_ + rel).c_str(), &st) == 0;
  }

 private:
  std::string path_;
};

// The host path `p` written the Windows way: "/" becomes "\".
inline std::string Win(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

}  // namespace plat_test
