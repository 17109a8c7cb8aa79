// A task module's identity record, the exported object `mhinfo`; the build names the module.
#include "idrec_build.h"

#ifndef QZ_MODULE_NAME
#error "the module build names the module (QZ_MODULE_NAME)"
#endif

extern "C" __attribute__((used, visibility("default"))) constinit const QZIDREC mhinfo =
    qzid::make(QZ_MODULE_NAME, QZ_IMAGE_VNUM, QZ_IMAGE_RNUM, QZID_IMAGE_MODULE, QZ_MODULE_NAME " task module",
               __DATE__, __TIME__);
