// The named-object directory: one name-ordered list per type, entries taken from blocks of 64
// in "NAMES" regions that are never given back.
#include "rko/nobj.h"

#include <stddef.h>
#include <string.h>

#include "rko/boardsvc.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"

namespace {

// Maps a type and a name to an object pointer. The task-side calls fill a packet and trap; the
// matching handler works on this directory and leaves its status in the packet's ccode. Entries
// move between obj_free and the per-type lists in objque, and a new block is carved up only when
// obj_free is empty. nobj_init has to come first: it empties the lists and sets the id without
// which creation is refused.
RKONOBJ g_nobj;

const UINT32 kLinks = offsetof(NOBJECT, links);
const UINT32 kName = offsetof(NOBJECT, objname);
const UINT32 kOrderLen = NOBJ_NAME_LEN - 1;  // insertion compares the first 31 bytes

void release(NOBJECT *e)
{
    // Wipe before queueing: the links sit inside the entry, so a later memset would cut it out of
    // obj_free.
    memset(e, 0, sizeof *e);
    e->nobjid = NOBJ_FREE_ID;
    ins_tail(e, &g_nobj.obj_free, kLinks);
}

UINT32 check_name(const char *name)
{
    // strnlen stops at the field size, so an unterminated buffer is refused without reading on: 31
    // characters pass, 32 do not.
    if (name == nullptr || name[0] == '\0' || strnlen(name, NOBJ_NAME_LEN) >= NOBJ_NAME_LEN)
        return NOBJ_ERR_NAME;
    return 0;
}

NOBJECT *take_entry()
{
    // A refill releases all 64 entries and then takes one, leaving 63 for later calls.
    if (g_nobj.obj_free.lcount == 0) {
        NOBJECT *blk = static_cast<NOBJECT *>(
            mrg_create(NOBJ_BLOCK_ENTRIES * sizeof(NOBJECT), MEM_TYPE_GENERAL, 0, "NAMES", nullptr));
        if (blk == nullptr)
            return nullptr;
        for (UINT32 i = 0; i < NOBJ_BLOCK_ENTRIES; i++)
            release(&blk[i]);
    }
    return static_cast<NOBJECT *>(del_head(&g_nobj.obj_free, kLinks));
}

NOBJECT *lookup(UINT32 type, const char *name)
{
    // The search compares the whole name field, so the key is zero-padded just as do_create pads
    // the stored name.
    char key[NOBJ_NAME_LEN] = {};
    memcpy(key, name, strnlen(name, NOBJ_NAME_LEN - 1));
    return static_cast<NOBJECT *>(find_key(key, &g_nobj.objque[type], kLinks, kName, NOBJ_NAME_LEN));
}

void unlink(UINT32 type, NOBJECT *e)
{
    // Leave the type's list first, since release wipes the links that del_elem needs.
    del_elem(e, &g_nobj.objque[type], kLinks);
    release(e);
}

// All argument checks come before take_entry, so a refused call uses up no entry.
UINT32 do_create(UINT32 type, void *object, const char *name)
{
    if (type >= NOBJ_NUM_TYPES)
        return NOBJ_ERR_TYPE;
    if (object == nullptr)
        return NOBJ_ERR_NULL_OBJECT;
    if (UINT32 st = check_name(name))
        return st;
    if (g_nobj.nobjctxid != RKONOBJ_ID)
        return NOBJ_ERR_NO_MEMORY;
    NOBJECT *e = take_entry();
    if (e == nullptr)
        return NOBJ_ERR_NO_MEMORY;
    e->nobjid = NOBJ_ID;
    e->object = object;
    memset(e->objname, 0, sizeof e->objname);
    memcpy(e->objname, name, strnlen(name, NOBJ_NAME_LEN - 1));
    // A non-null answer means the name is already listed under this type; the unused entry goes
    // back to obj_free. The same name under another type is no conflict, as each type has its own
    // list.
    if (ins_key(e, &g_nobj.objque[type], kLinks, kName, kOrderLen) != nullptr) {
        release(e);
        return NOBJ_ERR_EXISTS;
    }
    return 0;
}

// *out is null on every failure, so callers may test it instead of the status.
UINT32 do_find(UINT32 type, const char *name, NOBJECT **out)
{
    *out = nullptr;
    if (type >= NOBJ_NUM_TYPES)
        return NOBJ_ERR_TYPE;
    if (UINT32 st = check_name(name))
        return st;
    *out = lookup(type, name);
    return *out != nullptr ? 0 : NOBJ_ERR_NOT_FOUND;
}

template <typename P>
void pkt_init(P *p, UINT32 fn)
{
    // The size is taken from the concrete packet type, so each call passes its own packet's
    // length.
    trap_pkt_init(p, sizeof *p, TRAP_SVC_NOBJ, fn);
}

}  // namespace

