// The PLC operand monitor: up to ten operands of the machine PLC (inputs,
// outputs, markers, data words, timers, counters, system bytes) polled one
// request per row and formatted for the service page.
#pragma once
#include "control/shell/channel_data.h"
#include "platform/sys/types.h"

constexpr u32 kPlcMonitorRows = 10;
constexpr u32 kPlcMonitorNameSize = 7;    // "%c%c %3d"
constexpr u32 kPlcMonitorValueSize = 18;  // 16 binary digits, "B"

// The header of the PLC's operand areas, which the monitor needs before it
// can start; requested at every PLC start-up.
struct PlcMonitorHeader {
  u8 valid;      // 1 after code 573, 0 after the request
  u8 bytes[4];   // outputs, inputs, markers, first marker
};
extern PlcMonitorHeader g_plcMonitorHeader[kChannelCount];

struct PlcMonitor {
  u8 kind[kPlcMonitorRows];    // 'A' 'E' 'M' 'S' 'D' 'B' 'T' 'Z', 'R' byte image, 0 undefined
  u8 number[kPlcMonitorRows];  // operand number, image index for 'R'
  u8 block[kPlcMonitorRows];
  u8 format[kPlcMonitorRows];  // 1 decimal, 2 hexadecimal, 3 binary
  u8 requestLength[kPlcMonitorRows];
  u8 state[kPlcMonitorRows];   // 0 undefined, 1 idle, 2 redefined while waiting, 3 waiting for the first value
  u8 lastValue[kPlcMonitorRows][2];
  char nameText[kPlcMonitorRows][kPlcMonitorNameSize];
  char valueText[kPlcMonitorRows][kPlcMonitorValueSize];
  u16 namesChanged;
  u16 valuesChanged;
};
extern PlcMonitor g_plcMonitor[kChannelCount];
extern u8 g_plcMonitorBlock;  // the data block selected by the last 'DB' row

// Marks the header not valid and sends 'D' 'M' 'A' to the channel's PLC.
void link_RequestPlcMonitorHeader(u8 channel);
// Code 573 for the kernel channel: the four header bytes.
void link_StorePlcMonitorHeader(const u8* data);
// Code 531: [u8 row][operand text].
void link_DefinePlcMonitorRow(const u8* data, u16 length);
// Code 530: [u8 row][value bytes], or ['N'][u8][u8 row] when refused.
void link_HandlePlcMonitorReply(const u8* data, u16 length);
// Code 574 with 1 and with 0.
void link_StartPlcMonitor();
void link_StopPlcMonitor();

// The kernel channel's rows as the screen shows them: the changed bit of a
// row's name or value (cleared by the test), its texts and the request of
// its value from the PLC.
bool link_TestPlcMonitorChanged(u8 row, bool name);
void link_GetPlcMonitorTexts(u8 row, char name[8], char value[19]);
void link_RequestPlcMonitorValue(u8 row);

void link_ResetPlcMonitorForTest();
