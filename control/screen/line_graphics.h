// Line graphics: the 2D plot of the operator channel's tool path in a window
// of a page (field opcode 100). While the graphic simulation runs, each pass
// of the element applies one simulation step and draws the block it
// executed; a page change redraws the window from the ring of recorded
// primitives. The graphics soft-key function (code 11) switches the plot on
// and off, selects the plane, scales and clears through the calls below.
#pragma once
#include "platform/sys/types.h"

struct GraphicsData;

// Field opcode 100; gets the address of its first operand byte (21 bytes).
void gfx_RunElement(const u8* operands);
// The element's plot of an applied block from its graphics data (start and
// end point, arc centre, radius and extremes, moved axes, motion code) and
// the channel's plane axes. Paced: at most one drawn move per 150 ms, for a
// simulation followed by eye; a machine sets its own pace.
void gfx_PlotBlock(const GraphicsData& gd, const u8* planeAxes, bool paced);

// Plot on or off. Switching it on makes the element set its window up
// again on its next pass; while it is off nothing is replayed and the tool
// marker is not tracked.
void gfx_SetPlotOn(bool on);
bool gfx_PlotOn();
// Forgets which axes were seen and the pacing, and sets the window up again
// on the element's next pass.
void gfx_ResetPlotState();
// The element set its window up and has not been scaled with drawing since.
bool gfx_ScaleRequested();

// The ring of recorded primitives. gfx_AllocRing keeps an existing ring
// (emptied) and returns false when memory runs out.
bool gfx_AllocRing();
void gfx_FreeRing();
void gfx_ClearRing();
bool gfx_RingAllocated();

// Entry types of the ring.
constexpr u8 GFX_MOVE = 1, GFX_ARC_CW = 2, GFX_ARC_CCW = 3, GFX_FEED = 4, GFX_RAPID = 5, GFX_THREAD = 6;
// Screen coordinates in virtual units; cx, cy only for arcs.
void gfx_RecordPrimitive(u8 type, i16 x, i16 y, i16 cx, i16 cy);
void gfx_Replay();

// Takes range and outline from the setting block, scales both plotted axes
// alike and draws the empty window with the outline. 0 (operator message
// 30) when the range is too small; the previous scale stays then.
[[nodiscard]] u8 gfx_AutoScale();
// Plane code 17, 18 or 19 (anything else counts as 17).
void gfx_SelectPlane(u8 channel, u8 planeCode);
// At start-up: the operator channel's default plane code.
void gfx_InitPlane();
// Channel axis index of the horizontal or vertical plotted axis.
u8 gfx_PlottedAxis(bool vertical);
// Plot index of the horizontal or vertical plotted axis: 0 X, 1 Y, 2 Z.
u8 gfx_PlotIndex(bool vertical);

// Tool marker at (x, y) in internal units of the plotted axes. Modes:
// 0 erase, 3 draw again where it was when it was marked as gone, 100 mark
// it as gone (the screen under it was overwritten), anything else draw.
constexpr u8 GFX_MARKER_ERASE = 0, GFX_MARKER_RESTORE = 3, GFX_MARKER_GONE = 100, GFX_MARKER_SHOW = 1;
void gfx_DrawToolMarker(i32 x, i32 y, u8 mode);
// Marks the marker as gone and fills the window with its background.
void gfx_ClearWindow();

// Scale value shown on the graphics settings page (4170 / internal units
// per virtual unit, at most 999.999).
f64 gfx_ScaleValue();
// Internal length units per virtual unit, at least 1 (the scale bar).
extern i32 g_gfxUnitsPerVirtualUnit;
// Set when the whole page was drawn: the element's next pass replays.
extern u8 g_gfxPageDrawn;
// The plane chosen on the graphics settings page: 0 G17, 1 G18, 2 G19.
extern u8 g_gfxPlaneChoice;

// Tests: the start state, without a ring.
void gfx_ResetForTest();
