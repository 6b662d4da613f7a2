// Tests of the buffered text-line reader: CR LF and bare LF,
// forward and backward, the shared window across files, and the mend that
// marks a line longer than the caller's maximum as truncated.
#include "control/nc/line_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/files.h"

namespace {

// One result of a read: the text handed back and the flag from prg_LastLineTruncated() right after
// it. Equality compares both, so every expected piece checks the flag as well as the bytes.
struct Piece {
  std::string text;
  int truncated;
  bool operator==(const Piece& o) const { return text == o.text && truncated == o.truncated; }
};

// Prints CR and LF as escapes so a failing comparison shows which line end a piece carries,
// instead of breaking the gtest message across lines.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  std::string shown;
  for (char c : p.text) {
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else shown += c;
  }
  return os << "{\"" << shown << "\", " << p.truncated << "}";
}

// Each test gets a fresh temporary folder and a reset reader. TearDown closes every handle still
// listed in open_, resets the reader again and removes the folder, so a test that fails midway
// leaves no handle or shared window behind.
class LineReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The line window is global state (g_lineWindow), so resetting first keeps a window left by an
    // earlier test from serving this one.
    prg_ResetLineReader();
    char tmpl[] = "/tmp/kmx_lines_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (int h : open_) prg_CloseTextFile(h);
    prg_ResetLineReader();
    std::filesystem::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (dir_ / name).string();
    // Written in binary mode so CR LF, bare LF and a missing final line end reach the file byte
    // for byte.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A failed open is recorded as a failure but still returned as -1, and only real handles enter
  // open_.
  int Open(const std::string& name, const std::string& content) {
    const int h = prg_OpenTextFile(Write(name, content).c_str());
    EXPECT_NE(h, -1);
    if (h != -1) open_.push_back(h);
    return h;
  }
  // Removing the handle from open_ keeps TearDown from closing it a second time.
  void Close(int h) {
    EXPECT_EQ(prg_CloseTextFile(h), 0);
    std::erase(open_, h);
  }

  // The buffer is max + 1 bytes prefilled with '#', so a reader that forgets the terminator leaves
  // '#' at buf[n] and the check fails. A return of 0 becomes "<eof>" and a negative one "<error>";
  // the flag is read in every case.
  static Piece Next(int h, i32 max) {
    std::vector<char> buf(static_cast<size_t>(max) + 1, '#');
    const i32 n = prg_ReadTextLine(buf.data(), max, h);
    if (n <= 0) return {n == 0 ? "<eof>" : "<error>", prg_LastLineTruncated()};
    EXPECT_EQ(buf[n], '\0');
    return {std::string(buf.data(), static_cast<size_t>(n)), prg_LastLineTruncated()};
  }
  // Same as Next, read towards the file start; 0 means the position is already at offset 0.
  static Piece Prev(int h, i32 max) {
    std::vector<char> buf(static_cast<size_t>(max) + 1, '#');
    const i32 n = prg_ReadTextLineBackward(buf.data(), max, h);
    if (n <= 0) return {n == 0 ? "<start>" : "<error>", prg_LastLineTruncated()};
    EXPECT_EQ(buf[n], '\0');
    return {std::string(buf.data(), static_cast<size_t>(n)), prg_LastLineTruncated()};
  }
  static std::vector<Piece> ReadAll(int h, i32 max) {
    std::vector<Piece> out;
    // The guard bounds the loop, so a reader that never reports the end fails the test instead of
    // hanging it.
    for (int guard = 0; guard < 100000; ++guard) {
      Piece p = Next(h, max);
      if (p.text == "<eof>" || p.text == "<error>") break;
      out.push_back(std::move(p));
    }
    return out;
  }
  static std::vector<Piece> ReadAllBackward(int h, i32 max) {
    std::vector<Piece> out;
    for (int guard = 0; guard < 100000; ++guard) {
      Piece p = Prev(h, max);
      if (p.text == "<start>" || p.text == "<error>") break;
      out.push_back(std::move(p));
    }
    return out;
  }
  // A relative seek (origin 1) by zero returns the current offset without moving;
  // SeekBackToALineReadsItAgain shows it also leaves the window valid.
  static i32 Tell(int h) { return prg_SeekTextFile(h, 0, 1); }

  std::filesystem::path dir_;
  std::vector<int> open_;
};

