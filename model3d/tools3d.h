// Tools, tool directory and tool holders of vq3dbase.
//
// Ownership: a CToolDirectory owns its tools, a CToolHolder owns its places, a
// place only points at its tool. Whenever a tool is freed (replaced or removed
// in its directory, the directory assigned or destroyed, or the tool deleted
// in any other way) every place that holds it is emptied as by
// CToolHolderPlace::SetTool(nullptr), so no place is left pointing at a freed
// tool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model3d/classlib.h"

namespace vq3d {

using RgbColor = std::uint32_t;  // 0x00BBGGRR as the original RGB value
using POSITION = std::size_t;    // iteration position of CToolDirectory; 0 ends

class CToolHolderPlace;

class CTool : public CObject {
 public:
  // Armament type codes of tools and places: a place of type 0 takes every
  // tool but type 4; type 3 goes with every type; type 4 is a driven tool
  // (sets the AWZ flag); types 1 and 2 set a place's vertical flag off / on.
  enum ArmamentType : int {
    kArmamentAny = 0,
    kArmamentHorizontal = 1,
    kArmamentVertical = 2,
    kArmamentUniversal = 3,
    kArmamentDriven = 4,
  };

  // Default texts, exported as data of the library.
  static const char* const kDefaultText1;  // "4999"
  static const char* const kDefaultText2;  // "Leer"
  static const char* const kDefaultText3;  // "Kein Werkzeug"
  static constexpr RgbColor kDefaultColor = 0x800080;
  static constexpr RgbColor kGreyColor = 0x808080;

  CTool();
  // color1 grey (0x808080), color2 0x800080, flag true.
  CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
        unsigned extra);
  // color2 0x800080, flag true.
  CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
        RgbColor color1, unsigned extra);
  CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
        RgbColor color1, RgbColor color2, bool flag, unsigned extra);
  // Copies every value; the copy is held by no place.
  CTool(const CTool& other);
  // Copies every value; the places that hold this tool keep holding it.
  CTool& operator=(const CTool& other);
  // Empties every place that still holds this tool.
  ~CTool() override;

  const CRuntimeClass* GetRuntimeClass() const override;
  void Serialize(CArchive& ar) override;  // does nothing

  // 1 when the tool fits a place of type `place`, else 0.
  virtual int CheckArmament(ArmamentType place) const;

  static const CRuntimeClass classCTool;

  ArmamentType armament = kArmamentAny;
  unsigned number = 0;
  std::string text1;
  std::string text2;
  std::string text3;
  RgbColor color1 = kDefaultColor;
  RgbColor color2 = kDefaultColor;
  bool flag = true;
  unsigned extra = 0;

 private:
  friend class CToolHolderPlace;
  std::vector<CToolHolderPlace*> holders_;  // places that hold this tool
};

// Tool descriptions by name (case-sensitive), iterated in name order.
class CToolDirectory : public CObject {
 public:
  CToolDirectory();
  CToolDirectory(const CToolDirectory& other);             // a copy of every tool
  CToolDirectory& operator=(const CToolDirectory& other);  // frees own tools, copies the other's
  ~CToolDirectory() override;                              // frees every tool

  // Stores `tool` under `name`; the directory owns it from then on. A tool
  // already stored under that name is freed.
  void SetAt(const std::string& name, std::unique_ptr<CTool> tool);
  bool Lookup(const std::string& name, CTool*& tool) const;
  CTool* FindTool(const std::string& name) const;  // null when not stored

  // Iteration: pos = GetStartPosition(); while (pos) GetNextAssoc(pos, name, tool).
  // A position stays safe to use after changes (it counts entries).
  POSITION GetStartPosition() const;
  void GetNextAssoc(POSITION& pos, std::string& name, CTool*& tool) const;
  int GetCount() const;

  bool RemoveKey(const std::string& name);  // frees the tool; false when not stored
  void RemoveAll();                         // frees every tool

 private:
  std::map<std::string, std::unique_ptr<CTool>> tools_;
};

// One place of a tool holder; it points at its tool without owning it.
class CToolHolderPlace : public CObject {
 public:
  explicit CToolHolderPlace(CTool::ArmamentType armament = CTool::kArmamentAny, bool awz = false,
                            bool vertical = false);
  CToolHolderPlace(const CToolHolderPlace& other);             // shares the tool
  CToolHolderPlace& operator=(const CToolHolderPlace& other);  // all four members
  ~CToolHolderPlace() override;

  std::unique_ptr<CToolHolderPlace> Clone() const;  // the tool is shared, not copied

  const CRuntimeClass* GetRuntimeClass() const override;
  void Serialize(CArchive& ar) override;  // does nothing

  // 0 (and no change) when the tool does not fit the place; else stores it,
  // updates the AWZ and vertical flags and returns 1. Null empties the place.
  virtual int SetTool(CTool* tool);
  CTool* GetTool() const;
  CTool::ArmamentType GetArmament() const;
  void SetArmament(CTool::ArmamentType armament);

  bool IsAWZ() const;
  bool AllowAWZ() const;
  bool SetAWZ(bool on);
  bool IsVertical() const;
  bool AllowVertical() const;
  bool SetVertical(bool on);

  static const CRuntimeClass classCToolHolderPlace;

 private:
  friend class CTool;
  void Attach(CTool* tool);  // points at `tool` and registers with it
  void ToolFreed();          // called by the tool's destructor

  CTool::ArmamentType armament_;
  CTool* tool_ = nullptr;
  bool awz_;
  bool vertical_;
};

// A turret or magazine with its places, which it owns.
class CToolHolder : public CObject {
 public:
  enum WorkPositionType : int { kWorkBelow = 0, kWorkAbove = 1 };

  explicit CToolHolder(WorkPositionType workPos = kWorkAbove);
  CToolHolder(const CToolHolder& other);             // clones of the other's places
  CToolHolder& operator=(const CToolHolder& other);  // frees own places, clones the other's
  ~CToolHolder() override;

  const CRuntimeClass* GetRuntimeClass() const override;
  void Serialize(CArchive& ar) override;  // does nothing

  WorkPositionType GetWorkPos() const;
  void SetWorkPos(WorkPositionType workPos);
  bool IsBelowWorking() const;  // work position 0

  void AddPlace(std::unique_ptr<CToolHolderPlace> place);  // a null place is ignored
  CToolHolderPlace* GetPlace(int i) const;                 // null when i < 0 or i >= count
  int GetPlaceCnt() const;
  void RemoveAll();
  // Frees every place; work position 0; then 10 places of type 2 (ten) or six
  // places of the types 2, 1, 2, 1, 2, 1, each empty.
  void SetDefault(bool ten);

  static const CRuntimeClass classCToolHolder;

 private:
  std::vector<std::unique_ptr<CToolHolderPlace>> places_;
  WorkPositionType workPos_;
};

}  // namespace vq3d
