// SPSDEBUG: the PLC debugger plug-in, as its host sees it.
//
// The host loads libSPSDEBUG.so, binds the four exports below by name and
// hands over a host block with four callbacks. Every request reaches the host
// through a callback, on the thread that owns the debugger window (the Qt
// application's thread); a request message belongs to the debugger and is
// valid only during the call. Answers go back through the two answer exports,
// which any thread may call; the debugger shows them on its 100 ms timer.
//
// A message is one packed little-endian byte record of at most 134 bytes:
// u16 code at 0, u16 total length (header included) at 2, payload from 4.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SPSMSG_MAX_LENGTH = 134,
  SPSMSG_HEADER_LENGTH = 4,
  SPSMSG_DEFINE_VAR = 0x600D,          // +4 u16 id, +6 operand text, NUL
  SPSMSG_WRITE_VAR = 0x600E,           // +4 u16 0, +6 u32 value, +10 operand text, NUL
  SPSMSG_MONITOR = 0x600F,             // +4 u16 id, +6 u16 mode
  SPSMSG_PROG_STATE = 0x6010,          // +4 u16 count, +6 s32 first, +10 s32 last
  SPSMSG_READ_VAR_ANSWER_MIN = 10,     // +4 u16 id, +6 u32 value
  SPSMSG_PROG_STATE_ANSWER_HEAD = 14,  // then count RLO bytes, count s32 states
  SPSMON_RESUME = 1,
  SPSMON_PAUSE = 0,
  SPSMON_REMOVE = 0xFFFF
};

typedef void (*SpsHostCallback)(const unsigned char* message);

// Our 64-bit form of the host block: the path prefix, then the four
// callbacks and one reserved pointer at natural alignment.
typedef struct SpsHostBlock {
  char PathPrefix[260];              // the block directory is PathPrefix + "_SPSDBGI.DAT"
  SpsHostCallback DefineVariable;    // SPSMSG_DEFINE_VAR
  SpsHostCallback WriteVariable;     // SPSMSG_WRITE_VAR
  SpsHostCallback RequestProgState;  // SPSMSG_PROG_STATE
  SpsHostCallback ControlMonitor;    // SPSMSG_MONITOR
  void* Reserved;                    // copied, never read
} SpsHostBlock;

#ifdef __cplusplus
static_assert(offsetof(SpsHostBlock, DefineVariable) == 264);
static_assert(offsetof(SpsHostBlock, ControlMonitor) == 288);
static_assert(sizeof(SpsHostBlock) == 304);
#endif

#if defined(__GNUC__)
#define SPSDEBUG_EXPORT __attribute__((visibility("default")))
#else
#define SPSDEBUG_EXPORT
#endif

// 1 when the window was made; 0 when `cfg` is null, a debugger already
// exists, or the caller is not the thread of a running Qt application.
SPSDEBUG_EXPORT int ExportCreateSpsDebugger(const SpsHostBlock* cfg);
// Closes the window; the host receives a remove request per variable. Does
// nothing when no debugger exists.
SPSDEBUG_EXPORT void ExportDestroySpsDebugger(void);
// Queue one answer; 1 when taken, 0 when refused (no debugger, or a length
// that does not fit the answer's layout).
SPSDEBUG_EXPORT int ExportAnswerReadVar(const unsigned char* message);
SPSDEBUG_EXPORT int ExportAnswerProgState(const unsigned char* message);

typedef int (*ExportCreateSpsDebuggerFn)(const SpsHostBlock*);
typedef void (*ExportDestroySpsDebuggerFn)(void);
typedef int (*ExportAnswerFn)(const unsigned char*);

#ifdef __cplusplus
}
#endif
