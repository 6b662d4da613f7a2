// The machine keyboard's two protocols.
//
// New protocol (COM with KeyboardGeneration NEW, and USB): fixed 4-byte
// frames [id][data 1][data 2][checksum = sum of the three mod 253] both
// ways; the keyboard sends keys (100), its version (101, its answer to a
// start), alive frames (102) and errors (103).
//
// Old protocol (COM): module-bus frames [L][Z][Q][u16 code][data][checksum]
// with an 8-bit sum over every byte before it; the PC downloads the key
// table of "_DIGPOS.DAT" at every restart. On the module bus (device type 0)
// the same frames go out through link_SendFrame without the checksum.
//
// Both run under two watchdogs: a running keyboard silent for 2 s is system
// alarm 29 (detail 3); a restarted keyboard that does not answer in 4 s is
// operator message 68, a channel reset and a reopen every 3 s.
#pragma once
#include "platform/sys/types.h"

constexpr u8 KBD_FRAME_STOP = 0, KBD_FRAME_START = 1;
constexpr u8 KBD_FRAME_KEY = 100, KBD_FRAME_VERSION = 101, KBD_FRAME_ALIVE = 102, KBD_FRAME_ERROR = 103;
constexpr u32 KBD_FRAME_SIZE = 4;
constexpr u32 KBD_OLD_HEAD = 5;
constexpr u32 KBD_OLD_MAX_REST = 64;
constexpr u32 KBD_KEYS_PER_BLOCK = 23;

// Error details of alarm 29.
constexpr u32 KBD_DETAIL_USB_READ = 0, KBD_DETAIL_SERIAL = 1, KBD_DETAIL_CHECKSUM = 2, KBD_DETAIL_SILENT = 3,
              KBD_DETAIL_KEYBOARD_ERROR = 4, KBD_DETAIL_UNKNOWN_COMMAND = 20;

extern u32 g_keyboardAliveTick;
extern u32 g_keyboardPollTick;
extern u8 g_oldFramePartial;

void kbd_BuildFrame(u8* frame, u8 id, u8 data1, u8 data2);
void kbd_PollMachineKeyboard();
// Internal command 578 and the last step of a reopen.
void kbd_RestartKeyboard();
void kbd_SendStartFrame();
void kbd_SendStopFrame();
// One new-protocol frame: 4 when one was read, 0 when none is complete, -1
// on a read failure.
[[nodiscard]] int kbd_ReadFrame(u8* frame);
// The key event of a key frame; 0 when it gives none.
[[nodiscard]] u8 kbd_MapKeyFrame(u16* event, u8 keyNumber, u8 flags);

// The keyboard trace "_keybtr.dbg" in the program folder.
void kbd_OpenKeyboardTrace();
void kbd_CloseKeyboardTrace();

void kbd_ResetKeyboardProtocolForTest();
