// View options, window adjustment, the facade stubs and the
// presence test of the view's files in a temporary tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "model3d/vq3dbase.h"

using namespace vq3d;
namespace fs = std::filesystem;

// A default-built adjustment record holds 1 in int1, int2 and int3, zero points, 0 in both type
// fields and int4, and 0.1 as its double.
TEST(View3d, AdjustInfoDefaults) {
  const C3dGrWndAdjustInfo a;
  EXPECT_EQ(a.int1, 1);
  EXPECT_TRUE(a.point1 == CPoint3d());
  EXPECT_TRUE(a.point2 == CPoint3d());
  EXPECT_EQ(a.viewTypeTurn, 0);
  EXPECT_EQ(a.displayType, 0);
  EXPECT_EQ(a.int2, 1);
  EXPECT_EQ(a.int3, 1);
  EXPECT_EQ(a.int4, 0);
  EXPECT_DOUBLE_EQ(a.double1, 0.1);
}

// The arguments do not land in member order: the 4th and 5th go to int2 and int3, the 6th to
// displayType, the 9th to viewTypeTurn, and the 8th is dropped. The rows cover ordinary, zero and
// negative or large values.
TEST(View3d, AdjustInfoConstructorMapsArguments) {
  struct Row {
    int a1;
    CPoint3d a2, a3;
    int a4, a5, a6;
    double a7, a8;
    int a9;
  };
  const Row rows[] = {
      {7, {1, 2, 3}, {4, 5, 6}, 8, 9, 2, 0.5, 5.0, 3},  // second double 5.0: not stored
      {0, {}, {}, 0, 0, 0, 0.0, 0.0, 0},
      {-1, {-1, -1, -1}, {9, 9, 9}, -2, -3, 1, -0.25, 1e9, 1},
  };
  for (const Row& r : rows) {
    const C3dGrWndAdjustInfo a(r.a1, r.a2, r.a3, r.a4, r.a5, static_cast<C3dGrWndAdjustInfo::DisplayType>(r.a6),
                               r.a7, r.a8, static_cast<C3dGrWndAdjustInfo::ViewTypeTurn>(r.a9));
    EXPECT_EQ(a.int1, r.a1);
    EXPECT_TRUE(a.point1 == r.a2);
    EXPECT_TRUE(a.point2 == r.a3);
    EXPECT_EQ(a.viewTypeTurn, r.a9);
    EXPECT_EQ(a.displayType, r.a6);
    EXPECT_EQ(a.int2, r.a4);
    EXPECT_EQ(a.int3, r.a5);
    // int4 has no argument and keeps 0 in every row.
    EXPECT_EQ(a.int4, 0);
    EXPECT_DOUBLE_EQ(a.double1, r.a7);  // only the first double is held

    // Copy construction, assignment from a reference and assignment from a pointer must each carry
    // the same values.
    const C3dGrWndAdjustInfo copy(a);
    EXPECT_EQ(copy.int2, r.a4);
    EXPECT_DOUBLE_EQ(copy.double1, r.a7);
    C3dGrWndAdjustInfo byRef, byPtr;
    byRef = a;
    byPtr = &a;
    EXPECT_EQ(byRef.int3, r.a5);
    EXPECT_EQ(byPtr.displayType, r.a6);
    EXPECT_TRUE(byPtr.point2 == r.a3);
  }
  C3dGrWndAdjustInfo a(3, {1, 1, 1}, {2, 2, 2}, 4, 5, C3dGrWndAdjustInfo::kDisplayDefault, 0.7, 0, {});
  // Assigning from a null pointer must leave the values alone, as must self-assignment by pointer
  // and by reference; the checks after show that 3 and 0.7 survive.
  a = static_cast<const C3dGrWndAdjustInfo*>(nullptr);
  a = &a;
  C3dGrWndAdjustInfo& self = a;
  a = self;
  EXPECT_EQ(a.int1, 3);
  EXPECT_DOUBLE_EQ(a.double1, 0.7);
}

