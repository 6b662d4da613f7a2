// Tools, the tool directory and tool holders, and the fault
// mended here: the directory owns its tools, and no place is left pointing at
// a freed tool (run under ASan, a dangling place is a failure).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model3d/vq3dbase.h"

using namespace vq3d;

namespace {

using AT = CTool::ArmamentType;

// Builds a heap tool with the given type and number, fixed texts and extra 0. The int-to-enum cast
// lets tests use the plain type numbers 0 to 4.
std::unique_ptr<CTool> MakeTool(int type, unsigned number = 1) {
  return std::make_unique<CTool>(static_cast<AT>(type), number, "T", "name", "text", 0u);
}

}  // namespace

TEST(Tools3d, ToolDefaults) {
  const CTool t;
  EXPECT_EQ(t.armament, 0);
  EXPECT_EQ(t.number, 0u);
  EXPECT_EQ(t.text1, "4999");
  EXPECT_EQ(t.text2, "Leer");
  EXPECT_EQ(t.text3, "Kein Werkzeug");
  EXPECT_EQ(t.color1, 0x800080u);
  EXPECT_EQ(t.color2, 0x800080u);
  EXPECT_TRUE(t.flag);
  EXPECT_EQ(t.extra, 0u);
  EXPECT_STREQ(CTool::kDefaultText1, "4999");
  EXPECT_STREQ(CTool::kDefaultText2, "Leer");
  EXPECT_STREQ(CTool::kDefaultText3, "Kein Werkzeug");

  struct Row {
    CTool tool;
    RgbColor color1, color2;
    bool flag;
    unsigned extra;
  };
  // The constructor overloads fill from the left. With only extra after the texts, color1 is the
  // grey constant and color2 keeps the default. One colour sets color1. Two colours set both,
  // followed by the flag.
  const Row rows[] = {
      {CTool(CTool::kArmamentVertical, 7, "a", "b", "c", 9u), 0x808080, 0x800080, true, 9},  // grey
      {CTool(CTool::kArmamentVertical, 7, "a", "b", "c", 0x112233u, 9u), 0x112233, 0x800080, true, 9},
      {CTool(CTool::kArmamentVertical, 7, "a", "b", "c", 0x112233u, 0x445566u, false, 9u), 0x112233, 0x445566,
       false, 9},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.tool.armament, CTool::kArmamentVertical);
    EXPECT_EQ(r.tool.number, 7u);
    EXPECT_EQ(r.tool.text1 + r.tool.text2 + r.tool.text3, "abc");
    EXPECT_EQ(r.tool.color1, r.color1);
    EXPECT_EQ(r.tool.color2, r.color2);
    EXPECT_EQ(r.tool.flag, r.flag);
    EXPECT_EQ(r.tool.extra, r.extra);
  }
}

// Each of the three tool classes has a runtime record named after the class, with schema 1 and
// CObject as base. CreateObject makes an instance that reports that record and is serializable,
// yet Serialize writes nothing.
TEST(Tools3d, RuntimeClassesAndSerialize) {
  struct Row {
    const CRuntimeClass* cls;
    const char* name;
  };
  const Row rows[] = {{&CTool::classCTool, "CTool"},
                      {&CToolHolderPlace::classCToolHolderPlace, "CToolHolderPlace"},
                      {&CToolHolder::classCToolHolder, "CToolHolder"}};
  for (const Row& r : rows) {
    EXPECT_STREQ(r.cls->className, r.name);
    EXPECT_EQ(r.cls->schema, 1u);
    EXPECT_EQ(r.cls->baseClass, &CObject::classCObject);
    std::unique_ptr<CObject> obj(r.cls->CreateObject());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetRuntimeClass(), r.cls);
    EXPECT_TRUE(obj->IsKindOf(r.cls));
    EXPECT_TRUE(obj->IsKindOf(&CObject::classCObject));
    EXPECT_TRUE(obj->IsSerializable());
    CArchive ar;
    obj->Serialize(ar);  // the data are not stored by this library
    EXPECT_TRUE(ar.Buffer().empty());
  }
  // A holder made through its record starts in the same work position as a default-constructed
  // holder.
  std::unique_ptr<CObject> holder(CToolHolder::classCToolHolder.CreateObject());
  EXPECT_EQ(static_cast<CToolHolder*>(holder.get())->GetWorkPos(), CToolHolder::kWorkAbove);
  EXPECT_FALSE(holder->IsKindOf(&CTool::classCTool));
  // Plain geometry is not serializable, and the CObject record creates no object.
  EXPECT_FALSE(CPoint3d().IsSerializable());
  EXPECT_EQ(CObject::classCObject.CreateObject(), nullptr);
}

