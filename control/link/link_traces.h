// Service recordings of the link: the bus and axis-controller traces (two
// alternating files each), the error log and the program-input and
// pre-interpreter traces. Plain text, ANSI code page, CR LF line ends.
#pragma once
#include <functional>

#include "platform/sys/types.h"

constexpr u32 kTraceExcludedCodes = 20;  // with the 0xFFFF terminator
constexpr u16 kTraceEnd = 0xFFFF;
constexpr u16 kTraceAcCode = 535;
// The error log is moved to "_errlog.old" once it reaches this size, so a
// control left logging for years cannot fill its disk.
constexpr i64 kErrorLogLimit = 1 << 20;

struct LinkTraceState {
  int busFile = -1;
  int acFile = -1;
  u8 fileNumber = 1;  // shared by both traces
  u32 recordCount = 0;
  u32 recordLimit = 1000;
  i32 busIn = 0, busOut = 0, acIn = 0, acOut = 0;
  u32 startTick = 0;
  u16 excluded[kTraceExcludedCodes] = {kTraceEnd};
  int programInputFile = -1;
  int preInterpreterFile = -1;
};
extern LinkTraceState g_linkTrace;
extern u8 g_busTraceOpen;

void trace_StartLinkTrace(const u16* params, u16 length);
void trace_StopLinkTrace();
void trace_WriteBusFrame(const u8* frame, u8 direction);
void trace_WriteAcFrame(const u8* record, u8 direction, u16 length);
void trace_WriteErrorLog(u16 number, u8 channel);

void trace_OpenProgramInputTrace(const char* name);
void trace_OpenPreInterpreterTrace(const char* name);
void trace_WriteProgramInputLine(const char* text);
void trace_WritePreInterpreterLine(const char* text);
void trace_CloseProgramInputTrace();
void trace_ClosePreInterpreterTrace();

// Local date and time of the error log: day, month 1-12, year of the century,
// hour, minute, second.
struct TraceDate {
  int day, month, year, hour, minute, second;
};
// Closes every trace file and restores the start state and the real date.
void trace_ResetForTest();
void trace_SetDateSourceForTest(std::function<TraceDate()> source);
