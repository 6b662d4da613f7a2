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

// Restores the soft-key parameters saved by the cycle pages.
#include "control/operator/cycle_softkeys.h"

extern u8 g_radioGroups[12];

// The graphics functions opened the 3D view for the simulation.
extern u8 g_view3dOpened;

// Operator input state set up by the definition loader.
extern char g_inputLine[82];
extern f64 g_inputValue;        // 9e17 = no value
extern char g_programLetter;
extern char g_programFilePrefix;

// The program editor: buffers, start-up (ed_Init) and exit (ed_Close).
#include "control/operator/editor.h"
// Key pump, dispatch and translation.
#include "control/operator/keys.h"

// Operator input line and its acceptance.
#include "control/operator/input_line.h"
// The input line takes input of class `inputClass` for the field with the
// cursor: the field's format, mode and label ("" the page's standard label).
void key_SetInputClass(u8 inputClass, u16 format, u8 mode, const char* label);
// MDI input: the operator's MDI list as the program source of the channel;
// with `cut` every line ends at its last block-end character.
extern u8 g_mdiInputActive;
extern u8 g_mdiChanged;
extern u8 g_edGMenuActive;  // the line input opened the menu of a typed G word
// Command line of the editor's block functions and the program number typed
// into its tail (g_edMarkMode, editor.h, is set while a mark is defined).
extern char g_edCopyTargetLine[40];
extern u16 g_edCopyTargetNumber;
// A soft key armed the renaming of the selected program by a typed number.
extern u8 g_programRenameArmed;
// Program editor state read by the screen fields: the current editor
// buffer's current line ("" none), the editor took the last key, the
// buffer's last block number and its level byte.
const char* ed_CurrentLineText();
extern u8 g_edTookKey;
extern i32 g_edLastBlockNumber;
extern u8 g_edProgramLevel;
// Searches block `number` in the program buffer; true when found, the
// display line then follows the found line.
bool ed_GotoBlockNumber(i32 number);
void mdi_UseListAsProgram(bool cut);

// Classroom network: station state and the calls the keys make
// (net_WriteMailslot is in control/transfer/transfer_seams.h, the recording
// flag in control/screen/display_list.h).
#include "control/screen/display_list.h"
#include "control/transfer/screen_mirror.h"
extern u8 g_netSending;         // a classroom file transfer is being sent
extern u8 g_netKeyForwarding;
extern u8 g_netKeyMonitoring;
// g_netLocalWork (1 outside the classroom) and the teacher's g_netControl.
#include "control/transfer/classroom_net.h"
#include "control/transfer/teacher_panel.h"
bool net_FocusOnMainWindow();
bool net_FocusOnObservedWindow();
#include "control/transfer/classroom_keys.h"

// Operator input line.
extern u8 g_inputError;       // input message shown in the message line, 0 none
extern u8 g_toolEntryFlags;   // tool-offset entry of operating mode 0
extern char g_inputAddress[16];
// Guidance text of the input line ("" none), shown where input errors go.
extern char g_inputGuidance[80];
// True when the input line holds only `letter` and Enter was pressed.
bool scr_IsSingleLetterEnter(u8 letter);

// Program directory.
#include "control/operator/program_directory.h"

// Program and MDI editor elements (field opcode 205): 0, a positive input
// message or a negative error; the latched error bits of the editor; the
// program buffer forgets its name (not while it holds unsaved lines).
i32 ed_RunEditorElement(const u8* element, u8 full);
u8 ed_LatchedError();
void ed_ClearProgramBufferName();
constexpr u32 kMdiDisplayLine = 250;
extern char g_mdiDisplayLine[kMdiDisplayLine + 1];
extern u8 g_lmBlockOpen;  // line-mode block input

// Program editor state that the screens and the menu engine change: a new
// program waits for its first block number, a new program was created, the
// MDI block is held; the two backspace latches of the input line.
extern u8 g_mdiBlockHeld;
extern u8 g_backspaceOnN;
extern u8 g_backspaceOnO;
// The program buffer becomes the editor's current buffer.
void ed_UseProgramBuffer();
// True when the program buffer holds a cursor line; its file position.
bool ed_ProgramCursorLine(i32* filePosition);
// Name of the program in the program buffer ("" none).
const char* ed_ProgramBufferName();
void ed_MarkProgramBufferToWrite();
// The first MDI line becomes empty with the cursor in column 0.
void ed_ClearMdiFirstLine();
// Frees the program buffer's lines, empties its window and requests a reload
// at the file position, cursor column 0.
void ed_RequestProgramReload(i32 filePosition);
