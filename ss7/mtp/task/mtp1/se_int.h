// The glue's own data and reports, shared by its sources only.
#pragma once

#include "mtp1glue/se.h"

struct SeGlue {
    Bool genDone;
    S16 poolTr;
    SmCfg lm; // the layer manager's binding
    U32 gplib;
};
extern SeGlue seGlue;

void sePrint(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void seLog(ErrCode num, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The SAP of a link with a valid handle block, else null (logged under `num`).
SeSap *seFindSap(SpId spId, const char *func, ErrCode num);
const SeUpperOps *seUp();
