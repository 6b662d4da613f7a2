// The Qt application object behind the GUI layer.
#include <QApplication>
#include <clocale>
#include <memory>

#include "platform/gui/gui_qt.h"

namespace plat {
namespace {

// Qt keeps references to argc and argv for the application's life.
int g_argc = 0;
std::unique_ptr<QApplication> g_app;

}  // namespace

bool InitGui(int argc, char** argv) {
  if (g_app) return true;
  g_argc = argc;
  g_app = std::make_unique<QApplication>(g_argc, argv);
  std::setlocale(LC_NUMERIC, "C");  // numbers are read and printed the C way
  StartQueue();
  return true;
}

void ExitGui() {
  if (!g_app) return;
  DestroyAllWindows();
  StopQueue();
  UnloadPrivateFonts();
  RestoreCursor();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  g_app.reset();
}

}  // namespace plat
