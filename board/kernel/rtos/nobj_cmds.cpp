// The "nobj" console set: the named-object directory, by type. Read-only through the console's
// accessors (live or snapshot); each list is walked at most its count plus one steps, so a
// corrupted list ends.
#include <string.h>

#include "rko/kcmd.h"
#include "rko/nobj.h"

using kcmd::addr;
using kcmd::Mem;

namespace {

const CMD_VALUEMAP nobj_usertypemap[] = {
    {0xFFFFFFFFu, "res|vsock|mem|pool"}, {0, "res"}, {1, "vsock"}, {2, "mem"}, {3, "pool"},
    {4, "mutex"}, {0, nullptr},
};
const CMD_VALUEMAP nobj_typemap[] = {
    {0xFFFFFFFFu, "[0x%04X]"}, {0, "RESOURCE"}, {1, "VSOCK   "}, {2, "MEMORY  "}, {3, "POOL    "},
    {4, "MUTEX   "}, {0, nullptr},
};

/* Lists one type; answers the number of entries shown. */
UINT32 show_type(const RKONOBJ *dir, UINT32 type)
{
    const GPLQ &q = dir->objque[type];
    if (!q.head)
        return 0;
    char tname[16];
    strncpy(tname, cmdValueName(type, nobj_typemap), sizeof tname - 1);
    tname[sizeof tname - 1] = '\0';
    static const char heading[] = "Type     Object     Name";
    cmdPrintf("%s", heading);
    kcmd::rule(heading);
    UINT32 shown = 0;
    void *next = q.head;
    for (UINT32 n = 0; next && n <= q.lcount; n++) {
        Mem<NOBJECT> o(next);
        if (!o) {
            cmdPrintf("Unable to load memory from address 0x%08X", addr(next));
            break;
        }
        char name[NOBJ_NAME_LEN];
        memcpy(name, o->objname, sizeof name);
        name[NOBJ_NAME_LEN - 1] = '\0';
        cmdPrintf("%s 0x%08X %s", tname, addr(o->object), name);
        shown++;
        next = o->links.flink;
    }
    cmdPrintf("%s", "");
    return shown;
}

void nobj_names(void *cmd)
{
    UINT32 first = 0, last = NOBJ_NUM_TYPES - 1;
    if (CMD_TOKEN *t = kcmd::param(cmd, 1)) {
        UINT32 v = 0;
        if (cmdMatchName("object type", t->name, nobj_usertypemap, &v) != 0)
            return;
        first = last = v;
    }
    Mem<RKONOBJ> dir(kcmd::part(&RKOCTX::rkonobj));
    if (!dir) {
        cmdPrintf("Named objects not available!");
        return;
    }
    UINT32 shown = 0;
    for (UINT32 t = first; t <= last; t++)
        shown += show_type(dir.get(), t);
    if (shown)
        return;
    if (first == last)
        cmdPrintf("No [%s] named objects are currently defined.", cmdValueName(first, nobj_typemap));
    else
        cmdPrintf("No named objects are currently defined.");
}

CMD_KEYWORD nobj_cmd_set[] = {
    {"nobj", nullptr, KW_SET, 0, 0, nullptr, "Named Object Commands", nullptr},
    {"names", "[res|vsock|mem|pool|mutex]", KW_CMD, 0, 0, nobj_names,
     "Show named objects [of type specified].", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 nobj_cmds(void)
{
    // Nothing to join without the console's registry (a kernel started without the console).
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(nobj_cmd_set);
    return 0;
}
