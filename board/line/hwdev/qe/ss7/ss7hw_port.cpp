// The port-addressed level-1 operations behind the MTP1 API: a port's TSA port names its MCC,
// the MCC its attached hardware resource, the resource its level-1 context.
#include "plat/ram.h"
#include "rko/klog.h"
#include "rko/ss7hw.h"
#include "rko/ss7lev1.h"
#include "rko/tsa.h"

namespace {

// On null, *status holds the error the caller must return; it comes from ss7Comm_GetResource or,
// for a resource without a context, from here.
SS7CTX *ctx_for(const char *fn, UINT32 port, UINT32 *status)
{
    RESCTX *r = ss7Comm_GetResource(port, status);
    if (r == nullptr)
        return nullptr;
    if (r->lowerKey == 0) {
        rko_log(fn, "port %u: SS7 resource has no level-1 context", port);
        *status = MTP1_ERR_INVALID;
        return nullptr;
    }
    return static_cast<SS7CTX *>(plat_ram_ptr(r->lowerKey));
}

}  // namespace

extern "C" RESCTX *ss7Comm_GetResource(UINT32 port, UINT32 *status)
{
    static const char fn[] = "ss7Comm_GetResource";
    // Ports count from 1. The range test runs first, so tsaGetPort is not asked about port 0 or
    // one beyond TSA_PORTS.
    TSAPORT *tp = port >= 1 && port <= TSA_PORTS ? tsaGetPort(port) : nullptr;
    if (tp == nullptr) {
        rko_log(fn, "port number %u does not exist", port);
        *status = MTP1_ERR_NO_TSAPORT;
        return nullptr;
    }
    // refused before any context is reached: an MCC without an attached resource
    RESCTX *r = tp->mcc < SS7HW_MAX_RES ? ss7HwResTable[tp->mcc] : nullptr;
    if (r == nullptr) {
        rko_log(fn, "port %u: MCC %u has no SS7 resource attached", port, tp->mcc);
        *status = MTP1_ERR_INVALID;
        return nullptr;
    }
    *status = 0;
    return r;
}

extern "C" UINT32 ss7CommEnableChannel(UINT32 port, MTP1CFG *mtp1Cfg)
{
    UINT32 st;
    SS7CTX *ctx = ctx_for("ss7CommEnableChannel", port, &st);
    return ctx == nullptr ? st : ss7Lev1EnableChannel(ctx, mtp1Cfg);
}

// The operations that take (context, port) and return the level-1 status unchanged.
#define SS7COMM_PORT_OP(name, call)                           \
    extern "C" UINT32 name(UINT32 port)                       \
    {                                                         \
        UINT32 st;                                            \
        SS7CTX *ctx = ctx_for(#name, port, &st);              \
        return ctx == nullptr ? st : call(ctx, port);         \
    }

// ss7CommDisableChannel(5), for example, looks up the context of port 5 and returns what
// ss7Lev1DisableChannel(ctx, 5) gives, or the lookup's error when there is no context. The
// stringized name goes into the log line.
SS7COMM_PORT_OP(ss7CommDisableChannel, ss7Lev1DisableChannel)
SS7COMM_PORT_OP(ss7CommStopAerm, ss7Lev1StopAerm)
SS7COMM_PORT_OP(ss7CommStartSuerm, ss7Lev1StartSuerm)
SS7COMM_PORT_OP(ss7CommStopSuerm, ss7Lev1StopSuerm)
SS7COMM_PORT_OP(ss7CommCheckSuerm, ss7Lev1CheckSuerm)
SS7COMM_PORT_OP(ss7CommRxClr, ss7Lev1RxClr)
SS7COMM_PORT_OP(ss7CommTxAbort, ss7Lev1TxAbort)

extern "C" UINT32 ss7CommStartAerm(UINT32 port, UINT32 threshold)
{
    UINT32 st;
    SS7CTX *ctx = ctx_for("ss7CommStartAerm", port, &st);
    return ctx == nullptr ? st : ss7Lev1StartAerm(ctx, port, threshold);
}

extern "C" UINT32 ss7CommTx(UINT32 port, RXTXD *rxtxd)
{
    UINT32 st;
    RESCTX *r = ss7Comm_GetResource(port, &st);
    if (r == nullptr)
        return st;
    // Set before the call because ss7hwTx finds the port's full-queue counter through ifNum, and
    // ss7hwTxComplete later reports the unit to that port.
    rxtxd->ifNum = port;
    // ss7hwTx takes a handle and checks the resource state itself. On MTP1_ERR_TX_FULL the unit
    // was not queued and stays with the caller.
    ss7hwTx(res_handle(r), rxtxd, &st);
    return st;
}

extern "C" int ss7CommPortFreed(UINT32 port)
{
    // A port number out of range gives 0, not freed. A port whose in-use flag is clear gives 1, as
    // does a valid one before the port table exists.
    return port >= 1 && port <= TSA_PORTS && ss7Lev1CPort(port) == nullptr;
}