extern "C" UINT32 nobj_init(void)
{
    memset(&g_nobj, 0, sizeof g_nobj);
    g_nobj.nobjctxid = RKONOBJ_ID;
    rkoctx.rkonobj = &g_nobj;
    if (RKO_SET_FUNC set = rko_console_sets()->nobj)
        set();
    return 0;
}

// ---- system-call handlers: every refusal only returns its status ----------------------------

extern "C" void nobj_create_trap(TRAP_PKT *pkt)
{
    NOBJ_CREATE_PKT *p = reinterpret_cast<NOBJ_CREATE_PKT *>(pkt);
    p->hdr.ccode = do_create(p->objtype, p->object, p->name);
}

extern "C" void nobj_find_trap(TRAP_PKT *pkt)
{
    NOBJ_FIND_PKT *p = reinterpret_cast<NOBJ_FIND_PKT *>(pkt);
    NOBJECT *e;
    p->hdr.ccode = do_find(p->objtype, p->name, &e);
    p->object = e != nullptr ? e->object : nullptr;
}

extern "C" void nobj_delete_trap(TRAP_PKT *pkt)
{
    NOBJ_DELETE_PKT *p = reinterpret_cast<NOBJ_DELETE_PKT *>(pkt);
    NOBJECT *e;
    p->hdr.ccode = do_find(p->objtype, p->name, &e);
    // A non-null e also proves objtype was in range, so indexing objque with it is valid.
    if (e != nullptr)
        unlink(p->objtype, e);
}

extern "C" void nobj_pdelete_trap(TRAP_PKT *pkt)
{
    NOBJ_PDELETE_PKT *p = reinterpret_cast<NOBJ_PDELETE_PKT *>(pkt);
    if (p->objtype >= NOBJ_NUM_TYPES) {
        p->hdr.ccode = NOBJ_ERR_TYPE;
        return;
    }
    if (p->object == nullptr) {
        p->hdr.ccode = NOBJ_ERR_NULL_OBJECT;
        return;
    }
    // The list is ordered by name, so finding an object takes a linear walk. Only the first match
    // goes: an object registered under two names keeps the second.
    NOBJECT *e = static_cast<NOBJECT *>(g_nobj.objque[p->objtype].head);
    while (e != nullptr && e->object != p->object)
        e = static_cast<NOBJECT *>(e->links.flink);
    if (e == nullptr) {
        p->hdr.ccode = NOBJ_ERR_NOT_FOUND;
        return;
    }
    unlink(p->objtype, e);
    p->hdr.ccode = 0;
}

// ---- task side ------------------------------------------------------------------------------

extern "C" UINT32 nobj_create(UINT32 objtype, void *object, const char *name)
{
    NOBJ_CREATE_PKT p;
    pkt_init(&p, NOBJ_FN_CREATE);
    p.objtype = objtype;
    p.object = object;
    // Only the pointer travels in the packet; do_create copies the text, so name need not outlive
    // this call.
    p.name = name;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" void *nobj_find(UINT32 objtype, const char *name)
{
    NOBJ_FIND_PKT p;
    pkt_init(&p, NOBJ_FN_FIND);
    p.objtype = objtype;
    p.name = name;
    rko_trap(&p);
    // Null covers a bad type, a bad name and a missing entry alike.
    return p.hdr.ccode == 0 ? p.object : nullptr;
}

extern "C" UINT32 nobj_delete(UINT32 objtype, const char *name)
{
    NOBJ_DELETE_PKT p;
    pkt_init(&p, NOBJ_FN_DELETE);
    p.objtype = objtype;
    p.name = name;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" UINT32 nobj_pdelete(UINT32 objtype, void *object)
{
    NOBJ_PDELETE_PKT p;
    pkt_init(&p, NOBJ_FN_PDELETE);
    p.objtype = objtype;
    p.object = object;
    rko_trap(&p);
    return p.hdr.ccode;
}

extern "C" const char *nobj_type_name(UINT32 objtype)
{
    // Indexed by type number, so the order matters: 4 gives "MUTEX".
    static const char *const names[NOBJ_NUM_TYPES] = {"RESOURCE", "VSOCK", "MEMORY", "POOL",
                                                      "MUTEX"};
    return objtype < NOBJ_NUM_TYPES ? names[objtype] : "UNKNOWN";
}
