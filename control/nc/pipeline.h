// The channel pipeline: block queues, the chain that links them, and the
// interpreter initialisation before each program start.
#pragma once
#include "control/shell/channel_data.h"

constexpr u8 kQueueLimit = 5;
constexpr u8 kCompensationQueueLimit = 15;
constexpr f64 kCycleParamUnset = 9999.0;

void nc_RunChannelPipelines();
BlockQueueNode* nc_QueuePop(BlockQueue* queue);
void nc_QueuePush(BlockQueue* queue, BlockQueueNode* node);
void nc_QueueSentBlock(ChannelRecord* ch, SentBlockNode* node);
BlockQueue* nc_QueueInsertAtHead(BlockQueue* a, BlockQueue* b, u8 limit);
void nc_QueueUnlink(BlockQueue* queue);
void nc_InitChannelInterpreter();
void nc_ResetCycleParameters();

// Frees the node and its list.
void nc_FreeNode(BlockQueueNode* node);
