// The glue's reports and its kernel and upper tables.

#include "se_int.h"

#include "rko/fmt.h"

#include <stdarg.h>

namespace {
// The kernel table must be set before the first MAC request or notification, whose code uses it
// directly. The upper table may still be null: toMtp2 tests for that.
const SeKernelOps *kernelOps;
const SeUpperOps *upperOps;
} // namespace

void sePrint(const char *fmt, ...)
{
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(text, sizeof text, fmt, ap);
    va_end(ap);
    SPrint(text);
}

void seLog(ErrCode num, const char *fmt, ...)
{
    char text[128];
    va_list ap;
    va_start(ap, fmt);
    rko_vsnformat(text, sizeof text, fmt, ap);
    va_end(ap);
    SLogError(ERRCLS_DEBUG, num, 0, text);
}

// A missing SAP is logged under `num`, a bad handle block under `num` + 1, so callers space their
// numbers by two, as 10800 and 10802.
SeSap *seFindSap(SpId spId, const char *func, ErrCode num)
{
    // The range is tested before the index is used.
    if (spId < 0 || spId >= SE_MAX_SAPS || seSapLst[spId] == nullptr) {
        seLog(num, "%s: no SAP for link %d", func, spId);
        return nullptr;
    }
    SeSap *s = seSapLst[spId];
    if (s->hdl == nullptr || s->hdl->mtp1ID != SE_HANDLE_ID) {
        seLog(num + 1, "%s: invalid MTP1 handle of link %d", func, spId);
        return nullptr;
    }
    return s;
}

extern "C" {
void seSetKernelOps(const SeKernelOps *ops) { kernelOps = ops; }
const SeKernelOps *seKernel(void) { return kernelOps; }
void seSetUpperOps(const SeUpperOps *ops) { upperOps = ops; }
}

const SeUpperOps *seUp() { return upperOps; }
