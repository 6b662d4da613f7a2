// A digitizer tablet on a COM port with a printed key overlay: pressing the
// pen (button 1) on a key area of "_DIGPOS.DAT" gives that key. The tablet
// sends 5-byte packets (byte 0 with bit 7 set: buttons in bits 0-2, the
// out-of-range bit 6; x and y in 7-bit halves). The overlay's place on the
// tablet is calibrated by the operator (both buttons held 3 s, then origin
// and far corner) and kept in the setting data.
#pragma once
#include "platform/sys/types.h"

constexpr u32 DIG_PACKET_SIZE = 5;
constexpr u32 MSG_DIGITIZER_ERROR = 69;
constexpr u32 MSG_DIGITIZER_UNCALIBRATED = 70;
constexpr u16 DIG_KEY_TOGGLE_BEEP = 0xFFE0;

struct DigitizerState {
  f32 scaleX, scaleY;  // raw tablet units per pen unit
  u32 initPending;     // 1 from the initialisation until the first packet
  u16 penX, penY;      // pen units
  u8 penButtons;       // of the last packet; 0xFF right after the initialisation
  f32 overlayScaleX, overlayScaleY;
  u8 calibState;  // 0 normal, 1 both buttons held and timing, 2 calibrating
  u8 calibPoints;
  u8 lastHit;  // the last press found a key area
  u8 buttonDown;
  u8 buttonWasDown;
  u32 calibTick;
  u16 lastKey;
};
extern DigitizerState g_digitizer;

// Opens, initialises and checks the calibration (device types 6-9). A port
// owned by another function or not opening is fatal at start-up; later it
// returns false. A tablet that does not answer the initialisation gives
// operator message 69 and is closed (true at start-up: no retry).
[[nodiscard]] bool dig_Open(bool atStart);
// Sends 'B', lets it drain, closes the port and the trace.
void dig_Close();
[[nodiscard]] int dig_Init();
// 1 when a packet was read, 0 when none, -1 when the packets could not be
// framed; a read error is operator message 69, and a port that went away is
// closed and reopened every 3 s.
int dig_ReadPackets();
void dig_HandleButtons();
[[nodiscard]] u8 dig_FindKeyArea(u16 x, u16 y, u16* event);
// False (and the overlay not calibrated) when "_DIGPOS.DAT" has an extent of 0.
bool dig_UpdateOverlayScale();
// The overlay calibration of the setting data: origin x, y, width, height.
u16 dig_Calibration(u32 i);

// Pen position, buttons, scale 1.0, button state cleared.
void dig_ResetState();
