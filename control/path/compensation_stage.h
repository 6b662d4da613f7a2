// Tool radius compensation: the stage that collects three plane elements
// from compensationQueue (compensation_stage.cpp), the kernel that turns the
// first of them into the tool path (compensation_kernel.cpp: entry, start-up
// and end; compensation_line.cpp: lines; compensation_arc.cpp: arcs), the
// output and the contour checks (compensation_output.cpp) and the corner
// pieces (compensation_corners.cpp).
#pragma once
#include "control/path/geometry.h"
#include "control/shell/channel_data.h"

// Block errors of the compensation.
constexpr u16 TRC_ERR_NO_ELEMENT = 303, TRC_ERR_CENTRE_ITEMS = 304, TRC_ERR_TOOL = 306;
constexpr u16 TRC_ERR_ARC_AXES = 307, TRC_ERR_END = 308, TRC_ERR_SELECT = 309, TRC_ERR_PLANE = 310;
constexpr u16 TRC_ERR_MOTION_33 = 311, TRC_ERR_CUTS_NEXT = 330, TRC_ERR_CROSSES = 331;
constexpr u16 TRC_ERR_START_SIDE = 332, TRC_ERR_END_SIDE = 333, TRC_ERR_TWICE = 334;
constexpr u16 TRC_ERR_CIRCLE = 335, TRC_ERR_ARC_RADIUS = 336, TRC_ERR_TOO_SHORT = 337;
constexpr u16 TRC_ERR_REVERSED = 349;
constexpr u16 TRC_ERR_FOLLOWING = 0x8000;  // the error belongs to slot 1's list
constexpr u16 TRC_NO_MEMORY = 4;           // system alarm

constexpr u8 TRC_STATE_FINISHED = 8;
constexpr u16 TRC_ACTIVE = 0x0002;  // kernelFlags: start-up made
constexpr f64 kTrcSmallArc = 10.0;  // an inner arc this much under r is refused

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
bool trc_IsArc(u8 motion);
Vec2 trc_Point(const f64* p);
Vec2 trc_Nose();
// An inner arc a little under r is milled on r; the contour checks of the
// call then allow the tool as much closer to the elements round it.
void trc_RaiseArc(KernelElement& e);
f64 trc_CheckRadius();
// Slot 1's error as the error of the element before it.
u16 trc_FollowingError(u16 status);
// The corner at E0's end: E0's direction there, E1's at its start, the two
// normals on the tool side and the corner value.
struct TrcCorner {
  Vec2 u0, u1, na, nb;
  f64 value;
};
TrcCorner trc_CornerAt();
// The element is an arc with the tool on its inner side (default E0).
bool trc_InnerSide(const KernelElement* e = nullptr);
// The checks and the cut-short point against E2, the element after next.
u8 trc_CutsAfterNext(Vec2 p);
u8 trc_CrossesAfterNext(u8 motion, Vec2 p1, Vec2 p2, Vec2 c1, i32 startUp);
Vec2 trc_CutAfterNext(u8 motion, Vec2 p1, Vec2 p2, Vec2 k, Vec2 c1, Vec2 s1, f64 r1);

// Lines (compensation_line.cpp).
void trc_CompensateLine();
// The corner element after E0 has been emitted to s (an arc or straight pieces).
void trc_EmitOuterCorner(const TrcCorner& c, Vec2 s, u8 sc, u8 shortNext);

// Arcs (compensation_arc.cpp).
void trc_CompensateArc();

// Output and contour checks (compensation_output.cpp).
void trc_EmitElement(u8 kind, u8 motion, Vec2 end, Vec2 centre, f64 arcValue, Vec2 refA, f64 refFactor,
                     Vec2 refB, Vec2 refC, u16 error, u8 finish);
// Shorthand for the emissions without reference data.
void trc_EmitPlain(u8 kind, u8 motion, Vec2 end, u16 error, u8 finish);
// endTouches: the element's end is a vertex the tool rightly touches.
u8 trc_ToolCircleCutsElement(Vec2 q, u8 motion, Vec2 s, Vec2 e, Vec2 c, f64 radius, i32 enable,
                             bool endTouches = false);
