// Symbol lookup of the debugger: names to addresses (the selected task's own symbols first, then
// the kernel's exported ones) and addresses to the closest symbol at or below them, with the
// offset in instructions; and the commands sym and ksym. Every list is read through the console's
// accessors, so the same lookups serve a snapshot.
#include <string.h>

#include "dbg_int.h"
#include "rko/symtab.h"

namespace {

using kcmd::Mem;

const UINT32 kMaxSymbols = 1u << 20;   // a list longer than this is taken as corrupt
const size_t kNameLen = 64;

// One list entry read out: its name (copied, possibly empty), value and the next entry.
struct Entry {
    char name[kNameLen];
    UINT32 value;
    const SYM_ENTRY *next;
    bool named;
};

enum ReadResult { kEntryOk, kEntryBad, kNameBad };

ReadResult read_entry(const SYM_ENTRY *where, Entry *out)
{
    Mem<SYM_ENTRY> e(where);
    if (!e)
        return kEntryBad;
    out->value = e->value;
    out->next = e->next;
    out->name[0] = '\0';
    out->named = e->name != nullptr && e->size > 1;
    if (!out->named)
        return kEntryOk;
    // The name is read with its terminator; a list whose size counts without it is read to
    // its last byte instead, where that one is the end of readable memory.
    UINT32 len = e->size < kNameLen - 1 ? e->size + 1 : (UINT32)kNameLen;
    Mem<char> with_nul(e->name, len);
    Mem<char> without(with_nul ? nullptr : e->name, len - 1);
    const char *src = with_nul ? with_nul.get() : without ? without.get() : nullptr;
    if (src == nullptr)
        return kNameBad;
    memcpy(out->name, src, len - 1);
    out->name[len - 1] = '\0';
    return kEntryOk;
}

const SYM_ENTRY *kernel_list(bool *ok)
{
    kcmd::Ctx c;
    *ok = (bool)c;
    return c ? c->rkoSymTab.symList : nullptr;
}

// The task's symbol list head; false when its TCB cannot be read.
bool task_list(const TCB *task, const SYM_ENTRY **head)
{
    TCB t;
    if (!dbg::read_tcb(task, &t))
        return false;
    *head = static_cast<const SYM_ENTRY *>(t.tskSymList);
    return true;
}

// Exact name in a list: true and the value.
bool list_find(const SYM_ENTRY *e, const char *name, UINT32 *value)
{
    Entry x;
    for (UINT32 n = 0; e != nullptr && n < kMaxSymbols; n++, e = x.next) {
        if (read_entry(e, &x) != kEntryOk)
            return false;
        if (x.named && strcmp(x.name, name) == 0) {
            *value = x.value;
            return true;
        }
    }
    return false;
}

// Closest at or below: an exact value wins, else the greatest value below. 0 found, 1 none,
// 2 unreadable.
UINT32 list_closest(const SYM_ENTRY *e, UINT32 address, char *name, UINT32 *value)
{
    bool found = false;
    UINT32 best = 0;
    Entry x;
    for (UINT32 n = 0; e != nullptr && n < kMaxSymbols; n++, e = x.next) {
        if (read_entry(e, &x) != kEntryOk)
            return 2;
        if (!x.named || x.value > address || (found && x.value <= best))
            continue;
        found = true;
        best = x.value;
        strncpy(name, x.name, kNameLen - 1);
        name[kNameLen - 1] = '\0';
        if (best == address)
            break;
    }
    if (!found)
        return 1;
    *value = best;
    return 0;
}

}  // namespace

extern "C" UINT32 displaySymbols(const char *name)
{
    bool ok;
    const SYM_ENTRY *e = kernel_list(&ok);
    if (!ok) {
        cmdPrintf("ERROR: Unable to access kernel symbol table");
        return 0;
    }
    Entry x;
    for (UINT32 n = 0; e != nullptr && n < kMaxSymbols; n++, e = x.next) {
        ReadResult r = read_entry(e, &x);
        if (r == kEntryBad) {
            cmdPrintf("ERROR: Unable to access kernel symbol table");
            return 0;
        }
        if (r == kNameBad) {
            cmdPrintf("ERROR: Unable to access symbol name");
            return 0;
        }
        if (name == nullptr)
            cmdPrintf("Symbol: %30s \tValue: 0x%08X", x.name, x.value);
        else if (x.named && strcmp(x.name, name) == 0)
            return x.value;
    }
    return 0;
}

extern "C" UINT32 findSymbol(const char *name)
{
    dbg::Sel s = dbg::selected();
    if (s.tcb != nullptr) {
        const SYM_ENTRY *head;
        if (!task_list(s.tcb, &head)) {
            cmdPrintf("ERROR: Unable to access TCB");
            return 0;
        }
        UINT32 v;
        if (list_find(head, name, &v))
            return v;
    }
    UINT32 v = displaySymbols(name);
    if (v == 0)
        cmdPrintf("Symbol could not be resolved");
    return v;
}

