#include "axis_sim/ac_interface_base.h"

namespace acemu {

// FIXME: the machine's channel and axis assignment (channel count, axis names
// and types, available axes) is not read yet; every instance has one channel
// and no named axes.
void CAcInterfaceBase::ReadChannelAssignment(const CoConfiguration&) {}

// FIXME: the machining-time clock that an NC start restarts is not kept yet.
bool CAcInterfaceBase::SendACCommand(unsigned, int, int, const u8*) { return true; }

}  // namespace acemu