TEST(Tools3d, ArmamentRules) {
  // [tool type][place type]: fits when equal, either is 3, or the place is 0
  // and the tool is not 4.
  const int fits[5][5] = {
      {1, 0, 0, 1, 0},  // tool 0
      {1, 1, 0, 1, 0},  // tool 1: type-0, type-1, type-3 places, not type 2
      {1, 0, 1, 1, 0},  // tool 2
      {1, 1, 1, 1, 1},  // tool 3 fits every place
      {0, 0, 0, 1, 1},  // tool 4 not into a type-0 place
  };
  // All 25 pairs are checked, so the table is the full rule for types 0 to 4.
  for (int t = 0; t < 5; ++t) {
    const CTool tool(static_cast<AT>(t), 1, "", "", "", 0u);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(tool.CheckArmament(static_cast<AT>(p)), fits[t][p]) << t << "/" << p;
  }
}

// SetTool checks the tool against the place type first. On refusal it returns 0 and changes
// nothing. Otherwise it stores the tool and sets the two flags from the tool type.
TEST(Tools3d, SetToolFlags) {
  struct Row {
    int placeType;
    bool awz0, vertical0;  // flags before
    int toolType;          // -1: no tool
    int result;
    bool awz, vertical;    // flags after
  };
  // A null tool is accepted in a type-3 place and clears both flags. The last two rows are
  // refusals: a type-2 tool in a type-1 place and a type-4 tool in a type-0 place.
  const Row rows[] = {
      {3, false, false, 4, 1, true, false},  // driven tool sets AWZ
      {4, false, true, 4, 1, true, true},
      {0, true, true, 1, 1, false, false},   // type 1: vertical off, AWZ off
      {0, false, false, 2, 1, false, true},  // type 2: vertical on
      {3, true, true, 3, 1, true, true},     // type 3 leaves both
      {3, false, false, 3, 1, false, false},
      {0, true, true, 0, 1, false, true},    // type 0 leaves vertical, clears AWZ
      {3, true, true, -1, 1, false, false},  // no tool clears both
      {1, true, true, 2, 0, true, true},     // refused: nothing changes
      {0, true, false, 4, 0, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "place " << r.placeType << " tool " << r.toolType);
    CToolHolderPlace place(static_cast<AT>(r.placeType), r.awz0, r.vertical0);
    std::unique_ptr<CTool> tool = r.toolType >= 0 ? MakeTool(r.toolType) : nullptr;
    EXPECT_EQ(place.SetTool(tool.get()), r.result);
    EXPECT_EQ(place.GetTool(), r.result ? tool.get() : nullptr);
    EXPECT_EQ(place.IsAWZ(), r.awz);
    EXPECT_EQ(place.IsVertical(), r.vertical);
  }
}

// A refusal keeps the earlier tool and its flags as well.
TEST(Tools3d, RefusedToolLeavesPlaceAsItWas) {
  auto held = MakeTool(1);
  auto refused = MakeTool(2);
  CToolHolderPlace place(CTool::kArmamentHorizontal);
  ASSERT_EQ(place.SetTool(held.get()), 1);
  EXPECT_EQ(place.SetTool(refused.get()), 0);
  EXPECT_EQ(place.GetTool(), held.get());
  EXPECT_FALSE(place.IsVertical());
  EXPECT_FALSE(place.IsAWZ());
}

