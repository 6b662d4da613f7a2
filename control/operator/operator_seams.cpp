#include "control/operator/operator_seams.h"

u8 g_radioGroups[12];
u16 g_pendingValues[6];
char g_inputLine[82];
f64 g_inputValue = 9e17;
char g_programLetter = 0;
char g_programFilePrefix = 0;

void ed_Close() {}
void sk_RestoreParameters() {}

i32 ed_Init() { return 1; }
void key_Pump() {}
void key_TranslatePcKey(u32, u32, u32) {}
u16 g_keyState = 0;
u32 g_pcShiftDown = 0;
u32 g_pcCtrlDown = 0;
u32 g_pcAltDown = 0;

void key_PostCommand(u16, const u8*) {}
void key_SetShift(u8) {}
u8 g_inputError = 0;
u8 g_toolEntryFlags = 0;
char g_inputAddress[16];
bool scr_IsSingleLetterEnter(u8) { return false; }
void dir_ReadProgramList(const char*, u8) {}
void dir_ShowProgramList() {}
i32 ed_RunEditorElement(const u8*, u8) { return 0; }
u8 ed_LatchedError() { return 0; }
void ed_ClearProgramBufferName() {}
char g_mdiDisplayLine[kMdiDisplayLine + 1];
u8 g_lmBlockOpen = 0;
