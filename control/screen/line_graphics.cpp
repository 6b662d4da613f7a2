#include "control/screen/line_graphics.h"

i32 g_gfxUnitsPerVirtualUnit = 1;
u8 g_gfxPageDrawn = 0;
u8 g_gfxPlaneChoice = 0;

namespace {
bool g_plotOn = false;
bool g_ring = false;
}  // namespace

void gfx_RunElement(const u8*) {}
void gfx_SetPlotOn(bool on) { g_plotOn = on; }
bool gfx_PlotOn() { return g_plotOn; }
void gfx_ResetPlotState() {}
bool gfx_ScaleRequested() { return false; }
bool gfx_AllocRing() { return g_ring = true; }
void gfx_FreeRing() { g_ring = false; }
void gfx_ClearRing() {}
bool gfx_RingAllocated() { return g_ring; }
void gfx_RecordPrimitive(u8, i16, i16, i16, i16) {}
void gfx_Replay() {}
u8 gfx_AutoScale() { return 1; }
void gfx_SelectPlane(u8, u8) {}
void gfx_InitPlane() {}
u8 gfx_PlottedAxis(bool vertical) { return vertical ? 1 : 0; }
u8 gfx_PlotIndex(bool vertical) { return vertical ? 1 : 0; }
void gfx_DrawToolMarker(i32, i32, u8) {}
void gfx_ClearWindow() {}
f64 gfx_ScaleValue() { return 0; }
void gfx_ResetForTest() { g_plotOn = g_ring = false; }
