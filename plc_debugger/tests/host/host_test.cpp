// A stand-in host: loads the plug-in as a host does, binds its four exports
// by name, records every request and answers from a PLC thread of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/sys/dynlib.h"
#include "platform/sys/paths.h"
#include "plc_debugger/tests/test_host.h"

namespace sps::test {
namespace {

// The host's PLC: a thread that answers every value it is given, as the
// debugger's host would when a monitored operand changes.
class PlcThread {
 public:
  // thread_ is declared last, so it starts only after lock_, wake_ and pending_ exist. Members are
  // initialized in declaration order.
  explicit PlcThread(ExportAnswerFn answer) : answer_(answer), thread_([this] { Run(); }) {}
  ~PlcThread() {
    {
      std::lock_guard guard(lock_);
      // stop_ is set under the lock, so the waiting thread cannot miss it between its check and
      // its wait.
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Send(std::vector<u8> message) {
    {
      std::lock_guard guard(lock_);
      pending_.push_back(std::move(message));
    }
    wake_.notify_one();
  }
  int Refused() {
    std::lock_guard guard(lock_);
    return refused_;
  }

 private:
  void Run() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stop_ || !pending_.empty(); });
      // Reached with an empty queue only when stopping, so every message sent before destruction
      // is still answered.
      if (pending_.empty()) return;
      std::vector<u8> message = std::move(pending_.front());
      pending_.pop_front();
      // The export is called while lock_ is held; a concurrent Send waits until the call returns.
      if (!answer_(message.data())) ++refused_;
    }
  }

  ExportAnswerFn answer_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::vector<u8>> pending_;
  bool stop_ = false;
  int refused_ = 0;
  std::thread thread_;
};

class StandInHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    Requests().clear();
    // The program folder is taken from the KMX_BIN_DIR environment variable.
    plat::SetProgramFolder(std::string(std::getenv("KMX_BIN_DIR")) + "/");
    ASSERT_TRUE(library_.Load("SPSDEBUG.DLL"));
    create_ = library_.Function<ExportCreateSpsDebuggerFn>("ExportCreateSpsDebugger");
    destroy_ = library_.Function<ExportDestroySpsDebuggerFn>("ExportDestroySpsDebugger");
    answerReadVar_ = library_.Function<ExportAnswerFn>("ExportAnswerReadVar");
    answerProgState_ = library_.Function<ExportAnswerFn>("ExportAnswerProgState");
    ASSERT_TRUE(create_ && destroy_ && answerReadVar_ && answerProgState_);
    host_ = RecordingHostBlock();
    // A directory holding the one NetworkBlock gives the program page its block.
    WriteFile(TempFolder() + "PROG_SPSDBGI.DAT", BlockFile({NetworkBlock()}));
    (TempFolder() + "PROG").copy(host_.PathPrefix, sizeof host_.PathPrefix - 1);
    // Removed so that a list saved by an earlier test is not loaded on create.
    std::remove(SavedListPath().c_str());
  }
  void TearDown() override {
    // Every test ends without a debugger; a destroy when none exists does nothing.
    destroy_();
    std::remove(SavedListPath().c_str());
  }

  // The plug-in keeps its variable list beside the host's executable.
  static std::string SavedListPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "SPSDBGVA.DAT").string();
  }
  static void Click(QWidget* window, const char* text) {
    // Clicks every button with that text. A click that opens a modal dialog returns only after the
    // dialog closes.
    for (QPushButton* b : window->findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(text)) b->click();
  }
  static QStringList Column(QTreeWidget* list, int column) {
    QStringList cells;
    for (int row = 0; row < list->topLevelItemCount(); ++row) cells << list->topLevelItem(row)->text(column);
    return cells;
  }

  static QWidget* Window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == "PLC Debugger for AKZ/AC63" && w->isVisible()) return w;
    return nullptr;
  }
  static bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      // Gives up after 5 s, so a lost answer fails the test instead of hanging it.
      if (clock.elapsed() > 5000) return false;
      // Processing events lets the debugger's 100 ms timer show the answers the PLC thread queued.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }
  // Defines one variable through the dialog as a user does.
  static void DefineThroughDialog(QWidget* window, int area, const char* size, const char* address, const char* kind) {
    // The zero-delay timer fires inside the modal dialog's event loop that Click enters, so the
    // dialog exists when the lambda runs.
    QTimer::singleShot(0, [=] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      // The index follows kPlcAreas: 1 is Eingang and 2 is Merker.
      dialog->findChildren<QComboBox*>()[0]->setCurrentIndex(area);
      for (QRadioButton* b : dialog->findChildren<QRadioButton*>())
        if (b->text() == size || b->text() == kind) b->setChecked(true);
      dialog->findChild<QLineEdit*>()->setText(address);
      for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "OK") b->click();
    });
    Click(window, "Definieren");
  }

  plat::Library library_;
  ExportCreateSpsDebuggerFn create_ = nullptr;
  ExportDestroySpsDebuggerFn destroy_ = nullptr;
  ExportAnswerFn answerReadVar_ = nullptr;
  ExportAnswerFn answerProgState_ = nullptr;
  SpsHostBlock host_{};
};

