// The NMI diagnostic command loop. The host writes a request into the data area and then a
// command byte; the board carries it out, writes the completion code and clears the command
// byte, ordering its stores so that the host sees the answer complete once the command reads 0.
//
// Memory the host names is reached only inside board RAM or the kernel's own image, and never
// more than the data area holds: a request outside either is answered with a completion code and changes nothing.
#include "rko/nmi.h"

#include <string.h>

#include "plat/ram.h"
#include "rko/cpu.h"
#include "rko/klog.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/sysinfo.h"

// The board process's host link; absent from kernel tests.
extern "C" int plat_hostlink_present(void) __attribute__((weak));

namespace {

UINT8 nmi_saved_comm[4];
UINT32 nmi_sdram_size;
NMI_REGION nmiRegions[NMI_MAX_REGIONS];
UINT32 reg_index;
NMI_HOST_CHECK g_host_check;

const UINT32 kMiB = 0x100000u;

void barrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}

UINT8 load8(const UINT8 *p)
{
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}

void store8(UINT8 *p, UINT8 v)
{
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

UINT32 memory_end(void)
{
    SYSINFO *si = sysinfoGet();
    UINT32 mib = si != nullptr ? si->general.sdram_size : nmi_sdram_size;
    return mib >= 4096 ? 0xFFFFFFFFu : mib * kMiB;
}

// Where board address `address` is, for `count` bytes: RAM, or the kernel's own image (code and
// static data below the managed memory, where the kernel context lives), whose pointers are
// board addresses only on the board build. NULL when the range is neither.
const void *board_memory(UINT32 address, UINT32 count)
{
    if (plat_ram_contains(address, count))
        return plat_ram_ptr(address);
    const void *p = (const void *)(uintptr_t)address;
    if (sizeof(void *) == 4 && plat_image_contains(p, count))
        return p;
    return nullptr;
}

// The completion code of copying `count` bytes from board address `address`.
UINT8 copy_out(UINT8 *data, UINT32 rawsize, UINT32 address, UINT32 count)
{
    if (address > memory_end())
        return NMI_CC_OUTSIDE;
    if (count > rawsize)
        return NMI_CC_TOO_LONG;
    if (count == 0)
        return NMI_CC_DONE;
    const void *src = board_memory(address, count);
    if (src == nullptr)
        return NMI_CC_OUTSIDE;
    memmove(data, src, count);  // the range may hold the data area itself
    return NMI_CC_DONE;
}

void dump_regs(UINT8 *data)
{
    NMI_DUMPREGS_RSP rsp;
    memset(&rsp, 0, sizeof rsp);
    const PPC_SAVE_REGS *r = gRegSet;
    if (r != nullptr) {  // entered without a saved frame: the host reads zeros
        rsp.srr0 = r->super.srr0;
        rsp.srr1 = r->super.srr1;
        rsp.cr = r->user.cr;
        rsp.xer = r->user.xer;
        rsp.lr = r->user.lr;
        rsp.ctr = r->user.ctr;
        memcpy(rsp.gpr, r->user.gpr, sizeof rsp.gpr);
    }
    nmiPutDumpRegsRsp(data, &rsp);
}

// Stores the pattern's low `width` bytes at p; reads them back.
void put_unit(UINT8 *p, UINT32 width, UINT32 pattern)
{
    if (width == 1)
        *p = (UINT8)pattern;
    else if (width == 2) {
        UINT16 half = (UINT16)pattern;
        memcpy(p, &half, 2);
    } else
        memcpy(p, &pattern, 4);
}

UINT32 get_unit(const UINT8 *p, UINT32 width)
{
    if (width == 1)
        return *p;
    if (width == 2) {
        UINT16 v;
        memcpy(&v, p, 2);
        return v;
    }
    UINT32 v;
    memcpy(&v, p, 4);
    return v;
}

UINT8 memory_sweep(UINT8 *data, const NMI_DIAG_REQ &req)
{
    UINT32 pattern = req.pattern;
    UINT32 width = req.width;
    if (width == 0)
        width = 4;
    if (width != 1 && width != 2 && width != 4)
        return NMI_CC_BAD_WIDTH;
    UINT32 expected = width == 4 ? pattern : pattern & ((1u << (width * 8)) - 1);
    hwisr_disableint(HWISR_ETSEC1);
    hwisr_disableint(HWISR_ETSEC2);
    UINT32 low = rkoctx.boot.low_addr;
    UINT32 high = rkoctx.boot.high_addr;
    UINT32 window = qzGetPEXSize();
    UINT32 end = high > window ? high - window : 0;
    if (end <= low || !plat_ram_contains(low, end - low))
        return NMI_CC_DONE;  // nothing below the window to test
    UINT32 units = (end - low) / width;
    UINT8 *base = static_cast<UINT8 *>(plat_ram_ptr(low));
    for (UINT32 i = 0; i < units; i++)
        put_unit(base + (size_t)i * width, width, pattern);
    barrier();
    for (UINT32 i = 0; i < units; i++) {
        UINT32 got = get_unit(base + (size_t)i * width, width);
        if (got != expected) {
            NMI_DIAG_RSP rsp = {low + i * width, expected, got, width};
            nmiPutDiagRsp(data + QZNMI_DIAG_RSP_OFFSET, &rsp);
            return NMI_CC_MISMATCH;
        }
    }
    return NMI_CC_DONE;
}

UINT8 run_command(UINT8 cmd, UINT8 *data, UINT32 rawsize)
{
    switch (cmd) {
    case NMI_CMD_DUMPREGS:
        dump_regs(data);
        return NMI_CC_DONE;
    case NMI_CMD_DUMPMEM: {
        NMI_DUMPMEM_REQ req;
        nmiGetDumpMemReq(data, &req);
        return copy_out(data, rawsize, req.address, req.count);
    }
    case NMI_CMD_NONE3:
        return NMI_CC_DONE;
    case NMI_CMD_DUMPCONF: {
        NMI_DUMPCONF_RSP rsp = {nmi_sdram_size, cpu_addr32(&rkoctx)};
        nmiPutDumpConfRsp(data, &rsp);
        return NMI_CC_DONE;
    }
    case NMI_CMD_REGCOUNT: {
        NMI_2NDCONF_RSP rsp = {reg_index};
        nmiPut2ndConfRsp(data, &rsp);
        return NMI_CC_DONE;
    }
    case NMI_CMD_SAVEDWORD:
        memcpy(data, nmi_saved_comm, 4);
        return NMI_CC_DONE;
    case NMI_CMD_NEXTREGION: {
        NMI_NEXTREGION_REQ req;
        nmiGetNextRegionReq(data, &req);
        NMI_REGION r = req.number < reg_index ? nmiRegions[req.number] : NMI_REGION{0, 0};
        NMI_NEXTREGION_RSP rsp = {r.address, r.length};
        nmiPutNextRegionRsp(data, &rsp);
        return NMI_CC_DONE;
    }
    case NMI_CMD_DUMPREGION: {
        NMI_DUMPREGION_REQ req;
        nmiGetDumpRegionReq(data, &req);
        return copy_out(data, rawsize, req.address, req.length);
    }
    case NMI_CMD_DIAG: {
        NMI_DIAG_REQ req;
        nmiGetDiagReq(data, &req);
        if (req.test != NMI_DIAG_MEMSWEEP)
            return NMI_CC_BAD_TEST;
        return memory_sweep(data, req);
    }
    default:
        return NMI_CC_UNKNOWN;
    }
}

void leave(UINT8 *comm)
{
    // the saved word goes back with its first byte cleared last
    store8(comm + 1, nmi_saved_comm[1]);
    store8(comm + 2, nmi_saved_comm[2]);
    store8(comm + 3, nmi_saved_comm[3]);
    barrier();
    store8(comm, 0);
}

}  // namespace

