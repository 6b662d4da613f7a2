// Neighbours of the operator functions whose owners have not landed yet;
// operator_seams.cpp holds minimal stand-ins.
#pragma once
#include "platform/sys/types.h"
// The shell reaches sk_LoadControlDefinitions and sk_FreeControlDefinitions
// through this header.
#include "control/operator/control_definitions.h"
// Menu engine and dispatcher state that the neighbours use.
#include "control/operator/menu_engine.h"
#include "control/operator/softkey_dispatch.h"

// Saves the program buffer and frees the editor's line lists.
void ed_Close();

// Restores the soft-key parameters saved by the cycle pages.
void sk_RestoreParameters();

extern u8 g_radioGroups[12];

// Operator input state set up by the definition loader.
extern u16 g_pendingValues[6];  // S, T, H, M and their extra bytes; 0xFFFF none
extern char g_inputLine[82];
extern f64 g_inputValue;        // 9e17 = no value
extern char g_programLetter;
extern char g_programFilePrefix;

// Calls of the shell's start-up and control cycle.
// Prepares the editor buffers; 0 after leaving a message in g_msgBuffer.
i32 ed_Init();
// Turns one key of the key queue into an operator action.
void key_Pump();
// Translates the main window's key and mouse messages into key codes.
void key_TranslatePcKey(u32 message, u32 wParam, u32 lParam);
extern u16 g_keyState;  // the key of this cycle
// Modifier states of the PC key translation.
extern u32 g_pcShiftDown;
extern u32 g_pcCtrlDown;
extern u32 g_pcAltDown;

// Key dispatch and command posting: the payload is [length][data].
constexpr u16 MSG_JOG = 513;
constexpr u16 CMD_SELECT_PROGRAM = 561;
constexpr u16 CMD_SHOW_NEXT_LINE = 563;
constexpr u16 CMD_SHOW_PREVIOUS_LINE = 564;
inline constexpr u8 kEmptyPayload[1] = {0};
void key_PostCommand(u16 code, const u8* payload);
// Machine keyboard shift: 1 = the first character of the keys.
void key_SetShift(u8 shift);

// Operator input line.
extern u8 g_inputError;       // input message shown in the message line, 0 none
extern u8 g_toolEntryFlags;   // tool-offset entry of operating mode 0
extern char g_inputAddress[16];
// True when the input line holds only `letter` and Enter was pressed.
bool scr_IsSingleLetterEnter(u8 letter);

// Program directory.
void dir_ReadProgramList(const char* pattern, u8 mode);
void dir_ShowProgramList();

// Program and MDI editor elements (field opcode 205): 0, a positive input
// message or a negative error; the latched error bits of the editor; the
// program buffer forgets its name.
i32 ed_RunEditorElement(const u8* element, u8 full);
u8 ed_LatchedError();
void ed_ClearProgramBufferName();
constexpr u32 kMdiDisplayLine = 250;
extern char g_mdiDisplayLine[kMdiDisplayLine + 1];
extern u8 g_lmBlockOpen;  // line-mode block input