extern "C" UINT32 dbg_closest_rko_sym(UINT32 address, char *name, UINT32 *offset)
{
    bool ok;
    const SYM_ENTRY *e = kernel_list(&ok);
    if (!ok) {
        cmdPrintf("ERROR: Unable to access RKOCTX");
        return 1;
    }
    UINT32 v;
    UINT32 r = list_closest(e, address, name, &v);
    if (r == 2)
        cmdPrintf("ERROR: Unable to access RKO symbol information");
    if (r != 0)
        return 1;
    *offset = (address - v) / 4;
    return 0;
}

extern "C" UINT32 dbg_closest_sym(const TCB *task, UINT32 address, char *name, UINT32 *offset,
                                  UINT32 *is_kernel)
{
    char kname[kNameLen] = "";
    UINT32 koff = 0;
    bool have_k = dbg_closest_rko_sym(address, kname, &koff) == 0;
    *is_kernel = 1;
    TCB t;
    bool own = task != nullptr && dbg::read_tcb(task, &t) && t.taskname[0] != '$';
    if (own) {
        UINT32 v;
        UINT32 r = list_closest(static_cast<const SYM_ENTRY *>(t.tskSymList), address, name, &v);
        if (r == 2)
            cmdPrintf("ERROR: Unable to access task symbol information");
        if (r == 0 && !(have_k && strcmp(name, kname) == 0)) {
            *offset = (address - v) / 4;
            *is_kernel = 0;
            return 0;
        }
    }
    if (!have_k)
        return 1;
    strcpy(name, kname);
    *offset = koff;
    return 0;
}

namespace dbg {

UINT32 resolve(const CMD_TOKEN *t)
{
    if (t == nullptr)
        return 0;
    if (kcmd::is_number(t))
        return t->value;
    return findSymbol(t->name);
}

UINT32 resolve_or_say(const CMD_TOKEN *t, const char *what)
{
    UINT32 a = resolve(t);
    if (a == 0)
        cmdPrintf(what, t != nullptr ? t->name : "");
    return a;
}

}  // namespace dbg

namespace {

void show_closest(const TCB *task, UINT32 address)
{
    char name[kNameLen];
    UINT32 off, is_kernel;
    UINT32 r = task != nullptr ? dbg_closest_sym(task, address, name, &off, &is_kernel)
                               : dbg_closest_rko_sym(address, name, &off);
    if (r != 0)
        cmdPrintf("ERROR: unable to find symbol name at address 0x%08X", address);
    else
        cmdPrintf("Symbol: %s (+ %u instructions)", name, off);
}

void show_value(const char *name)
{
    UINT32 v = findSymbol(name);
    if (v == 0)
        cmdPrintf("ERROR: unable to find address for symbol %s", name);
    else
        cmdPrintf("Symbol: %s   Value: 0x%08X", name, v);
}

void list_task_symbols()
{
    if (!dbg::need_task())
        return;
    const SYM_ENTRY *e;
    if (!task_list(dbg::selected().tcb, &e)) {
        cmdPrintf("ERROR: Unable to access TCB");
        return;
    }
    if (e == nullptr) {
        cmdPrintf("ERROR: Task symbol list does not exist");
        return;
    }
    Entry x;
    for (UINT32 n = 0; e != nullptr && n < kMaxSymbols; n++, e = x.next) {
        if (read_entry(e, &x) != kEntryOk) {
            cmdPrintf("ERROR: Unable to access task symbol list");
            return;
        }
        if (!x.named)
            cmdPrintf("WARNING: Symbol at address 0x%08X has no name", x.value);
        else
            cmdPrintf("Symbol: %-30s \tValue: 0x%08X", x.name, x.value);
    }
}

void dbg_sym(void *cmd)
{
    const CMD_TOKEN *p = kcmd::param(cmd, 1);
    if (p == nullptr)
        list_task_symbols();
    else if (kcmd::is_number(p))
        show_closest(dbg::selected().tcb, p->value);
    else
        show_value(p->name);
}

void dbg_ksym(void *cmd)
{
    const CMD_TOKEN *p = kcmd::param(cmd, 1);
    if (p == nullptr)
        displaySymbols(nullptr);
    else if (kcmd::is_number(p))
        show_closest(nullptr, p->value);
    else
        show_value(p->name);
}

}  // namespace

extern "C" {
void dbg_cmd_sym(void *cmd) { dbg_sym(cmd); }
void dbg_cmd_ksym(void *cmd) { dbg_ksym(cmd); }
}
