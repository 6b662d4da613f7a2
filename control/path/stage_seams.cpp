// Stand-ins for the contour and compensation stages until their code lands:
// lists wait in their queues.
#include "control/nc/nc_seams.h"

void trc_RunCompensationStage() {}
void path_RunContourStage() {}
void trc_InitCompensation(i32, const i32*, const u8*, u8, u8, u8) {}
void path_InitContourState(const i32*, const i32*, i32, const u8*, u8, u8, u8) {}
