/*
 * Defines the operator state that the editor, the input line, MDI and the classroom network share.
 * g_inputValue starts at 9e17, the mark for no value; the other variables start at zero.
 */
#include "control/operator/operator_seams.h"

u8 g_radioGroups[12];
u8 g_view3dOpened = 0;
char g_inputLine[82];
f64 g_inputValue = 9e17;
char g_programLetter = 0;
char g_programFilePrefix = 0;

void key_SetInputClass(u8, u16, u8, const char*) {}
u8 g_mdiChanged = 0;
u8 g_edGMenuActive = 0;
char g_edCopyTargetLine[40];
u16 g_edCopyTargetNumber = 0;
u8 g_programRenameArmed = 0;
u8 g_edTookKey = 0;
i32 g_edLastBlockNumber = 0;
u8 g_edProgramLevel = 0;
u8 g_netSending = 0;
u8 g_netKeyForwarding = 0;
u8 g_netKeyMonitoring = 0;
u8 g_inputError = 0;
u8 g_toolEntryFlags = 0;
char g_inputAddress[16];
char g_inputGuidance[80];
char g_mdiDisplayLine[kMdiDisplayLine + 1];
u8 g_lmBlockOpen = 0;

u8 g_mdiBlockHeld = 0;
u8 g_backspaceOnN = 0;
u8 g_backspaceOnO = 0;