// Lengths chosen around a maximum of 256: 300 overruns it, 255 plus CR fills it exactly, 256 fills
// it without the line end, and 44 is what is left of 300 after the first 256.
const std::string k300(300, 'x');
const std::string k255(255, 'y');
const std::string k256(256, 'z');
const std::string k44(44, 'x');

struct ReadCase {
  const char* name;
  std::string content;
  i32 max;
  std::vector<Piece> pieces;  // in reading order
};

// Forward, truncated is 1 only when the piece ends without LF and bytes follow. For "300 + crlf"
// the first piece is 256 x's with flag 1, then the other 44 with CR LF. For "255 + crlf" the CR is
// byte 256, so that piece ends in CR with flag 1 and the LF comes alone.
TEST_F(LineReaderTest, ForwardCases) {
  const ReadCase cases[] = {
      {"crlf", "A\r\nB\r\n", 256, {{"A\r\n", 0}, {"B\r\n", 0}}},
      {"bare lf", "A\nB\n", 256, {{"A\n", 0}, {"B\n", 0}}},
      {"mixed", "A\r\nB\nC\r\n", 256, {{"A\r\n", 0}, {"B\n", 0}, {"C\r\n", 0}}},
      {"no final lf", "A\r\nB", 256, {{"A\r\n", 0}, {"B", 0}}},
      {"empty file", "", 256, {}},
      {"empty lines", "\n\r\n\n", 256, {{"\n", 0}, {"\r\n", 0}, {"\n", 0}}},
      {"300 + crlf, max 256", k300 + "\r\nE\r\n", 256,
       {{k300.substr(0, 256), 1}, {k44 + "\r\n", 0}, {"E\r\n", 0}}},
      {"255 + crlf, max 256: the CR ends the first piece", k255 + "\r\n", 256,
       {{k255 + "\r", 1}, {"\n", 0}}},
      {"256 + lf, max 256", k256 + "\n", 256, {{k256, 1}, {"\n", 0}}},
      {"256 at the end without lf: whole", k256, 256, {{k256, 0}}},
      {"256 without lf after a line", "A\n" + k256, 256, {{"A\n", 0}, {k256, 0}}},
      {"257 without lf", k256 + "q", 256, {{k256, 1}, {"q", 0}}},
      {"max 1", "AB\nC", 1, {{"A", 1}, {"B", 1}, {"\n", 0}, {"C", 0}}},
      {"max 3, line of 3", "AB\n", 3, {{"AB\n", 0}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset per case so each file starts without a window from the previous case's file.
    prg_ResetLineReader();
    const int h = Open("f.nc", c.content);
    EXPECT_EQ(ReadAll(h, c.max), c.pieces);
    // After the end, further reads keep returning 0, and the position equals the file size.
    EXPECT_EQ(Next(h, c.max).text, "<eof>");  // stays at the end
    EXPECT_EQ(Tell(h), static_cast<i32>(c.content.size()));
    Close(h);
  }
}

// Backward, truncated is 1 when the piece does not begin at a line start. For "300 + crlf" the
// last 256 bytes are 254 x's plus CR LF (k300.substr(46)), flagged 1; the 46 x's before them start
// the line, so they have flag 0.
TEST_F(LineReaderTest, BackwardCases) {
  const ReadCase cases[] = {
      {"crlf", "A\r\nB\r\n", 256, {{"B\r\n", 0}, {"A\r\n", 0}}},
      {"bare lf", "A\nB\n", 256, {{"B\n", 0}, {"A\n", 0}}},
      {"mixed", "A\r\nB\nC\r\n", 256, {{"C\r\n", 0}, {"B\n", 0}, {"A\r\n", 0}}},
      {"no final lf", "A\r\nB", 256, {{"B", 0}, {"A\r\n", 0}}},
      {"no final lf, one character", "X\nA", 256, {{"A", 0}, {"X\n", 0}}},
      {"empty lines", "A\n\n\r\nB\n", 256, {{"B\n", 0}, {"\r\n", 0}, {"\n", 0}, {"A\n", 0}}},
      {"first line whole", "FIRST LINE\r\n", 256, {{"FIRST LINE\r\n", 0}}},
      {"empty file", "", 256, {}},
      {"300 + crlf, max 256", "Q\r\n" + k300 + "\r\n", 256,
       {{k300.substr(46) + "\r\n", 1}, {k300.substr(0, 46), 0}, {"Q\r\n", 0}}},
      {"256 + lf, max 256", "A\n" + k256 + "\n", 256,
       {{k256.substr(1) + "\n", 1}, {"z", 0}, {"A\n", 0}}},
      {"line of exactly max at the file start", k255 + "\n", 256, {{k255 + "\n", 0}}},
      {"line of exactly max after a line", "A\n" + k255 + "\n", 256, {{k255 + "\n", 0}, {"A\n", 0}}},
      {"max 1", "AB\nC", 1, {{"C", 0}, {"\n", 1}, {"B", 1}, {"A", 0}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    prg_ResetLineReader();
    const int h = Open("f.nc", c.content);
    // Origin 2 seeks from the end; with offset 0 it returns the file size, where the backward
    // reads begin.
    EXPECT_EQ(prg_SeekTextFile(h, 0, 2), static_cast<i32>(c.content.size()));
    EXPECT_EQ(ReadAllBackward(h, c.max), c.pieces);
    EXPECT_EQ(Tell(h), 0);
    Close(h);
  }
}

// At offset 0 a backward read returns 0 and stays put. After one forward line the position sits
// after "A\r\n", so a backward read hands that same line back and returns to 0.
TEST_F(LineReaderTest, BackwardAtPositionZeroReturnsZero) {
  const int h = Open("f.nc", "A\r\nB\r\n");
  char buf[257];
  EXPECT_EQ(prg_ReadTextLineBackward(buf, 256, h), 0);
  EXPECT_EQ(Next(h, 256).text, "A\r\n");
  EXPECT_EQ(Prev(h, 256).text, "A\r\n");  // the line just read
  EXPECT_EQ(prg_ReadTextLineBackward(buf, 256, h), 0);
  EXPECT_EQ(Tell(h), 0);
}

// A file of many lines, longer than several windows, with both line ends.
std::string ManyLines(int count, bool crlf) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += 'N';
    s += std::to_string(i * 10);
    s += " G01 X";
    s += std::to_string(i * 7 % 1000);
    // The i % 37 padding of 0 to 36 zeros varies the line lengths, so line ends fall at many
    // places inside the windows.
    s.append(i % 37, '0');
    // With crlf false only every third line gets CR LF and the rest a bare LF, mixing both ends in
    // one file.
    s += (crlf || i % 3 == 0) ? "\r\n" : "\n";
  }
  return s;
}

// Cuts after each LF, keeping the line end. A last line without LF is kept whole, and an empty
// string gives no lines: the same pieces the reader returns when the maximum is never reached.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t lf = s.find('\n', start);
    size_t end = lf == std::string::npos ? s.size() : lf + 1;
    out.push_back(s.substr(start, end - start));
    start = end;
  }
  return out;
}

