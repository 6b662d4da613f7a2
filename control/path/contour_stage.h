// The contour stage: blocks that describe a contour incompletely (an arc by
// centre or radius, a line by an angle, a chamfer or rounding at a corner, a
// tangential approach or departure) are collected from contourQueue, resolved
// into explicit lines and arcs and written back into the block lists, with
// new blocks inserted for the extra elements, before block preparation.
#pragma once
#include "control/path/geometry.h"
#include "control/shell/channel_data.h"

// Receiver of resolved elements: the block lists of this stage, or the
// contour program reader of the parameter interpreter.
constexpr u8 CONTOUR_SINK_BLOCKS = 1, CONTOUR_SINK_READER = 2;
extern u8 g_contourSink;

// Element data bits (what a contour element was given).
namespace cbits {
constexpr u16 END_1 = 0x0001, END_2 = 0x0002, ENDS = 0x0003;
constexpr u16 A_1 = 0x0004, A_2 = 0x0008, CENTRE_A = 0x000C;
constexpr u16 B_1 = 0x0010, B_2 = 0x0020, CENTRE_B = 0x0030;
constexpr u16 LEN_1 = 0x0040, LEN_2 = 0x0080, RAD_1 = 0x0100, RAD_2 = 0x0200;
constexpr u16 VALUE_1 = LEN_1 | RAD_1, VALUE_2 = LEN_2 | RAD_2;
constexpr u16 ANGLE_1 = 0x0400, ANGLE_2 = 0x0800, ANGLES = 0x0C00;
constexpr u16 APPROACH = 0x1000, DEPARTURE = 0x2000;
constexpr u16 NEEDS_NEXT = 0x8000;
}  // namespace cbits

// Fixed indices of the approach and departure codes G102-G107 (the codes of
// the G48 group); the machine-data generator keeps them at these indices.
namespace gindex {
constexpr u8 APPROACH_LINE = 102, DEPART_LINE = 103, APPROACH_QUARTER = 104;
constexpr u8 DEPART_QUARTER = 105, APPROACH_HALF = 106, DEPART_HALF = 107;
}  // namespace gindex

// ContourState flags.
constexpr u16 CONTOUR_HALTED = 0x0001, CONTOUR_PROJECT = 0x0002;
constexpr u8 CONTOUR_COLLECTING = 1, CONTOUR_RESOLVING = 2, CONTOUR_DRAINING = 3;

// Block errors of the stage and its constructions.
constexpr u16 CERR_NO_FOLLOWER = 200, CERR_ITEM = 201, CERR_PLANE = 203, CERR_OFFSET = 204;
constexpr u16 CERR_TOOL = 205, CERR_SIGNS = 206, CERR_LEVEL = 207, CERR_END = 208;
constexpr u16 CERR_CONTRADICTION = 209, CERR_CHAMFER = 212, CERR_ROUNDING = 213;
constexpr u16 CERR_RANGE = 214;  // an element beyond the coordinate range
constexpr u16 CERR_LINE_ARC = 215, CERR_ARC_LINE = 216, CERR_TWO_ARCS = 217;
constexpr u16 CERR_ARC_ITEMS = 140, CERR_DEPARTURE = 156, CERR_APPROACH = 157;
constexpr u16 CERR_FOLLOWING = 0x8000;  // added when the error is the next element's
constexpr u16 CONTOUR_NO_MEMORY = 4;    // system alarm

constexpr u8 kClassInvalid = 255;

bool path_IsLineMotion(u8 motion);
bool path_IsArcMotion(u8 motion);

void path_InitContourState(const i32* startPosition, const i32* previousPosition, i32 toolValue,
                           const u8* planeAxes, u8 motionCode, u8 compensationCode, u16 flags);
// One stage step of the interpreter channel.
void path_RunContourStage();

u8 path_ClassifyContourElement(u16 bits, u16 nextBits, u8 motion, u8 nextMotion);
bool path_IsContourElementDefined(u16 bits, u8 motion);
bool path_HasOpenContourElement(u16 status1, u16 status2, u16 bits1);

// Resolves `element` (its successor `next`) starting at *current, which the
// receiver moves to the end of every element it takes.
void path_ResolveContourElement(f64* current, const ContourLineSlot& element,
                                const ContourLineSlot& next);
// Status 0: an element of `kind`; otherwise an error number. w = 1 writes into
// the block that closed the element, 0 inserts a block; a = 1 advances to the
// next element, 2 advances and switches compensation off with the inserted move.
void path_EmitContourElement(u16 status, u8 kind, Vec2 end, Vec2 centre, f64 radius, u8 w, u8 a);
// True when the element written last was an arc; its centre and sense.
bool path_LastWrittenArc(Vec2& centre, u8& motion);
// The constructions of classes 1-10 behind path_ResolveContourElement.
void path_ConstructContourElement(u8 elementClass, f64* current, const ContourLineSlot& element,
                                  const ContourLineSlot& next);
