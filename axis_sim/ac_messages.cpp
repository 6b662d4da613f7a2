// The AC message queue: messages leave oldest first, to the decoder during a
// heartbeat (BackgroundLoop) or to the host through GetACCommand.
#include <cstring>

#include "axis_sim/acemu.h"

namespace acemu {

namespace {

constexpr u16 kCodeHostEvent = 28;
constexpr int kEventHost = 9;
constexpr int kErrorBadChannel = 1001;
constexpr int kErrorOutOfOrder = 1006;

bool ChannelCoded(u16 code) { return code >= 0x800 && code <= 0xFFF; }
bool AcError(u16 code) { return code >= 0x7000 && code <= 0x7FFE; }

}  // namespace

void CACemu::Queue(u16 code, i32 value, const void* data, int length) {
  acMessages_.push_back(std::make_unique<CAcMessage>(code, value, data, length));
}

void CACemu::SendError(int code, int detail) {
  Queue(static_cast<u16>(code), static_cast<i16>(detail));
}

const ACPC_MESSAGE* CACemu::ReceiveACCommand() {
  if (acMessages_.empty()) return nullptr;
  const CAcMessage& head = *acMessages_.front();
  current_.code = head.code;
  current_.length = static_cast<u16>(std::min<size_t>(head.data.size(), kAcMessageDataSize));
  current_.value = head.value;
  if (current_.length > 0) std::memcpy(current_.data, head.data.data(), current_.length);
  return &current_;
}

void CACemu::ReturnACBuffer(const ACPC_MESSAGE* message, int channel) {
  bool inOrder = !acMessages_.empty() && message && acMessages_.front()->code == message->code;
  if (!acMessages_.empty()) acMessages_.pop_front();
  if (!inOrder) ReportAcError(kErrorOutOfOrder, 0, channel);
}

bool CACemu::GetACCommand(unsigned& code, int& value, int& length, u8* data, int capacity) {
  const ACPC_MESSAGE* m = ReceiveACCommand();
  if (!m) return false;
  if (ChannelCoded(m->code) && (m->value & 0xFFFF) >= kMaxChannels) {
    ReportAcError(kErrorBadChannel, 0, 0);
    ReturnACBuffer(m, 0);
    return false;
  }
  if (m->length > 0 && (!data || m->length > capacity)) {
    length = m->length;
    return false;
  }
  code = m->code;
  value = m->value;
  length = m->length;
  if (m->length > 0) std::memcpy(data, m->data, m->length);
  ReturnACBuffer(m, ChannelCoded(m->code) ? m->value & 0xFFFF : 0);
  return true;
}

void CACemu::BackgroundLoop() {
  while (const ACPC_MESSAGE* m = ReceiveACCommand()) {
    // 1. The channel.
    int channel = 0;
    if (ChannelCoded(m->code)) {
      channel = m->value & 0xFFFF;
      if (channel >= kMaxChannels) {
        ReportAcError(kErrorBadChannel, 0, 0);
        ReturnACBuffer(m, 0);
        continue;
      }
    }
    // 2. and 3. An event for the host, or the decoder; AC errors it does not
    // handle become alarms.
    if (m->code == kCodeHostEvent) {
      cmd_->PostEvent(instanceName_, "", kEventHost, 0, 0);
    } else if (!PublishAcMessage(*m, channel) && AcError(m->code)) {
      ReportAcError(m->code, m->value, channel);
    }
    // 4. Done with it.
    ReturnACBuffer(m, channel);
  }
  messagePending_ = 0;
}

// One 0x802 per channel with an 18-byte record per slot that moves or moved
// since the last report; rotary slots 10-13 in thousandths.
void CACemu::SendPositions() {
  constexpr int kRecord = 18;
  for (int c = 0; c < channelCount_; ++c) {
    IPO_DATA& ipo = ipo_[c];
    u32 slots = ipo.movingPositive | ipo.movingNegative | ipo.movedMask;
    if (slots == 0) continue;
    u8 data[kSlots * kRecord];
    int length = 0;
    for (int j = 0; j < kSlots; ++j) {
      if (!(slots & (1u << j))) continue;
      double scale = j >= 10 && j <= 13 ? 1000.0 : 1.0;
      u8* r = data + length;
      r[0] = static_cast<u8>(j);
      r[1] = static_cast<u8>(ipo.movingPositive & (1u << j) ? 1 : ipo.movingNegative & (1u << j) ? -1 : 0);
      plat::PutF64(r + 2, ipo.actual[j] * scale);
      plat::PutF64(r + 10, (ipo.target[j] - ipo.actual[j]) * scale);
      length += kRecord;
    }
    Queue(0x802, c, data, length);
    ipo.movedMask = 0;
  }
}

}  // namespace acemu