std::vector<Piece> Whole(const std::vector<std::string>& lines) {
  std::vector<Piece> out;
  for (const std::string& l : lines) out.push_back({l, 0});
  return out;
}

TEST_F(LineReaderTest, ManyLinesAcrossWindowsBothDirections) {
  for (bool crlf : {true, false}) {
    SCOPED_TRACE(crlf ? "crlf" : "mixed lf");
    prg_ResetLineReader();
    const std::string content = ManyLines(700, crlf);
    // More than five windows, so both directions cross window reloads several times.
    ASSERT_GT(content.size(), 5u * LINE_WINDOW_SIZE);
    const std::vector<std::string> lines = SplitLines(content);
    const int h = Open("many.nc", content);
    EXPECT_EQ(ReadAll(h, 256), Whole(lines));
    std::vector<std::string> reversed(lines.rbegin(), lines.rend());
    // The backward pass starts where the forward pass stopped, at the end, without a seek.
    EXPECT_EQ(ReadAllBackward(h, 256), Whole(reversed));
    Close(h);
  }
}

// Random contents with every kind of line end and line lengths around the
// maximum and the window size: the pieces put together give the file, and
// the truncated flag says exactly whether the piece is part of a longer line.
TEST_F(LineReaderTest, RandomFilesAgainstAModel) {
  u32 seed = 4711;
  // A fixed-seed linear congruential step, so each round's file is the same on every run. The low
  // 8 bits are dropped before the modulo.
  auto rnd = [&seed](u32 n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    std::string content;
    const int lineCount = static_cast<int>(rnd(60));
    for (int i = 0; i < lineCount; ++i) {
      const u32 kind = rnd(10);
      // Six in ten lines are under 40 bytes, three in ten are 250 to 261 bytes (straddling 256),
      // and one in ten is 2040 to 2059 bytes.
      const u32 len = kind < 6 ? rnd(40) : kind < 9 ? 250 + rnd(12) : 2040 + rnd(20);
      for (u32 k = 0; k < len; ++k) content += static_cast<char>('A' + rnd(26));
      const u32 end = rnd(10);
      // Half the lines end in CR LF and four in ten in LF. The last case leaves only the final
      // line without a line end; any other line still gets LF.
      if (end < 5) content += "\r\n";
      else if (end < 9) content += "\n";
      else if (i == lineCount - 1) break;  // no final line feed
      else content += "\n";
    }
    const i32 maxes[] = {1, 2, 5, 256, 2048, 3000};
    // Maxima of 1 and 2 split a CR LF between pieces, and 3000 is longer than any generated line.
    const i32 max = maxes[rnd(6)];
    SCOPED_TRACE(testing::Message() << "round " << round << " size " << content.size() << " max " << max);
    prg_ResetLineReader();
    const int h = Open("r.nc", content);

    // Forward.
    std::string joined;
    for (const Piece& p : ReadAll(h, max)) {
      ASSERT_LE(static_cast<i32>(p.text.size()), max);
      // A piece holds an LF only as its last byte, never in the middle.
      ASSERT_EQ(p.text.find('\n'), p.text.back() == '\n' ? p.text.size() - 1 : std::string::npos);
      joined += p.text;
      const bool more = joined.size() < content.size();
      ASSERT_EQ(p.truncated, (p.text.back() != '\n' && more) ? 1 : 0) << joined.size();
      if (p.text.back() != '\n' && more) {
        // A piece of a longer line fills the maximum, or the window when that is smaller.
        ASSERT_EQ(static_cast<i32>(p.text.size()), std::min(max, LINE_WINDOW_SIZE));
      }
    }
    ASSERT_EQ(joined, content);

    // Backward from the end.
    const std::vector<Piece> backward = ReadAllBackward(h, max);
    // startOffset walks back from the file end by each piece's length, so each piece must match
    // the file bytes just before the previous one.
    size_t startOffset = content.size();
    for (const Piece& p : backward) {
      ASSERT_LE(static_cast<i32>(p.text.size()), max);
      ASSERT_LE(p.text.size(), startOffset);
      startOffset -= p.text.size();
      ASSERT_EQ(p.text, content.substr(startOffset, p.text.size()));
      const bool atLineStart = startOffset == 0 || content[startOffset - 1] == '\n';
      ASSERT_EQ(p.truncated, atLineStart ? 0 : 1) << startOffset;
    }
    // The backward pieces together cover the whole file down to offset 0.
    ASSERT_EQ(startOffset, 0u);
    Close(h);
  }
}

