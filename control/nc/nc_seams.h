// Calls of the interpreter into neighbours that have not landed yet. The
// stand-ins are defined in nc_seams.cpp (machine link, traces, simulation)
// and control/path/stage_seams.cpp (path stages); each owner replaces its
// definitions and keeps the declaration.
#pragma once
#include "control/link/link_seams.h"
#include "control/shell/alarms.h"
#include "control/shell/nc_step.h"
#include "platform/sys/types.h"

// Machine link.
int link_SendFrame(const u8* frame);
void link_QueueBlockFeed(i32 feed);
// Resume: the resend queue takes over g_acAckQueue.
void link_ResendUnacknowledged(u8 channel);

// Operator functions: the executed line leaves the MDI list.
void ed_MdiRemoveFirstLine();

// Graphic simulation: the simulated path's motion code.
extern u8 g_simMotionCode;

// Path stages (the radius compensation is control/path/compensation_*.cpp).
void path_RunOutputStage();
void trc_RunCompensationStage();
void path_RunPrepareStage();
void trc_InitCompensation(i32 toolRadius, const i32* startPoint, const u8* planeAxes, u8 toolKind,
                          u8 motionCode, u8 compensationCode);
