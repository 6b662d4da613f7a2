// The parts of the simulated controller that are not built yet: host command
// dispatch, NC block reception and interpretation, motion and the
// software-limit check.
#include "axis_sim/acemu.h"

namespace acemu {

// FIXME: host commands are not carried out yet; they are dropped here so that
// the queue stays bounded.
void CACemu::RunHostCommands() { hostCommands_.clear(); }

// FIXME: NC blocks are refused until their reception and interpretation exist.
bool CACemu::SendNCBlock(int, int, const u8*) { return false; }
void CACemu::InterpretNCBlocks() {}

// FIXME: no motion yet; the axes stay where they are.
void CACemu::MotionSimulation() {}
void CACemu::CheckSwLimits() {}


}  // namespace acemu
