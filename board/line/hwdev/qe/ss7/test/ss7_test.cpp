// placeholder
#include "rko/mtp1cfg.h"
extern "C" void mtp1CommSuermNotif(UINT32) {}
