// The console set "mail": the mailbox resource and the mailbox sockets, in the layouts of the
// "vsock" set, read through the console's memory accessors.
#include <stddef.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/mailbox.h"
#include "rko/rkoctx.h"
#include "rko/vsock.h"

namespace {

// The mailbox information block as the console reads it, or NULL with the message.
MAILINFO *fetch_info(char **where)
{
    RKOCTX *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    *where = ctx != nullptr ? static_cast<char *>(ctx->rkomailinfo) : nullptr;
    cmdGetDone(ctx);
    MAILINFO *info = *where != nullptr
                         ? static_cast<MAILINFO *>(cmdGetMem(*where, sizeof(MAILINFO)))
                         : nullptr;
    if (info == nullptr || memcmp(info->mailInfoID, MAIL_INFO_ID, 8) != 0) {
        cmdGetDone(info);
        cmdPrintf("MAIL Task is not running");
        return nullptr;
    }
    return info;
}

// The queue's address on the board, for the displays that read it themselves.
GPLQ *live_queue(char *base, size_t offset)
{
    return reinterpret_cast<GPLQ *>(base + offset);
}

// An optional address argument that must name a live block with the given id: true to go on,
// with *addr 0 when there was none.
bool checked_arg(CMDLINE *cl, const char *expect, const char *invalid, UINT32 id, UINT32 len,
                 UINT32 *addr)
{
    *addr = 0;
    if (cl->tok_cnt < 2)
        return true;
    if (cl->curr[1].type != CMD_TOK_NUMBER) {
        cmdPrintf("%s", expect);
        return false;
    }
    *addr = cl->curr[1].value;
    UINT32 *word = static_cast<UINT32 *>(cmdGetMem(cmdAddrPtr(*addr), len));
    if (word == nullptr) {
        cmdPrintf("Unable to load memory from address 0x%08X", *addr);
        return false;
    }
    bool ok = *word == id;
    cmdGetDone(word);
    if (!ok)
        cmdPrintf(invalid, *addr);
    return ok;
}

void cmd_res(void *arg)
{
    char *where;
    MAILINFO *info = fetch_info(&where);
    if (info == nullptr)
        return;
    UINT32 addr;
    if (checked_arg(static_cast<CMDLINE *>(arg), "Expecting resource address",
                    "Invalid Resource Address 0x%08X", RES_ID, sizeof(RESCTX), &addr))
        res_display(live_queue(where, offsetof(MAILINFO, mailResList)),
                    addr != 0 ? static_cast<RESCTX *>(cmdAddrPtr(addr)) : nullptr);
    cmdGetDone(info);
}

void cmd_vsock(void *arg)
{
    char *where;
    MAILINFO *info = fetch_info(&where);
    if (info == nullptr)
        return;
    UINT32 addr;
    if (checked_arg(static_cast<CMDLINE *>(arg), "Expecting Vsock address",
                    "Invalid VSock Address 0x%08X", VSOCK_ID, sizeof(VSOCKCTX), &addr))
        vsock_display(live_queue(where, offsetof(MAILINFO, mailVsockList)),
                      addr != 0 ? static_cast<VSOCKCTX *>(cmdAddrPtr(addr)) : nullptr);
    cmdGetDone(info);
}

CMD_KEYWORD mail_cmd_set[] = {
    {"mail", nullptr, KW_SET, 0, 0, nullptr, "MAIL Commands", nullptr},
    {"res", "<res address>", KW_CMD, 0, 0, cmd_res, "Displays List of Resources", nullptr},
    {"vsock", "<vsock address>", KW_CMD, 0, 0, cmd_vsock, "Display a list of Vsocks", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 mail_cmds(void)
{
    cmdAddSet(mail_cmd_set);
    return 0;
}
