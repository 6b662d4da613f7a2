// The parts of the simulated controller that are not built yet: NC block
// reception and interpretation, motion and the software-limit check.
#include "axis_sim/acemu.h"

namespace acemu {

// FIXME: NC blocks are refused until their reception and interpretation exist.
bool CACemu::SendNCBlock(int, int, const u8*) { return false; }
void CACemu::InterpretNCBlocks() {}

// FIXME: no motion yet; the axes stay where they are.
void CACemu::MotionSimulation() {}
// FIXME: the block-finished report comes with the motion.
void CACemu::DoSatzFertig(int) {}
void CACemu::CheckSwLimits() {}


}  // namespace acemu
