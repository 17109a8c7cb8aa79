// The memory accessors of console commands. Every read of board memory by a command passes
// through cmd_fetch, which serves it live (after checking that the range is memory the board
// can read, so that no typed address can fault the board) or, in snapshot mode, from the
// snapshot code's operations.
#include <string.h>

#include "cmdint.h"
#include "plat/ram.h"
#include "rko/rkoctx.h"
#include "rko/task.h"

namespace {

// Live check of a whole range: it must lie entirely in board RAM or entirely in the program image.
// Null is refused.
bool readable(const void *p, UINT32 len)
{
    if (!p)
        return false;
    UINT32 a = plat_ram_addr(p);
    if (a && plat_ram_contains(a, len))
        return true;
    return plat_image_contains(p, len);
}

// Answers the console only while it is in snapshot mode; null therefore means live, and also
// covers having no console yet.
CMD_CTL *snapshot_ctl(void)
{
    CMD_CTL *ctl = cmd_console();
    return ctl && (ctl->cmd_flags & CMD_FLAG_SNAPSHOT) ? ctl : nullptr;
}

/* The one gate of every read. */
void *cmd_fetch(void *address, UINT32 length)
{
    bool raw = length & CMD_MEM_RAW;
    UINT32 len = length & ~CMD_MEM_RAW;
    // The raw flag travels inside length and lets address 0 through to the snapshot. Live, a null
    // address is still refused by readable.
    if (!address && !raw)
        return nullptr;
    if (CMD_CTL *ctl = snapshot_ctl()) {
        // The snapshot operation gets length with the flag still in it. A failure here prints its
        // own message, while a live refusal is silent and left to the caller.
        void *p = ctl->snap_ops && ctl->snap_ops->get_mem ? ctl->snap_ops->get_mem(address, length)
                                                          : nullptr;
        if (!p)
            cmdPrintf("ERROR: Unable to get memory (0x%08X:%u) from SNAPMEM!",
                      (UINT32)(uintptr_t)address, len);
        return p;
    }
    return readable(address, len) ? address : nullptr;
}

}  // namespace

void *cmd_addr_for_fetch(UINT32 addr)
{
    if (snapshot_ctl())
        return (void *)(uintptr_t)addr;
    if (plat_ram_contains(addr, 0))
        return plat_ram_ptr(addr);
    // With 32-bit pointers the address serves as the pointer, which cmd_fetch still checks. With
    // wider ones, an address outside RAM has no pointer.
    return sizeof(void *) == 4 ? (void *)(uintptr_t)addr : nullptr;
}

extern "C" void *cmdAddrPtr(UINT32 addr)
{
    return cmd_addr_for_fetch(addr);
}

extern "C" void *cmdBoardPtr(UINT32 addr, UINT32 len)
{
    // Unlike cmd_fetch this ignores snapshot mode and looks only at live memory, and it prints
    // nothing on failure.
    if (plat_ram_contains(addr, len))
        return plat_ram_ptr(addr);
    void *p = sizeof(void *) == 4 ? (void *)(uintptr_t)addr : nullptr;
    return p && plat_image_contains(p, len) ? p : nullptr;
}

extern "C" UINT32 cmdIsSnapshot(UINT32 showErrMsg)
{
    if (!snapshot_ctl())
        return 0;
    if (showErrMsg)
        cmdPrintf("Invalid command when analyzing snapshot.");
    return 1;
}

extern "C" void *cmdGetMem(void *address, UINT32 length)
{
    return cmd_fetch(address, length);
}

extern "C" void cmdGetDone(void *memptr)
{
    // Ends a fetch. Live it does nothing, as cmd_fetch handed out the memory itself, but callers
    // pair it with each fetch so that they work in both modes.
    CMD_CTL *ctl = snapshot_ctl();
    if (ctl && memptr && ctl->snap_ops && ctl->snap_ops->done_mem)
        ctl->snap_ops->done_mem(memptr);
}

extern "C" UINT32 cmdResolveAddr(void *addr)
{
    CMD_CTL *ctl = snapshot_ctl();
    if (ctl && ctl->snap_ops && ctl->snap_ops->resolve_addr)
        return ctl->snap_ops->resolve_addr(addr);
    return cpu_addr32(addr);
}

extern "C" void *cmdGetRkoctx(void)
{
    CMD_CTL *ctl = snapshot_ctl();
    if (!ctl)
        return &rkoctx;
    void *p = ctl->snap_ops && ctl->snap_ops->get_rkoctx ? ctl->snap_ops->get_rkoctx() : nullptr;
    if (!p)
        cmdPrintf("ERROR: Unable to get RKOCTX from SNAPMEM!");
    return p;
}

