#include "axis_sim/acemu.h"

#include <cstring>
#include <new>

#include "axis_sim/BASE/core/cofactory.h"
#include "axis_sim/BASE/core/covaraccess.h"

namespace acemu {

namespace {
constexpr int kAcReady = 1;
constexpr i32 kAcReadyValue = 0x10001;
}  // namespace

CAcMessage::CAcMessage(u16 code_, i32 value_) : code(code_), length(0), value(value_) {}
CAcMessage::CAcMessage(u16 code_, i32 value_, const std::vector<u8>& data_)
    : code(code_), length(static_cast<u16>(data_.size())), value(value_), data(data_) {}
CAcMessage::CAcMessage(u16 code_, i32 value_, const void* data_, int length_)
    : code(code_), length(0), value(value_) {
  if (!data_ || length_ <= 0) return;
  const u8* bytes = static_cast<const u8*>(data_);
  data.assign(bytes, bytes + length_);
  length = static_cast<u16>(length_);
}
CAcMessage::~CAcMessage() = default;

CACemu::CACemu() = default;

// What is still queued goes with the object.
CACemu::~CACemu() = default;

// Steps as numbered: the base first, since the machine data are found
// through its configuration.
bool CACemu::Setup(const CoConfiguration& cfg, const char* name, const char* target, const char* hostText1,
                   const char* hostText2, CoCommandI* cmd, CoGrafSimCmdI* graf1, CoGrafSimCmdI* graf2,
                   CoDataAccessI* data, CoVarDictionaryI* vars, CoIntlI* intl, CoLogI* log) {
  // 1. The base part.
  SetupBase(cfg, name, target, cmd, graf1, data, vars, intl, log);

  // 2. Graphic host.
  graf1_ = graf1;
  graf2_ = graf2;
  hostText1_ = hostText1 ? hostText1 : "";
  hostText2_ = hostText2 ? hostText2 : "";
  graphicHostMode_ = !hostText1_.empty() || !hostText2_.empty();

  // 3. Keep S and F at a program end: "ON" exactly.
  CoConfiguration instance(cfg, instanceName_);
  char keep[21] = {};
  instance.GetString("KeepSandFatM30", keep, sizeof keep);
  keepSandF_ = std::strcmp(keep, "ON") == 0;

  // 4. and 5. Machine data and the initial state.
  msd_ = SimMachineData{};
  for (IPO_DATA& ipo : ipo_) ipo = IPO_DATA{};
  ReadMSD();
  InitSimulation();

  // 6. With a dictionary: the software limits and the start-up messages.
  if (vars_) {
    for (int c = 0; c < kMaxChannels; ++c) {
      pendingMode_[c] = -1;
      for (int j = 0; j < kSlots; ++j) {
        CoSetVar(vars_, Var(".SwLowLimit"), c, j, msd_.channel[c].swLowLimit[j]);
        CoSetVar(vars_, Var(".SwHighLimit"), c, j, msd_.channel[c].swHighLimit[j]);
      }
    }
    SendInitCommands();
    return true;
  }

  // 7. Without one: a graphic host only hears that the simulation is ready.
  if (graf2_) {
    Queue(kAcReady, kAcReadyValue);
  } else {
    SendInitCommands();
  }
  return true;
}

void CACemu::Close() {
  CAcInterfaceBase::Close();
  acMessages_.clear();
  hostCommands_.clear();
  for (CNcBlockList& blocks : ncBlocks_) blocks.clear();
  hostText1_.clear();
  hostText2_.clear();
  CoFactory::DeleteInstance();
}

void CACemu::Heartbeat() {
  // 1. Host commands, oldest first.
  RunHostCommands();
  // 2. NC blocks, unless the graphic host asks to wait.
  if (!graf2_ || graf2_->Query(instanceName_, 100, 0, 0, 0) == 0) InterpretNCBlocks();
  // 3. and 4. Motion and software limits.
  MotionSimulation();
  CheckSwLimits();
  // 5. Reports.
  SendPositions();
  SendSandF();
  // 6. Delivery.
  if (cmd_ && vars_) BackgroundLoop();
}

bool CACemu::SendACCommand(unsigned code, int value, int length, const u8* data) {
  auto command = std::make_unique<CAcMessage>(static_cast<u16>(code), value, data, length);
  hostCommands_.push_back(std::move(command));
  if (!graphicHostMode_) CAcInterfaceBase::SendACCommand(code, value, length, data);
  return true;
}

bool CACemu::GetExtendedInfo(int selector, int& info1, int&) {
  if (selector != 0) return false;
  info1 = 0;
  return true;
}

AcEmuType CACemu::GetSimulationType() { return kAcEmuSimulated; }

}  // namespace acemu

acemu::AcInterfaceII* CreateAcInstance() { return new (std::nothrow) acemu::CACemu(); }