TEST_F(LineReaderTest, AlternatingReadsOfTwoFiles) {
  const std::string a = ManyLines(300, true);
  const std::string b = ManyLines(211, false);
  const int ha = Open("a.nc", a);
  const int hb = Open("b.nc", b);
  std::vector<Piece> gotA, gotB;
  for (int i = 0; i < 2000; ++i) {
    // An uneven pattern: sometimes two of one file in a row.
    const int h = (i % 3 == 2) ? ha : (i % 2 ? hb : ha);
    Piece p = Next(h, 256);
    if (p.text == "<eof>") continue;
    (h == ha ? gotA : gotB).push_back(p);
  }
  EXPECT_EQ(gotA, Whole(SplitLines(a)));
  EXPECT_EQ(gotB, Whole(SplitLines(b)));
}

TEST_F(LineReaderTest, AlternatingForwardAndBackwardOfTwoFiles) {
  const std::string a = ManyLines(120, true);
  const std::string b = ManyLines(90, false);
  const std::vector<std::string> la = SplitLines(a), lb = SplitLines(b);
  const int ha = Open("a.nc", a);
  const int hb = Open("b.nc", b);
  for (size_t i = 0; i < 60; ++i) {
    EXPECT_EQ(Next(ha, 256).text, la[i]);
    EXPECT_EQ(Next(hb, 256).text, lb[i]);
  }
  // Counts i from 59 down to 30, reading each file backward over the lines it just read forward.
  for (size_t i = 60; i-- > 30;) {
    EXPECT_EQ(Prev(hb, 256).text, lb[i]);
    EXPECT_EQ(Prev(ha, 256).text, la[i]);
  }
  EXPECT_EQ(Next(ha, 256).text, la[30]);
  EXPECT_EQ(Next(hb, 256).text, lb[30]);
}

