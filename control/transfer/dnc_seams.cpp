// Stand-ins for the DNC command interpreter, the machine-command sequences
// and the data transfer until they land: every command is left unanswered,
// nothing is sent to the PLC, no data file is ever open.
#include "control/transfer/dnc.h"

void dnc_ExecuteCommand(DncFrame&) {}
void dnc_AnswerRefusedCommand() {}
void dnc_SendPlcMode(u8) {}
void dnc_SendPlcAccessory(const u8*) {}
void dnc_SyncPlcMode() {}
void dnc_StepMachineCommand(const DncFrame*) {}
u8 dnc_SendDataPackets(const DncFrame*) { return 1; }
u8 dnc_ReceiveDataPacket(const DncFrame&) { return 1; }
u8 dnc_OpenDataFile(u16, bool) { return 2; }
void dnc_CloseDataFile() {}
void dnc_FreeRequestCopy() {}
void dnc_DiscardReceivedFile() {}
i16 dnc_DataKindOf(const u8*, u16) { return DNC_DATA_NONE; }
i32 dnc_NextProgramRequest() { return -1; }
u32 dnc_BuildToolRecord(u8*) { return 0; }
u8 dnc_StoreToolValue(u8, u8, f32) { return 3; }
u32 dnc_BuildZeroOffsetRecord(u8*) { return 0; }
i32 dnc_FindOffsetSlotByCode(u8) { return -1; }