extern "C" UINT32 nmi_init(void)
{
    SYSINFO *si = sysinfoGet();
    nmi_sdram_size = si != nullptr ? si->general.sdram_size : 0;
    return hws_nmi_init();
}

extern "C" void nmi_add_region(UINT32 addr, UINT32 len)
{
    if (reg_index >= NMI_MAX_REGIONS) {
        rko_log("nmi_add_region", "nmi_add_region: Limit on region list has reached");
        return;
    }
    if (addr == 0 || len == 0) {
        rko_log("nmi_add_region", "nmi_add_region: Required parameters not provided");
        return;
    }
    nmiRegions[reg_index].length = len;
    nmiRegions[reg_index].address = addr;
    reg_index++;
}

extern "C" UINT32 nmi_region_count(void)
{
    return reg_index;
}

extern "C" void nmi_set_host_check(NMI_HOST_CHECK check)
{
    g_host_check = check;
}

extern "C" void nmi_loop_window(UINT8 *comm, UINT8 *data, UINT32 rawsize)
{
    for (UINT32 i = 0; i < 4; i++)
        nmi_saved_comm[i] = load8(comm + i);
    store8(comm, 0);
    store8(comm + 1, 0);
    barrier();
    store8(comm + 2, (UINT8)(HOSTWIN_NMI_SIGN >> 8));
    store8(comm + 3, (UINT8)HOSTWIN_NMI_SIGN);
    barrier();
    for (;;) {
        UINT8 cmd = load8(comm);
        if (cmd == 0) {
            if (g_host_check != nullptr && !g_host_check()) {
                leave(comm);
                return;
            }
            continue;
        }
        if (cmd == NMI_CMD_LEAVE) {
            leave(comm);
            return;
        }
        UINT8 cc = run_command(cmd, data, rawsize);
        store8(comm + 1, cc);
        barrier();
        store8(comm, 0);
    }
}

extern "C" void nmi_loop(void)
{
    hws_nmi_loop_enter();
    RKONMI_INFO info;
    hws_nmi_info(&info);
    if (!plat_ram_contains(info.sign, 4) || !plat_ram_contains(info.rawbuf, info.rawsize)) {
        rko_log_exc("nmi_loop", "host window not in board memory (0x%08X)", info.sign);
    } else if (g_host_check == nullptr &&
               (plat_hostlink_present == nullptr || !plat_hostlink_present())) {
        // No host link: nobody could ever send a command or the leave. (A host link that goes
        // away ends the board process.)
        rko_log_exc("nmi_loop", "no host link: not waiting for commands");
    } else {
        nmi_loop_window(static_cast<UINT8 *>(plat_ram_ptr(info.sign)),
                        static_cast<UINT8 *>(plat_ram_ptr(info.rawbuf)), info.rawsize);
    }
    hws_nmi_loop_exit();
}
