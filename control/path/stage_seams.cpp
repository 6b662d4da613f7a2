// Stand-ins for the path stages until their code lands: lists wait in their
// queues. The preparation stage's offset look-ups are real (prep_stage.cpp).
#include "control/nc/nc_seams.h"

void path_RunOutputStage() {}
void trc_RunCompensationStage() {}
void path_RunPrepareStage() {}
void path_RunContourStage() {}
void path_InitContourState(const i32*, const i32*, i32, const u8*, u8, u8, u8) {}
