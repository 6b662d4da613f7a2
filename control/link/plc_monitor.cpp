#include "control/link/plc_monitor.h"

#include <cstring>

#include "control/link/frame_builder.h"
#include "control/shell/channel_data.h"

PlcMonitorHeader g_plcMonitorHeader[kChannelCount];

void link_RequestPlcMonitorHeader(u8 channel) {
  if (channel >= kChannelCount || !g_amsd) return;
  g_plcMonitorHeader[channel].valid = 0;
  OutFrame f = OutFrame::ToPlc(channel, 'D');
  f.u8v('M');
  f.u8v('A');
  f.send();
}

void link_StorePlcMonitorHeader(const u8* data) {
  PlcMonitorHeader& h = g_plcMonitorHeader[g_kernelChannelIndex];
  std::memcpy(h.bytes, data, sizeof h.bytes);
  h.valid = 1;
}
