// The registry of command sets: boot step, registration with its checks, lookups.
#include <string.h>

#include "cmdint.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/task.h"

// Rows and field descriptions keep the board's sizes on the board itself.
static_assert(sizeof(void *) != 4 || sizeof(CMD_KEYWORD) == 32, "command rows are 32 bytes");
static_assert(sizeof(void *) != 4 || sizeof(CMD_FIELD) == 24, "field rows are 24 bytes");
static_assert(sizeof(CMD_TOKEN) == 48 || sizeof(void *) != 4, "tokens are 48 bytes");

namespace {

/* A table without its end row would be read past its end; no real set comes near this. */
constexpr UINT32 kMaxRows = 1024;

// Serves the refusal log in cmdAddSet that runs before the table pointer has been checked, so a
// null table or a null first name must still give printable text.
const char *set_name(const CMD_KEYWORD *cmds)
{
    return cmds && cmds[0].name ? cmds[0].name : "NULL";
}

/* Checks every row up to the end row; logs the first fault and answers false. */
bool rows_valid(const CMD_KEYWORD *cmds)
{
    const char *set = cmds[0].name;
    for (UINT32 i = 0;; i++) {
        // The limit is tested before the row is touched, so row 1023 is the last one read and a
        // table whose end row sits at index 1024 is refused.
        if (i == kMaxRows) {
            rko_log("cmdAddSet", "[%s] command set has no end row", set);
            return false;
        }
        const CMD_KEYWORD *row = &cmds[i];
        // The end test comes first because an end row is accepted with its other members null.
        if (row->type == KW_END)
            return true;
        if (!row->name) {
            rko_log("cmdAddSet", "[%s] command set includes NULL name", set);
            return false;
        }
        if (!row->desc && row->type != KW_VALUE) {
            rko_log("cmdAddSet", "[%s] command set missing description for %s", set, row->name);
            return false;
        }
        // Row 0 is the set's own header, which cmdAddSet has already required to be KW_SET; a
        // second header further down is refused.
        if (row->type == KW_SET && i > 0) {
            rko_log("cmdAddSet", "[%s] command set includes nested set [%s]", set, row->name);
            return false;
        }
        if ((row->type == KW_CMD || row->type == KW_CON) && !row->cmdfunc) {
            rko_log("cmdAddSet", "[%s] command set has NULL command function for %s", set,
                    row->name);
            return false;
        }
        if (row->type > KW_VALUE) {
            rko_log("cmdAddSet", "[%s] command set has unknown type [0x%08X] for %s", set,
                    row->type, row->name);
            return false;
        }
        if (row->details) {
            if (!row->details->help_line[0]) {
                rko_log("cmdAddSet", "[%s] command set has empty details for %s", set, row->name);
                return false;
            }
            // A null ends the help lines. It may sit as late as slot CMD_MAX_DETAILS; if that slot
            // is filled too, n passes the limit and the set is refused. cmdShowExpect walks the
            // lines with the same bound.
            UINT32 n = 0;
            while (n <= CMD_MAX_DETAILS && row->details->help_line[n])
                n++;
            if (n > CMD_MAX_DETAILS) {
                rko_log("cmdAddSet", "[%s] command set has too many details for %s", set,
                        row->name);
                return false;
            }
        }
    }
}

}  // namespace

extern "C" UINT32 cmd_init(void)
{
    rko_svcq_set_handler(SVCQ_CONSOLE, console_msghandler);
    void *defs = mem_alloc_z(sizeof(CMD_SET_DEFS), MEM_TYPE_GENERAL);
    if (!defs)
        return CMD_ERR_NO_MEMORY;
    // While this pointer is null, cmd_find_set and cmd_console answer null and cmdAddSet only
    // logs, so sets can be added only after this store.
    rkoctx.rkocmd = (struct RKOCMD *)defs;
    return 0;
}

extern "C" CMD_SET_DEFS *cmd_registry(void)
{
    return rkoctx.rkocmd;
}

extern "C" CMD_CTL *cmd_console(void)
{
    CMD_SET_DEFS *defs = rkoctx.rkocmd;
    CMD_CTL *ctl = defs ? defs->cmd_ctl : nullptr;
    // A control block counts as the console only while its id matches; callers must be ready for
    // null.
    return ctl && ctl->id == CMD_CTL_ID ? ctl : nullptr;
}

// Names are compared with case. The result points into the registry itself, so a change made
// through it changes the registered entry.
extern "C" CMD_SET_INFO *cmd_find_set(const char *name)
{
    CMD_SET_DEFS *defs = rkoctx.rkocmd;
    if (!defs || !name)
        return nullptr;
    for (UINT32 i = 0; i < defs->cmd_sets && i < CMD_MAX_SETS; i++) {
        CMD_KEYWORD *set = defs->cmd_set[i].cmd_set_def;
        if (set && set[0].name && strcmp(set[0].name, name) == 0)
            return &defs->cmd_set[i];
    }
    return nullptr;
}

extern "C" void cmdAddSet(CMD_KEYWORD *cmds)
{
    CMD_SET_DEFS *defs = rkoctx.rkocmd;
    if (!defs || defs->cmd_sets >= CMD_MAX_SETS) {
        rko_log("cmdAddSet", "could not add [%s] command set", set_name(cmds));
        return;
    }
    if (!cmds || !cmds[0].name) {
        rko_log("cmdAddSet", "NULL command set provided");
        return;
    }
    if (cmds[0].type != KW_SET) {
        rko_log("cmdAddSet", "[%s] command set does not begin with KW_SET", cmds[0].name);
        return;
    }
    if (!rows_valid(cmds))
        return;
    if (cmd_find_set(cmds[0].name)) {
        rko_log("cmdAddSet", "[%s] command set defined twice... 2nd define ignored", cmds[0].name);
        return;
    }
    // The table is stored by pointer, not copied, so it must stay in place for as long as the
    // registry is used. The count rises last, after the slot cmd_find_set would read has been
    // filled.
    CMD_SET_INFO *info = &defs->cmd_set[defs->cmd_sets];
    info->cmd_set_def = cmds;
    info->cmd_set_owner = rko_task_getcurr();
    defs->cmd_sets++;
}
