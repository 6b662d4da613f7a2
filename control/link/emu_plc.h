// The emulated PLC: a small fixed machine program standing in for the PLC of
// a channel whose PLC address is emulated. It answers the PC's frames with
// the PLC's messages and may post the internal commands a PLC sends.
#pragma once
#include "control/link/emu_router.h"
#include "platform/sys/types.h"

constexpr u32 EMU_PLC_BYTES = 10, EMU_PLC_PARAMETERS = 30, EMU_PLC_SETTING = 64;

struct EmuPlcState {
  u8 activeM[kGroupCount];
  u16 signals[4];
  u8 obSignals[EMU_PLC_BYTES];
  u16 toolNumber;
  u8 parameters[EMU_PLC_PARAMETERS];
  u8 settingData[EMU_PLC_SETTING];
  u8 requestedMode;
  u8 flags;            // EmuPlcFlag
  u8 keyState;         // bit 0 key 5, bit 1 key 7
  u8 toolChange;       // bit 0: running until event 1002
  u8 messagesActive;
  u8 messagesPending;
  u8 alarmBytes[EMU_PLC_BYTES];
  u8 messageBytes[EMU_PLC_BYTES];
  u16 panelInputs;
  u8 stateBits;
  u16 statusFlags;
  u16 controlFlags;
  // Not in the PLC's image: the start window after panel input 5 went off
  // and the time stamp it shares with key 8.
  u8 startWindow;
  u32 stamp;
};

namespace emuplc {
constexpr u8 STARTED = 0x01, SPINDLE_MAY_RUN = 0x02, REFERENCE_PENDING = 0x04, RESTART_PENDING = 0x08;
constexpr u8 ALARM = 0x10, WAS_CW = 0x20, WAS_CCW = 0x40, SPINDLE_BY_KEY = 0x80;
constexpr u16 PANEL_START_VALUE = 200;
constexpr u16 EVENT_TOOL_DONE = 1002;
constexpr u32 TOOL_CHANGE_MS = 100, START_WINDOW_MS = 5000, LONG_PRESS_MS = 1000;
}  // namespace emuplc

extern EmuPlcState* g_emuPlc[kChannelCount];

[[nodiscard]] bool emu_PlcCreateState(u8 channel);
void emu_PlcFreeState(u8 channel);
void emu_PlcHandleFrame(const u8* frame, u8 channel);
void emu_PlcHandleTimer(const EmuTimedEvent& event);
void emu_PlcSetPanelFlags(u16 inputs, u8 channel);
void emu_PlcUpdateMessages();
void emu_PlcAckMCode(u8 code, u8 channel);
void emu_PlcEvaluatePanel(u16 inputs, u16 changed, u8 channel);
