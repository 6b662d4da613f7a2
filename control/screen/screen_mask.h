// Pages of the control: the page file ("0" + language + ".BBV"), a table of
// 32-bit page positions followed by the pages, each a screen-mask bytecode
// ended by MASK_END and followed by its field list; the mask interpreter and
// the page change.
#pragma once
#include "platform/sys/types.h"

extern int g_hPageFile;
extern u8* g_pageBuffer;
extern u32 g_pageBufferSize;
extern u32 g_pageLength;  // bytes of the loaded page in g_pageBuffer
extern u8 g_loadedPage;
extern const u8* g_fixedFieldList;
extern u32 g_fixedFieldListSize;
extern const u8* g_pageFieldList;
extern u32 g_pageFieldListSize;
extern u8 g_pageChangeRequested;
extern u8 g_pageLeaveIndex;
extern u8 g_listNextPage;
extern u8 g_listPrevPage;
extern u16 g_pageFlags;
extern u16 g_pageFlags2;
extern u8 g_pendingMenu;
extern u8 g_listPosRequest;
extern u8 g_inputShown;

constexpr u32 kFirstPageBufferSize = 1024;
constexpr u32 kMaxPageLength = 65535;
constexpr u8 kPage3dPlain = 142;
constexpr u8 kPage3dView = 148;
constexpr u32 ASET_VIEW3D_PAGE_OPTION = 314;  // byte of the AsetBlock
constexpr u32 OPMSG_BAD_MASK = 15;

[[nodiscard]] bool scr_AllocatePageBuffer();
void scr_FreePageBuffer();

// 1 nothing to do, 0 loaded, 0xFFFF page buffer cannot grow, 0xFFFE the
// page file does not hold the page (no page is loaded then).
u16 scr_LoadMaskPage();
// Runs `size` bytes of mask program; 0, or 0xFFFF after a bad opcode or a
// record that runs past the end (operator message 15). The field list behind
// MASK_END and its size go to the out parameters (null when stopped).
u16 scr_RunMask(const u8* program, u32 size, const u8** fieldList, u32* fieldListSize);
void scr_DrawPage();
// A mask text in colour at (x, y), y the bottom of the text.
void scr_DrawMaskText(u8 colour, u16 x, u16 y, const char* text);

// Tests: page state back to the start (buffer freed, file closed).
void scr_ResetMaskForTest();