TEST_F(StandInHostTest, DefinesVariablesAndShowsAnswersFromThePlcThread) {
  ASSERT_EQ(create_(&host_), 1);
  QWidget* window = Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Requests(), Strings{kStopState});

  // Area 1 with Word and address 10 gives the operand shown as "EW   10".
  DefineThroughDialog(window, 1, "Word", "10", "Hexadezimal");
  DefineThroughDialog(window, 2, "Bit", "3.1", "Dezimal");
  EXPECT_EQ(Requests(),
            (Strings{kStopState, "define: 0D 60 0B 00 00 00 45 57 31 30 00", "monitor: 0F 60 08 00 00 00 00 00",
                     "define: 0D 60 0B 00 01 00 4D 33 2E 31 00", "monitor: 0F 60 08 00 00 00 01 00"}))
      << "the first variable is paused while the dialog is open";

  auto* list = window->findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "EW   10");
  EXPECT_EQ(list->topLevelItem(1)->text(2), "Dezimal");
  {
    // PlcThread lives in a block, so its destructor joins the thread before the test goes on.
    PlcThread plc(answerReadVar_);
    plc.Send(ReadVarAnswer(0, 0x1234));
    plc.Send(ReadVarAnswer(1, 1));
    // 0x1234 in the hexadecimal kind is shown as "1234 H".
    EXPECT_TRUE(PumpUntil([&] { return list->topLevelItem(0)->text(1) == "1234 H"; }));
    EXPECT_TRUE(PumpUntil([&] { return list->topLevelItem(1)->text(1) == "1"; }));
    EXPECT_EQ(plc.Refused(), 0);
  }

  Requests().clear();
  auto* tabs = window->findChild<QTabWidget*>();
  // Going to the program page and back pauses both variables, asks for statements 100..106,
  // resumes both, then stops program status.
  tabs->setCurrentIndex(1);
  tabs->setCurrentIndex(0);
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 00 00", "monitor: 0F 60 08 00 01 00 00 00",
                                 "state: 10 60 0E 00 07 00 64 00 00 00 6A 00 00 00", "monitor: 0F 60 08 00 00 00 01 00",
                                 "monitor: 0F 60 08 00 01 00 01 00", kStopState}));

  Requests().clear();
  destroy_();
  // Each variable gets mode 0xFFFF, and afterwards no window is left.
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 FF FF", "monitor: 0F 60 08 00 01 00 FF FF"}));
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(StandInHostTest, AVariableFileRunsThroughMonitoringProgramStatusAndARestart) {
  std::string plcFile = TempFolder() + "demo.plc";
  // The list expected below holds four entries, so neither the comment line nor "EW2" becomes a
  // variable.
  std::string text = "; Beispiel\nEB0/H\nM10.3/B\nDB20.DBW4/D\nT5/D\nEW2\n";
  WriteFile(plcFile, std::vector<u8>(text.begin(), text.end()));
  ASSERT_EQ(create_(&host_), 1);
  QWidget* window = Window();
  ASSERT_NE(window, nullptr);
  auto* list = window->findChild<QTreeWidget*>();
  const Strings defines = {"define: 0D 60 0A 00 00 00 45 42 30 00", "define: 0D 60 0C 00 01 00 4D 31 30 2E 33 00",
                           "define: 0D 60 10 00 02 00 44 42 32 30 2E 44 42 57 34 00",
                           "define: 0D 60 09 00 03 00 54 35 00"};

  // The file, chosen in the open-file dialog.
  Requests().clear();
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(QString::fromStdString(plcFile));
    // QFileDialog::accept is a slot, so it can be invoked by name.
    QMetaObject::invokeMethod(dialog, "accept");
  });
  Click(window, "Datei laden");
  Strings expected = defines;
  expected.push_back(kStopState);
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(Column(list, 0), QStringList({"EB 0", "M  10.3", "DB20.DBW4", "T  5"}));

  // Values from the PLC thread.
  {
    PlcThread plc(answerReadVar_);
    for (auto [id, value] : {std::pair{0, 0x2A}, {1, 1}, {2, 1234}, {3, 7}})
      plc.Send(ReadVarAnswer(static_cast<u16>(id), static_cast<u32>(value)));
    EXPECT_TRUE(PumpUntil([&] {
      // 0x2A in the hexadecimal kind shows "2A H"; the other three kinds show the plain values.
      return Column(list, 1) == QStringList({"2A H", "1", "1234", "7"});
    })) << Column(list, 1).join('|').toStdString();
  }

  // The program page: variables pause, the visible statements are asked for.
  Requests().clear();
  window->findChild<QTabWidget*>()->setCurrentIndex(1);
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 00 00", "monitor: 0F 60 08 00 01 00 00 00",
                                 "monitor: 0F 60 08 00 02 00 00 00", "monitor: 0F 60 08 00 03 00 00 00",
                                 "state: 10 60 0E 00 07 00 64 00 00 00 6A 00 00 00"}));
  QTreeWidget* statements = nullptr;
  for (QTreeWidget* t : window->findChildren<QTreeWidget*>())
    if (t != list) statements = t;
  ASSERT_NE(statements, nullptr);
  {
    PlcThread plc(answerProgState_);
    // Rows 2, 3 and 6 are the block's statements. They take RLO 1, 0, 1 and the states 1, 0 and
    // the no-status value, so row 6 shows "-".
    plc.Send(ProgStateAnswer(100, 106, {1, 0, 1, 0, 0, 0, 0}, {1, 0, 0x7FFFFFFF, 0, 0, 0, 0}));
    EXPECT_TRUE(PumpUntil([&] {
      return Column(statements, 2) == QStringList({"-", "-", "1", "0", "-", "-", "-"});
    })) << Column(statements, 2).join('|').toStdString();
    EXPECT_EQ(Column(statements, 1), QStringList({"-", "-", "1", "0", "-", "-", "1"}));
  }

  // Destroy saves the list and stops monitoring; a new debugger has it again.
  Requests().clear();
  destroy_();
  EXPECT_EQ(Requests(), (Strings{"monitor: 0F 60 08 00 00 00 FF FF", "monitor: 0F 60 08 00 01 00 FF FF",
                                 "monitor: 0F 60 08 00 02 00 FF FF", "monitor: 0F 60 08 00 03 00 FF FF"}));
  EXPECT_TRUE(std::filesystem::exists(SavedListPath()));
  Requests().clear();
  // A new debugger loads the saved list and sends the same defines and stop request as the file
  // load did.
  ASSERT_EQ(create_(&host_), 1);
  EXPECT_EQ(Requests(), expected);
  EXPECT_EQ(Column(Window()->findChild<QTreeWidget*>(), 0), QStringList({"EB 0", "M  10.3", "DB20.DBW4", "T  5"}));
}

