#include "control/screen/screen_seams.h"

void gfx_FreeRing() {}
void scr_FreeFonts() {}
