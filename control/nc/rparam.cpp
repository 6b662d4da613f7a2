#include "control/nc/rparam.h"

#include <cstring>

#include "control/shell/channel_data.h"

// FIXME: assignments, expressions and "@" codes are not processed yet; a
// block passes through unchanged.
void par_ProcessBlock(char* text, u8 channel) {
  if (channel >= kChannelCount || !g_channelTable[channel]) return;
  ParamInterpState& p = g_channelTable[channel]->param;
  if (text) return;
  p.parFlags = 0;
  p.parErrorNumber = 0;
  p.parErrorColumn = 0;
  p.parJumpTarget = 0;
  p.parItemLength = 0;
}

// FIXME: the contour program reader is not built; nothing asks it for elements yet.
void par_AddContourElement(u16, u8, f64, f64, f64, f64, f64, u8) {}
