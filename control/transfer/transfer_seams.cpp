/*
 * Defines the shared data input/output state: the item selection starts at -1, all else at zero.
 */
#include "control/transfer/transfer_seams.h"

i16 g_dioItemSelection = -1;
u8 g_dioStartFlag = 0;
u8 g_dioTransferState = 0;
char g_dioTransferName[kDioTransferNameSize];

