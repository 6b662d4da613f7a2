/*
 * Tests CPlcVariable and CPlcVarList against a host that records each request as hex text. Define
 * and write requests carry the operand text without its padding blanks, and write requests also
 * carry the value. A fixed request size caps how long that text may be. State requests hold a
 * statement range, monitor requests a mode, and FormatValue renders a value by size and display
 * kind. ApplyAnswer updates a list cell only while the variable is monitored and its value has
 * changed, and the list switches or removes variables by their monitor state.
 */
#include "plc_debugger/variable.h"

#include "plc_debugger/tests/recording_host.h"
#include "plc_debugger/var_page.h"

namespace sps::test {
namespace {

class VariableTest : public RecordingHostTest {};

// GetName keeps the padded address, while the request bytes hold the prefix and digits without
// blanks. A variable given no SetId sends id 0.
TEST_F(VariableTest, DefineAndWriteRequestsCarryTheOperandTextWithoutBlanks) {
  CPlcVariable input("EW", "  10", 2, KIND_HEX, AREA_INPUT, 1);
  input.SetId(5);
  EXPECT_EQ(input.GetName(), "EW   10");
  EXPECT_EQ(input.SendDefine(), 1);

  CPlcVariable block("DB20.DBW", "   4", 2, KIND_DECIMAL, AREA_DATA_BLOCK, 20);
  block.SetId(0x102);
  EXPECT_EQ(block.GetName(), "DB20.DBW   4");
  block.SendDefine();

  u32 value = 255;
  CPlcVariable write("MB", "  10", 1, KIND_DECIMAL, AREA_FLAG, 1, &value);
  EXPECT_EQ(write.SendWrite(), 1);
  write.SendDefine();        // over the longer write request
  u32 pattern = 0x3FC00000;  // 1.5
  CPlcVariable writeFloat("DB1.DBD", "   8", 4, KIND_DECIMAL, AREA_DATA_BLOCK, 1, &pattern);
  writeFloat.SendWrite();

  EXPECT_EQ(Requests(), (Strings{
                            "define: 0D 60 0B 00 05 00 45 57 31 30 00",
                            "define: 0D 60 10 00 02 01 44 42 32 30 2E 44 42 57 34 00",
                            "write: 0E 60 0F 00 00 00 FF 00 00 00 4D 42 31 30 00",
                            "define: 0D 60 0B 00 00 00 4D 42 31 30 00",
                            "write: 0E 60 13 00 00 00 00 00 C0 3F 44 42 31 2E 44 42 44 38 00",
                        }));
  // Sending a write does not change the monitor state.
  EXPECT_EQ(write.GetMonitorState(), MON_NONE);
}

// The operand text is "M" plus length − 1 digits, so its length is c.length. Up to 123 characters
// fit both requests. From 124 to 127 only the define fits, because a write also carries a 4-byte
// value. At 128 neither is sent, and a refused send records no request.
TEST_F(VariableTest, OperandTextsBeyondARequestAreRefused) {
  struct Case {
    size_t length;
    int define;
    int write;
  } cases[] = {{123, 1, 1}, {124, 1, 0}, {127, 1, 0}, {128, 0, 0}};
  for (const Case& c : cases) {
    Requests().clear();
    CPlcVariable variable("M", std::string(c.length - 1, '7'), 1, KIND_DECIMAL, AREA_FLAG, 1);
    EXPECT_EQ(CPlcVariable::OperandTextFits(variable.GetOperandPrefix(), variable.GetAddressText()), c.write == 1)
        << c.length;
    EXPECT_EQ(variable.SendDefine(), c.define) << c.length;
    EXPECT_EQ(variable.SendWrite(), c.write) << c.length;
    EXPECT_EQ(Requests().size(), static_cast<size_t>(c.define + c.write)) << c.length;
  }
}

// First and last are carried as 32-bit numbers, and the count field as 16 bits, so the last case's
// count does not fit it. Each build returns 1 and overwrites the message.
TEST_F(VariableTest, StateRequestsCountStatementsInSixteenBits) {
  CPlcVariable request("", "", 0, 0, 0, 0);
  struct Case {
    i32 first, last;
    const char* hex;
  } cases[] = {
      {5, 5, "10 60 0E 00 00 00 05 00 00 00 05 00 00 00"},
      {5, 6, "10 60 0E 00 02 00 05 00 00 00 06 00 00 00"},
      {0, 0, "10 60 0E 00 00 00 00 00 00 00 00 00 00 00"},
      {100, 106, "10 60 0E 00 07 00 64 00 00 00 6A 00 00 00"},
      {0, 0x10000, "10 60 0E 00 00 00 00 00 00 00 00 00 01 00"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(request.BuildStateRequest(c.first, c.last), 1);
    EXPECT_EQ(kmx_test::Hex(request.Message().data(), 14), c.hex) << c.first << ".." << c.last;
  }
  Requests().clear();
  // A reversed range returns 0 and leaves the previous message, which SendStateRequest then sends
  // unchanged.
  EXPECT_EQ(request.BuildStateRequest(7, 3), 0);
  EXPECT_EQ(kmx_test::Hex(request.Message().data(), 14), cases[4].hex);  // the old request stays
  request.SendStateRequest();
  EXPECT_EQ(Requests(), Strings{std::string("state: ") + cases[4].hex});
}

TEST_F(VariableTest, MonitorStatesSendTheirModes) {
  CPlcVariable variable("E", "   0.1", 0, KIND_DECIMAL, AREA_INPUT, 1);
  variable.SetId(3);
  // With false, the state changes but nothing is sent. Only the three calls with true produce
  // requests.
  variable.SetMonitorState(MON_ACTIVE, false);
  variable.SetMonitorState(MON_PAUSED, true);
  variable.SetMonitorState(MON_ACTIVE, true);
  variable.SetMonitorState(MON_NONE, true);
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 03 00 00 00", "monitor: 0F 60 08 00 03 00 01 00",
                                 "monitor: 0F 60 08 00 03 00 FF FF"}));
  EXPECT_EQ(variable.Message(), SpsMessage{});  // monitor requests leave the buffer alone
}

