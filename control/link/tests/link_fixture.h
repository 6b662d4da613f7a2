// One channel with axis controller 0, PLC 16 and PC address 250, the link's
// globals in their start state, the emulation allocated and a fake clock.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "control/link/bus_adapter.h"
#include "control/link/dispatcher.h"
#include "control/link/emu_axis.h"
#include "control/link/emu_router.h"
#include "control/link/frame_pump.h"
#include "control/link/frame_ring.h"
#include "control/shell/alarms.h"
#include "control/shell/app_globals.h"
#include "control/shell/byte_ring.h"
#include "control/shell/channel_data.h"
#include "control/shell/global_blocks.h"
#include "control/shell/nc_step.h"
#include "platform/sys/bytes.h"
#include "platform/sys/clock.h"

using Bytes = std::vector<u8>;

class LinkTest : public ::testing::Test {
 protected:
  // Bus addresses written to the AMSD in SetUp and used as source and destination by PcFrame and
  // ModuleFrame.
  static constexpr u8 kAc = 0, kPlc = 16, kPc = 250;

  void SetUp() override {
    app_ResetGlobalsForTest();
    app_ResetNcStepForTest();
    alm_ResetForTest();
    glb_ResetForTests();
    chn_ResetForTests();
    util_RingResetAll();
    link_ResetBusForTest();
    link_ResetDispatcherForTest();
    link_ResetPumpForTest();
    // Freeing first removes emulated modules a previous test may have left, before they are set up
    // again at the end of SetUp.
    emu_FreeModules();
    clock.install();
    SetAmsdByte(amsd::B_channelCount, 1);
    SetAmsdByte(amsd::B_acAddress, kAc);
    SetAmsdByte(amsd::B_plcAddress, kPlc);
    SetAmsdByte(amsd::B_pcAddress, kPc);
    // The required-module list starts with 255 in its first slot; the input-device tests overwrite
    // it.
    SetAmsdByte(amsd::B_requiredModules, 255);
    // Every address is emulated, so frames go to the emulation rings unless a test narrows the
    // mask.
    g_amsd->setEmulationMask(0xFFFFFFFF);
    g_kernelChannelIndex = 0;
    g_kernelChannel = g_channelTable[0];
    Ch().acFreeBuffers = 6;
    // Emulated modules are set up last, after the addresses, the mask and the kernel channel are
    // in place.
    emu_InitModules();
  }
  void TearDown() override {
    emu_FreeModules();
    link_ResetBusForTest();
    app_FreeChannelRecords();
    app_FreeGlobalBlocks();
    app_ResetNcStepForTest();
  }

  static ChannelRecord& Ch() { return *g_channelTable[0]; }
  static void SetAmsdByte(u32 n, u8 v) { g_amsd->SetB(n, v); }
  static void SetMdByte(u32 n, u8 v) { Ch().md.SetB(n, v); }

  // Alarms are stored with ALARM_SYSTEM added, so the number is combined with it before searching
  // the first count codes.
  static bool HasAlarm(u16 number) {
    const AlarmList& a = Ch().alarms;
    return std::find(a.codes, a.codes + a.count, static_cast<u16>(ALARM_SYSTEM | number)) != a.codes + a.count;
  }

  // A frame from the PC: [L][Z][Q][letter][data].
  static Bytes PcFrame(u8 dest, u8 letter, Bytes data = {}) {
    // The length byte counts the whole frame, four header bytes plus the data; five data bytes
    // give 9. It wraps in u8 beyond 251 data bytes.
    Bytes f = {static_cast<u8>(4 + data.size()), dest, kPc, letter};
    for (u8 b : data) f.push_back(b);
    return f;
  }
  // A frame from a module: [L][Z][Q][u16 code][data].
  static Bytes ModuleFrame(u8 source, u16 code, Bytes data = {}) {
    // Five header bytes with the code little-endian in bytes 3 and 4, so ModuleFrame(kAc, 504,
    // {1}) is six bytes long.
    Bytes f = {static_cast<u8>(5 + data.size()), kPc, source, static_cast<u8>(code), static_cast<u8>(code >> 8)};
    for (u8 b : data) f.push_back(b);
    return f;
  }
  // Little-endian, low byte first.
  static Bytes I32(i32 v) { return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}; }
  static Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  // Every frame waiting in the emulation receive ring.
  static std::vector<Bytes> Replies() {
    std::vector<Bytes> out;
    u8 buffer[frame::kReceiveMax];
    int n;
    // Takes frames with the module header length until link_TakeRingFrame returns 0 or less, so
    // both an empty ring and an error end the list.
    while ((n = link_TakeRingFrame(g_emuRxRing, fring::kRxSize, buffer, frame::kReceiveMax, frame::kModuleHeader)) > 0)
      out.emplace_back(buffer, buffer + n);
    return out;
  }
  // Reads the u16 code from bytes 3 and 4 of a module frame.
  static u16 CodeOf(const Bytes& f) { return plat::GetU16(f.data() + 3); }

  plat::FakeClock clock;
};
