// A DNC link on COM1 whose far end is the test: frames of the host go in
// through an in-memory serial line, the control's frames come out of it,
// internal commands are read from the command queue and PLC frames from the
// bus adapter's transmit ring. The clock is the test's.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "control/link/bus_adapter.h"
#include "control/link/frame_ring.h"
#include "control/operator/menu_engine.h"
#include "control/shell/byte_ring.h"
#include "control/shell/tests/record_test_env.h"
#include "control/transfer/dnc.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"
#include "platform/sys/serial.h"

namespace dnc_test {

using Bytes = std::vector<u8>;

// The wire between control and host.
struct Wire {
  std::deque<u8> toControl;
  Bytes toHost;
};

class MemoryLine : public plat::SerialLine {
 public:
  explicit MemoryLine(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}
  bool Configure(const plat::SerialConfig&) override { return true; }
  void SetWriteTimeouts(u32, u32) override {}
  i32 RxCount() override { return i32(wire_->toControl.size()); }
  i32 TxCount() override { return 0; }
  i32 Read(u8* buffer, u32 maximum) override {
    u32 n = 0;
    for (; n < maximum && !wire_->toControl.empty(); ++n) {
      buffer[n] = wire_->toControl.front();
      wire_->toControl.pop_front();
    }
    return i32(n);
  }
  i32 Write(const u8* data, u32 count) override {
    wire_->toHost.insert(wire_->toHost.end(), data, data + count);
    return i32(count);
  }
  void Purge(bool input, bool output) override {
    if (input) wire_->toControl.clear();
    if (output) wire_->toHost.clear();
  }
  void SetModemLine(plat::ModemLine, bool) override {}
  u32 TakeErrors() override { return 0; }

