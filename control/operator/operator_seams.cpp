#include "control/operator/operator_seams.h"

u8 g_radioGroups[12];
char g_inputLine[82];
f64 g_inputValue = 9e17;
char g_programLetter = 0;
char g_programFilePrefix = 0;

void ed_Close() {}
void sk_RestoreParameters() {}

i32 ed_Init() { return 1; }
void key_EditInputLine(char*, u32) {}
void key_AcceptInput() {}
void ed_SaveProgram() {}
u8 g_mdiInputActive = 0;
u8 g_mdiChanged = 0;
u8 g_edGMenuActive = 0;
void mdi_UseListAsProgram(bool) {}
u8 g_netSending = 0;
u8 g_netKeyForwarding = 0;
u8 g_netKeyMonitoring = 0;
u8 g_netKeysEnabled = 1;
u8 g_mirrorRecording = 0;
u8 g_netObserving = 0;
u8 g_netRemoteDisplay = 0;
bool net_FocusOnMainWindow() { return true; }
bool net_FocusOnObservedWindow() { return false; }
void net_AddKeyToHistory(u16, const char*, const char*) {}
u8 g_inputError = 0;
u8 g_toolEntryFlags = 0;
char g_inputAddress[16];
void ed_FreeLines() {}
void dir_ReadProgramList(const char*, u8) {}
void dir_ShowProgramList() {}
i32 ed_RunEditorElement(const u8*, u8) { return 0; }
u8 ed_LatchedError() { return 0; }
void ed_ClearProgramBufferName() {}
char g_mdiDisplayLine[kMdiDisplayLine + 1];
u8 g_lmBlockOpen = 0;
