// Tool radius compensation: the stage that collects three plane elements
// from compensationQueue (compensation_stage.cpp), the kernel that turns the
// first of them into the tool path (compensation_kernel.cpp, lines in
// compensation_line.cpp, corner pieces in compensation_corners.cpp) and the
// output that writes each tool-path element back into a block list.
#pragma once
#include "control/path/geometry.h"
#include "control/shell/channel_data.h"

// Block errors of the compensation.
constexpr u16 TRC_ERR_NO_ELEMENT = 303, TRC_ERR_CENTRE_ITEMS = 304, TRC_ERR_TOOL = 306;
constexpr u16 TRC_ERR_ARC_AXES = 307, TRC_ERR_END = 308, TRC_ERR_SELECT = 309, TRC_ERR_PLANE = 310;
constexpr u16 TRC_ERR_MOTION_33 = 311, TRC_ERR_CUTS_NEXT = 330, TRC_ERR_CROSSES = 331;
constexpr u16 TRC_ERR_TOO_SHORT = 337, TRC_ERR_REVERSED = 349;
constexpr u16 TRC_ERR_FOLLOWING = 0x8000;  // the error belongs to slot 1's list
constexpr u16 TRC_NO_MEMORY = 4;           // system alarm

constexpr u8 TRC_STATE_FINISHED = 8;
constexpr u16 TRC_ACTIVE = 0x0002;  // kernelFlags: start-up made

// Stage (compensation_stage.cpp).
void trc_InsertElementBlock(u8 kind, u8 motion, const i32* end, const i32* centre, i32 arcRadius,
                            const i32* refA, const u8* refFactor, const i32* refB, const i32* refC,
                            u16 error, u8 finish);
u8 trc_NextLookAheadList();
void trc_DecodeLookAheadList();
void trc_StoreLookAheadElement(u32 slot);
u8 trc_CheckLookAheadList(u32 slot);

// Kernel (compensation_kernel.cpp).
extern TrcKernelState g_trcKernel;
void trc_CompensateBlock();
void trc_StartCompensation();
void trc_EndCompensation();
void trc_EmitElement(u8 kind, u8 motion, Vec2 end, Vec2 centre, f64 arcValue, Vec2 refA, f64 refFactor,
                     Vec2 refB, Vec2 refC, u16 error, u8 finish);
// Shorthand for the emissions without reference data.
void trc_EmitPlain(u8 kind, u8 motion, Vec2 end, u16 error, u8 finish);
u8 trc_ToolCircleCutsElement(Vec2 q, u8 motion, Vec2 s, Vec2 e, Vec2 c, f64 radius, i32 enable);
bool trc_IsArc(u8 motion);
Vec2 trc_Point(const f64* p);
Vec2 trc_Nose();
// Direction of E1 at its start, the flag of the corner value and the value.
struct TrcCorner {
  Vec2 u0, u1, na, nb;
  f64 value;
};
TrcCorner trc_CornerAt();
// The form is not built: the channel stops.
void trc_FormNotBuilt();

// Lines (compensation_line.cpp).
void trc_CompensateLine();

// Corners (compensation_corners.cpp).
u8 trc_IsElementShort();
f64 trc_CornerAngle(Vec2 a, Vec2 b, u8 reversal);
void trc_ContourReference(u8 motion, Vec2 p, Vec2 c, f64 a, f64 b, Vec2 n, Vec2& offset, f64& factor);
void trc_EmitCornerArc(Vec2 s2, u16 error);
