// placeholder
#include "rko/mtp1cfg.h"
