/*
 * Tests the link traces and the error log by driving their public calls and comparing the files
 * they write in a temporary folder, character by character. trace_StartLinkTrace takes a block of
 * u16 words ended by 0xFFFF; codes listed in it, as shown for 512 and 535, are left out of the bus
 * file. After that, each frame passed to trace_WriteBusFrame, or sent and received through the
 * link, becomes a numbered record in _485tr-<n>.dbg. When 535 is listed, frames of that code go to
 * _actr-<n>.dbg. The error-log tests replace the common text library and the date source, so
 * _errlog.dbg entries can be predicted exactly.
 */
#include "control/link/link_traces.h"

#include <string>

#include "control/link/emu_router.h"
#include "control/link/link_seams.h"
#include "control/link/tests/link_fixture.h"
#include "control/nc/reader.h"
#include "control/shell/channel_bits.h"
#include "control/screen/message_texts.h"
#include "control/shell/text_libraries.h"
#include "platform/sys/tests/tempdir.h"

namespace {

class LinkTraceTest : public LinkTest {
 protected:
  // Both the program folder and the program directory point at the temporary folder, so every
  // trace file lands there.
  void SetUp() override {
    LinkTest::SetUp();
    trace_ResetForTest();
    ASSERT_TRUE(app_AllocFolderBlock());
    ASSERT_TRUE(app_SetFolder(g_programFolder, dir.path().c_str()));
    ASSERT_TRUE(app_SetFolder(g_programDir, dir.path().c_str()));
  }
  void TearDown() override {
    trace_ResetForTest();
    // ErrorLogTest sets a keyboard sub-error, and clearing it here keeps it out of later tests.
    kbd_SetErrorDetail(0);
    LinkTest::TearDown();
  }
  // The length is passed in bytes, two per word.
  static void Start(std::initializer_list<u16> block) {
    std::vector<u16> words(block);
    trace_StartLinkTrace(words.data(), static_cast<u16>(2 * words.size()));
  }
  // The second argument is the direction: 1 writes an Out record, 0 an In record, and 2 a block of
  // remaining data.
  static void Send(const Bytes& f) { trace_WriteBusFrame(f.data(), 1); }
  static void Receive(const Bytes& f) { trace_WriteBusFrame(f.data(), 0); }
  std::string Bus(int n) const { return dir.Read("_485tr-" + std::to_string(n) + ".dbg"); }
  std::string Ac(int n) const { return dir.Read("_actr-" + std::to_string(n) + ".dbg"); }

  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searching again from at + 1 also counts overlapping matches.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  plat_test::TempDir dir;
};

// Each file begins with a title framed by rules of 78 '=' characters, each line ended by CR LF,
// then a blank line.
const std::string kRule(78, '=');
const std::string kBusHeader = kRule + "\r\n===                  Aufzeichnung der RS485 Schnittstelle                  ===\r\n" +
                               kRule + "\r\n\r\n";
const std::string kAcHeader = kRule + "\r\n===             Aufzeichnung der AC52 <--> AC41 Schnittstelle              ===\r\n" +
                              kRule + "\r\n\r\n";

// Lines joined with CR LF, each ended by one.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

TEST_F(LinkTraceTest, ScriptedSessionWithTheEmulatedModules) {
  // Record times are seconds since the trace started at 5000. The send at 5250 shows 0.250, and
  // everything traced at 6500 shows 1.500.
  clock.now = 5000;
  Start({0xFFFF});
  clock.now = 5250;
  ASSERT_GT(link_SendFrame(PcFrame(kPlc, 'D', {'M', 'A'}).data()), 0);
  // One emulation cycle lets the emulated PLC answer. The loop then takes every reply, and each
  // one is traced as an In record.
  emu_RunCycle();
  clock.now = 6500;
  u8 buffer[frame::kReceiveMax];
  while (link_ReceiveFrame(buffer) > 0) {
  }
  Send(PcFrame(kAc, 'M', Bytes(20, 'a')));
  Receive(ModuleFrame(kPlc, 600, {'x', 0x00, 0x7F, 0x80, 0xFF}));
  // With direction 2, the first byte, 3, matches the three bytes listed under the remaining-data
  // line.
  const Bytes rest = {3, 'O', 0x0D, 0x0A};
  trace_WriteBusFrame(rest.data(), 2);
  trace_StopLinkTrace();
  auto in = [](int n) {
    char head[64];
    // In and Out records are numbered separately, so the second Out record is Nr. 2 even after
    // nine In records.
    std::snprintf(head, sizeof head, "I ------ 485 In        Nr.: %5d   Zeit:    1.500 ------", n);
    return std::string(head);
  };
  // Data lines show up to 16 bytes in hex in groups of four, then a text column; 0x00, 0x7F, 0x80,
  // 0xFF, CR and LF appear there as spaces.
  const std::string mCode = "    01 00 00                                                   ";
  const std::string obSignals = "    12 00 00 00  00 00 00 00  00 00                                   ";
  EXPECT_EQ(Bus(1), kBusHeader + Lines({
      "O ------ 485 Out       Nr.:     1   Zeit:    0.250 ------",
      "   L=  6   Z= 16   Q=250   Code= 68=D",
      "    4D 41                                                   MA",
      in(1),
      "   L= 13   Z=250   Q= 16   FCode= 508 .. SPS-Quit-Loop",
      "    07 00 00 00  00 00 00 00                                        ",
      in(2),
      "   L=  7   Z=250   Q= 16   FCode= 523 .. SPS-Tool",
      "    00 00                                                     ",
      in(3),
      "   L= 15   Z=250   Q= 16   FCode= 522 .. SPS-OB-Signale",
      obSignals,
      in(4),
      "   L= 15   Z=250   Q= 16   FCode= 522 .. SPS-OB-Signale",
      obSignals,
      in(5),
      "   L=  8   Z=250   Q= 16   FCode= 509 .. SPS-M-Code",
      mCode,
      in(6),
      "   L=  8   Z=250   Q= 16   FCode= 509 .. SPS-M-Code",
      mCode,
      in(7),
      "   L=  8   Z=250   Q= 16   FCode= 509 .. SPS-M-Code",
      mCode,
      in(8),
      "   L=  8   Z=250   Q= 16   FCode= 509 .. SPS-M-Code",
      mCode,
      in(9),
      "   L= 15   Z=250   Q= 16   FCode= 526 .. SPS-Meldungen",
      "    00 00 02 00  00 00 00 00  00 00                                   ",
      "O ------ 485 Out       Nr.:     2   Zeit:    1.500 ------",
      "   L= 24   Z=  0   Q=250   Code= 77=M",
      "    61 61 61 61  61 61 61 61  61 61 61 61  61 61 61 61      aaaaaaaaaaaaaaaa",
      "    61 61 61 61                                             aaaa",
      in(10),
      "   L= 10   Z=250   Q= 16   FCode= 600 .. ",
      "    78 00 7F 80  FF                                         x    ",
      "------ Restliche Daten   Zeit:    1.500 ------",
      "    4F 0D 0A                                                O  ",
  }));
  // Neither a second bus file nor an axis-controller file exists after this session.
  EXPECT_FALSE(dir.Exists("_485tr-2.dbg"));
  EXPECT_FALSE(dir.Exists("_actr-1.dbg"));
}

TEST_F(LinkTraceTest, FilesAlternateAfterTheRecordLimit) {
  struct Case {
    u16 first;
    u32 perFile;
  } cases[] = {{0xFFFF, 1001}, {5100, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Restarting rewrites file 1, so each case counts from an empty file.
    Start({c.first, 0xFFFF});
    const Bytes f = PcFrame(kPlc, 'T', {1});
    for (u32 i = 0; i < c.perFile; ++i) Send(f);
    EXPECT_EQ(Count(Bus(1), "O ------"), c.perFile);
    // File 2 is created with its header once file 1 holds perFile records.
    EXPECT_EQ(Bus(2), kBusHeader) << "file 2 starts empty";
    for (u32 i = 0; i < c.perFile; ++i) Send(f);
    EXPECT_EQ(Count(Bus(2), "O ------"), c.perFile);
    EXPECT_EQ(Bus(1), kBusHeader) << "file 1 is overwritten";
    // Record 2 * perFile + 1 (2003 for 1001 per file) goes back to file 1.
    Send(f);
    std::string numbered(" ");
    numbered += std::to_string(2 * c.perFile + 1);
    numbered += "   Zeit";
    EXPECT_NE(Bus(1).find(numbered), std::string::npos) << "numbers run on across files";
    trace_StopLinkTrace();
  }
}

TEST_F(LinkTraceTest, ExcludedCodesAndTheAxisControllerTrace) {
  g_acTraceOn = 0;
  // Listing 535 turns the axis-controller trace on, and frames of either listed code stay out of
  // the bus file.
  Start({535, 512, 0xFFFF});
  EXPECT_EQ(g_acTraceOn, 1);
  Receive(ModuleFrame(kAc, 512, {1, 2, 3}));
  Send(PcFrame(kAc, 'A', {0x00, 0x10}));  // never excluded
  // In a code-535 frame, byte 0 gives the direction (0 In, 1 Out), byte 1 the letter and the rest
  // the data. L counts the letter and the data, so 'P' with 18 bytes shows L= 19.
  Receive(ModuleFrame(kAc, 535, Cat({{0, 'P'}, Bytes(18, 0x41)})));
  Receive(ModuleFrame(kAc, 535, {1, 'Q', 0x20}));
  // The frame whose first byte is 7 is written as a bare line with no record header of its own.
  Receive(ModuleFrame(kAc, 535, {7, 'R'}));
  EXPECT_EQ(Bus(1), kBusHeader + Lines({"O ------ 485 Out       Nr.:     1   Zeit:    0.000 ------",
                                        "   L=  6   Z=  0   Q=250   Code= 65=A",
                                        "    00 10                                                     "}));
  EXPECT_EQ(Ac(1), kAcHeader + Lines({
      "I ---- AC52 <-- AC41   Nr.:     1   Zeit:    0.000 ----",
      "   L= 19                   Code= 80=P",
      "    41 41 41 41  41 41 41 41  41 41 41 41  41 41 41 41      AAAAAAAAAAAAAAAA",
      "    41 41                                                   AA",
      "O ---- AC52 --> AC41   Nr.:     1   Zeit:    0.000 ----",
      "   L=  2                   Code= 81=Q",
      "    20                                                       ",
      "   L=  1                   Code= 82=R",
  }));
  // Excluded frames do not count towards the limit: 1000 more sent frames
  // still fit in file 1.
  for (int i = 0; i < 999; ++i) Send(PcFrame(kAc, 'A'));
  EXPECT_FALSE(dir.Exists("_485tr-2.dbg"));
  // This is the 1001st record. It fills file 1 and creates bus file 2, and axis-controller file 2
  // with it; with no code-535 frame since, that file holds only its header.
  Send(PcFrame(kAc, 'A'));
  Send(PcFrame(kAc, 'A'));
  EXPECT_EQ(Ac(2), kAcHeader) << "the axis-controller file changes with the bus file";
  trace_StopLinkTrace();
  // Stopping turns both traces off.
  EXPECT_EQ(g_acTraceOn, 0);
  EXPECT_EQ(g_busTraceOpen, 0);
}

TEST_F(LinkTraceTest, TraceCommandBlockIsBounded) {
  // Code 528 with more codes than the table holds: the first 19 are excluded,
  // the rest are traced, and nothing is written past the table.
  Bytes data = {1};
  // Forty codes, 600 to 639, follow the first byte 1, which turns tracing on.
  for (u16 code = 600; code < 640; ++code) data.insert(data.end(), {u8(code), u8(code >> 8)});
  link_DispatchMessage(528, data.data(), u16(data.size()));
  EXPECT_EQ(g_traceOn, 1);
  EXPECT_EQ(g_errorLogState, 1);
  // The last slot still holds kTraceEnd, so the stored codes end at 618.
  EXPECT_EQ(g_linkTrace.excluded[kTraceExcludedCodes - 1], kTraceEnd);
  // 618 is left out, and 619, the first code not stored, is traced.
  Receive(ModuleFrame(kPlc, 618));
  Receive(ModuleFrame(kPlc, 619));
  EXPECT_EQ(Count(Bus(1), "FCode="), 1u);
  EXPECT_NE(Bus(1).find("FCode= 619"), std::string::npos);
  const Bytes off = {0};
  // A first byte of 0 stops the trace and resets the error-log state.
  link_DispatchMessage(528, off.data(), 1);
  EXPECT_EQ(g_busTraceOpen, 0);
  EXPECT_EQ(g_errorLogState, 0);
  Receive(ModuleFrame(kPlc, 619));
  EXPECT_EQ(Count(Bus(1), "FCode="), 1u) << "nothing written after the stop";
}

// The common library's error-log texts as this test knows them.
i32 FakeCommonText(u32 number, char* buffer, i32 size) {
  // Unknown numbers give an empty text. Copying through "%s" keeps format characters literal, and
  // the return is the copied length.
  const char* text = "";
  switch (number) {
    case 3: text = "ERRLOG\r\n"; break;
    case 4: text = "since %02d.%02d.%02d %02d:%02d:%02d\r\n"; break;
    case 5: text = "at %02d.%02d.%02d %02d:%02d:%02d %d\r\n"; break;
    case 6: text = "line %s\r\n"; break;
    case 8: text = "program %s\r\n"; break;
    case 9: text = "block %d\r\n"; break;
    case 10: text = "G%d\r\n"; break;
    case 51: text = "system %d"; break;
    case 53: text = "plc %s"; break;  // does not match its argument
    case 54: text = "\r\nno. %d: "; break;
    case 60: text = "====\r\n"; break;
    case 61: text = "----\r\n"; break;
    case 119: text = "program %d"; break;
  }
  std::snprintf(buffer, size_t(size), "%s", text);
  return i32(std::strlen(buffer));
}

class ErrorLogTest : public LinkTraceTest {
 protected:
  void SetUp() override {
    LinkTraceTest::SetUp();
    // g_textCommon is global, so the real library is saved here and restored in TearDown.
    saved = g_textCommon;
    g_textCommon = FakeCommonText;
    // A fixed date makes every "since" and "at" line read 03.03.26 09:05:07.
    trace_SetDateSourceForTest([] { return TraceDate{3, 3, 26, 9, 5, 7}; });
  }
  void TearDown() override {
    g_textCommon = saved;
    LinkTraceTest::TearDown();
  }
  std::string Log() const { return dir.Read("_errlog.dbg"); }
  LoadTextFn saved = nullptr;
};

TEST_F(ErrorLogTest, EntriesWithHeaderFooterAndKeyboardSubError) {
  struct Case {
    u16 number;
    u8 subError;
    std::string ending;
  } cases[] = {
      {0x8000 | 29, 13, "\r\nno. 29: system 29\r\n\tSubfehlernummer:        13, Empfangspuffer\xFC" "berlauf (MT)"},
      {0x8000 | 29, 5, "\r\nno. 29: system 29\r\n\tSubfehlernummer:         5, "},
      {0x8000 | 29, 0, "\r\nno. 29: system 29"},
      {0x2000 | 7, 0, "\r\nno. 7: plc %s"},  // a text not matching its argument is copied, not formatted
      {0x1000 | 12, 0, "\r\nno. 12: program 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    kbd_SetErrorDetail(c.subError);
    // Each entry is what the call appends after the previous contents of the log.
    const size_t before = Log().size();
    trace_WriteErrorLog(c.number, 0);
    const std::string entry = Log().substr(before);
    EXPECT_NE(entry.find("----\r\nat 03.03.26 09:05:07 0\r\n"), std::string::npos) << entry;
    ASSERT_GE(entry.size(), c.ending.size());
    EXPECT_EQ(entry.substr(entry.size() - c.ending.size()), c.ending);
  }
  EXPECT_EQ(Log().rfind("====\r\nERRLOG\r\nsince 03.03.26 09:05:07\r\n====\r\n----\r\n", 0), 0u)
      << "the header is written once, when the file is created";
  EXPECT_EQ(Count(Log(), "ERRLOG"), 1u);
}

TEST_F(ErrorLogTest, ProgramContextWhileAProgramRuns) {
  // A running channel with a current line, a named stack level, a block number and G1 active adds
  // four context lines through texts 6, 8, 9 and 10.
  ProgramLine* line = prg_NewLine(0, "N20 G1 X5", 9);
  Ch().reader.currentLine = line;
  Ch().stateBits |= chbits::STATE_RUNNING;
  ProgramStackEntry& e = Ch().programStack.levels[Ch().programStack.depth];
  std::strcpy(e.name, "O17");
  e.blockNumber = 20;
  Ch().activeG[0] = 1;
  trace_WriteErrorLog(0x8000 | 5, 0);
  EXPECT_NE(Log().find("line N20 G1 X5\r\nprogram O17\r\nblock 20\r\nG1\r\n"), std::string::npos) << Log();
  // The line is detached from the reader before it is freed.
  Ch().reader.currentLine = nullptr;
  prg_FreeLine(line);
}

TEST_F(ErrorLogTest, LogIsMovedAsideAtItsSizeLimit) {
  // A log already at kErrorLogLimit bytes is renamed to _errlog.old unchanged, and the new entry
  // starts a fresh file with the header.
  dir.Write("_errlog.dbg", std::string(kErrorLogLimit, 'x'));
  trace_WriteErrorLog(0x8000 | 1, 0);
  EXPECT_EQ(dir.Read("_errlog.old").size(), size_t(kErrorLogLimit));
  EXPECT_EQ(Log().rfind("====\r\nERRLOG", 0), 0u) << "a new log with its header";
}

TEST_F(LinkTraceTest, ProgramTracesWhenWanted) {
  // With g_traceOn still 0, opening creates no file.
  trace_OpenProgramInputTrace("O1");
  EXPECT_FALSE(dir.Exists("_prginpt.dbg")) << "not wanted";
  g_traceOn = 1;
  trace_OpenProgramInputTrace("O1");
  trace_OpenPreInterpreterTrace("O1");
  trace_WriteProgramInputLine("N10 G0 X0");
  trace_WritePreInterpreterLine("N1 R1=2");
  trace_CloseProgramInputTrace();
  trace_ClosePreInterpreterTrace();
  // Lines written after closing are dropped.
  trace_WriteProgramInputLine("late");
  EXPECT_EQ(dir.Read("_prginpt.dbg"), "( NC-Programm : O1 )\r\n\r\nN10 G0 X0\r\n");
  EXPECT_EQ(dir.Read("_preip.dbg"),
            "( PreInterpreter NC-Programm : O1  -  based on PreInterpreter Version: 1.0 )\r\n\r\nN1 R1=2\r\n");
}

}  // namespace