TEST(View3d, OptionDefaultsAndCopies) {
  const C3dOptions o;
  for (int v : o.ints) EXPECT_EQ(v, 0);
  EXPECT_EQ(o.adjust.int1, 1);
  EXPECT_DOUBLE_EQ(o.adjust.double1, 0.1);
  for (const CPoint3d& p : o.points) EXPECT_TRUE(p == CPoint3d());
  EXPECT_EQ(o.int6, 0);
  EXPECT_EQ(o.field8, 0);
  EXPECT_TRUE(o.bool1);
  // The only non-zero integer defaults of the options are 21 and 20, and the adjustment member
  // starts with the record's own defaults.
  EXPECT_EQ(o.int7, 21);
  EXPECT_EQ(o.int8, 20);
  EXPECT_EQ(o.fields16[0], 0);
  EXPECT_EQ(o.fields16[1], 0);
  EXPECT_TRUE(o.point5 == CPoint3d());

  const C3dOptions copy(o);  // the copy holds 21 and 20
  EXPECT_EQ(copy.int7, 21);
  EXPECT_EQ(copy.int8, 20);
  EXPECT_TRUE(copy.bool1);

  // One field of each kind is changed, so a copy or an assignment that skipped any group of
  // members would fail the loop below.
  C3dOptions changed;
  changed.ints[4] = 5;
  changed.adjust.int3 = 7;
  changed.points[3] = CPoint3d(1, 2, 3);
  changed.int6 = 6;
  changed.field8 = 8;
  changed.bool1 = false;
  changed.int7 = 70;
  changed.int8 = 80;
  changed.fields16[1] = 16;
  changed.point5 = CPoint3d(5, 5, 5);
  C3dOptions target;
  // Binding to a CObject reference only checks at compile time that the options derive from
  // CObject.
  CObject& asBase = target;
  (void)asBase;
  C3dOptions& viaVirtual = target;
  viaVirtual = changed;
  const C3dOptions copied(changed);
  for (const C3dOptions* x : {static_cast<const C3dOptions*>(&target), &copied}) {
    EXPECT_EQ(x->ints[4], 5);
    EXPECT_EQ(x->adjust.int3, 7);
    EXPECT_TRUE(x->points[3] == CPoint3d(1, 2, 3));
    EXPECT_EQ(x->int6, 6);
    EXPECT_EQ(x->field8, 8);
    EXPECT_FALSE(x->bool1);
    EXPECT_EQ(x->int7, 70);
    EXPECT_EQ(x->int8, 80);
    EXPECT_EQ(x->fields16[1], 16);
    EXPECT_TRUE(x->point5 == CPoint3d(5, 5, 5));
  }
}

// Each facade call here is a stub: creation, pushing a block and the version give 0, lookups give
// null or false, the actions do nothing, and IsMetric stays 1 even after SetMetric(false).
TEST(View3d, FacadeStubs) {
  VQ3dBase view(nullptr, true);
  EXPECT_EQ(view.Create(nullptr, CRect{0, 0, 640, 480}, 1, true, false, "C:\\View"), 0);
  EXPECT_EQ(view.IsMetric(), 1);
  const unsigned char block[4] = {1, 2, 3, 4};
  EXPECT_EQ(view.PushBlock(4, block), 0);
  EXPECT_EQ(view.GetVersion(), 0);
  EXPECT_EQ(view.IsSimBusy(), 0);
  EXPECT_EQ(view.Get3dOptions(), nullptr);
  EXPECT_EQ(view.GetTools(), nullptr);
  EXPECT_EQ(view.GetToolHolder(), nullptr);
  EXPECT_EQ(view.Get3dWnd(), nullptr);
  C3DTtool tool;
  EXPECT_FALSE(view.GetTool("T1", tool));
  EXPECT_FALSE(view.SetNewProcessedStock());
  view.Heartbeat();
  view.Start();
  view.Stop();
  view.SaveINIOptions();
  view.Move(true, 1.5);
  view.Zoom(2.0);
  view.ShowTool(tool, VQ3dBase::kZoomNone);
  view.Reset(0);
  view.SetMetric(false);
  view.SetView(C3dGrWndAdjustInfo::kDisplayDefault);
  EXPECT_EQ(view.IsMetric(), 1);
  VQ3dBase other(view);
  other = view;
  EXPECT_EQ(other.GetVersion(), 0);
}

