// A machine keyboard on a serial port of the real program: the sample
// installation configured for a keyboard of the new protocol on COM1, which
// is one side of a pty pair that the test plays as the keyboard.
#include <fstream>
#include <string>

#include "control/link/input_devices.h"
#include "control/link/machine_keyboard.h"
#include "control/operator/control_definitions.h"
#include "control/operator/menu_engine.h"
#include "control/operator/tests/program_run.h"
#include "control/shell/channel_bits.h"
#include "control/shell/nc_step.h"
#include "platform/sys/profile.h"
#include "testsupport/pty.h"

namespace {

using namespace program_run;

std::vector<unsigned char> Frame(u8 id, u8 d1, u8 d2) {
  u8 f[4];
  kbd_BuildFrame(f, id, d1, d2);
  return {f[0], f[1], f[2], f[3]};
}

constexpr u8 kF4KeyNumber = 7;  // the keyboard's key that _DIGPOS.DAT makes F4 (0x3E00)

struct KeyboardRun : Session {
  kmx_test::PtyPair* keyboard = nullptr;
  u32 lastAlive = 0;
  bool started = false;
  u8 linkAfterAnswer = 0;
  u8 menuBefore = 0, menuAfter = 0;
};

void KeyboardScript(KeyboardRun& r) {
  // The keyboard proves itself alive every 500 ms.
  if (r.started && r.now - r.lastAlive >= 500) {
    r.keyboard->Send(Frame(KBD_FRAME_ALIVE, 0, 0));
    r.lastAlive = r.now;
  }
  switch (r.step) {
    case 0: {  // the PLC's start-up restarts the keyboard: the start frame comes
      if (!r.BusUp()) return;
      const std::vector<unsigned char> sent = r.keyboard->Received(0);
      if (sent.size() < 4) return r.Waited() > 20000 ? r.Finish("no start frame") : void();
      if (std::vector<unsigned char>(sent.end() - 4, sent.end()) != Frame(KBD_FRAME_START, 0, 0))
        return r.Finish("not a start frame");
      r.keyboard->Send(Frame(KBD_FRAME_VERSION, 2, 1));
      r.started = true;
      r.lastAlive = r.now;
      return r.Next();
    }
    case 1:
      if (r.Waited() < 300) return;
      r.linkAfterAnswer = g_inputDevice.linkState;
      r.menuBefore = sk_MenuRecord(g_curMenuIndex)[MENU_ID];
      r.keyboard->Send(Frame(KBD_FRAME_KEY, kF4KeyNumber, 0x11));
      r.keyboard->Send(Frame(KBD_FRAME_KEY, kF4KeyNumber, 0x10));
      return r.Next();
    case 2:
      if (r.Waited() < 300) return;
      r.menuAfter = sk_MenuRecord(g_curMenuIndex)[MENU_ID];
      return r.Finish("");
    default: return;
  }
}

class MachineKeyboardRoad : public ProgramRun {
 protected:
  void SetUp() override {
    ProgramRun::SetUp();
    for (const char* ini : {"SAMPLE/PROJECT.INI", "SAMPLE/SETTING/PROJECT.INI"}) {
      const std::string path = root_ + ini;
      ASSERT_TRUE(plat::WriteProfileString("Keyboard", "ControlKeyboard", "COM1", path.c_str()));
      ASSERT_TRUE(plat::WriteProfileString("Keyboard", "KeyboardGeneration", "NEW", path.c_str()));
    }
    ASSERT_TRUE(plat::WriteProfileString("Devices", "COM1", keyboard.SlavePath().c_str(), (root_ + "KAMEX32.INI").c_str()));
    // One key: number 7 gives F4.
    std::string digpos(128, '\0');
    digpos[4] = 1;
    digpos += std::string{10, 0, 10, 0, 0x00, 0x3E, static_cast<char>(kF4KeyNumber), 0};
    std::ofstream(root_ + "SAMPLE/_DIGPOS.DAT", std::ios::binary) << digpos;
  }
  void TearDown() override {
    plat::ResetComPortPaths();
    ProgramRun::TearDown();
  }
  kmx_test::PtyPair keyboard;
};

TEST_F(MachineKeyboardRoad, KeysOfTheSerialKeyboardOperateTheRunningProgram) {
  KeyboardRun run;
  run.keyboard = &keyboard;
  run.script = [&run] { KeyboardScript(run); };
  const std::string boxes = RunProgram(run);
  ASSERT_EQ(run.failure, "") << boxes;
  EXPECT_EQ(run.linkAfterAnswer, KBD_LINK_RUNNING);
  EXPECT_EQ(run.menuBefore, 1);
  EXPECT_EQ(run.menuAfter, 3) << "the keyboard's F4 is soft key 2, as the PC's";
}

}  // namespace
