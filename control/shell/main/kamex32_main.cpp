// The main program kamex32.
#include "control/shell/startup.h"

int main(int argc, char** argv) { return app_WinMain(argc, argv) == 1 ? 0 : 1; }
