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
extern char g_inputLine[82];
extern f64 g_inputValue;        // 9e17 = no value
extern char g_programLetter;
extern char g_programFilePrefix;

// Calls of the shell's start-up and control cycle.
// Prepares the editor buffers; 0 after leaving a message in g_msgBuffer.
i32 ed_Init();
// Key pump, dispatch and translation.
#include "control/operator/keys.h"

// Operator input line and its acceptance: edits `line` (at most `max`
// characters) with g_keyState; takes the typed value.
void key_EditInputLine(char* line, u32 max);
void key_AcceptInput();
// Program editor: saves the program buffer when it was changed.
void ed_SaveProgram();
// MDI input: the operator's MDI list as the program source of the channel;
// with `cut` every line ends at its last block-end character.
extern u8 g_mdiInputActive;
extern u8 g_mdiChanged;
extern u8 g_edGMenuActive;  // the line input opened the menu of a typed G word
void mdi_UseListAsProgram(bool cut);

// Classroom network: station state and the calls the keys make
// (net_WriteMailslot is in control/transfer/transfer_seams.h).
extern u8 g_netSending;         // a classroom file transfer is being sent
extern u8 g_netKeyForwarding;
extern u8 g_netKeyMonitoring;
extern u8 g_netKeysEnabled;     // 1 outside the classroom
extern u8 g_mirrorRecording;
extern u8 g_netObserving;
extern u8 g_netRemoteDisplay;
bool net_FocusOnMainWindow();
bool net_FocusOnObservedWindow();
void net_AddKeyToHistory(u16 event, const char* label1, const char* label2);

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
// Frees the program editor's lines and resets the buffer's line pointers.
void ed_FreeLines();
constexpr u32 kMdiDisplayLine = 250;
extern char g_mdiDisplayLine[kMdiDisplayLine + 1];
extern u8 g_lmBlockOpen;  // line-mode block input