// A host that closes the debugger from inside a callback, on the first
// request that starts with `trigger`.
struct DestroyingHost {
  // The members are static so that plain function-pointer callbacks can reach them.
  static inline ExportDestroySpsDebuggerFn destroy = nullptr;
  static inline std::string trigger;
  template <const char* Name>
  static void Callback(const unsigned char* msg) {
    Record<Name>(msg);
    // rfind at position 0 tests for a prefix. Clearing trigger lets destroy run only once per
    // case.
    if (trigger.empty() || Requests().back().rfind(trigger, 0) != 0) return;
    trigger.clear();
    destroy();
  }
};

// Whatever callback the host closes the debugger from, the debugger ends as
// it always does: every variable removed, the list saved, no window left;
// the handler that made the call goes no further.
TEST_F(StandInHostTest, TheHostMayDestroyTheDebuggerInsideACallback) {
  std::string plcFile = TempFolder() + "two.plc";
  std::string text = "EB0/H\nM10.3/B\n";
  WriteFile(plcFile, std::vector<u8>(text.begin(), text.end()));
  const std::string defineFirst = "define: 0D 60 0A 00 00 00";
  const std::string removeFirst = "monitor: 0F 60 08 00 00 00 FF FF", removeSecond = "monitor: 0F 60 08 00 01 00 FF FF";
  const struct {
    const char* what;
    std::string trigger;
    bool loadFirst;  // the variables are loaded before the trigger is set
    Strings after;   // the requests from the trigger on
  } cases[] = {
      {"monitor on the switch to the program page", "monitor: 0F 60 08 00 00 00 00 00", true,
       {"monitor: 0F 60 08 00 00 00 00 00", removeFirst, removeSecond}},
      {"define while a file loads", defineFirst, false, {defineFirst + " 45 42 30 00", removeFirst}},
  };
  // Only the define and monitor callbacks are replaced; the other two keep recording.
  host_.DefineVariable = DestroyingHost::Callback<kDefine>;
  host_.ControlMonitor = DestroyingHost::Callback<kMonitor>;
  DestroyingHost::destroy = destroy_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(SavedListPath().c_str());
    ASSERT_EQ(create_(&host_), 1);
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    auto load = [&] {
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(plcFile));
        QMetaObject::invokeMethod(dialog, "accept");
      });
      Click(window, "Datei laden");
    };
    if (c.loadFirst) load();
    Requests().clear();
    DestroyingHost::trigger = c.trigger;
    if (c.loadFirst)
      window->findChild<QTabWidget*>()->setCurrentIndex(1);
    else
      load();
    // In the define case, only the first variable had been defined when the host destroyed the
    // debugger, so only one removal follows.
    EXPECT_EQ(Requests(), c.after);
    EXPECT_EQ(Window(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(SavedListPath()));
    // Lets deferred deletions finish before the next case creates a debugger.
    QCoreApplication::processEvents();
  }
}

