// The link fixture with an input device: the folders in a temporary folder,
// a "_DIGPOS.DAT" there, COM ports mapped to pty pairs, a fake clock whose
// sleeps advance it, and texts "text <n>: <context>" for fatal errors.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "control/link/digitizer.h"
#include "control/link/input_devices.h"
#include "control/link/machine_keyboard.h"
#include "control/link/serial_port.h"
#include "control/link/tests/link_fixture.h"
#include "control/link/usb_keyboard.h"
#include "control/shell/text_libraries.h"
#include "control/transfer/transfer_seams.h"
#include "platform/sys/serial.h"
#include "platform/sys/tests/tempdir.h"
#include "testsupport/pty.h"

// One entry of the key table that WriteDigpos appends after the header, stored as eight bytes: x,
// y and code as little-endian u16, then number and a zero byte.
struct DigposKey {
  u16 x, y, code;
  u8 number;
};

class InputDeviceTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    clock.installWithSleep();
    kbd_ResetForTest();
    kbd_ResetUsbForTest();
    dio_ResetPortsForTest();
    ASSERT_TRUE(app_AllocFolderBlock());
    for (char* folder : {g_projectDir, g_programFolder, g_settingDir})
      ASSERT_TRUE(app_SetFolder(folder, dir.path().c_str()));
    // The template keeps a literal %s after the text number, so a fatal message comes out in the
    // form Fatal builds.
    g_textLanguage = [](u32 n, char* out, i32 size) -> i32 { return std::snprintf(out, size, "text %u: %%s", n); };
    // A default table of two keys and one area, so each test starts with a readable file.
    WriteDigpos(1000, 1000, {{10, 10, 0x4BFF, 5}, {20, 10, 0x3B00, 6}}, {{100, 100}});
  }
  void TearDown() override {
    kbd_ResetForTest();
    kbd_ResetUsbForTest();
    plat::ResetComPortPaths();
    g_textLanguage = nullptr;
    LinkTest::TearDown();
  }

  void WriteDigpos(u16 extentX, u16 extentY, const std::vector<DigposKey>& keys, const std::vector<AreaSize>& areas) {
    // The 128-byte header holds the extents as little-endian u16 in bytes 0 to 3, and the key and
    // area counts in bytes 4 and 5; counts above 255 are truncated.
    Bytes f(128, 0);
    f[0] = static_cast<u8>(extentX);
    f[1] = static_cast<u8>(extentX >> 8);
    f[2] = static_cast<u8>(extentY);
    f[3] = static_cast<u8>(extentY >> 8);
    f[4] = static_cast<u8>(keys.size());
    f[5] = static_cast<u8>(areas.size());
    for (const DigposKey& k : keys)
      f.insert(f.end(), {static_cast<u8>(k.x), static_cast<u8>(k.x >> 8), static_cast<u8>(k.y),
                         static_cast<u8>(k.y >> 8), static_cast<u8>(k.code), static_cast<u8>(k.code >> 8), k.number, 0});
    // Each area adds four bytes, width then height, both low byte first.
    for (const AreaSize& a : areas)
      f.insert(f.end(), {static_cast<u8>(a.width), static_cast<u8>(a.width >> 8), static_cast<u8>(a.height),
                         static_cast<u8>(a.height >> 8)});
    dir.Write("_DIGPOS.DAT", std::string(f.begin(), f.end()));
  }

  // Sets the type and opens it, as the start-up does.
  void Start(u8 type) {
    kbd_SetInputDeviceType(type);
    kbd_OpenInputDevice();
  }
  // The control cycle's poll, `cycles` times, `stepMs` apart.
  void Poll(u32 cycles = 1, u32 stepMs = 10) {
    for (u32 i = 0; i < cycles; ++i) {
      clock.advance(stepMs);
      kbd_PollInputDevice();
    }
  }

  // Drains the key queue, one u16 per two-byte entry, and stops at an empty queue or at any entry
  // of another length.
  static std::vector<u16> Keys() {
    std::vector<u16> keys;
    u8 entry[RING_MAX_PAYLOAD];
    while (util_RingGet(g_keyQueue, entry) == 2) keys.push_back(plat::GetU16(entry));
    return keys;
  }
  // Drains the command queue and keeps each entry's bytes as returned; a length of zero ends the
  // loop.
  static std::vector<Bytes> Commands() {
    std::vector<Bytes> out;
    u8 entry[RING_MAX_PAYLOAD];
    for (u16 n; (n = util_RingGet(g_cmdQueue, entry)) != 0;) out.emplace_back(entry, entry + n);
    return out;
  }
  // Bits count from the low bit of each byte: message 10 is bit 2 of byte 1.
  static bool MessageSet(u32 n) { return g_opMessages[n / 8] & (1u << (n % 8)); }
  static std::string Fatal(u32 text, const std::string& context) {
    return "text " + std::to_string(text) + ": " + context;
  }

  // Created for each test; the folders and the key table file point into it.
  plat_test::TempDir dir;
};
