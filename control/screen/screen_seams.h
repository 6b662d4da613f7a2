// Calls of the shell into the operator screen whose owner has not landed yet;
// screen_seams.cpp holds minimal stand-ins.
#pragma once

// Frees the ring of recorded plot primitives.
void gfx_FreeRing();
// Deletes the screen fonts and the private font files.
void scr_FreeFonts();
