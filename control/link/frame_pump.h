// The frame pump: sends the per-channel queues of frames for the axis
// controller and the PLC under the axis controller's buffer count and the
// handshake words of the channel.
#pragma once
#include "control/shell/byte_ring.h"
#include "platform/sys/types.h"

// Handshake bits of requestFlags and pendingAckFlags.
constexpr u16 HS_PLC_FRAME = 0x0001, HS_AC_INTERRUPT = 0x0002, HS_PLC_RESET = 0x0004;
constexpr u16 HS_AC_RESET = 0x0008, HS_WAIT_BUFFER = 0x0010, HS_RESYNC = 0x0020;
constexpr u16 HS_WAIT_ALL_FREE = 0x0100, HS_WAIT_PLC_BLOCK = 0x0200;

constexpr u8 AC_BUFFERS = 6;
constexpr u16 ALARM_BUFFER_COUNT = 1;

// Queue entry: [u16 handshake bits][ModuleFrame].
namespace qentry {
constexpr u32 kHandshake = 0, kFrame = 2, kDest = 3, kLetter = 5, kFirstData = 6;
}  // namespace qentry

// A second header over g_acAckQueue's buffer through which kept frames are
// sent again without removing them.
extern ByteRing g_acReplayQueue[kChannelCount];
// Sequence byte of the last finished block.
extern u8 g_acBlockSeqDone[kChannelCount];
// Block frames sent in single-block mode since the last block marker.
extern u8 g_acSentBlockFrames[kChannelCount];

void link_SendPendingFrames();
void link_SendResyncId(u8 channel);
int link_DropAckedFrames(u8 channel);
u8 link_NextBlockSeq(ByteRing queue);
u8 link_PeekNextBlockSeq(ByteRing queue);

// Answers of the axis controller for the kernel channel: 504 and 503.
void link_HandleBufferRelease(u8 count);
void link_HandleAcResetAck(u8 letter);
// Message 502 'B': single block on or off for the kernel channel.
void link_ToggleSingleBlock();
// Message 537: the PLC's sub-frames for the axis controller.
void link_QueueAcSubFrames(const u8* data, u16 length);

void link_ResetPumpForTest();
