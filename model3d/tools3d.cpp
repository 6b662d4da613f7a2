/*
 * Implements tools, a name-keyed directory that owns them, and holders that own places pointing at
 * tools. Each tool keeps a list of the places that point at it. A place registers and unregisters
 * itself through Attach whenever its tool changes, is copied or is destroyed, and a tool's
 * destructor clears every place still listed. So removing or replacing a tool in the directory
 * empties the places holding it. SetTool consults CheckArmament before a place accepts a tool, and
 * the tool's type then drives the place's AWZ and vertical flags.
 */
#include "model3d/tools3d.h"

#include <algorithm>
#include <utility>

namespace vq3d {

// ---- CTool ----

const char* const CTool::kDefaultText1 = "4999";
const char* const CTool::kDefaultText2 = "Leer";
const char* const CTool::kDefaultText3 = "Kein Werkzeug";

namespace {
// Factory functions that let the runtime class records create a default-built object of each type.
CObject* CreateTool() { return new CTool(); }
CObject* CreateToolHolderPlace() { return new CToolHolderPlace(); }
CObject* CreateToolHolder() { return new CToolHolder(); }
}  // namespace

// Each record gives the class name, its size, the value 1, its factory and CObject as base;
// GetRuntimeClass returns the address of these records.
const CRuntimeClass CTool::classCTool = {"CTool", sizeof(CTool), 1, &CreateTool, &CObject::classCObject};
const CRuntimeClass CToolHolderPlace::classCToolHolderPlace = {
    "CToolHolderPlace", sizeof(CToolHolderPlace), 1, &CreateToolHolderPlace, &CObject::classCObject};
const CRuntimeClass CToolHolder::classCToolHolder = {"CToolHolder", sizeof(CToolHolder), 1, &CreateToolHolder,
                                                     &CObject::classCObject};

// The texts come from the constants and everything else from the member initializers, so both
// colors are 0x800080, unlike the six-argument constructor, which makes color1 grey.
CTool::CTool() : text1(kDefaultText1), text2(kDefaultText2), text3(kDefaultText3) {}

CTool::CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
             unsigned extra)
    : CTool(armament, number, std::move(text1), std::move(text2), std::move(text3), kGreyColor, kDefaultColor,
            true, extra) {}

CTool::CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
             RgbColor color1, unsigned extra)
    : CTool(armament, number, std::move(text1), std::move(text2), std::move(text3), color1, kDefaultColor, true,
            extra) {}

CTool::CTool(ArmamentType armament, unsigned number, std::string text1, std::string text2, std::string text3,
             RgbColor color1, RgbColor color2, bool flag, unsigned extra)
    : armament(armament),
      number(number),
      text1(std::move(text1)),
      text2(std::move(text2)),
      text3(std::move(text3)),
      color1(color1),
      color2(color2),
      flag(flag),
      extra(extra) {}

CTool::CTool(const CTool& other)
    : CObject(other),
      armament(other.armament),
      number(other.number),
      text1(other.text1),
      text2(other.text2),
      text3(other.text3),
      color1(other.color1),
      color2(other.color2),
      flag(other.flag),
      extra(other.extra) {}

CTool& CTool::operator=(const CTool& other) {
  if (this == &other) return *this;
  armament = other.armament;
  number = other.number;
  text1 = other.text1;
  text2 = other.text2;
  text3 = other.text3;
  color1 = other.color1;
  color2 = other.color2;
  flag = other.flag;
  extra = other.extra;
  return *this;
}

CTool::~CTool() {
  // The list is moved into a local vector first, so holders_ is already empty while each place is
  // told; ToolFreed clears the place's pointer and both flags without unregistering.
  std::vector<CToolHolderPlace*> holders;
  holders.swap(holders_);
  for (CToolHolderPlace* place : holders) place->ToolFreed();
}

const CRuntimeClass* CTool::GetRuntimeClass() const { return &classCTool; }
void CTool::Serialize(CArchive&) {}

// A tool fits when the types match, when either side is universal (3), or when the place is type 0
// and the tool is not driven (4). Example: place 0 with tool 2 gives 1, place 0 with tool 4 gives
// 0, place 1 with tool 2 gives 0.
int CTool::CheckArmament(ArmamentType place) const {
  const ArmamentType t = armament;
  const bool fits = place == t || place == kArmamentUniversal || t == kArmamentUniversal ||
                    (place == kArmamentAny && t != kArmamentDriven);
  return fits ? 1 : 0;
}

// ---- CToolDirectory ----

CToolDirectory::CToolDirectory() = default;

CToolDirectory::CToolDirectory(const CToolDirectory& other) : CObject(other) {
  // Each tool is deep-copied and a null entry stays null; no place points at the copies.
  for (const auto& [name, tool] : other.tools_) tools_.emplace(name, tool ? std::make_unique<CTool>(*tool) : nullptr);
}