u8 trc_MoveCrossesElementBand(u8 motion, Vec2 p1, Vec2 p2, Vec2 c1, u8 motion2, Vec2 q1, Vec2 q2, Vec2 c2,
                              f64 r2, i32 status, i32 startUp);
u8 trc_PointBetweenCornerAndTool(Vec2 p, u8 code, Vec2 t, u8 motion, Vec2 s, Vec2 e, Vec2 c);
u8 trc_ElementsIntersectTwice(u8 motionA, Vec2 startA, Vec2 endA, Vec2 centreA, f64 arcA, i32 statusA, u8 motionB,
                              Vec2 startB, Vec2 endB, Vec2 centreB, f64 arcB, i32 statusB);
u8 trc_CheckFullCircleNeighbours();
u8 trc_CheckTwoArcCircleNeighbours();

// One piece of a contour or tool path: a segment a-b, or an arc a-b about c
// of radius r in the sense of motion.
struct TrcPiece {
  bool arc;
  u8 motion;
  Vec2 a, b, c;
  f64 r;
};
// The pieces cross at a point inside both.
bool trc_PiecesCross(const TrcPiece& m, const TrcPiece& e);

// The hold (compensation_hold.cpp): the lists the stage writes wait there
// until the contour is read (or kTrcHeldElements elements are held) and
// every move has been checked against every element of it.
constexpr u32 kTrcHeldElements = 1000;
// A new contour from start: nothing held, no elements known.
void trc_ResetHold(Vec2 start);
// An element read (it starts where the one before ended); the first one, the
// start-up, is no wall, nor is a G40 element. The end of the compensation
// has been read.
void trc_NoteElement(bool wall, bool arc, u8 motion, Vec2 end, Vec2 centre, f64 radius);
void trc_NoteEnd();
// The end or kTrcHeldElements elements have been read since the last check.
bool trc_EndRead();
// The kernel starts on E0, with `waiting` elements read from E0 on.
void trc_BeginElement(u32 waiting);
// The next list written is this move of the nose centre.
void trc_NoteMove(const TrcPiece& path, f64 toolRadius);
void trc_ClearMove();
// A list the stage passes on; cut is where an error record would go.
void trc_HoldList(BlockQueueNode* node, u16 cut, bool move);
bool trc_HoldFull();
// Moves wait in the hold unchecked.
bool trc_MovesUnchecked();
// Checks the moves held and lets them go; a move that cuts an element gets
// 330 or 331 and stops the compensation.
void trc_CheckHeld();
// Moves checked lists into the next queue while it has room.
void trc_PumpHeld();
bool trc_HeldWaiting();
bool trc_HoldEmpty();

// Corners (compensation_corners.cpp).
u8 trc_IsElementShort();
f64 trc_CornerAngle(Vec2 a, Vec2 b, u8 reversal);
void trc_ContourReference(u8 motion, Vec2 p, Vec2 c, f64 a, f64 b, Vec2 n, Vec2& offset, f64& factor);
Vec2 trc_OrderAlongDirection(Vec2 d, u8 motion, Vec2 x1, Vec2 x2);
Vec2 trc_ChooseCircleIntersection(Vec2 p, Vec2 c1, f64 r1, Vec2 c2, f64 r2, Vec2 x1, Vec2 x2);
Vec2 trc_CutAtOffsetPath(u8 motion, Vec2 p1, Vec2 p2, Vec2 k, Vec2 c1, Vec2 s1, f64 r1, u8 motion2, Vec2 q1,
                         Vec2 q2, Vec2 c2, f64 r2);
u16 trc_EmitStraightCorner(Vec2 a1, Vec2 d1, Vec2 a2, Vec2 d2, f64 value, i32 enable);
// The arc from the tool point round E0's end point to s2.
void trc_EmitCornerArc(Vec2 s2, u16 error);