// While a driven (type 4) tool sits in a universal place, AWZ may be set but not cleared:
// SetAWZ(false) returns false and the flag stays on.
TEST(Tools3d, DrivenToolAwzAndVertical) {
  auto driven = MakeTool(4);
  CToolHolderPlace place(CTool::kArmamentUniversal);
  ASSERT_EQ(place.SetTool(driven.get()), 1);
  EXPECT_TRUE(place.IsAWZ());
  EXPECT_TRUE(place.AllowAWZ());
  EXPECT_FALSE(place.SetAWZ(false));  // a driven tool keeps the flag
  EXPECT_TRUE(place.IsAWZ());
  EXPECT_TRUE(place.SetAWZ(true));
  EXPECT_TRUE(place.AllowVertical());
  EXPECT_TRUE(place.SetVertical(true));
  EXPECT_TRUE(place.IsVertical());

  struct Row {
    int placeType;
    int toolType;  // -1: no tool
    bool allowAwz;
  };
  // AllowAWZ holds only for a type-3 place with a type-3 or type-4 tool. In every other row,
  // SetAWZ refuses the flipped value and the flag stays.
  const Row rows[] = {{3, 3, true}, {3, 4, true}, {3, 2, false}, {4, 4, false}, {0, 3, false}, {3, -1, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "place " << r.placeType << " tool " << r.toolType);
    CToolHolderPlace p(static_cast<AT>(r.placeType));
    auto tool = r.toolType >= 0 ? MakeTool(r.toolType) : nullptr;
    p.SetTool(tool.get());
    EXPECT_EQ(p.AllowAWZ(), r.allowAwz);
    if (!r.allowAwz) {
      const bool before = p.IsAWZ();
      EXPECT_FALSE(p.SetAWZ(!before));
      EXPECT_EQ(p.IsAWZ(), before);
    }
  }

  // A type-3 tool in a type-3 place: AWZ can be switched; vertical follows AWZ.
  auto universal = MakeTool(3);
  CToolHolderPlace u(CTool::kArmamentUniversal);
  u.SetTool(universal.get());
  // With a type-3 tool, vertical may be set only while AWZ is on. Once AWZ is cleared,
  // AllowVertical is false again.
  EXPECT_FALSE(u.AllowVertical());
  EXPECT_FALSE(u.SetVertical(true));
  EXPECT_FALSE(u.IsVertical());
  EXPECT_TRUE(u.SetAWZ(true));
  EXPECT_TRUE(u.SetVertical(true));
  EXPECT_TRUE(u.SetAWZ(false));
  EXPECT_FALSE(u.AllowVertical());
}