extern "C" volatile struct SYSINFO *cmdGetSysinfo(void)
{
    RKOCTX *ctx = (RKOCTX *)cmdGetRkoctx();
    if (!ctx)
        return nullptr;
    // The pointer is read out before ctx is released, because the context must not be used after
    // cmdGetDone.
    void *where = ctx->rkosysinfo;
    cmdGetDone(ctx);
    return (volatile struct SYSINFO *)cmd_fetch(where, CMD_SYSINFO_BYTES);
}

extern "C" void *cmdGetPpcRegs(void)
{
    CMD_CTL *ctl = snapshot_ctl();
    if (!ctl)
        return nullptr;
    void *p = ctl->snap_ops && ctl->snap_ops->get_ppcregs ? ctl->snap_ops->get_ppcregs() : nullptr;
    if (!p)
        cmdPrintf("ERROR: Unable to get PPC regs from SNAPMEM!");
    return p;
}

// Walks the task queue entry by entry, each fetched on its own so that it works on a snapshot too.
// A null taskname matches nothing, and a failed fetch ends the walk with the same message as an
// unknown name.
extern "C" struct TCB *cmdGetTcb(const char *taskname)
{
    RKOCTX *ctx = (RKOCTX *)cmdGetRkoctx();
    if (!ctx)
        return nullptr;
    void *where = ctx->rkotask;
    cmdGetDone(ctx);
    RKOTASK *task = (RKOTASK *)cmd_fetch(where, sizeof(RKOTASK));
    if (!task) {
        cmdPrintf("Unable to access task control context!");
        return nullptr;
    }
    void *next = task->tcb_queue.head;
    UINT32 count = task->tcb_queue.lcount;
    cmdGetDone(task);
    if (!next || count == 0) {
        cmdPrintf("No tasks currently defined.");
        return nullptr;
    }
    // The bound ends the walk even if the links form a loop.
    for (UINT32 n = 0; next && n < RKO_MAX_TASKS; n++) {
        RKO_TCB *tcb = (RKO_TCB *)cmd_fetch(next, sizeof(RKO_TCB));
        if (!tcb)
            break;
        // A match is returned without cmdGetDone, since the caller receives a pointer into the
        // fetched block.
        if (taskname && strncmp(tcb->tcbuser.taskname, taskname, TCB_NAME_LEN) == 0)
            return &tcb->tcbuser;
        next = tcb->tcbflink;
        cmdGetDone(tcb);
    }
    cmdPrintf("Task (%s) does not exist.", taskname);
    return nullptr;
}

extern "C" void cmdDumpMem(UINT32 dump_addr, UINT32 dump_size)
{
    UINT32 size = dump_size & ~CMD_MEM_RAW;
    UINT8 *mem = (UINT8 *)cmd_fetch(cmd_addr_for_fetch(dump_addr), size | CMD_MEM_RAW);
    if (!mem) {
        cmdPrintf("Unable to get memory at address 0x%08X", dump_addr);
        return;
    }
    UINT32 base = cmdResolveAddr(mem);
    cmdPrintf("Dumping memory address [0x%08X]...", base);
    for (UINT32 off = 0; off < size && !cmd_out_full(); off += 16) {
        char hex[16 * 3 + 1];
        char text[17];
        for (UINT32 i = 0; i < 16; i++) {
            static const char digits[] = "0123456789ABCDEF";
            if (off + i < size) {
                // Each byte is read once into b, so the hexadecimal and text columns agree even if
                // live memory changes meanwhile.
                UINT8 b = ((volatile UINT8 *)mem)[off + i];
                hex[3 * i] = digits[b >> 4];
                hex[3 * i + 1] = digits[b & 15];
                text[i] = b >= 0x20 && b <= 0x7D ? (char)b : '.';
            } else {
                hex[3 * i] = hex[3 * i + 1] = ' ';
                text[i] = ' ';
            }
            hex[3 * i + 2] = ' ';
        }
        hex[48] = '\0';
        text[16] = '\0';
        // The label is the low byte of the address: base 0x1234 at offset 16 shows 0x44. A row is
        // 72 characters, within the 80 that an output line keeps.
        cmdPrintf("0x%02X: %s| %16s", (base + off) & 0xFF, hex, text);
    }
    cmdGetDone(mem);
}