CToolDirectory& CToolDirectory::operator=(const CToolDirectory& other) {
  if (this == &other) return *this;
  // Copy first so that nothing of the other directory is touched after our
  // own tools are freed.
  std::map<std::string, std::unique_ptr<CTool>> copy;
  for (const auto& [name, tool] : other.tools_) copy.emplace(name, tool ? std::make_unique<CTool>(*tool) : nullptr);
  // Clearing frees the old tools, whose destructors empty every place that held them, before the
  // copies move in.
  tools_.clear();
  tools_ = std::move(copy);
  return *this;
}

CToolDirectory::~CToolDirectory() = default;

void CToolDirectory::SetAt(const std::string& name, std::unique_ptr<CTool> tool) {
  auto it = tools_.find(name);
  if (it == tools_.end()) {
    tools_.emplace(name, std::move(tool));
    return;
  }
  // Without the release, the parameter would delete the stored tool when it goes out of scope, and
  // the entry would point at freed memory.
  if (it->second.get() == tool.get()) {
    // The very tool stored there already: keep the one owner.
    (void)tool.release();
    return;
  }
  // Take the old tool out before freeing it, so that the entry never points
  // at a freed tool, even while the tool's destructor empties its places.
  std::unique_ptr<CTool> old = std::exchange(it->second, std::move(tool));
  old.reset();
}

bool CToolDirectory::Lookup(const std::string& name, CTool*& tool) const {
  auto it = tools_.find(name);
  if (it == tools_.end()) {
    tool = nullptr;
    return false;
  }
  tool = it->second.get();
  return true;
}

CTool* CToolDirectory::FindTool(const std::string& name) const {
  CTool* tool = nullptr;
  Lookup(name, tool);
  return tool;
}

// Positions are 1-based entry counts in name order and 0 means the end, so an empty directory
// starts at 0.
POSITION CToolDirectory::GetStartPosition() const { return tools_.empty() ? 0 : 1; }

void CToolDirectory::GetNextAssoc(POSITION& pos, std::string& name, CTool*& tool) const {
  // A position past the current size, as after removals, ends the iteration with the outputs
  // cleared.
  if (pos == 0 || pos > tools_.size()) {
    pos = 0;
    name.clear();
    tool = nullptr;
    return;
  }
  // std::next walks the map from its start, so each step is linear in the position. Example with
  // three tools: 1 yields the first and sets 2, and 3 yields the third and sets 0.
  auto it = std::next(tools_.begin(), static_cast<std::ptrdiff_t>(pos - 1));
  name = it->first;
  tool = it->second.get();
  pos = pos < tools_.size() ? pos + 1 : 0;
}

int CToolDirectory::GetCount() const { return static_cast<int>(tools_.size()); }

bool CToolDirectory::RemoveKey(const std::string& name) {
  auto it = tools_.find(name);
  if (it == tools_.end()) return false;
  // The entry is erased before the tool is freed, so the map no longer holds it while its
  // destructor empties places.
  std::unique_ptr<CTool> old = std::move(it->second);
  tools_.erase(it);
  old.reset();
  return true;
}

void CToolDirectory::RemoveAll() {
  std::map<std::string, std::unique_ptr<CTool>> old;
  // Swapping first leaves tools_ empty while the old tools are destroyed.
  old.swap(tools_);
  old.clear();
}

// ---- CToolHolderPlace ----

CToolHolderPlace::CToolHolderPlace(CTool::ArmamentType armament, bool awz, bool vertical)
    : armament_(armament), awz_(awz), vertical_(vertical) {}

CToolHolderPlace::CToolHolderPlace(const CToolHolderPlace& other)
    : CObject(other), armament_(other.armament_), awz_(other.awz_), vertical_(other.vertical_) {
  // Registering with the shared tool puts the copy in that tool's list as well, so freeing the
  // tool also empties the copy.
  Attach(other.tool_);
}

CToolHolderPlace& CToolHolderPlace::operator=(const CToolHolderPlace& other) {
  if (this == &other) return *this;
  armament_ = other.armament_;
  Attach(other.tool_);
  awz_ = other.awz_;
  vertical_ = other.vertical_;
  return *this;
}

// Unregisters from the tool, so the tool's destructor does not reach this place later.
CToolHolderPlace::~CToolHolderPlace() { Attach(nullptr); }

std::unique_ptr<CToolHolderPlace> CToolHolderPlace::Clone() const {
  return std::make_unique<CToolHolderPlace>(*this);
}

