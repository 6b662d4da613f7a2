// The message queue, the pump and window timers.
//
// Qt runs the event loop; our queue sits beside it. Posted messages (from any
// thread) and Qt input go into one deque; WM_PAINT and WM_TIMER are made when
// the queue is read, after every posted message, as the original did.
//
// Who reads the queue: normally the program's own loop, one PeekMessage at a
// time. But a window procedure may open a message box or any other modal
// loop; the program's loop is then stuck below it on the stack, and the modal
// loop (Qt's) never looks at our queue. So whenever something arrives, a Qt
// event is posted to a small "drainer" object; when it is delivered while
// window procedures are nested deeper than at the last PeekMessage (or inside
// one of our modal scopes), a modal loop is running, and the drainer
// dispatches the queue itself. That is how timer 1 keeps the control cycle
// running under a message box:
//
//   main loop: PeekMessage (depth 1) -> DispatchMessage -> proc (depth 2)
//     -> MessageBox -> QMessageBox::exec -> QTimer fires -> drainer event
//        -> depth 2 > 1 -> DispatchMessage(WM_TIMER) -> proc (depth 3)
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gui/gui_qt.h"
#include "platform/sys/clock.h"

namespace plat {
namespace {

struct TimerRec {
  HWND hwnd = nullptr;
  u32 id = 0;
  bool due = false;
  u64 dueOrder = 0;
  QTimer qt;
};

std::mutex g_mutex;  // guards g_posted and the quit state
std::deque<MSG> g_posted;
bool g_quitPosted = false;
i32 g_quitCode = 0;

std::vector<std::unique_ptr<TimerRec>> g_timers;
u64 g_dueCounter = 0;

int g_depth = 0;      // window procedures and modal scopes now running
int g_pumpDepth = 0;  // g_depth of the innermost running PeekMessage / GetMessage
std::atomic<bool> g_drainPending{false};
constexpr int kDrainBatch = 64;  // keeps a modal loop responsive

const QEvent::Type kDrainEvent = QEvent::Type(QEvent::User + 0x4B4D);

bool InRange(u32 msg, u32 minMsg, u32 maxMsg) {
  return (minMsg == 0 && maxMsg == 0) || (msg >= minMsg && msg <= maxMsg);
}

bool TakeMessage(MSG* out, HWND hwnd, u32 minMsg, u32 maxMsg, bool remove);

class Drainer : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != kDrainEvent) return QObject::event(e);
    g_drainPending = false;
    if (g_depth <= g_pumpDepth) return true;  // the program's own loop reads
    MSG msg;
    for (int i = 0; i < kDrainBatch; ++i) {
      if (!TakeMessage(&msg, nullptr, 0, 0, false)) return true;
      if (msg.message == WM_QUIT) return true;  // left for the program's loop
      TakeMessage(&msg, nullptr, 0, 0, true);
      DispatchMessage(&msg);
    }
    RequestDrainLater();
    return true;
  }
  static void RequestDrainLater();
};

Drainer* g_drainer = nullptr;

void Drainer::RequestDrainLater() {
  if (!g_drainer || g_drainPending.exchange(true)) return;
  QCoreApplication::postEvent(g_drainer, new QEvent(kDrainEvent));
}

void RequestDrain() { Drainer::RequestDrainLater(); }

bool TakeTimer(MSG* out, HWND hwnd, bool remove) {
  TimerRec* best = nullptr;
  for (auto& t : g_timers)
    if (t->due && (!hwnd || t->hwnd == hwnd) && (!best || t->dueOrder < best->dueOrder))
      best = t.get();
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, 0, GetTickCount()};
  if (remove) best->due = false;
  return true;
}

bool TakeMessage(MSG* out, HWND hwnd, u32 minMsg, u32 maxMsg, bool remove) {
  {
    std::lock_guard lock(g_mutex);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
      if ((hwnd && it->hwnd != hwnd) || !InRange(it->message, minMsg, maxMsg)) continue;
      *out = *it;
      if (remove) g_posted.erase(it);
      return true;
    }
    if (g_quitPosted && InRange(WM_QUIT, minMsg, maxMsg)) {
      *out = MSG{nullptr, WM_QUIT, WPARAM(g_quitCode), 0, GetTickCount()};
      if (remove) g_quitPosted = false;
      return true;
    }
  }
  if (InRange(WM_PAINT, minMsg, maxMsg)) {
    if (HWND w = NextPaintWindow(hwnd)) {
      *out = MSG{w, WM_PAINT, 0, 0, GetTickCount()};  // stays until validated
      return true;
    }
  }
  return InRange(WM_TIMER, minMsg, maxMsg) && TakeTimer(out, hwnd, remove);
}

