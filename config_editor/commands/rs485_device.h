// The bus device table of the general machine data: which of the 32 module
// addresses are real devices, each channel's axis controller and PLC, and
// the modules that must answer when the bus starts. Addresses 0-15 are axis
// controllers, 16-31 PLCs.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/sys/types.h"

class CVardoDoc;
class CVardoView;
class QWidget;

inline constexpr int kDeviceChannels = 3;
inline constexpr int kMustAnswerSize = 33;
inline constexpr u8 kNoDevice = 255;

class CCmdRS485Device {
 public:
  CCmdRS485Device(std::string entrySection, CVardoDoc* document, CVardoView* view);

  // Reads the table from $AMSD of the document.
  void LoadDeviceTable();
  // One line per real device ("kind\t\tnumber"), or the no-device text.
  std::vector<std::string> DeviceLines() const;
  bool HasRealDevice() const { return mask_ != 0xFFFFFFFFu; }
  // A chosen device becomes real and the device of the channel's kind.
  void AddDevice(int address, int channel);
  // The device becomes emulated and no channel's device any more.
  void RemoveDevice(int address);
  // The must-answer list and the PLC list follow the real devices.
  void SyncModuleList();
  // Writes L0, B1-B9 and B32-B64 of $AMSD through the document.
  void SaveDeviceTable();
  // OK: sync, save.
  void OnOK();

  // The dialog; 1 OK (the table was written), 2 Cancel (nothing written).
  int DoModal(QWidget* parent = nullptr);

  u32 Mask() const { return mask_; }
  u8 ChannelCount() const { return channelCount_; }
  u8 AxisController(int channel) const { return axis_[channel]; }
  u8 Plc(int channel) const { return plc_[channel]; }
  const std::array<u8, kDeviceChannels>& PlcList() const { return plcList_; }
  const std::array<u8, kMustAnswerSize>& MustAnswer() const { return mustAnswer_; }

 private:
  std::string Read(const std::string& address) const;
  void Write(const std::string& address, const std::string& value);
  int Channels() const { return channelCount_ < kDeviceChannels ? channelCount_ : kDeviceChannels; }

  CVardoDoc* document_;
  CVardoView* view_;
  std::string entrySection_;
  u32 mask_ = 0xFFFFFFFFu;  // bit set: emulated
  u8 channelCount_ = 1;
  std::array<u8, kDeviceChannels> axis_{kNoDevice, kNoDevice, kNoDevice};
  std::array<u8, kDeviceChannels> plc_{kNoDevice, kNoDevice, kNoDevice};
  std::array<u8, kDeviceChannels> plcList_{kNoDevice, kNoDevice, kNoDevice};
  std::array<u8, kMustAnswerSize> mustAnswer_;
};

// The choice of the add dialog: its three combo texts checked in order.
struct DeviceChoice {
  int warning = 0;     // 0, or the warning of the first failed check
  int focus = 0;       // control of that check: 1063 kind, 1062 number, 1064 channel
  int address = 0;
  int channel = 0;     // 0-based
};
DeviceChoice CheckDeviceChoice(u32 freeMask, const std::string& kind, const std::string& number,
                               const std::string& channel, bool channelEnabled);

// The add dialog: 1 OK with `choice` filled, 2 Cancel.
int RunDeviceAddDialog(u32 freeMask, u8 channelCount, DeviceChoice& choice, QWidget* parent);
