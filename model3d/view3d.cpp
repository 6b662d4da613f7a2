/*
 * Provides the view's option records, a facade whose methods return fixed results, and a check
 * that the view's installed files exist. C3dGrWndAdjustInfo is a plain record whose constructor
 * stores its arguments. C3dOptions embeds one C3dGrWndAdjustInfo and copies it member by member
 * along with its other fields. VQ3dBase keeps one integer and ignores every argument it is given.
 * FilesPresent builds two Windows-style paths from one directory and reports success only when
 * both pass a status query.
 */
#include "model3d/view3d.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "platform/sys/paths.h"

namespace vq3d {

// ---- C3dGrWndAdjustInfo ----

C3dGrWndAdjustInfo::C3dGrWndAdjustInfo() = default;

// The members are initialised in declaration order, not argument order: a9 lands in viewTypeTurn
// before a6 lands in displayType. The eighth argument is dropped, and int4 is always reset to 0
// whatever was passed.
C3dGrWndAdjustInfo::C3dGrWndAdjustInfo(int a1, const CPoint3d& a2, const CPoint3d& a3, int a4, int a5,
                                       DisplayType a6, double a7, double /*a8: not stored*/, ViewTypeTurn a9)
    : int1(a1),
      point1(a2),
      point2(a3),
      viewTypeTurn(a9),
      displayType(a6),
      int2(a4),
      int3(a5),
      int4(0),
      double1(a7) {}

C3dGrWndAdjustInfo::C3dGrWndAdjustInfo(const C3dGrWndAdjustInfo&) = default;
C3dGrWndAdjustInfo& C3dGrWndAdjustInfo::operator=(const C3dGrWndAdjustInfo&) = default;

// Goes through the defaulted copy assignment, so a non-null pointer copies every member, including
// both points.
C3dGrWndAdjustInfo& C3dGrWndAdjustInfo::operator=(const C3dGrWndAdjustInfo* other) {
  if (other != nullptr) *this = *other;
  return *this;
}

C3dGrWndAdjustInfo::~C3dGrWndAdjustInfo() = default;

// ---- C3dOptions ----

C3dOptions::C3dOptions(const C3dOptions& other) : CObject(other) { C3dOptions::operator=(other); }

// Copies only the members listed here; the CObject part is left to the copy constructor, which
// copies it through CObject(other) before calling this.
C3dOptions& C3dOptions::operator=(const C3dOptions& other) {
  if (this == &other) return *this;
  std::copy(std::begin(other.ints), std::end(other.ints), std::begin(ints));
  adjust = other.adjust;
  // points holds four elements, so the loop bound matches the array exactly.
  for (int i = 0; i < 4; ++i) points[i] = other.points[i];
  int6 = other.int6;
  field8 = other.field8;
  bool1 = other.bool1;
  int7 = other.int7;
  int8 = other.int8;
  fields16[0] = other.fields16[0];
  fields16[1] = other.fields16[1];
  point5 = other.point5;
  return *this;
}

C3dOptions::~C3dOptions() = default;

// ---- VQ3dBase: stubs ----

VQ3dBase::VQ3dBase(VQ3dCmd*, bool) : value_(0) {}
// value_ is the only state, so a copy carries nothing else.
VQ3dBase::VQ3dBase(const VQ3dBase& other) : value_(other.value_) {}
VQ3dBase& VQ3dBase::operator=(const VQ3dBase& other) {
  value_ = other.value_;
  return *this;
}
VQ3dBase::~VQ3dBase() = default;

// Every facade method ignores its arguments. Callers always see Create 0, IsMetric 1, all getters
// null and GetTool false, whatever was pushed or set before.
int VQ3dBase::Create(CWnd*, const CRect&, unsigned, bool, bool, const std::string&) { return 0; }
int VQ3dBase::IsMetric() { return 1; }
int VQ3dBase::PushBlock(int, const unsigned char*) { return 0; }
int VQ3dBase::GetVersion() { return 0; }
int VQ3dBase::IsSimBusy() { return 0; }
C3dOptions* VQ3dBase::Get3dOptions() { return nullptr; }
CToolDirectory* VQ3dBase::GetTools() { return nullptr; }
CToolHolder* VQ3dBase::GetToolHolder() { return nullptr; }
CWnd* VQ3dBase::Get3dWnd() { return nullptr; }
bool VQ3dBase::GetTool(const std::string&, C3DTtool&) { return false; }
bool VQ3dBase::SetNewProcessedStock() { return false; }
void VQ3dBase::Heartbeat() {}
void VQ3dBase::Start() {}
void VQ3dBase::Stop() {}
void VQ3dBase::SaveINIOptions() {}
void VQ3dBase::Move(bool, double) {}
void VQ3dBase::Zoom(double) {}
void VQ3dBase::ShowTool(const C3DTtool&, eZoomType) {}
void VQ3dBase::Reset(int) {}
void VQ3dBase::SetMetric(bool) {}
void VQ3dBase::SetView(C3dGrWndAdjustInfo::DisplayType) {}

// ---- FilesPresent ----

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The existence test of the original: a status query that succeeds. The
// Windows-style path goes through plat::HostPath (backslash and slash
// separate, drive letters go through the drive map, each component that does
// not exist with exactly that spelling is looked up ignoring case).
bool Present(const std::string& windowsPath, std::string& host) {
  host = plat::HostPath(windowsPath);
  struct stat st;
  return ::stat(host.c_str(), &st) == 0;
}

}  // namespace

// Returns 0 as soon as the options file is missing, so in that case permissions are never touched
// and the tool file is never checked. For example, "C:\CNC\View" checks "C:\CNC\View\vq3dview.ini"
// and then "C:\CNC\3DTool\3Dtool.dat".
int FilesPresent(const std::string& dir) {
  std::string options;
  if (!Present(dir + "\\" + "vq3dview.ini", options)) return 0;

  // Readable and writable for its owner, whatever comes of the tool file.
  std::error_code ec;
  // This uses the error_code overload, so a failure to change permissions is swallowed and never
  // affects the result.
  std::filesystem::permissions(options, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add, ec);

  // Scans backwards for the last separator. "C:\CNC\View\" cuts at its trailing backslash, which
  // gives the parent "C:\CNC\View". A dir with no separator at all is used unchanged as its own
  // parent.
  std::size_t cut = std::string::npos;
  for (std::size_t k = dir.size(); k > 0; --k) {
    if (IsSeparator(dir[k - 1])) {
      cut = k - 1;
      break;
    }
  }
  const std::string parent = cut == std::string::npos ? dir : dir.substr(0, cut);
  std::string toolFile;
  return Present(parent + "\\3DTool" + "\\" + "3Dtool.dat", toolFile) ? 1 : 0;
}

}  // namespace vq3d
