/*
 * Maps a file into memory that two processes can both reach. Create makes a new owner-only file of
 * the requested size, and Open accepts an existing file only after checking its owner, mode and
 * size. Both pass the descriptor to Map, which closes it whether or not mapping succeeds. The word
 * helpers use GCC atomic builtins with acquire/release ordering and store words in little-endian
 * order.
 */
#include "platform/sys/shared_memory.h"

#include <bit>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr mode_t kOwnerOnly = 0600;

// On a little-endian host the value passes through unchanged; on a big-endian one its bytes are
// swapped. Swapping twice restores the value, so the same function serves both loads and stores.
u16 ToLittle(u16 v) { return std::endian::native == std::endian::little ? v : __builtin_bswap16(v); }
u32 ToLittle(u32 v) { return std::endian::native == std::endian::little ? v : __builtin_bswap32(v); }

}  // namespace

bool SharedMemory::Map(int fd, u32 size) {
  // The mapping holds its own reference to the file, so closing the descriptor right after mmap
  // leaves the memory valid.
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<u8*>(p);
  size_ = size;
  return true;
}

bool SharedMemory::Create(const std::string& hostPath, u32 size) {
  Close();
  // O_EXCL makes the call fail when the path already exists, and O_NOFOLLOW refuses a symbolic
  // link in the final component.
  int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return false;
  // The umask may have taken bits away, never added any; make it exact.
  if (fchmod(fd, kOwnerOnly) != 0 || ftruncate(fd, size) != 0) {
    close(fd);
    // The file was created by this call, so it is removed on failure and no half-made file is left
    // behind.
    unlink(hostPath.c_str());
    return false;
  }
  return Map(fd, size);
}

bool SharedMemory::Open(const std::string& hostPath, u32 size) {
  Close();
  int fd = open(hostPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool fits = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
              (st.st_mode & 077) == 0 && st.st_size == static_cast<off_t>(size);
  if (!fits) {
    close(fd);
    return false;
  }
  return Map(fd, size);
}

void SharedMemory::Close() {
  if (data_) munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

u8 SharedLoad8(const u8* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
void SharedStore8(u8* p, u8 v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

u16 SharedLoadLe16(const u8* p) {
  return ToLittle(__atomic_load_n(reinterpret_cast<const u16*>(p), __ATOMIC_ACQUIRE));
}
void SharedStoreLe16(u8* p, u16 v) { __atomic_store_n(reinterpret_cast<u16*>(p), ToLittle(v), __ATOMIC_RELEASE); }

u32 SharedLoadLe32(const u8* p) {
  return ToLittle(__atomic_load_n(reinterpret_cast<const u32*>(p), __ATOMIC_ACQUIRE));
}
void SharedStoreLe32(u8* p, u32 v) { __atomic_store_n(reinterpret_cast<u32*>(p), ToLittle(v), __ATOMIC_RELEASE); }

}  // namespace plat
