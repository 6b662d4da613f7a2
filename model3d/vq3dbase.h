// vq3dbase: the 3D model library. One header for the outside
// user: geometry, raw stock, fixtures and tailstock,
// tools, tool directory and tool holders, view options, window
// adjustment, the view facade and FilesPresent. Everything lives in
// namespace vq3d; see docs/model3d.md.
#pragma once
#include "model3d/classlib.h"
#include "model3d/geometry3d.h"
#include "model3d/tools3d.h"
#include "model3d/view3d.h"
#include "model3d/stock3d.h"