struct DepthScope {
  DepthScope() { ++g_depth; }
  ~DepthScope() { --g_depth; }
};

}  // namespace

ModalScope::ModalScope() { ++g_depth; }
ModalScope::~ModalScope() { --g_depth; }

LRESULT CallWindowProc(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  WindowRec* rec = FindWindowRec(hwnd);
  if (!rec || !rec->proc) return 0;
  DepthScope depth;
  return rec->proc(hwnd, msg, wParam, lParam);
}

bool PostMessage(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(g_mutex);
    g_posted.push_back(MSG{hwnd, msg, wParam, lParam, GetTickCount()});
  }
  RequestDrain();
  return true;
}

void PostInput(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_MOUSEMOVE) {
    std::lock_guard lock(g_mutex);
    if (!g_posted.empty() && g_posted.back().message == WM_MOUSEMOVE &&
        g_posted.back().hwnd == hwnd) {
      g_posted.back() = MSG{hwnd, msg, wParam, lParam, GetTickCount()};
      return;
    }
  }
  PostMessage(hwnd, msg, wParam, lParam);
}

LRESULT SendMessage(HWND hwnd, u32 msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProc(hwnd, msg, wParam, lParam);
}

void PostQuitMessage(i32 exitCode) {
  {
    std::lock_guard lock(g_mutex);
    g_quitPosted = true;
    g_quitCode = exitCode;
  }
  RequestDrain();
}

// While a pump reads the queue, the drainer leaves it alone; a pump called
// from inside a window procedure (a look ahead for WM_CHAR) must not change
// that for the loops outside it.
struct PumpScope {
  PumpScope() : saved(g_pumpDepth) { g_pumpDepth = g_depth; }
  ~PumpScope() { g_pumpDepth = saved; }
  int saved;
};

bool PeekMessage(MSG* msg, HWND hwnd, u32 minMsg, u32 maxMsg, u32 removeFlags) {
  PumpScope pump;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return TakeMessage(msg, hwnd, minMsg, maxMsg, removeFlags & PM_REMOVE);
}

bool GetMessage(MSG* msg, HWND hwnd, u32 minMsg, u32 maxMsg) {
  PumpScope pump;
  while (!TakeMessage(msg, hwnd, minMsg, maxMsg, true))
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return msg->message != WM_QUIT;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (msg->message == WM_QUIT) return 0;
  return CallWindowProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

u32 SetTimer(HWND hwnd, u32 id, u32 ms) {
  if (!IsWindow(hwnd) || id == 0) return 0;
  TimerRec* rec = nullptr;
  for (auto& t : g_timers)
    if (t->hwnd == hwnd && t->id == id) rec = t.get();
  if (!rec) {
    g_timers.push_back(std::make_unique<TimerRec>());
    rec = g_timers.back().get();
    rec->hwnd = hwnd;
    rec->id = id;
    rec->qt.callOnTimeout([rec] {
      rec->due = true;
      rec->dueOrder = ++g_dueCounter;
      RequestDrain();
    });
  }
  rec->qt.setTimerType(ms < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
  rec->qt.start(int(std::max<u32>(ms, 1)));
  return id;
}

bool KillTimer(HWND hwnd, u32 id) {
  return std::erase_if(g_timers, [&](const auto& t) { return t->hwnd == hwnd && t->id == id; }) > 0;
}

void KillTimersOf(HWND hwnd) {
  std::erase_if(g_timers, [&](const auto& t) { return t->hwnd == hwnd; });
}

void StartQueue() {
  if (!g_drainer) g_drainer = new Drainer;
}

void StopQueue() {
  g_timers.clear();
  delete g_drainer;
  g_drainer = nullptr;
  g_drainPending = false;
  std::lock_guard lock(g_mutex);
  g_posted.clear();
  g_quitPosted = false;
  g_depth = g_pumpDepth = 0;
}

}  // namespace plat
