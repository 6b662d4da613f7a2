/*
 * Raises the repaint request flag; showing the view window does nothing here.
 */
#include "control/transfer/classroom_seams.h"

#include "control/screen/screen_seams.h"

void net_ShowViewWindow() {}
void net_RequestRepaint() { g_repaintRequest = 1; }
