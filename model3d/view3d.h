// View options, window adjustment, the 3D view facade and FilesPresent of
// vq3dbase. The facade VQ3dBase is a stub with fixed results so
// that a program links without a 3D view; only the option classes and
// FilesPresent carry behaviour.
#pragma once
#include <cstdint>
#include <string>

#include "model3d/geometry3d.h"
#include "model3d/tools3d.h"

namespace vq3d {

// Adjustment of the view window. The members' meanings belong to the outside
// view; their order, types and defaults are the interface.
class C3dGrWndAdjustInfo : public CObject {
 public:
  enum ViewTypeTurn : int { kViewTurnDefault = 0 };
  enum DisplayType : int { kDisplayDefault = 0 };

  C3dGrWndAdjustInfo();
  // The 8th argument (second double) is not stored.
  C3dGrWndAdjustInfo(int a1, const CPoint3d& a2, const CPoint3d& a3, int a4, int a5, DisplayType a6, double a7,
                     double a8, ViewTypeTurn a9);
  C3dGrWndAdjustInfo(const C3dGrWndAdjustInfo& other);
  C3dGrWndAdjustInfo& operator=(const C3dGrWndAdjustInfo& other);
  C3dGrWndAdjustInfo& operator=(const C3dGrWndAdjustInfo* other);  // null changes nothing
  ~C3dGrWndAdjustInfo() override;

  int int1 = 1;                             // 1st argument
  CPoint3d point1;                          // 2nd argument
  CPoint3d point2;                          // 3rd argument
  ViewTypeTurn viewTypeTurn = kViewTurnDefault;  // 9th argument
  DisplayType displayType = kDisplayDefault;     // 6th argument
  int int2 = 1;                             // 4th argument
  int int3 = 1;                             // 5th argument
  int int4 = 0;                             // always 0
  double double1 = 0.1;                     // 7th argument
};

// Options of the view. The members' meanings belong to the outside view.
class C3dOptions : public CObject {
 public:
  C3dOptions() = default;
  C3dOptions(const C3dOptions& other);  // default members, then assignment
  virtual C3dOptions& operator=(const C3dOptions& other);
  ~C3dOptions() override;

  int ints[5] = {0, 0, 0, 0, 0};
  C3dGrWndAdjustInfo adjust;
  CPoint3d points[4];
  int int6 = 0;
  std::int64_t field8 = 0;  // the 8-byte field
  bool bool1 = true;
  int int7 = 21;
  int int8 = 20;
  std::int64_t fields16[2] = {0, 0};  // the 16 bytes of fields
  CPoint3d point5;
};

// Types of the outside 3D view, only named by the facade's stubs.
class VQ3dCmd;  // the view's command interface; never defined here
class CWnd;     // a window of the outside view; never defined here
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};
struct C3DTtool {
  std::string name;
};

// The facade through which a control program drives the outside 3D view.
// Every operation is a stub with a fixed result.
class VQ3dBase {
 public:
  enum eZoomType : int { kZoomNone = 0 };

  VQ3dBase(VQ3dCmd* cmd, bool flag);  // arguments are not kept
  VQ3dBase(const VQ3dBase& other);
  VQ3dBase& operator=(const VQ3dBase& other);
  ~VQ3dBase();

  int Create(CWnd* parent, const CRect& rect, unsigned id, bool a, bool b, const std::string& path);  // 0
  int IsMetric();                                   // 1
  int PushBlock(int length, const unsigned char* block);  // 0
  int GetVersion();                                 // 0
  int IsSimBusy();                                  // 0
  C3dOptions* Get3dOptions();                       // null
  CToolDirectory* GetTools();                       // null
  CToolHolder* GetToolHolder();                     // null
  CWnd* Get3dWnd();                                 // null
  bool GetTool(const std::string& name, C3DTtool& tool);  // false
  bool SetNewProcessedStock();                      // false
  void Heartbeat();
  void Start();
  void Stop();
  void SaveINIOptions();
  void Move(bool a, double d);
  void Zoom(double factor);
  void ShowTool(const C3DTtool& tool, eZoomType zoom);
  void Reset(int mode);
  void SetMetric(bool metric);
  void SetView(C3dGrWndAdjustInfo::DisplayType view);

 private:
  std::int32_t value_;
};

// 1 when the view's files are installed in `dir`: the options file
// dir\vq3dview.ini (made readable and writable for its owner when found) and
// the tool file <parent of dir>\3DTool\3Dtool.dat; else 0. `dir` is a
// Windows-style path: "\" or "/" separate, a drive letter goes through the
// platform layer's drive map (KMX_DRIVE_MAP; by default every drive is the
// root "/"), and every component that does not exist with exactly that
// spelling is looked up case-insensitively.
int FilesPresent(const std::string& dir);

}  // namespace vq3d
