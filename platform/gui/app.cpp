// The Qt application object behind the GUI layer.
#include <QApplication>
#include <clocale>

#include "platform/gui/gui_qt.h"

namespace plat {
namespace {

// Qt keeps references to argc and argv for the application's life. The
// application object is deleted only by ExitGui: deleting it from a static
// destructor at process exit runs after Qt's own statics are gone.
int g_argc = 0;
QApplication* g_app = nullptr;

}  // namespace

bool InitGui(int argc, char** argv) {
  if (g_app) return true;
  g_argc = argc;
  g_app = new QApplication(g_argc, argv);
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
  delete g_app;
  g_app = nullptr;
}

}  // namespace plat