// A bit shows its low bit, and size 4 decimal is signed. Hex keeps every digit, even past the
// size: 0x12345 as a word stays "12345 H". Binary cuts to the size's bit count, so the same value
// gives only its low 16 bits. Floats are the IEEE bit pattern printed with six decimals, and an
// unknown kind gives empty text.
TEST_F(VariableTest, ValuesAreFormattedBySizeAndDisplayKind) {
  struct Case {
    int size, kind;
    u32 value;
    const char* text;
  } cases[] = {
      {0, KIND_HEX, 5, "1"},
      {0, KIND_FLOAT, 0, "0"},
      {1, KIND_DECIMAL, 200, "200"},
      {4, KIND_DECIMAL, 0xFFFFFFFF, "-1"},
      {1, KIND_HEX, 0x0A, "0A H"},
      {2, KIND_HEX, 0x12345, "12345 H"},
      {4, KIND_HEX, 0xA, "0000000A H"},
      {1, KIND_BINARY, 5, "00000101"},
      {2, KIND_BINARY, 0x12345, "0010001101000101"},
      {4, KIND_BINARY, 0x80000001, "10000000000000000000000000000001"},
      {4, KIND_FLOAT, 0x3FC00000, "1.500000"},
      {4, KIND_FLOAT, 0xC2F6E979, "-123.456001"},
      {2, 7, 1, ""},
  };
  for (const Case& c : cases) {
    CPlcVariable variable("MW", "  10", c.size, c.kind, AREA_FLAG, 1);
    EXPECT_EQ(variable.FormatValue(c.value), c.text) << c.size << " " << c.kind << " " << c.value;
  }
}

// The answer is taken only in the active or paused state, and the cell changes only when the value
// differs from the last one. Returning to MON_NONE makes answers ignored again.
TEST_F(VariableTest, AnswersShowOnlyChangedValuesOfMonitoredVariables) {
  CPlcVarListCtrl list(nullptr);
  list.InsertRow(0, 4, "MW  10", "", "Dezimal");
  CPlcVariable variable("MW", "  10", 2, KIND_DECIMAL, AREA_FLAG, 1);
  variable.SetId(4);

  EXPECT_EQ(variable.ApplyAnswer(ReadVarAnswer(4, 7).data(), &list), 0);  // not monitored yet
  EXPECT_EQ(list.CellText(0, 1), "");
  variable.SetMonitorState(MON_ACTIVE, false);
  EXPECT_EQ(variable.ApplyAnswer(ReadVarAnswer(4, static_cast<u32>(-10)).data(), &list), 1);
  EXPECT_EQ(variable.GetValueText(), "");  // -10 is the value it starts from
  variable.ApplyAnswer(ReadVarAnswer(4, 7).data(), &list);
  EXPECT_EQ(list.CellText(0, 1), "7");
  variable.SetMonitorState(MON_PAUSED, false);
  variable.ApplyAnswer(ReadVarAnswer(4, 8).data(), &list);
  EXPECT_EQ(list.CellText(0, 1), "8");
  variable.SetMonitorState(MON_NONE, false);
  EXPECT_EQ(variable.ApplyAnswer(ReadVarAnswer(4, 9).data(), &list), 0);
  EXPECT_EQ(list.CellText(0, 1), "8");
}

TEST_F(VariableTest, ListSwitchesOnlyVariablesInTheOldState) {
  CPlcVarList list;
  for (int id = 0; id < 3; ++id) {
    list.AddTail(std::make_unique<CPlcVariable>("MB", "   1", 1, KIND_DECIMAL, AREA_FLAG, 1));
    list.GetAt(id)->SetId(10 + id);
    list.GetAt(id)->SetMonitorState(id == 1 ? MON_PAUSED : MON_ACTIVE, false);
  }
  // FindById gives the list index, or −1 for an id it does not hold.
  EXPECT_EQ(list.FindById(11), 1);
  EXPECT_EQ(list.FindById(9), -1);
  list.GetAt(2)->SetMonitorState(MON_NONE, false);
  // Only one monitor request results, although the list holds variables in all three states.
  list.SwitchAll(MON_PAUSED, MON_ACTIVE);
  EXPECT_EQ(Requests(), Strings{"monitor: 0F 60 08 00 0A 00 00 00"});

  Requests().clear();
  // RemoveAt returns 0 for an index past the end.
  EXPECT_EQ(list.RemoveAt(2), 1);
  EXPECT_EQ(list.RemoveAt(2), 0);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0);
  // The unmonitored variable removed first sends no request. DeleteAll sends one request for each
  // of the two monitored variables left.
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 0A 00 FF FF", "monitor: 0F 60 08 00 0B 00 FF FF"}));
}

}  // namespace
}  // namespace sps::test