void CToolHolderPlace::Attach(CTool* tool) {
  // The early return keeps a place from being listed twice in the same tool's list.
  if (tool == tool_) return;
  if (tool_ != nullptr) {
    auto& list = tool_->holders_;
    // Removes this place from the old tool's list before it points elsewhere.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  tool_ = tool;
  if (tool_ != nullptr) tool_->holders_.push_back(this);
}

void CToolHolderPlace::ToolFreed() {
  tool_ = nullptr;
  awz_ = false;
  vertical_ = false;
}

const CRuntimeClass* CToolHolderPlace::GetRuntimeClass() const { return &classCToolHolderPlace; }
void CToolHolderPlace::Serialize(CArchive&) {}

int CToolHolderPlace::SetTool(CTool* tool) {
  // A tool that does not fit leaves the place unchanged and returns 0; null skips the check.
  if (tool != nullptr && tool->CheckArmament(armament_) == 0) return 0;
  Attach(tool);
  if (tool == nullptr) {
    vertical_ = false;
    awz_ = false;
    return 1;
  }
  const CTool::ArmamentType t = tool->armament;
  // Horizontal clears and vertical sets the vertical flag, and other types leave it as it is.
  // Driven sets AWZ, universal keeps it, and every other type clears it. Example: a universal tool
  // keeps both flags as they were.
  if (t == CTool::kArmamentHorizontal) vertical_ = false;
  if (t == CTool::kArmamentVertical) vertical_ = true;
  if (t == CTool::kArmamentDriven) {
    awz_ = true;
  } else if (t != CTool::kArmamentUniversal) {
    awz_ = false;
  }
  return 1;
}

CTool* CToolHolderPlace::GetTool() const { return tool_; }
CTool::ArmamentType CToolHolderPlace::GetArmament() const { return armament_; }
void CToolHolderPlace::SetArmament(CTool::ArmamentType armament) { armament_ = armament; }

bool CToolHolderPlace::IsAWZ() const { return awz_; }

// AWZ can only be switched on a universal place that holds a universal or driven tool.
bool CToolHolderPlace::AllowAWZ() const {
  return tool_ != nullptr && armament_ == CTool::kArmamentUniversal &&
         (tool_->armament == CTool::kArmamentUniversal || tool_->armament == CTool::kArmamentDriven);
}

bool CToolHolderPlace::SetAWZ(bool on) {
  if (!AllowAWZ()) return false;
  // A driven tool cannot have AWZ switched off.
  if (!on && tool_->armament == CTool::kArmamentDriven) return false;
  awz_ = on;
  return true;
}

bool CToolHolderPlace::IsVertical() const { return vertical_; }
// The vertical flag can only change while AWZ is on.
bool CToolHolderPlace::AllowVertical() const { return awz_; }

bool CToolHolderPlace::SetVertical(bool on) {
  if (!AllowVertical()) return false;
  vertical_ = on;
  return true;
}

// ---- CToolHolder ----

CToolHolder::CToolHolder(WorkPositionType workPos) : workPos_(workPos) {}

CToolHolder::CToolHolder(const CToolHolder& other) : CObject(other), workPos_(other.workPos_) {
  places_.reserve(other.places_.size());
  // Clones share the other's tools, so each cloned place registers with the same tool.
  for (const auto& place : other.places_) places_.push_back(place->Clone());
}

CToolHolder& CToolHolder::operator=(const CToolHolder& other) {
  if (this == &other) return *this;
  // The clones are built before places_ is replaced; the replaced places unregister from their
  // tools in their destructors.
  std::vector<std::unique_ptr<CToolHolderPlace>> copy;
  copy.reserve(other.places_.size());
  for (const auto& place : other.places_) copy.push_back(place->Clone());
  places_ = std::move(copy);
  workPos_ = other.workPos_;
  return *this;
}

CToolHolder::~CToolHolder() = default;

const CRuntimeClass* CToolHolder::GetRuntimeClass() const { return &classCToolHolder; }
void CToolHolder::Serialize(CArchive&) {}

CToolHolder::WorkPositionType CToolHolder::GetWorkPos() const { return workPos_; }
void CToolHolder::SetWorkPos(WorkPositionType workPos) { workPos_ = workPos; }
bool CToolHolder::IsBelowWorking() const { return workPos_ == kWorkBelow; }

void CToolHolder::AddPlace(std::unique_ptr<CToolHolderPlace> place) {
  if (place) places_.push_back(std::move(place));
}

CToolHolderPlace* CToolHolder::GetPlace(int i) const {
  // Bounds are checked against the signed count, so a negative index returns null instead of
  // wrapping.
  if (i < 0 || i >= GetPlaceCnt()) return nullptr;
  return places_[static_cast<std::size_t>(i)].get();
}

int CToolHolder::GetPlaceCnt() const { return static_cast<int>(places_.size()); }

void CToolHolder::RemoveAll() { places_.clear(); }

// Clearing first destroys the old places, which unregister from their tools; the new places start
// empty with both flags off.
void CToolHolder::SetDefault(bool ten) {
  places_.clear();
  workPos_ = kWorkBelow;
  if (ten) {
    for (int i = 0; i < 10; ++i) places_.push_back(std::make_unique<CToolHolderPlace>(CTool::kArmamentVertical));
  } else {
    static constexpr CTool::ArmamentType kSix[] = {CTool::kArmamentVertical,   CTool::kArmamentHorizontal,
                                                   CTool::kArmamentVertical,   CTool::kArmamentHorizontal,
                                                   CTool::kArmamentVertical,   CTool::kArmamentHorizontal};
    for (CTool::ArmamentType t : kSix) places_.push_back(std::make_unique<CToolHolderPlace>(t));
  }
}

}  // namespace vq3d