TEST_F(LineReaderTest, SeekBackToALineReadsItAgain) {
  const std::string content = ManyLines(400, true);
  const std::vector<std::string> lines = SplitLines(content);
  const int h = Open("s.nc", content);
  std::vector<i32> offsets;
  for (size_t i = 0; i < lines.size(); ++i) {
    offsets.push_back(Tell(h));
    // Only before the first read is the window invalid; taking the position with Tell never
    // invalidates it.
    ASSERT_EQ(g_lineWindow.invalid, i == 0 ? 1 : 0);  // asking for the position keeps the window
    ASSERT_EQ(Next(h, 256).text, lines[i]);
  }
  // A target outside the window reloads it; one the window holds (251 after
  // reading 250 from a fresh window, and 251 again) only moves the reader.
  struct Seek {
    size_t line;
    bool keepsWindow;
  };
  for (const Seek s : {Seek{5, false}, Seek{399, false}, Seek{0, false}, Seek{250, false}, Seek{251, true},
                       Seek{251, true}}) {
    SCOPED_TRACE(s.line);
    // An absolute seek (origin 0) returns the target offset.
    EXPECT_EQ(prg_SeekTextFile(h, offsets[s.line], 0), offsets[s.line]);
    EXPECT_EQ(g_lineWindow.invalid, s.keepsWindow ? 0 : 1);
    EXPECT_EQ(Next(h, 256).text, lines[s.line]);
  }
  // Relative seek of the owner.
  ASSERT_EQ(prg_SeekTextFile(h, offsets[10], 0), offsets[10]);
  EXPECT_EQ(prg_SeekTextFile(h, offsets[11] - offsets[10], 1), offsets[11]);
  EXPECT_EQ(Next(h, 256).text, lines[11]);
  // A negative target is refused and changes nothing.
  const i32 here = Tell(h);
  EXPECT_EQ(prg_SeekTextFile(h, -1, 0), -1);
  // A relative seek that lands at -1 is refused just like a negative absolute one.
  EXPECT_EQ(prg_SeekTextFile(h, -here - 1, 1), -1);
  EXPECT_EQ(Tell(h), here);
  EXPECT_EQ(Next(h, 256).text, lines[12]);
}

TEST_F(LineReaderTest, SeekAndRewindOfAFileThatDoesNotOwnTheWindow) {
  const int ha = Open("a.nc", "A1\r\nA2\r\nA3\r\n");
  const int hb = Open("b.nc", "B1\nB2\nB3\n");
  EXPECT_EQ(Next(ha, 256).text, "A1\r\n");
  EXPECT_EQ(g_lineWindow.owner, ha);
  // Seeking a file that does not own the window leaves the owner and the owner's window as they
  // were.
  EXPECT_EQ(prg_SeekTextFile(hb, 3, 0), 3);  // plain seek of b
  EXPECT_EQ(g_lineWindow.owner, ha);
  EXPECT_EQ(Next(hb, 256).text, "B2\n");
  EXPECT_EQ(Next(ha, 256).text, "A2\r\n");   // a goes on where it stood
  prg_RewindTextFile(hb);
  EXPECT_EQ(Next(hb, 256).text, "B1\n");
  prg_RewindTextFile(hb);                     // owner now: marks the window only
  EXPECT_EQ(g_lineWindow.invalid, 1);
  EXPECT_EQ(Next(hb, 256).text, "B1\n");
  EXPECT_EQ(Next(ha, 256).text, "A3\r\n");
}

