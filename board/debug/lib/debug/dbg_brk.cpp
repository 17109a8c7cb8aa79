// Breakpoint tables of the debugged tasks: an entry keeps the instruction word it replaced by the
// breakpoint word. Removing an entry restores the word; a user breakpoint removed as temporary
// (flag 0) is only disarmed and stays listed, so that `break` or the next step arms it again.
#include <string.h>

#include "plat/code.h"
#include "rko/cmd.h"
#include "rko/debug.h"
#include "rko/kcmd.h"

extern "C" UINT32 dbg_read_word(UINT32 address, UINT32 *word)
{
    kcmd::Mem<UINT8> m(kcmd::ptr(address), 4);
    if (!m)
        return 1;
    const volatile UINT8 *b = m.get();
    *word = (UINT32)b[0] << 24 | (UINT32)b[1] << 16 | (UINT32)b[2] << 8 | b[3];
    return 0;
}

extern "C" UINT32 dbg_code_write(UINT32 address, const UINT8 word[4])
{
    if (address & 3u)
        return 1;
    void *p = cmdBoardPtr(address, 4);
    if (p == nullptr || plat_code_write(p, word, 4) != 0)
        return 1;
    return 0;
}

extern "C" UINT32 dbg_arm(UINT32 address)
{
    static const UINT8 kBreak[4] = {(UINT8)(DBG_BRK_WORD >> 24), (UINT8)(DBG_BRK_WORD >> 16),
                                    (UINT8)(DBG_BRK_WORD >> 8), (UINT8)DBG_BRK_WORD};
    return dbg_code_write(address, kBreak);
}

extern "C" int dbg_find_brk(const TASK_CTX *t, UINT32 address)
{
    for (UINT32 i = 0; t != nullptr && i < t->numbrks; i++)
        if (t->brks[i].address == address)
            return (int)i;
    return -1;
}

extern "C" UINT32 setBrkpt(TASK_CTX *t, UINT32 address, UINT32 dual, UINT32 flag)
{
    if (t->numbrks >= DBG_MAX_BRKPTS)
        return 1;
    UINT32 org;
    if (address & 3u || dbg_read_word(address, &org) != 0)
        return 2;
    brkpt &b = t->brks[t->numbrks];
    b.address = address;
    b.org_code[0] = (UINT8)(org >> 24);
    b.org_code[1] = (UINT8)(org >> 16);
    b.org_code[2] = (UINT8)(org >> 8);
    b.org_code[3] = (UINT8)org;
    b.dualbrk_addr = dual;
    b.flag = (UINT8)flag;
    memset(b.avail, 0, sizeof b.avail);
    if (dbg_arm(address) != 0)
        return 2;
    t->numbrks++;
    return 0;
}

extern "C" void clearBrkpt(UINT32 index, UINT32 address, TASK_CTX *t, UINT32 flag)
{
    if (index >= t->numbrks || t->brks[index].address != address)
        return;
    dbg_code_write(address, t->brks[index].org_code);
    if (t->brks[index].flag != flag)
        return;
    t->numbrks--;
    if (index != t->numbrks)
        t->brks[index] = t->brks[t->numbrks];
    memset(&t->brks[t->numbrks], 0, sizeof t->brks[0]);
}
