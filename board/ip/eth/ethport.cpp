// The port records and what every Ethernet part shares: descriptors read and written big-endian
// in snooped memory, and the level-1 context as a 32-bit interrupt key.
#include "plat/be.h"
#include "plat/ram.h"
#include "rko/ethhw.h"
#include "rko/netinfo.h"
#include "rko/vsock.h"

extern "C" ETHINFO *eth_port_info(UINT32 ethNum)
{
    // Gives null until the shared network record exists, so callers must be ready for that as well
    // as for a bad port number.
    if (pIPnetInfo == nullptr || ethNum >= ETH_NUM_PORTS)
        return nullptr;
    return &pIPnetInfo->ethInfo[ethNum];
}

extern "C" UINT32 eth_ctx_key(const ETHCTX *ctx)
{
    return plat_ram_addr(ctx);
}

extern "C" ETHCTX *eth_ctx_from_key(UINT32 key)
{
    // The whole context must lie in RAM, not just its first byte, because the caller goes on to
    // read its fields.
    if (key == 0 || !plat_ram_contains(key, sizeof(ETHCTX)))
        return nullptr;
    return static_cast<ETHCTX *>(plat_ram_ptr(key));
}

extern "C" UINT16 fsbd_flag(const UINT8 *fsbd)
{
    // Pairs with fsbd_set_flag: acquiring the high byte first means that a new high byte brings
    // the matching low byte and the fields with it.
    return (UINT16)(__atomic_load_n(&fsbd[0], __ATOMIC_ACQUIRE) << 8 |
                    __atomic_load_n(&fsbd[1], __ATOMIC_ACQUIRE));
}

extern "C" UINT16 fsbd_length(const UINT8 *fsbd)
{
    return be_get16(fsbd + 2);
}

extern "C" UINT32 fsbd_buf(const UINT8 *fsbd)
{
    return be_get32(fsbd + 4);
}

extern "C" void fsbd_set(UINT8 *fsbd, UINT16 flag, UINT16 length, UINT32 buf)
{
    be_put16(fsbd + 2, length);
    be_put32(fsbd + 4, buf);
    // Length and buffer must be visible before the flag hands the descriptor over, or its reader
    // could use stale values.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    fsbd_set_flag(fsbd, flag);
}

extern "C" void fsbd_set_flag(UINT8 *fsbd, UINT16 flag)
{
    // The low byte goes first and the high byte publishes it. For 0x8C01, 01 is stored before 8C.
    __atomic_store_n(&fsbd[1], (UINT8)flag, __ATOMIC_RELAXED);
    __atomic_store_n(&fsbd[0], (UINT8)(flag >> 8), __ATOMIC_RELEASE);
}

extern "C" ETHCTX *eth_isr_ctx(UINT32 key, const char *fn)
{
    ETHCTX *ctx = eth_ctx_from_key(key);
    if (ctx == nullptr) {
        vsockSystemError(0, ETH_ERR_CONTEXT, fn, "NULL Context Passed");
        return nullptr;
    }
    // The order matters: id can be read only after the null check, and hwDevSpec means something
    // only once the id matches.
    if (ctx->id != ETHCTX_ID) {
        vsockSystemError(0, ETH_ERR_CONTEXT, fn, "INVALID Context Passed");
        return nullptr;
    }
    if (ctx->hwDevSpec == nullptr) {
        vsockSystemError(0, ETH_ERR_CONTEXT, fn, "INVALID device-type-specific context");
        return nullptr;
    }
    return ctx;
}

extern "C" int fsethCtxValid(const ETHCTX *ctx)
{
    // The same field tests as eth_isr_ctx, but without reporting an error or checking the RAM
    // range.
    return ctx != nullptr && ctx->id == ETHCTX_ID && ctx->hwDevSpec != nullptr;
}

extern "C" UINT32 fsethCheckTxBits(ETHCTX *ctx, UINT16 flags, const ETH_TX_CHECK *table, UINT32 n)
{
    UINT32 result = 0;
    for (UINT32 i = 0; i < n; i++) {
        if (flags & table[i].bit) {
            // With several bits set the last matching row wins lastError, so table order is
            // priority, while result gathers the fails of all of them. With no match lastError
            // keeps its old value.
            ctx->lastError = table[i].code;
            result |= table[i].fails;
        }
    }
    return result;
}

extern "C" UINT32 fsethUpdateStatus(ETHCTX *ctx, void (*setInfo)(ETHCTX *ctx, const SYSIP_ETH *rec))
{
    if (!fsethCtxValid(ctx))
        return ETH_ERR_CONTEXT;
    ETHINFO *info = ctx->pEthInfo;
    SYSIP_ETH *rec = ethernet_sysip(info->ifNum);
    // A missing record counts as link down. setInfo runs only while the link is up, and after the
    // UP bit is set. Both outcomes return 0, so the caller reads the link state from ethStatus.
    if (rec != nullptr && rec->status.state == ETH_LINK_UP) {
        info->ethStatus |= ETH_STATUS_UP;
        ethernet_set_state(info->ifNum, ETH_LINK_UP);
        setInfo(ctx, rec);
    } else {
        info->ethStatus &= ~ETH_STATUS_UP;
        ethernet_set_state(info->ifNum, ETH_LINK_DOWN);
    }
    return 0;
}