// SetDefault discards places already added (the extra driven place is gone) and sets the work
// position to 0. It then adds six empty places alternating types 2 and 1, or ten of type 2.
TEST(Tools3d, HolderDefaults) {
  struct Row {
    bool ten;
    std::vector<int> types;
  };
  const Row rows[] = {{false, {2, 1, 2, 1, 2, 1}}, {true, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ten ? "ten" : "six");
    CToolHolder holder;  // default work position 1
    EXPECT_EQ(holder.GetWorkPos(), 1);
    EXPECT_FALSE(holder.IsBelowWorking());
    holder.AddPlace(std::make_unique<CToolHolderPlace>(CTool::kArmamentDriven));
    holder.SetDefault(r.ten);
    EXPECT_EQ(holder.GetWorkPos(), 0);
    EXPECT_TRUE(holder.IsBelowWorking());
    ASSERT_EQ(holder.GetPlaceCnt(), static_cast<int>(r.types.size()));
    for (int i = 0; i < holder.GetPlaceCnt(); ++i) {
      const CToolHolderPlace* p = holder.GetPlace(i);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetArmament(), r.types[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(p->GetTool(), nullptr);
      EXPECT_FALSE(p->IsAWZ());
      EXPECT_FALSE(p->IsVertical());
    }
    // Indices below 0 or at the count give null.
    EXPECT_EQ(holder.GetPlace(-1), nullptr);
    EXPECT_EQ(holder.GetPlace(holder.GetPlaceCnt()), nullptr);
  }
  CToolHolder h(CToolHolder::kWorkBelow);
  EXPECT_TRUE(h.IsBelowWorking());
  h.SetWorkPos(CToolHolder::kWorkAbove);
  EXPECT_FALSE(h.IsBelowWorking());
  // Adding a null place is ignored, and RemoveAll after SetDefault leaves no places.
  h.AddPlace(nullptr);
  EXPECT_EQ(h.GetPlaceCnt(), 0);
  h.SetDefault(false);
  h.RemoveAll();
  EXPECT_EQ(h.GetPlaceCnt(), 0);
}

// Place copies point at the same tool rather than copying it, while holder copies and assignments
// clone each place. Tools are shared, places are not.
TEST(Tools3d, PlaceCopiesShareTheTool) {
  auto tool = MakeTool(2);
  CToolHolderPlace place(CTool::kArmamentVertical);
  place.SetTool(tool.get());
  std::unique_ptr<CToolHolderPlace> clone = place.Clone();
  EXPECT_EQ(clone->GetTool(), tool.get());
  EXPECT_EQ(clone->GetArmament(), CTool::kArmamentVertical);
  EXPECT_TRUE(clone->IsVertical());
  CToolHolderPlace assigned;
  assigned = place;
  EXPECT_EQ(assigned.GetTool(), tool.get());
  CToolHolderPlace& self = assigned;
  assigned = self;
  EXPECT_EQ(assigned.GetTool(), tool.get());
  EXPECT_TRUE(assigned.IsVertical());

  CToolHolder holder(CToolHolder::kWorkBelow);
  holder.AddPlace(place.Clone());
  holder.AddPlace(std::make_unique<CToolHolderPlace>(CTool::kArmamentHorizontal));
  CToolHolder other;
  other.SetDefault(true);
  other = holder;
  EXPECT_EQ(other.GetWorkPos(), CToolHolder::kWorkBelow);
  ASSERT_EQ(other.GetPlaceCnt(), 2);
  EXPECT_NE(other.GetPlace(0), holder.GetPlace(0));  // own places
  EXPECT_EQ(other.GetPlace(0)->GetTool(), tool.get());  // shared tool
  EXPECT_EQ(other.GetPlace(1)->GetArmament(), CTool::kArmamentHorizontal);
  const CToolHolder copy(holder);
  EXPECT_EQ(copy.GetPlaceCnt(), 2);
  EXPECT_EQ(copy.GetPlace(0)->GetTool(), tool.get());

  // Freeing the tool empties every place that held it, copies included.
  tool.reset();
  // Freeing the tool must reach every place that held it, clones and places inside holders
  // included, and clear their flags as well as the pointer.
  for (const CToolHolderPlace* p : {&place, clone.get(), &assigned, holder.GetPlace(0), other.GetPlace(0),
                                    copy.GetPlace(0)}) {
    EXPECT_EQ(p->GetTool(), nullptr);
    EXPECT_FALSE(p->IsVertical());
    EXPECT_FALSE(p->IsAWZ());
  }
}

// The reverse order: places, loose or in a holder, are destroyed while still holding the tool.
// Freeing the tool afterwards must not reach them, which ASan would report.
TEST(Tools3d, PlaceFreedBeforeItsTool) {
  auto tool = MakeTool(4);
  {
    CToolHolder holder;
    holder.AddPlace(std::make_unique<CToolHolderPlace>(CTool::kArmamentDriven));
    holder.GetPlace(0)->SetTool(tool.get());
    auto loose = std::make_unique<CToolHolderPlace>(CTool::kArmamentUniversal);
    loose->SetTool(tool.get());
    loose.reset();
    holder.RemoveAll();
  }
  // The places are gone; freeing the tool must not touch them (ASan).
  tool.reset();
  SUCCEED();
}

// The directory maps names to tools it owns. Lookup is case-sensitive, Lookup and FindTool agree,
// and a miss sets the out pointer to null (preset to 1 so the write shows).
TEST(Tools3d, DirectoryLookupAndIteration) {
  CToolDirectory dir;
  EXPECT_EQ(dir.GetCount(), 0);
  EXPECT_EQ(dir.GetStartPosition(), 0u);
  EXPECT_EQ(dir.FindTool("T1"), nullptr);
  dir.SetAt("T2", MakeTool(2, 2));
  dir.SetAt("T1", MakeTool(1, 1));
  dir.SetAt("T3", MakeTool(3, 3));

  struct Row {
    const char* name;
    bool found;
    unsigned number;
  };
  const Row rows[] = {{"T1", true, 1}, {"T2", true, 2}, {"T3", true, 3}, {"t1", false, 0}, {"", false, 0},
                      {"T4", false, 0}};
  for (const Row& r : rows) {
    CTool* tool = reinterpret_cast<CTool*>(1);
    EXPECT_EQ(dir.Lookup(r.name, tool), r.found) << r.name;
    EXPECT_EQ(dir.FindTool(r.name), tool);
    if (r.found) EXPECT_EQ(tool->number, r.number);
    else EXPECT_EQ(tool, nullptr);
  }

  std::set<std::string> names;
  // Iteration starts at GetStartPosition (0 when empty), and GetNextAssoc advances pos until it
  // becomes 0. The step cap keeps a broken iteration from looping forever.
  POSITION pos = dir.GetStartPosition();
  int steps = 0;
  while (pos != 0 && steps < 10) {
    std::string name;
    CTool* tool = nullptr;
    dir.GetNextAssoc(pos, name, tool);
    EXPECT_EQ(dir.FindTool(name), tool);
    names.insert(name);
    ++steps;
  }
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(names, (std::set<std::string>{"T1", "T2", "T3"}));

  // A stale position is safe: it ends the iteration.
  POSITION stale = 3;
  dir.RemoveKey("T3");
  std::string name = "x";
  CTool* tool = reinterpret_cast<CTool*>(1);
  dir.GetNextAssoc(stale, name, tool);
  EXPECT_EQ(stale, 0u);
  EXPECT_EQ(tool, nullptr);
  EXPECT_TRUE(name.empty());
}

// SetAt on a name already present deletes the old tool, which empties every place holding it and
// clears their AWZ and vertical flags.
TEST(Tools3d, DirectoryReplacingFreesAndEmptiesPlaces) {
  CToolDirectory dir;
  dir.SetAt("D", MakeTool(4, 1));
  CToolHolderPlace place(CTool::kArmamentUniversal);
  ASSERT_EQ(place.SetTool(dir.FindTool("D")), 1);
  ASSERT_TRUE(place.IsAWZ());
  place.SetVertical(true);

  dir.SetAt("D", MakeTool(3, 2));  // the old tool is freed (ASan checks it is not leaked)
  EXPECT_EQ(dir.GetCount(), 1);
  EXPECT_EQ(dir.FindTool("D")->number, 2u);
  EXPECT_EQ(place.GetTool(), nullptr);
  EXPECT_FALSE(place.IsAWZ());
  EXPECT_FALSE(place.IsVertical());

  // Storing the tool that is already there keeps the one owner.
  ASSERT_EQ(place.SetTool(dir.FindTool("D")), 1);
  // Afterwards the place still holds the same pointer, so handing back the stored tool neither
  // frees nor replaces it.
  dir.SetAt("D", std::unique_ptr<CTool>(dir.FindTool("D")));
  EXPECT_EQ(place.GetTool(), dir.FindTool("D"));
}

// Removing the key, clearing, destroying or assigning over the directory each free its tool A and
// so empty the place that held it. Tool B survives only in the RemoveKey row.
TEST(Tools3d, DirectoryRemovalFreesAndEmptiesPlaces) {
  struct Row {
    const char* what;
    void (*act)(std::unique_ptr<CToolDirectory>&);
  };
  const Row rows[] = {
      {"RemoveKey", [](std::unique_ptr<CToolDirectory>& d) { EXPECT_TRUE(d->RemoveKey("A")); }},
      {"RemoveAll", [](std::unique_ptr<CToolDirectory>& d) { d->RemoveAll(); }},
      {"destructor", [](std::unique_ptr<CToolDirectory>& d) { d.reset(); }},
      {"assignment", [](std::unique_ptr<CToolDirectory>& d) {
         CToolDirectory other;
         other.SetAt("A", MakeTool(3, 9));
         *d = other;
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    auto dir = std::make_unique<CToolDirectory>();
    dir->SetAt("A", MakeTool(4, 1));
    dir->SetAt("B", MakeTool(2, 2));
    CToolHolder holder;
    holder.SetDefault(false);  // types 2, 1, 2, 1, 2, 1
    holder.AddPlace(std::make_unique<CToolHolderPlace>(CTool::kArmamentUniversal));
    // Index 6 is the seventh place, the universal one added after the six defaults.
    CToolHolderPlace* driven = holder.GetPlace(6);
    ASSERT_EQ(driven->SetTool(dir->FindTool("A")), 1);
    ASSERT_EQ(holder.GetPlace(0)->SetTool(dir->FindTool("B")), 1);
    CTool* b = dir->FindTool("B");

    r.act(dir);

    EXPECT_EQ(driven->GetTool(), nullptr);
    EXPECT_FALSE(driven->IsAWZ());
    // dir is null after the destructor row, so it is tested before looking up B.
    if (dir && dir->FindTool("B") == b) {
      EXPECT_EQ(holder.GetPlace(0)->GetTool(), b);  // untouched entries stay
      EXPECT_TRUE(holder.GetPlace(0)->IsVertical());
    } else {
      EXPECT_EQ(holder.GetPlace(0)->GetTool(), nullptr);
    }
  }
  // Removing a key that is not present returns false.
  CToolDirectory empty;
  EXPECT_FALSE(empty.RemoveKey("none"));
}

// Assignment and copy construction give each directory its own copy of every tool and drop entries
// the target had before. Self-assignment keeps the existing tool objects.
TEST(Tools3d, DirectoryAssignmentCopiesTools) {
  CToolDirectory a, b;
  a.SetAt("X", MakeTool(1, 10));
  a.SetAt("Y", MakeTool(2, 20));
  b.SetAt("Z", MakeTool(3, 30));
  b = a;
  ASSERT_EQ(b.GetCount(), 2);
  EXPECT_EQ(b.FindTool("Z"), nullptr);
  for (const char* name : {"X", "Y"}) {
    ASSERT_NE(b.FindTool(name), nullptr);
    EXPECT_NE(b.FindTool(name), a.FindTool(name));  // each directory has its own tool objects
    EXPECT_EQ(b.FindTool(name)->number, a.FindTool(name)->number);
  }
  CToolDirectory& self = a;
  CTool* x = a.FindTool("X");
  a = self;
  EXPECT_EQ(a.FindTool("X"), x);
  EXPECT_EQ(a.GetCount(), 2);

  const CToolDirectory c(a);
  EXPECT_EQ(c.GetCount(), 2);
  EXPECT_NE(c.FindTool("Y"), a.FindTool("Y"));
  a.RemoveAll();
  EXPECT_EQ(c.FindTool("Y")->number, 20u);  // the copy does not depend on the original
}

TEST(Tools3d, ToolCopyIsHeldByNoPlace) {
  auto tool = MakeTool(2);
  CToolHolderPlace place(CTool::kArmamentVertical);
  place.SetTool(tool.get());
  {
    // Copying a tool does not link the copy to the original's places, so destroying the copies
    // leaves the place holding the original.
    CTool copy(*tool);
    EXPECT_EQ(copy.armament, CTool::kArmamentVertical);
    CTool assigned;
    assigned = *tool;
    EXPECT_EQ(assigned.number, tool->number);
  }  // the copies die: the place keeps the original
  EXPECT_EQ(place.GetTool(), tool.get());
  *tool = CTool();  // assignment keeps the places that hold it
  EXPECT_EQ(place.GetTool(), tool.get());
}

// A short walk-through: a box split into eight cells, then a driven tool mounted in the universal
// seventh place of a six-place default holder. The tool was built with only extra after the texts,
// so color1 is the grey constant.
TEST(Tools3d, ExampleOfDocsModel3d) {
  CCube3d box(CPoint3d(0, 0, 0), CPoint3d(8, 4, 2));
  CubeArray parts;
  box.Divide(8, parts);
  EXPECT_EQ(parts.size(), 8u);

  CToolDirectory tools;
  tools.SetAt("T1", std::make_unique<CTool>(CTool::kArmamentDriven, 1, "T1", "Drill", "", 0u));
  CToolHolder turret;
  turret.SetDefault(false);
  turret.AddPlace(std::make_unique<CToolHolderPlace>(CTool::kArmamentUniversal));
  EXPECT_EQ(turret.GetPlace(6)->SetTool(tools.FindTool("T1")), 1);
  EXPECT_TRUE(turret.GetPlace(6)->IsAWZ());
  EXPECT_EQ(tools.FindTool("T1")->color1, CTool::kGreyColor);
}