TEST_F(StandInHostTest, OneDebuggerAtATimeAndNothingWithoutOne) {
  const std::vector<u8> state = ProgStateAnswer(100, 100, {1}, {1});
  destroy_();  // none yet: nothing happens
  EXPECT_EQ(answerReadVar_(ReadVarAnswer(0, 1).data()), 0);
  EXPECT_EQ(answerProgState_(state.data()), 0);
  EXPECT_EQ(create_(nullptr), 0);
  ASSERT_EQ(create_(&host_), 1);
  // A second create is refused while one debugger exists.
  EXPECT_EQ(create_(&host_), 0);
  EXPECT_EQ(answerReadVar_(ReadVarAnswer(0, 1).data()), 1);
  EXPECT_EQ(answerProgState_(state.data()), 1);
  destroy_();
  destroy_();
  EXPECT_EQ(answerReadVar_(ReadVarAnswer(0, 1).data()), 0);
  EXPECT_EQ(answerProgState_(state.data()), 0);
  ASSERT_EQ(create_(&host_), 1);  // a new one after the old is gone
}

TEST_F(StandInHostTest, CreateIsRefusedOffTheApplicationThread) {
  int result = -1;
  std::thread([&] { result = create_(&host_); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(StandInHostTest, AnswersThatDoNotFitTheirLayoutAreRefused) {
  // A prefix with no terminator is still accepted.
  std::memset(host_.PathPrefix, 'A', sizeof host_.PathPrefix);  // no terminator
  ASSERT_EQ(create_(&host_), 1);
  std::vector<u8> read = ReadVarAnswer(0, 1);
  // Length 9 is one below the ten bytes a read answer needs.
  for (u16 length : {9, 135, 0xFFFF}) {
    plat::PutU16(read.data() + 2, length);
    EXPECT_EQ(answerReadVar_(read.data()), 0) << length;
  }
  // The needed length is 14 + 5 * (last - first + 1). So 10..12 needs 29 and 28 is refused; 10..33
  // needs exactly 134, and 10..34 would need 139. A reversed range, the full i32 range and a
  // length over 134 are all refused.
  struct Case {
    i32 first, last;
    u16 length;
    int taken;
  } cases[] = {
      {10, 12, 29, 1},  {10, 12, 28, 0}, {10, 33, 134, 1}, {10, 34, 134, 0},
      {12, 10, 134, 0}, {10, 10, 19, 1}, {10, 10, 13, 0},  {INT32_MIN, INT32_MAX, 134, 0},
      {0, 0, 135, 0},
  };
  std::vector<u8> state(134, 0);
  for (const Case& c : cases) {
    plat::PutU16(state.data() + 2, c.length);
    plat::PutI32(state.data() + 6, c.first);
    plat::PutI32(state.data() + 10, c.last);
    EXPECT_EQ(answerProgState_(state.data()), c.taken) << c.first << ".." << c.last << " in " << c.length;
  }
}

}  // namespace
}  // namespace sps::test
