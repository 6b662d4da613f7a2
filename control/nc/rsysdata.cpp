// The "@" codes that read system data into R parameters and change the tool
// table and the zero offsets.
#include "control/nc/rparam_work.h"

// FIXME: the system-data, tool-data and offset codes are not built yet; they
// answer as unknown codes.
bool par_RunDataCode(const char*) { return false; }
