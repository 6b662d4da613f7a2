#include "control/operator/operator_seams.h"

void ed_Close() {}
void sk_FreeControlDefinitions() {}