 private:
  std::shared_ptr<Wire> wire_;
};

// A frame as the host sees it.
struct HostFrame {
  u8 command = 0, sub = 0, packet = 0;
  Bytes data;
  std::string Name() const { return std::string{char(command), ',', char(sub)}; }
};

// A frame of the host in either form, with its checksum.
inline Bytes EncodeFrame(bool ascii, u16 message, u8 command, u8 sub, const Bytes& data, u8 packet = 'E') {
  Bytes f(8 + data.size(), 0);
  std::copy(data.begin(), data.end(), f.begin() + 8);
  f[1] = command;
  f[2] = sub;
  f[3] = packet;
  if (ascii) {
    f[4] = f[5] = '0';
    f[6] = u8('0' + data.size());
    f[7] = '0';
  } else {
    plat::PutU16(f.data() + 4, message);
    plat::PutU16(f.data() + 6, u16(data.size()));
  }
  u32 sum = 0;
  for (size_t i = 1; i < f.size(); ++i) sum += f[i];
  f[0] = ascii ? u8(sum % 64 + '0') : u8(sum);
  return f;
}

// Takes the complete frames of the control off the front of `bytes`.
inline std::vector<HostFrame> TakeFrames(bool ascii, Bytes& bytes) {
  std::vector<HostFrame> out;
  size_t at = 0;
  while (at + 8 <= bytes.size()) {
    // The control sends L as the character L + '0'.
    const u32 length = ascii ? u32(bytes[at + 6] - '0') : plat::GetU16(&bytes[at + 6]);
    if (at + 8 + length > bytes.size()) break;
    out.push_back({bytes[at + 1], bytes[at + 2], bytes[at + 3],
                   Bytes(bytes.begin() + long(at + 8), bytes.begin() + long(at + 8 + length))});
    at += 8 + length;
  }
  bytes.erase(bytes.begin(), bytes.begin() + long(at));
  return out;
}

// "Q,K N,V4": the names of frames, with the code of an 'N','V'.
inline std::string FrameNames(bool ascii, const std::vector<HostFrame>& frames) {
  std::string out;
  for (const HostFrame& f : frames) {
    if (!out.empty()) out += ' ';
    out += f.Name();
    if (f.command == 'N' && f.sub == 'V' && !f.data.empty()) out += std::to_string(f.data[0] - (ascii ? '0' : 0));
  }
  return out;
}

constexpr u8 kPlcAddress = 16, kPcAddress = 250;

class DncTest : public RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    clock_.now = 1000;
    clock_.installWithSleep();
    wire_ = std::make_shared<Wire>();
    plat::SetSerialLineFactory([w = wire_](const std::string&) { return std::make_unique<MemoryLine>(w); });
    dio_ResetPortsForTest();
    dnc_ResetForTest();
    util_RingClear(g_cmdQueue);
    SetUpChannel();
    SetUpPlc();
    g_uiState[18] = 4;
    Ch().stateBits = 0x80 | 0x02;  // automatic, reset
  }
  void TearDown() override {
    dnc_Close();
    dnc_ResetForTest();
    plat::SetSerialLineFactory({});
    g_adapterTxRing = g_adapterRxRing = nullptr;
    g_linkFlags = 0;
    g_uiState[18] = 0;
    RecordTest::TearDown();
  }

  // The link on COM1 in the binary or the reduced ASCII form, DNC mode on
  // or off.
  void Open(bool ascii = false) {
    plat::PutU16(g_aset->bytes + AsetBlock::kWordArea + 2 * aset::W_dncBaud, 9600);
    u8* b = g_aset->bytes + AsetBlock::kByteArea;
    b[95] = 8;
    b[96] = 1;
    b[97] = 'N';
    g_dnc.portNumber = 1;
    g_dnc.reducedAscii = ascii ? 1 : 0;
    dnc_Open();
    ASSERT_TRUE(dnc_GetStatusFlags() & DNC_STATUS_READY);
  }
  void OpenInDncMode(bool ascii = false) {
    Open(ascii);
    g_dnc.mode |= DNC_MODE_ON;
    g_dnc.status |= DNC_STATUS_MODE_ON;
  }

  static void SetUpChannel() {
    auto byte = [](u32 at) -> u8& { return Ch().md.bytes[ChannelMachineData::kByteArea + at]; };
    byte(kmsd::B_progLetter) = 'O';
    byte(kmsd::B_progFilePrefix) = 'L';
    const u8 letters[4] = {'X', 'Y', 'Z', 255};
    for (u32 a = 0; a < 4; ++a) byte(kmsd::B_axisLetters + a) = letters[a];
    byte(kmsd::B_axisMask) = 0x50;  // X and Z need referencing
  }
  // The PLC is a real module behind the bus adapter, whose transmit ring
  // the test reads.
  void SetUpPlc() {
    g_amsd->bytes[AmsdBlock::kByteArea + amsd::B_plcAddress] = kPlcAddress;
    g_amsd->bytes[AmsdBlock::kByteArea + amsd::B_pcAddress] = kPcAddress;
    g_amsd->setEmulationMask(0);
    g_linkFlags |= LINK_ADAPTER_FOUND;
    std::fill(std::begin(window_), std::end(window_), 0);
    g_adapterTxRing = window_ + window::kTxRing;
    g_adapterRxRing = window_ + window::kRxRing;
  }
  static void EmulatePlc() { g_amsd->setEmulationMask(1u << kPlcAddress); }

  // ---- The host's side -----------------------------------------------------------------------

  bool Ascii() const { return g_dnc.reducedAscii != 0; }

  Bytes Encode(u8 command, u8 sub, const Bytes& data, u8 packet = 'E') const {
    return EncodeFrame(Ascii(), messageNumber_++, command, sub, data, packet);
  }
  // Puts a frame on the line and runs one control cycle.
  void Send(u8 command, u8 sub, const Bytes& data = {}, u8 packet = 'E') {
    const Bytes f = Encode(command, sub, data, packet);
    wire_->toControl.insert(wire_->toControl.end(), f.begin(), f.end());
    Cycle();
  }
  void Cycle(u32 count = 1) {
    for (u32 i = 0; i < count; ++i) dnc_RunCycle();
  }
  void Wait(u32 ms) {
    clock_.advance(ms);
    Cycle();
  }
  // The frames the control sent since the last call.
  std::vector<HostFrame> Replies() {
    std::vector<HostFrame> out = TakeFrames(Ascii(), wire_->toHost);
    EXPECT_TRUE(wire_->toHost.empty()) << "a frame cut short";
    wire_->toHost.clear();
    return out;
  }
  // The names of the frames sent since the last call ("Q,K N,V4").
  std::string Answers() { return FrameNames(Ascii(), Replies()); }

  // ---- What the control did ------------------------------------------------------------------

  // Internal commands posted since the last call: code and data.
  static std::vector<std::pair<u16, Bytes>> Posted() {
    std::vector<std::pair<u16, Bytes>> out;
    u8 e[300];
    for (u16 n; (n = util_RingGet(g_cmdQueue, e)) != 0;) out.push_back({plat::GetU16(e + 1), Bytes(e + 3, e + n)});
    return out;
  }
  // Frames to the PLC since the last call: letter and data.
  std::vector<std::pair<u8, Bytes>> PlcFrames() {
    std::vector<std::pair<u8, Bytes>> out;
    u8* ring = g_adapterTxRing;
    const u16 write = plat::GetU16(ring + fring::kWriteIndex);
    for (u16 at = plat::GetU16(ring + fring::kReadIndex); at < write;) {
      const u8* f = ring + fring::kData + at;
      out.push_back({f[frame::kLetter], Bytes(f + frame::kPcData, f + f[frame::kLength])});
      at = u16(at + f[frame::kLength]);
    }
    plat::PutU16(ring + fring::kReadIndex, write);
    return out;
  }
  static void ClearUpdateBits() { std::fill(std::begin(Ch().updateBits), std::end(Ch().updateBits), 0); }
  static bool Pending() { return g_dnc.commandFlags & DNC_CMD_PENDING; }

  plat::FakeClock clock_;
  std::shared_ptr<Wire> wire_;
  u8 window_[window::kSize];
  mutable u16 messageNumber_ = 0;
};

inline Bytes U32(u32 v) {
  Bytes b(4);
  plat::PutU32(b.data(), v);
  return b;
}
inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A data request: the part's marker and the first and last number wanted.
inline Bytes Request(const char* marker, u16 first, u16 last) {
  Bytes b(marker, marker + 3);
  b.resize(7);
  plat::PutU16(b.data() + 3, first);
  plat::PutU16(b.data() + 5, last);
  return b;
}

}  // namespace dnc_test