// Mend: a change of owner invalidates the window, so a file at its end never
// gets the previous owner's bytes.
TEST_F(LineReaderTest, EndOfFileAfterAnotherFilesWindow) {
  const std::string a = ManyLines(200, true);
  const int ha = Open("a.nc", a);
  const int hEmpty = Open("empty.nc", "");
  const int hShort = Open("short.nc", "S\n");
  const std::vector<std::string> la = SplitLines(a);
  // The first piece is the whole first line or its first 16 bytes, whichever is shorter; it makes
  // a the window owner before the empty file reads.
  EXPECT_EQ(Next(ha, 16).text, la[0].substr(0, std::min<size_t>(16, la[0].size())));
  EXPECT_EQ(Next(hEmpty, 16).text, "<eof>");
  EXPECT_EQ(Next(hEmpty, 16).text, "<eof>");
  EXPECT_EQ(Next(hShort, 16).text, "S\n");
  EXPECT_EQ(Next(hShort, 16).text, "<eof>");
  EXPECT_EQ(Next(hShort, 16).text, "<eof>");
  // At the end, a backward read still returns the last line.
  EXPECT_EQ(Prev(hShort, 16).text, "S\n");
}

TEST_F(LineReaderTest, ClosingTheOwnerFreesTheWindow) {
  const int ha = Open("a.nc", "A1\nA2\n");
  EXPECT_EQ(Next(ha, 256).text, "A1\n");
  Close(ha);
  // Closing the owner leaves the window without an owner, so a later file that gets the same
  // handle number cannot read the old bytes.
  EXPECT_EQ(g_lineWindow.owner, -1);
  // A new file likely gets the same handle number; it reads its own bytes.
  const int hb = Open("b.nc", "B1\nB2\n");
  EXPECT_EQ(Next(hb, 256).text, "B1\n");
  EXPECT_EQ(Next(hb, 256).text, "B2\n");
}

TEST_F(LineReaderTest, Failures) {
  EXPECT_EQ(prg_OpenTextFile((dir_ / "missing.nc").string().c_str()), -1);
  // A folder is refused just like a missing file.
  EXPECT_EQ(prg_OpenTextFile(dir_.string().c_str()), -1);  // a folder

  // A handle that cannot be read: a read error, -1, and nothing new in the buffer.
  const std::string path = Write("w.nc", "A\nB\n");
  // Opened for writing only, so reads through this handle fail.
  const int hw = plat::lopen(path.c_str(), plat::OF_WRITE);
  ASSERT_NE(hw, -1);
  char buf[257] = "old";
  EXPECT_EQ(prg_ReadTextLine(buf, 256, hw), -1);
  EXPECT_STREQ(buf, "old");
  EXPECT_EQ(prg_CloseTextFile(hw), 0);

  const int h = Open("r.nc", "A\nB\n");
  // A maximum of 0 is refused in both directions, and so is handle -1.
  EXPECT_EQ(prg_ReadTextLine(buf, 0, h), -1);
  EXPECT_EQ(prg_ReadTextLineBackward(buf, 0, h), -1);
  EXPECT_EQ(prg_ReadTextLine(buf, 256, -1), -1);
  // None of the failed calls moved h: it still reads its first line.
  EXPECT_EQ(Next(h, 256).text, "A\n");
}

TEST_F(LineReaderTest, ResetClearsTheWindow) {
  const int h = Open("a.nc", "A\nB\n");
  EXPECT_EQ(Next(h, 256).text, "A\n");
  // Reset returns the window to its start state: no owner, marked invalid, position 0 and no
  // truncated flag.
  prg_ResetLineReader();
  EXPECT_EQ(g_lineWindow.owner, -1);
  EXPECT_EQ(g_lineWindow.invalid, 1);
  EXPECT_EQ(g_lineWindow.position, 0);
  EXPECT_EQ(g_lineWindow.truncated, 0);
}

}  // namespace
