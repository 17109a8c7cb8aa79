// getopt: one option per call from an argument text; the context lives in general memory so that
// its address (and an argument's) can travel in the caller's 32-bit words.
#include <string.h>

#include "plat/ram.h"
#include "rko/cmdopt.h"
#include "rko/gpmem.h"
#include "rko/klog.h"

namespace {

int end_parse(OPTCTX *ctx, UINT32 *handle)
{
    // Every end of a parse that holds a context comes through here; clearing the handle makes the
    // next call start a new one.
    free_mem(ctx);
    *handle = 0;
    return -1;
}

void skip_blanks(OPTCTX *ctx)
{
    while (ctx->argsCnt < OPTCTX_ARGS && ctx->nargv[ctx->argsCnt] == ' ')
        ctx->argsCnt++;
}

}  // namespace

extern "C" int cmd_getopt(char *args, const char *ostr, UINT32 *val, UINT32 *handle)
{
    if (!val || !handle || !ostr)
        return -1;
    *val = 0;
    OPTCTX *ctx;
    // A handle of 0 marks the first call, the only one that reads args. The copy stops one short
    // of the array and argsCnt is not set, so the block has to come zeroed.
    if (*handle == 0) {
        ctx = (OPTCTX *)mem_alloc_z(sizeof(OPTCTX), MEM_TYPE_GENERAL);
        if (!ctx) {
            rko_log("getopt", "Failed to allocate memory for OPTCTX");
            return -1;
        }
        if (args) {
            size_t n = strnlen(args, OPTCTX_ARGS - 1);
            memcpy(ctx->nargv, args, n);
        }
        *handle = plat_ram_addr(ctx);
        if (*handle == 0) {  // not in board memory: it could not be found again
            free_mem(ctx);
            return -1;
        }
    } else {
        // The handle comes back from the caller, so its range is checked before use. A bad one is
        // dropped without freeing anything.
        if (!plat_ram_contains(*handle, sizeof(OPTCTX))) {
            rko_log("getopt", "invalid handle [0x%08X]", *handle);
            *handle = 0;
            return -1;
        }
        ctx = (OPTCTX *)plat_ram_ptr(*handle);
        if (ctx->argsCnt < 0 || ctx->argsCnt >= OPTCTX_ARGS)
            return end_parse(ctx, handle);
    }
    skip_blanks(ctx);
    // Stopping one short of the end keeps the look at the next character inside nargv.
    if (ctx->argsCnt >= OPTCTX_ARGS - 1 || ctx->nargv[ctx->argsCnt] != '-' ||
        ctx->nargv[ctx->argsCnt + 1] == '\0')
        return end_parse(ctx, handle);
    char *rest = &ctx->nargv[ctx->argsCnt];
    char opt = ctx->nargv[ctx->argsCnt + 1];
    ctx->argsCnt += 2;
    // ':' is the argument marker in ostr, so finding it there would not make it an option.
    const char *where = opt == ':' ? nullptr : strchr(ostr, opt);
    if (!where) {
        rko_log("getopt", "%s: illegal option -- %c", rest, opt);
        return end_parse(ctx, handle);
    }
    if (where[1] != ':')
        return (unsigned char)opt;
    // Blanks are optional before an argument: "-n5" and "-n 5" both yield "5".
    skip_blanks(ctx);
    if (ctx->argsCnt >= OPTCTX_ARGS - 1 || ctx->nargv[ctx->argsCnt] == '\0') {
        rko_log("getopt", "%s: option %c requires an argument.", rest, opt);
        return end_parse(ctx, handle);
    }
    char *arg = &ctx->nargv[ctx->argsCnt];
    while (ctx->argsCnt < OPTCTX_ARGS - 1 && ctx->nargv[ctx->argsCnt] &&
           ctx->nargv[ctx->argsCnt] != ' ')
        ctx->argsCnt++;
    // The argument is terminated in place, so its address points into the context and holds only
    // until end_parse frees it. Callers must use or copy it before the parse ends.
    if (ctx->nargv[ctx->argsCnt] == ' ')
        ctx->nargv[ctx->argsCnt++] = '\0';
    *val = plat_ram_addr(arg);
    return (unsigned char)opt;
}

extern "C" int getopt(char *args, const char *ostr, UINT32 *val, UINT32 *handle)
{
    return cmd_getopt(args, ostr, val, handle);
}

extern "C" char *getopt_arg(UINT32 val)
{
    return val && plat_ram_contains(val, 1) ? (char *)plat_ram_ptr(val) : nullptr;
}
