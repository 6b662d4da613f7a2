/*
 * Tests CCmdRS485Device, which loads the bus device table from a document's $AMSD values, lets
 * devices be added or removed, and writes the table back only on OK. L0 is a mask whose cleared
 * bits mark real addresses, and B0 counts the channels. B1 onward hold each channel's axis
 * controller and B7 onward its PLC; B4 and B5 hold the first real PLCs, and B32 onward the devices
 * that must answer, ended by 255. PLC n has address 16 + n.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "config_editor/commands/cmd_interpreter.h"
#include "config_editor/commands/rs485_device.h"
#include "config_editor/documents/vardo_doc.h"
#include "config_editor/tests/srnq_test.h"

namespace {

using srnq_test::SrnqTest;

// A document holding $AMSD values by address; every write is recorded.
class AmsdDoc : public CVardoDoc {
 public:
  std::map<std::string, std::string> values;
  std::vector<std::string> writes;
  // Only the $AMSD section of the document itself is expected. Unknown addresses read as "0".
  std::string GetValue(const std::string& file, const std::string& section, const std::string& keyword, int,
                       const std::string&, const std::string&, int*) override {
    EXPECT_EQ(file, "");
    EXPECT_EQ(section, "$AMSD");
    auto it = values.find(keyword);
    return it == values.end() ? "0" : it->second;
  }
  // Writes must not ask for confirmation; each one is logged and stored.
  int SetValue(const std::string&, const std::string&, const std::string& keyword, const std::string& value, int,
               const std::string&, const std::string&, int confirm) override {
    EXPECT_EQ(confirm, 0);
    writes.push_back(keyword + "=" + value);
    values[keyword] = value;
    return 0;
  }
  // "?" marks an address that was never written, so "" means it was written empty.
  std::string Value(const std::string& keyword) { return values.count(keyword) ? values[keyword] : "?"; }
};

class Rs485Test : public SrnqTest {
 protected:
  // One channel, axis controller 0 and PLC 0 real, both must answer.
  void SetUp() override {
    SrnqTest::SetUp();
    // Addresses 0 (axis controller 0) and 16 (PLC 0) are real: their bits are cleared in L0, which
    // is stored as the signed decimal of the mask. One channel holds axis controller 0 in B1 and
    // PLC 16 in B7. The must-answer list is 0, 16, then 255.
    doc.values = {{"L0", std::to_string(static_cast<i32>(~((1u << 0) | (1u << 16))))},
                  {"B0", "1"}, {"B1", "0"}, {"B7", "16"}, {"B32", "0"}, {"B33", "16"}, {"B34", "255"}};
  }
  AmsdDoc doc;
};

TEST_F(Rs485Test, LoadListsTheRealDevices) {
  CCmdRS485Device table("Bus", &doc, nullptr);
  EXPECT_EQ(table.AxisController(0), 0);
  EXPECT_EQ(table.Plc(0), 16);
  // With B0 = 1 the second channel is not read and stays 255.
  EXPECT_EQ(table.AxisController(1), 255);
  EXPECT_EQ(table.MustAnswer()[1], 16);
  EXPECT_EQ(table.MustAnswer()[2], 255);
  // Each real device gives one line; the PLC is shown by its number 0, not its address 16.
  EXPECT_EQ(table.DeviceLines(), (std::vector<std::string>{"Axis controller\t\t0", "PLC\t\t0"}));
}

TEST_F(Rs485Test, EveryCountedChannelIsRead) {
  // With B0 = 4, channels 1 and 2 are read from B2, B3 and B8, B9; the absent B9 reads as 0.
  doc.values["B0"] = "4";
  doc.values["B2"] = "3";
  doc.values["B3"] = "1";
  doc.values["B8"] = "17";
  CCmdRS485Device table("Bus", &doc, nullptr);
  EXPECT_EQ(table.AxisController(1), 3);
  EXPECT_EQ(table.AxisController(2), 1);
  EXPECT_EQ(table.Plc(1), 17);
  EXPECT_EQ(table.Plc(2), 0);
}

TEST_F(Rs485Test, EverythingEmulated) {
  // L0 = -1 sets every bit, so no address is real.
  doc.values = {{"L0", "-1"}, {"B0", "2"}, {"B1", "3"}, {"B7", "17"}, {"B32", "255"}};
  CCmdRS485Device table("Bus", &doc, nullptr);
  EXPECT_FALSE(table.HasRealDevice());
  EXPECT_EQ(table.AxisController(0), 255);  // not read
  EXPECT_EQ(table.DeviceLines(), (std::vector<std::string>{"No real device: every module is emulated."}));
  table.OnOK();
  EXPECT_EQ(doc.Value("L0"), "-1");
  // OnOK empties the channel slots B1–B3 and B7–B9 and B33, leaves L0 unchanged, and writes 255 as
  // the empty must-answer and PLC lists.
  for (const char* b : {"B1", "B2", "B3", "B7", "B8", "B9", "B33"}) EXPECT_EQ(doc.Value(b), "") << b;
  EXPECT_EQ(doc.Value("B32"), "255");
  EXPECT_EQ(doc.Value("B4"), "255");
}

TEST_F(Rs485Test, AddingAnAxisControllerMakesItMustAnswer) {
  CCmdRS485Device table("Bus", &doc, nullptr);
  // Axis controller 2 replaces 0 on channel 0.
  table.AddDevice(2, 0);
  table.OnOK();
  EXPECT_EQ(doc.Value("B1"), "2");
  EXPECT_EQ(doc.Value("B32"), "0");  // axis controller 0 is no channel's any more but still real
  // Bit 2 is cleared as well, so address 2 becomes real.
  EXPECT_EQ(doc.Value("L0"), std::to_string(static_cast<i32>(~((1u << 0) | (1u << 2) | (1u << 16)))));
  EXPECT_EQ(doc.Value("B33"), "16");
  // The new address follows 0 and 16 in the must-answer list, before 255. B36 and B64 show that
  // the rest of the area is written empty.
  EXPECT_EQ(doc.Value("B34"), "2");
  EXPECT_EQ(doc.Value("B35"), "255");
  EXPECT_EQ(doc.Value("B36"), "");
  EXPECT_EQ(doc.Value("B64"), "");
}

TEST_F(Rs485Test, RemovingAPlc) {
  CCmdRS485Device table("Bus", &doc, nullptr);
  // Removing PLC 16 empties its slot, drops it from the must-answer list and leaves no real PLC,
  // so B4 is 255.
  table.RemoveDevice(16);
  table.OnOK();
  EXPECT_EQ(doc.Value("B7"), "");
  EXPECT_EQ(doc.Value("B32"), "0");
  EXPECT_EQ(doc.Value("B33"), "255");
  EXPECT_EQ(doc.Value("B4"), "255");
}

TEST_F(Rs485Test, PlcListHoldsTheFirstTwoRealPlcs) {
  // Only 17, 18 and 20 are real now. OnOK keeps the first two PLCs in B4 and B5 and ends the list
  // with 255.
  doc.values["L0"] = std::to_string(static_cast<i32>(~((1u << 17) | (1u << 18) | (1u << 20))));
  CCmdRS485Device table("Bus", &doc, nullptr);
  table.OnOK();
  EXPECT_EQ(doc.Value("B4"), "17");
  EXPECT_EQ(doc.Value("B5"), "18");
  EXPECT_EQ(doc.Value("B6"), "255");
}

TEST_F(Rs485Test, AChannelBeyondTheCountIsNotWritten) {
  doc.values["B0"] = "2";
  CCmdRS485Device table("Bus", &doc, nullptr);
  // Channel index 2 is outside B0 = 2: B3 is written empty and bit 5 stays set, yet the
  // must-answer area is still written.
  table.AddDevice(5, 2);
  table.OnOK();
  EXPECT_EQ(doc.Value("B3"), "");
  EXPECT_NE(doc.Value("B34"), "?");
  EXPECT_EQ(table.Mask() & (1u << 5), 0u);
}

TEST_F(Rs485Test, AddDialogChecks) {
  // A set bit means a free address; address 0 is taken.
  const u32 freeMask = ~1u;  // address 0 is real
  struct Case {
    const char* kind;
    const char* number;
    const char* channel;
    bool enabled;
    int warning;
    int focus;
    int address;
    int channelIndex;
  } cases[] = {
      {"plc", "3", "2", true, 0, 0, 19, 1},
      {"Axis Controller", "15", "x", false, 0, 0, 15, 0},
      {"Drive", "1", "1", true, 61302, 1063, 0, 0},
      {"PLC", "16", "1", true, 61303, 1062, 0, 0},
      {"PLC", " 1", "1", true, 61303, 1062, 0, 0},
      {"Axis controller", "0", "1", true, 61304, 1062, 0, 0},
      {"PLC", "0", "4", true, 61315, 1064, 0, 0},
  };
  for (const Case& c : cases) {
    // Kind names match regardless of case, and PLC number n gives address 16 + n. Channels count
    // from 1 in the dialog and from 0 in the result, and a disabled channel field is not checked,
    // so "x" passes. An unknown kind, a PLC number of 16 or with a leading space, the real address
    // 0 and channel 4 each get a warning and a focus.
    DeviceChoice choice = CheckDeviceChoice(freeMask, c.kind, c.number, c.channel, c.enabled);
    EXPECT_EQ(choice.warning, c.warning) << c.kind << c.number;
    EXPECT_EQ(choice.focus, c.focus) << c.kind << c.number;
    if (c.warning == 0) {
      EXPECT_EQ(choice.address, c.address);
      EXPECT_EQ(choice.channel, c.channelIndex);
    }
  }
}

// Drives the dialogs: add PLC 3 for channel 1 with a refused first try,
// then OK; or Cancel after the same change.
void DriveDialogs(bool ok, std::vector<std::string>& boxes) {
  // Each singleShot(0) fires inside the event loop of whichever dialog is modal at that moment, so
  // these steps run while DoModal or Execute blocks.
  QTimer::singleShot(0, [ok, &boxes] {
    auto* table = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->findChild<QTreeWidget*>("devices")->topLevelItemCount(), 2);
    // Queued before Add is clicked, this runs inside the add dialog once it is open.
    QTimer::singleShot(0, [table, ok, &boxes] {
      auto* add = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(add, table);
      add->findChild<QComboBox*>("kind")->setCurrentText("PLC");
      add->findChild<QComboBox*>("number")->setCurrentText("0");  // real already
      // PLC 0 is address 16, which is already real, so OK is refused with one box and the dialog
      // stays open.
      add->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
      EXPECT_EQ(boxes.size(), 1u);
      add->findChild<QComboBox*>("number")->setCurrentText("3");
      // Queued before the final OK, this runs back in the table's loop after the add dialog
      // closes, when the new row is listed.
      QTimer::singleShot(0, [table, ok] {
        EXPECT_EQ(table->findChild<QTreeWidget*>("devices")->topLevelItemCount(), 3);
        table->findChild<QDialogButtonBox*>()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
      });
      add->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    table->findChild<QPushButton*>("add")->click();
  });
}

TEST_F(Rs485Test, DialogWritesOnOkOnly) {
  CCmdRS485Device cancelled("Bus", &doc, nullptr);
  DriveDialogs(false, boxes);
  // Cancel returns 2 and writes nothing, even though a device was added in the dialog.
  EXPECT_EQ(cancelled.DoModal(), 2);
  EXPECT_TRUE(doc.writes.empty());
  EXPECT_EQ(boxes, (std::vector<std::string>{"This device is a real device already."}));
  boxes.clear();
  CCmdInterpreter interpreter("Bus", &doc, nullptr);
  DriveDialogs(true, boxes);
  // The interpreter trims the command, ignores the text after ';', runs the dialog and returns an
  // empty string.
  EXPECT_EQ(interpreter.Execute(" CMD_RS485DEVICE ; ignored", "", ""), "");
  // PLC 3 on dialog channel 1 is address 19; it goes into B7 and onto the must-answer list.
  EXPECT_EQ(doc.Value("B7"), "19");
  EXPECT_EQ(doc.Value("B34"), "19");
}

TEST_F(Rs485Test, DialogRemovesTheSelectedDevice) {
  // answer supplies IDYES to the confirmation box.
  answer = plat::IDYES;
  CCmdRS485Device table("Bus", &doc, nullptr);
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QTreeWidget*>("devices");
    list->setCurrentItem(list->topLevelItem(1));  // PLC 0
    dialog->findChild<QPushButton*>("remove")->click();
    EXPECT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "0");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  // OK returns 1. Address 16 is no longer real, so bit 16 is set, while axis controller 0 stays
  // real.
  EXPECT_EQ(table.DoModal(), 1);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Remove this device from the table?"}));
  EXPECT_NE(table.Mask() & (1u << 16), 0u);
  EXPECT_EQ(table.Mask() & 1u, 0u);
  EXPECT_EQ(doc.Value("B7"), "");
}

}  // namespace
