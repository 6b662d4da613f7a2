// FIXME: the radius-compensation stage is not built. A list that reaches it
// stops the channel with a system alarm instead of waiting there for ever.
#include "control/nc/nc_seams.h"
#include "control/shell/channel_bits.h"

void trc_RunCompensationStage() {
  ChannelRecord& ch = *g_interpChannel;
  if (ch.compensationQueue.count == 0) return;
  ch.stageFlags &= static_cast<u8>(~chbits::STAGE_COMPENSATION);
  alm_RaiseSystemAlarm(TRC_ALARM_NOT_BUILT, g_interpChannelIndex);
}

void trc_InitCompensation(i32, const i32*, const u8*, u8, u8, u8) {}
