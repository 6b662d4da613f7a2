// The four exports. Create and destroy run on the thread of the host's Qt
// application; the answer exports may run on any thread, so the current
// debugger is read and changed under one lock, and destroy unhooks the
// debugger before it deletes it.
#include "plc_debugger/host_interface.h"

#include <QApplication>
#include <QThread>
#include <cstring>
#include <mutex>

#include "plc_debugger/debugger.h"
#include "plc_debugger/msg_queue.h"
#include "plc_debugger/resources.h"

namespace sps {

SpsHostBlock g_spsHostBlock{};

namespace {

std::mutex g_currentLock;
CSpsDebugger* g_current = nullptr;
u32 g_destroyedCount = 0;  // debuggers destroyed so far; window thread only

bool OnApplicationThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

CSpsDebugger* CurrentDebugger() {
  std::lock_guard guard(g_currentLock);
  return g_current;
}

void CallHost(SpsHostCallback callback, const u8* message) {
  if (callback) callback(message);
}

HostCallGuard::HostCallGuard() : destroyedBefore_(g_destroyedCount) {}

bool HostCallGuard::Destroyed() const { return g_destroyedCount != destroyedBefore_; }

}  // namespace sps

using namespace sps;

extern "C" {

int ExportCreateSpsDebugger(const SpsHostBlock* cfg) {
  if (!cfg || CurrentDebugger() || !OnApplicationThread()) return 0;
  g_spsHostBlock = *cfg;
  auto* sheet = new (std::nothrow) CSpsDebugger(g_spsHostBlock, LoadString(IDS_CAPTION), nullptr, 0);
  if (!sheet) return 0;
  {
    std::lock_guard guard(g_currentLock);
    g_current = sheet;
  }
  sheet->CreateSheet();
  return 1;
}

void ExportDestroySpsDebugger(void) {
  CSpsDebugger* sheet;
  {
    std::lock_guard guard(g_currentLock);
    sheet = g_current;
    g_current = nullptr;
  }
  if (!sheet) return;
  ++g_destroyedCount;
  sheet->DestroyWindow();
  delete sheet;
}

int ExportAnswerReadVar(const unsigned char* message) {
  if (!message || MessageLength(message) < SPSMSG_READ_VAR_ANSWER_MIN) return 0;
  std::lock_guard guard(g_currentLock);
  return g_current ? g_current->AnswerReadVar(message) : 0;
}

int ExportAnswerProgState(const unsigned char* message) {
  if (!message || !ProgStateAnswerFits(message)) return 0;
  std::lock_guard guard(g_currentLock);
  return g_current ? g_current->AnswerProgState(message) : 0;
}

}  // extern "C"
