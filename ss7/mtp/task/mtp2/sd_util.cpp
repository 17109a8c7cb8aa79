// Reports of the MTP2 layer.

#include "sd_util.h"

#include "rko/fmt.h"

#include <stdarg.h>

// sdPrint and sdLog format into a 128-byte stack text, and sdReversePst turns a Pst round for the
// opposite direction.
void sdPrint(const char *fmt, ...)
{
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(text, sizeof text, fmt, ap);
    va_end(ap);
    SPrint(text);
}

void sdLog(ErrCode num, const char *fmt, ...)
{
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(text, sizeof text, fmt, ap);
    va_end(ap);
    SLogError(ERRCLS_DEBUG, num, 0, text);
}

void sdReversePst(const Pst *in, Pst *out)
{
    *out = *in;
    // The swaps read in after out is written, so they must be different objects.
    out->dstProcId = in->srcProcId;
    out->srcProcId = in->dstProcId;
    out->dstEnt = in->srcEnt;
    out->srcEnt = in->dstEnt;
    out->dstInst = in->srcInst;
    out->srcInst = in->dstInst;
}
