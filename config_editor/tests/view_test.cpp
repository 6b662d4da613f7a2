// The form view's menu tree, its path line and commands, and the value
// chooser of CMD_KEYPARAM.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "config_editor/commands/cmd_interpreter.h"
#include "config_editor/commands/key_param.h"
#include "config_editor/tests/desc_fixture.h"
#include "config_editor/util/vardo_error.h"
#include "config_editor/view/vardo_view.h"

namespace {

using srnq_test::DescTest;
using srnq_test::WhenModal;

// Each section's Param lists the sections shown as its entries, Protection gives the access level
// an entry needs and ShowType decides what opening it does. Empty lists only Locked, and NoProt
// lists Unprotected, which has no Protection key.
constexpr const char* kMenus =
    "[Menu]\r\nTitleText=Root\r\nParam=Sub;Edit;Locked\r\n"
    "[Sub]\r\nTitleText=Sub menu\r\nStatusText=Below\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=Deep;Edit\r\n"
    "[Deep]\r\nTitleText=Deep menu\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=Edit\r\n"
    "[Edit]\r\nTitleText=Edit\r\nStatusText=Edit it\r\nInfoText=One\r\nInfoText1=Two\r\nProtection=0\r\n"
    "ShowType=EDITFIELD\r\nEditType=TEXT\r\nSection=S\r\nKeyword=E\r\n"
    "[Locked]\r\nTitleText=Locked\r\nProtection=2\r\nShowType=LISTBOX\r\nParam=Edit\r\n"
    "[Empty]\r\nTitleText=Empty\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=Locked\r\n"
    "[NoProt]\r\nTitleText=NoProt\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=Edit;Unprotected\r\n"
    "[Unprotected]\r\nTitleText=U\r\n";

// Tests build view on the fixture's document only after Describe has loaded their menus.
class ViewTest : public DescTest {
 protected:
  // The texts of all rows of the menu list, top to bottom, the ".." line included.
  QStringList Lines() {
    QStringList lines;
    for (int i = 0; i < view->MenuList().count(); ++i) lines << view->MenuList().item(i)->text();
    return lines;
  }
  // Buttons are found by object name, which is a numeric id as text.
  QPushButton* Button(const char* id) { return view->findChild<QPushButton*>(id); }
  // Selects a row and opens it as the user would: entering a menu, going back on "..", or running
  // the entry.
  void Open(int row) {
    view->MenuList().setCurrentRow(row);
    view->OnOpenEntry();
  }
  std::unique_ptr<CVardoView> view;
};

TEST_F(ViewTest, MenuTreeWithBackAndTop) {
  Describe(kMenus);
  view = std::make_unique<CVardoView>(&doc);
  view->OnUpdate();
  EXPECT_EQ(Lines(), (QStringList{"Sub menu", "Edit"}));  // Locked needs level 2
  // At the root there is no ".." line: button 1003 is off and GoBack returns 0, while the first
  // entry, Sub, is selected and its StatusText shows.
  EXPECT_FALSE(Button("1003")->isEnabled());
  EXPECT_EQ(view->GoBack(), 0);
  EXPECT_EQ(app->statusText, "Below");
  Open(0);
  // Below the root the first row is "..", so every entry moves down by one.
  EXPECT_EQ(Lines(), (QStringList{"..", "Deep menu", "Edit"}));
  EXPECT_TRUE(Button("1012")->isEnabled());
  Open(1);
  EXPECT_EQ(view->PathLine(), "Root \\ Sub menu \\ Deep menu");
  EXPECT_EQ(view->MenuList().Selected(), "Deep");
  // The ".." line goes back and selects the menu just left.
  Open(0);
  EXPECT_EQ(view->MenuList().Selected(), "Deep");
  EXPECT_EQ(view->MenuList().SelectedIndex(), 1);
  EXPECT_EQ(view->PathLine(), "Root \\ Sub menu");
  Open(1);
  // Button 1012 goes straight to the root from any depth; the stack keeps only Menu, and Sub, the
  // menu left at the top, is selected.
  Button("1012")->click();
  EXPECT_EQ(view->MenuStack(), std::vector<std::string>{"Menu"});
  EXPECT_EQ(view->PathLine(), "Root");
  EXPECT_FALSE(Button("1003")->isEnabled());
  EXPECT_EQ(view->MenuList().Selected(), "Sub");
  // Selecting an entry shows its texts.
  view->MenuList().setCurrentRow(1);
  // InfoText and InfoText1 are joined with CRLF.
  EXPECT_EQ(view->InfoText(), "One\r\nTwo");
  EXPECT_EQ(view->findChild<QLabel*>("1004")->text(), "One\r\nTwo");
  EXPECT_EQ(app->statusText, "Edit it");
}

TEST_F(ViewTest, MenusThatCannotBeEntered) {
  Describe(kMenus);
  view = std::make_unique<CVardoView>(&doc);
  view->OnUpdate();
  // Only the way back is granted: a single ".." line.
  EXPECT_EQ(view->ShowMenu("Empty"), 1);
  EXPECT_EQ(Lines(), QStringList{".."});
  view->GoBack();
  // An entry without Protection: the menu shown before stays.
  EXPECT_EQ(view->ShowMenu("NoProt"), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{"Error in the command description: section Unprotected, key Protection."});
  EXPECT_EQ(Lines(), (QStringList{"Sub menu", "Edit"}));
  EXPECT_EQ(view->MenuStack().size(), 1u);
  // A root with no granted entry is not entered, without a warning.
  boxes.clear();
  // Locked needs level 3 and is the root's only entry, so the root itself has nothing to show.
  Describe("[Menu]\r\nTitleText=Root\r\nParam=Locked\r\n[Locked]\r\nProtection=3\r\n");
  CVardoView empty(&doc);
  empty.OnUpdate();
  EXPECT_EQ(empty.MenuList().count(), 0);
  EXPECT_TRUE(empty.MenuStack().empty());
  EXPECT_TRUE(boxes.empty());
}

// Titles of 50 characters push the full path past 80 characters, where PathLine starts cutting.
TEST_F(ViewTest, PathLineIsShortenedAndCut) {
  std::string longTitle(50, 'T');
  Describe("[Menu]\r\nTitleText=Root\r\nParam=A\r\n[A]\r\nTitleText=" + longTitle +
           "\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=B\r\n[B]\r\nTitleText=Back\\slash " + longTitle +
           "\r\nProtection=0\r\nShowType=LISTBOX\r\nParam=A\r\n");
  view = std::make_unique<CVardoView>(&doc);
  view->OnUpdate();
  view->ShowMenu("A");
  EXPECT_EQ(view->PathLine(), "Root \\ " + longTitle);
  view->ShowMenu("B");
  std::string full = "Root \\ " + longTitle + " \\ Back\\slash " + longTitle;
  EXPECT_EQ(view->FullPath(), full);
  // The full path is 7 + 50 + 3 + 61 = 121 characters, so PathLine shows ".." and its last 80.
  EXPECT_EQ(view->PathLine(), ".." + full.substr(full.size() - 80));
  // The backslash inside the title cuts there.
  view->GoBack();
  // GoBack cuts the full path at its last backslash and the character before it; that backslash
  // lies inside B's title, so "Back\slash ..." shrinks to "Bac" instead of A's title being left
  // alone.
  EXPECT_EQ(view->FullPath(), "Root \\ " + longTitle + " \\ Bac");
  // Now 63 characters, within 80, so the whole path shows.
  EXPECT_EQ(view->PathLine(), view->FullPath());
}

// While the edit dialog of Edit is open the path line names it; OK with "typed" in field 1124
// writes it under the entry's Section and Keyword, and on closing the path, status and info texts
// of the list come back.
TEST_F(ViewTest, EditDialogShowsItsTitleAndRestoresTheTexts) {
  Describe(kMenus);
  view = std::make_unique<CVardoView>(&doc);
  view->OnUpdate();
  std::string pathWhileOpen;
  // WhenModal runs the lambda once the dialog is up modally, so the test drives it from inside.
  WhenModal([&](QWidget* dialog) {
    pathWhileOpen = view->PathLine();
    dialog->findChild<QLineEdit*>("1124")->setText("typed");
    dialog->findChild<QPushButton*>("1")->click();
  });
  view->MenuList().setCurrentRow(1);
  Button("1005")->click();
  EXPECT_EQ(pathWhileOpen, "Root \\ Edit");
  EXPECT_EQ(view->PathLine(), "Root");
  EXPECT_EQ(doc.writes, std::vector<std::string>{"S/E=typed"});
  EXPECT_EQ(app->statusText, "Edit it");
  EXPECT_EQ(view->InfoText(), "One\r\nTwo");
}

TEST_F(ViewTest, CommandsRunUntilOneIsRefused) {
  Write("SRNQ.INI", "[ControlSystems]\r\nSystem P=CS.INI\r\n[Options]\r\nLanguage=EN\r\nUnits=mm\r\n");
  // Commands lists three entries with blanks around the names; they run in turn until one is
  // refused.
  Describe(
      "[Menu]\r\nTitleText=Root\r\nParam=Cmd\r\n"
      "[Cmd]\r\nTitleText=Commands\r\nProtection=0\r\nShowType=COMMAND\r\nCommands=Good, Bad ,Never\r\n"
      "Good=CMD_KEYPARAM, \"\" ,Options,Language,Units\r\nBad=cmd_keyparam,x\r\nNever=CMD_RS485DEVICE\r\n");
  view = std::make_unique<CVardoView>(&doc);
  view->OnUpdate();
  Open(0);
  // The lower-case command is refused and the list ends before the device
  // table (which would open a dialog and hang this test).
  EXPECT_EQ(boxes, std::vector<std::string>{"Error in the command description: section cmd_keyparam,x, key ."});
  CCmdInterpreter interpreter;
  // With the empty quoted file name the values come from the SRNQ.INI written above: Language and
  // Units of [Options], joined by a backslash; a missing key leaves its side empty.
  EXPECT_EQ(interpreter.Execute("CMD_KEYPARAM, \"\" ,Options,Language,Units", "", ""), "EN\\mm");
  EXPECT_EQ(interpreter.Execute("CMD_KEYPARAM,\"\",Options,Missing,Units", "", ""), "\\mm");
}

TEST_F(DescTest, ChooserKeysAndProjects) {
  std::vector<std::string> keys;
  // [b] matches "B" without regard to case; the comment line, the blank line and the line without
  // '=' give no key; quotes and blanks around a key are removed; the next section ends the read.
  EXPECT_TRUE(ReadSectionKeys("[A]\r\nx=1\r\n[b]\r\n; c=2\r\n\"Quoted\" = 3\r\n\r\nnoequals\r\n y =4\r\n[C]\r\nz=5\r\n",
                              "B", keys));
  EXPECT_EQ(keys, (std::vector<std::string>{"Quoted", "y"}));
  keys.clear();
  // The read ends at the 0x1A byte, so "lost" is no key.
  EXPECT_TRUE(ReadSectionKeys("[B]\nk=1\x1Alost=2\n", "b", keys));
  EXPECT_EQ(keys, std::vector<std::string>{"k"});
  // A section that is not there gives false.
  EXPECT_FALSE(ReadSectionKeys("[A]\r\n", "B", keys));

  Write("KEYS.INI", "[One]\r\n\"Only\"=v1\r\n[Two]\r\nfirst=1\r\nsecond=2\r\n[None]\r\n");
  Describe("");
  const std::string file = Path("KEYS.INI");
  // One key: taken without the dialog; its quoted form is found unquoted.
  EXPECT_EQ(CCmdKeyParam(file, "One", "\"\"").Execute(), "v1");
  // Several: the dialog decides; Cancel aborts.
  WhenModal([](QWidget* chooser) {
    // The chooser's title is the section name and its list, 1022, holds both keys; double-clicking
    // the second chooses it, so its value "2" comes back.
    EXPECT_EQ(chooser->windowTitle(), "Two");
    auto* list = chooser->findChild<QListWidget*>("1022");
    EXPECT_EQ(list->count(), 2);
    emit list->itemDoubleClicked(list->item(1));
  });
  EXPECT_EQ(CCmdKeyParam(file, "Two", "\"\"").Execute(), "2");
  WhenModal([](QWidget* chooser) { static_cast<QDialog*>(chooser)->reject(); });
  EXPECT_THROW(CCmdKeyParam(file, "Two", "\"\"").Execute(), CUserException);
  // Each refusal shows one warning containing the given text and throws CUserException: a section
  // without keys, a missing section, a file that cannot be opened.
  struct Refusal {
    const char* file;
    const char* section;
    const char* warning;
  } refusals[] = {
      {"KEYS.INI", "None", "Nothing to choose for \"\" in "},
      {"KEYS.INI", "Gone", "Section Gone not found in "},
      {"NOFILE.INI", "One", " cannot be opened."},
  };
  for (const Refusal& r : refusals) {
    boxes.clear();
    EXPECT_THROW(CCmdKeyParam(Path(r.file), r.section, "\"\"").Execute(), CUserException);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(r.warning), std::string::npos) << boxes[0];
  }
  // The project list: the keys of the section in each project's file.
  Write("PROJ/MILL.MRK", "[Machines]\r\nM1=a\r\n");
  Write("PROJ/LATHE.MRK", "[Machines]\r\nL1=b\r\n");
  WhenModal([](QWidget* chooser) {
    auto* list = chooser->findChild<QListWidget*>("1022");
    EXPECT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    chooser->findChild<QDialogButtonBox*>()->buttons().front()->click();
  });
  // A path ending in ProjectList lists the Machines keys of the project files in PROJ; the second
  // row is taken with the box's first button, giving "L1".
  EXPECT_EQ(CCmdKeyParam(Path("PROJ") + "/ProjectList", "Machines", "\"\"").Execute(), "L1");
}

}  // namespace
