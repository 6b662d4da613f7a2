// Serial ports on termios. Implements: "COMn" names mapped to device paths,
// exclusive non-blocking opening of a terminal device, raw line settings at
// any rate, receive and transmit counts, reads and writes that never wait,
// purging, RTS and DTR, and line errors (from the driver's error counters
// where it keeps them; a vanished device is an error of its own). Does not
// implement: settable queue sizes (the kernel's are fixed; callers check room
// against their own size), write time-outs (a write takes every byte: what
// the kernel cannot take yet waits in the line and counts as waiting to go
// out) and DSR output flow control (Linux has none).
//
// Every open port is a SerialLine behind a small integer handle. The line
// factory is the seam for what a pseudo-terminal cannot show (line errors,
// modem lines, a full transmit queue): tests wrap the real line of a pty.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/types.h"

namespace plat {

enum class Handshake : u8 { None, Hardware, XonXoff };

struct SerialConfig {
  u32 baud;
  u8 dataBits;  // 7 or 8
  u8 stopBits;  // 1 or 2
  char parity;  // 'N', 'E' or 'O'
  Handshake handshake;
};

// Line error bits, taken (and cleared) with TakeErrors.
constexpr u32 SERIAL_ERROR_OVERRUN = 0x01;
constexpr u32 SERIAL_ERROR_PARITY = 0x02;
constexpr u32 SERIAL_ERROR_FRAMING = 0x04;
constexpr u32 SERIAL_ERROR_OTHER = 0x08;  // break, driver buffer overflow
constexpr u32 SERIAL_ERROR_LOST = 0x10;   // the device went away (unplugged, hung up); stays set

enum class ModemLine : u8 { Rts, Dtr };

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Raw mode with these settings; false when the device refuses them.
  [[nodiscard]] virtual bool Configure(const SerialConfig& config) = 0;
  // How long a write may wait for room, for lines whose writes wait.
  virtual void SetWriteTimeouts(u32 perByteMs, u32 constantMs) = 0;
  // Bytes waiting to be read / to go out; -1 when the device failed.
  virtual i32 RxCount() = 0;
  virtual i32 TxCount() = 0;
  // What is waiting, at most `maximum` bytes, without waiting; -1 on failure.
  virtual i32 Read(u8* buffer, u32 maximum) = 0;
  // Bytes taken (all of them, or fewer where a line's write time-out
  // passed); -1 on failure.
  virtual i32 Write(const u8* data, u32 count) = 0;
  virtual void Purge(bool input, bool output) = 0;
  virtual void SetModemLine(ModemLine line, bool on) = 0;
  // The SERIAL_ERROR_ bits that occurred since the last call.
  virtual u32 TakeErrors() = 0;
};

// Opens the terminal device at host path `path`: read and write, exclusive
// (a second opener fails), non-blocking, not the controlling terminal.
// nullptr when it does not exist, is no terminal or is in use.
std::unique_ptr<SerialLine> OpenTermiosLine(const std::string& path);

// "COMn" names. A port without a configured path is "/dev/ttyS<n-1>".
std::string ComPortPath(u32 portNumber);
// An empty path restores the default.
void SetComPortPath(u32 portNumber, std::string path);
void ResetComPortPaths();

// How a device path becomes a line; empty restores OpenTermiosLine.
using SerialLineFactory = std::function<std::unique_ptr<SerialLine>(const std::string& path)>;
void SetSerialLineFactory(SerialLineFactory factory);

// Opens port "COMn" through the factory: a handle of 1 or more, -1 failure.
i32 SerialOpen(u32 portNumber);
// The line of an open handle; nullptr for any other value.
SerialLine* SerialGet(i32 handle);
void SerialClose(i32 handle);

}  // namespace plat