namespace {

// A temporary tree, removed at the end of the test.
class TempTree {
 public:
  TempTree() {
    // mkdtemp replaces the trailing XXXXXX in the writable buffer with a unique name and creates
    // that folder, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "model3d_view_XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    // Owner rights are added to the root first, and errors land in ec so the destructor does not
    // throw.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }
  // Creates each missing parent folder and writes one byte, so a path ending in a folder name
  // makes a plain file of that name; returns the full path.
  std::string Make(const std::string& relative) const {
    const fs::path p = fs::path(root_) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p.string();
  }

 private:
  std::string root_;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Only the permission bits are kept, so results compare with plain octal values; a failing stat
  // is reported together with the path.
  return st.st_mode & 0777;
}

}  // namespace

// FilesPresent gives 1 only when the options file is in the given folder and the tool file is in
// 3DTool beside that folder. Names match regardless of case, and either separator works. An
// options entry that is itself a folder still counts.
TEST(View3d, FilesPresentInTemporaryTree) {
  struct Row {
    const char* what;
    std::vector<std::string> files;  // relative to the tree
    std::string dir;                 // appended to the tree's root
    int result;
  };
  const Row rows[] = {
      {"both files", {"View/Data/vq3dview.ini", "View/3DTool/3Dtool.dat"}, "\\View\\Data", 1},
      {"forward slashes", {"View/Data/vq3dview.ini", "View/3DTool/3Dtool.dat"}, "/View/Data", 1},
      {"no options file", {"View/3DTool/3Dtool.dat"}, "\\View\\Data", 0},
      {"no tool file", {"View/Data/vq3dview.ini"}, "\\View\\Data", 0},
      {"tool file in the folder itself", {"View/Data/vq3dview.ini", "View/Data/3DTool/3Dtool.dat"}, "\\View\\Data",
       0},
      {"other case on disk", {"view/DATA/VQ3DVIEW.INI", "view/3dtool/3DTOOL.DAT"}, "\\View\\Data", 1},
      {"other case asked", {"View/Data/vq3dview.ini", "View/3DTool/3Dtool.dat"}, "\\VIEW\\data", 1},
      // A trailing separator makes the folder its own parent, as in the original.
      {"trailing separator", {"View/Data/vq3dview.ini", "View/Data/3DTool/3Dtool.dat"}, "\\View\\Data\\", 1},
      {"trailing separator, tool file beside", {"View/Data/vq3dview.ini", "View/3DTool/3Dtool.dat"},
       "\\View\\Data\\", 0},
      {"options file is a folder", {"View/Data/vq3dview.ini/x", "View/3DTool/3Dtool.dat"}, "\\View\\Data", 1},
      {"tool file missing folder", {"View/Data/vq3dview.ini", "View/3DTool"}, "\\View\\Data", 0},
  };
  // Each row gets a fresh tree, and the trace names the row in any failure.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TempTree tree;
    for (const std::string& f : r.files) tree.Make(f);
    EXPECT_EQ(FilesPresent(tree.root() + r.dir), r.result);
  }
}

TEST(View3d, FilesPresentWithDriveLetter) {
  TempTree tree;
  tree.Make("View/Data/vq3dview.ini");
  tree.Make("View/3DTool/3Dtool.dat");
  // The tree's path is put in backslash form behind a drive prefix; the second call uses a
  // lower-case drive, forward slashes and lower-case folder names.
  std::string windows = "C:" + tree.root() + "\\View\\Data";
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ(FilesPresent(windows), 1);  // every drive is the root
  EXPECT_EQ(FilesPresent("d:" + tree.root() + "/view/data"), 1);
}

TEST(View3d, FilesPresentRelativeFolder) {
  TempTree tree;
  tree.Make("Data/vq3dview.ini");
  tree.Make("Data/3DTool/3Dtool.dat");
  const fs::path before = fs::current_path();
  // The relative name is resolved against the working folder, which is restored before the check
  // so that later tests run in the folder they started in.
  fs::current_path(tree.root());
  // No separator: the folder is its own parent.
  const int result = FilesPresent("data");
  fs::current_path(before);
  EXPECT_EQ(result, 1);
}

// FilesPresent gives a found options file owner read and write rights whether or not the tool file
// exists, and leaves the other bits as they were.
TEST(View3d, FilesPresentMakesOptionsFileWritable) {
  struct Row {
    bool toolFile;
    int result;
  };
  for (const Row& r : {Row{true, 1}, Row{false, 0}}) {
    SCOPED_TRACE(r.toolFile ? "with tool file" : "without tool file");
    TempTree tree;
    const std::string ini = tree.Make("View/Data/VQ3DVIEW.ini");
    if (r.toolFile) tree.Make("View/3DTool/3Dtool.dat");
    // Read-only for everyone, so the checks below show which bits were added.
    ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    EXPECT_EQ(FilesPresent(tree.root() + "\\View\\Data"), r.result);
    EXPECT_EQ(ModeOf(ini) & 0600, 0600u);
    EXPECT_EQ(ModeOf(ini) & 0044, 0044u);  // other bits are kept
  }
  // Without the options file nothing is changed or looked for.
  TempTree tree;
  const std::string tool = tree.Make("View/3DTool/3Dtool.dat");
  // The tool file is set to 0400, so any change to it would show in the last check.
  ASSERT_EQ(::chmod(tool.c_str(), 0400), 0);
  EXPECT_EQ(FilesPresent(tree.root() + "\\View\\Data"), 0);
  EXPECT_EQ(ModeOf(tool), 0400u);
}
