#include "axis_sim/ac_interface_base.h"

namespace acemu {

namespace {
constexpr int kHostTextBase = 900000;
}

std::string CAcInterfaceBase::GetMessageText(int number) {
  if (number >= 6000 && number <= 6999) return GetPlcAlarmText(static_cast<unsigned>(number - 6000));
  if (number >= 7000 && number <= 7999) return GetPlcMessageText(static_cast<unsigned>(number - 7000));
  const char* text = intl_ ? intl_->GetText(number + kHostTextBase) : nullptr;
  return text ? text : "";
}

}  // namespace acemu
