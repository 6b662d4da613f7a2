// A block of memory shared with another process or thread through a file
// that only its owner may read and write (mode 0600): our stand-in for the
// dual-port memory of a board. Implements: creating and mapping such a file,
// mapping an existing one, and atomic byte and little-endian word access for
// the places where both sides poll. Does not implement locking: the two
// sides agree through their own protocol (indices, command bytes).
#pragma once
#include <string>

#include "platform/sys/types.h"

namespace plat {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates `hostPath` (it must not exist yet) with `size` zero bytes and
  // mode 0600, and maps it. False when the file exists or cannot be made.
  [[nodiscard]] bool Create(const std::string& hostPath, u32 size);
  // Maps an existing regular file of exactly `size` bytes that belongs to
  // this user and grants nobody else any access. False otherwise.
  [[nodiscard]] bool Open(const std::string& hostPath, u32 size);
  void Close();

  bool IsOpen() const { return data_ != nullptr; }
  u8* Data() const { return data_; }
  u32 Size() const { return size_; }

 private:
  bool Map(int fd, u32 size);
  u8* data_ = nullptr;
  u32 size_ = 0;
};

// Atomic access to shared bytes and little-endian words; words must lie at
// even addresses (double words at multiples of 4).
u8 SharedLoad8(const u8* p);
void SharedStore8(u8* p, u8 v);
u16 SharedLoadLe16(const u8* p);
void SharedStoreLe16(u8* p, u16 v);
u32 SharedLoadLe32(const u8* p);
void SharedStoreLe32(u8* p, u32 v);

}  // namespace plat
