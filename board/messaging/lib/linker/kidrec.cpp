// The kernel image's identity record, the whole of its section ".rkoinfo".
#include "idrec_build.h"

extern "C" __attribute__((used, section(".rkoinfo"))) const QZIDREC rko_idrec =
    qzid::make("rkok9", QZ_IMAGE_VNUM, QZ_IMAGE_RNUM, QZID_IMAGE_KERNEL, "rkok9 board kernel image",
               __DATE__, __TIME__);
