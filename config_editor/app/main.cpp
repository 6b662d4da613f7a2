// SRNQ, the configuration editor.
#include <QApplication>
#include <clocale>

#include "config_editor/app/vardo_app.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // QApplication may set the process locale from the environment; resetting LC_NUMERIC keeps '.'
  // as the decimal point for C number formatting and parsing.
  std::setlocale(LC_NUMERIC, "C");
  CVardoApp app;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (!app.InitInstance(arguments)) return 1;
  int result = qt.exec();
  app.ExitInstance();
  return result;
}
