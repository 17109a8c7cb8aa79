// The console set "ipeth": the resources and vsocks of "$ipeth", as a list or one in detail.
// Everything is read through the console's memory access, so it works on a snapshot too.
#include <stddef.h>

#include "rko/cmd.h"
#include "rko/netinfo.h"
#include "rko/rkoctx.h"
#include "rko/vsock.h"

namespace {

// The board address of NETINFO when its id reads right, else NULL.
NETINFO *netinfo_addr()
{
    auto *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    if (ctx == nullptr || ctx->rkonetinfo == nullptr)
        return nullptr;
    auto *n = static_cast<NETINFO *>(cmdGetMem(ctx->rkonetinfo, sizeof(UINT32)));
    bool ok = n != nullptr && n->netInfoID == NETINFO_ID;
    if (n != nullptr)
        cmdGetDone(n);
    return ok ? static_cast<NETINFO *>(ctx->rkonetinfo) : nullptr;
}

// One element whose first word must be `id`, or the list; "what" names the argument.
template <typename T>
void show(CMDLINE *c, GPLQ *list, UINT32 id, const char *invalid, const char *expecting,
          void (*display)(GPLQ *, T *))
{
    if (c->tok_cnt < 2) {
        display(list, nullptr);
        return;
    }
    CMD_TOKEN *t = &c->curr[1];
    if (t->type != CMD_TOK_NUMBER) {
        cmdPrintf("%s", expecting);
        return;
    }
    void *addr = reinterpret_cast<void *>((uintptr_t)t->value);
    auto *w = static_cast<UINT32 *>(cmdGetMem(addr, sizeof(UINT32)));
    if (w == nullptr) {
        cmdPrintf("Unable to load memory from address 0x%08X", t->value);
        return;
    }
    bool ok = *w == id;
    cmdGetDone(w);
    if (!ok) {
        cmdPrintf(invalid, t->value);
        return;
    }
    display(list, static_cast<T *>(addr));
}

void ipeth_cmd_res(void *cmd)
{
    NETINFO *n = netinfo_addr();
    if (n == nullptr) {
        cmdPrintf("IP/Ethernet Task is not running");
        return;
    }
    show<RESCTX>(static_cast<CMDLINE *>(cmd), &n->ipethResList, RES_ID,
                 "Invalid Resource Address 0x%08X", "Expecting resource address", res_display);
}

void ipeth_cmd_vsock(void *cmd)
{
    NETINFO *n = netinfo_addr();
    if (n == nullptr) {
        cmdPrintf("IPETH Task is not running");
        return;
    }
    show<VSOCKCTX>(static_cast<CMDLINE *>(cmd), &n->ipethVsockList, VSOCK_ID,
                   "Invalid VSock Address 0x%08X", "Expecting Vsock address", vsock_display);
}

CMD_KEYWORD ipeth_cmd_set[] = {
    {"ipeth", nullptr, KW_SET, 0, 0, nullptr, "IP/Ethernet Commands", nullptr},
    {"res", "<res address>", KW_CMD, 0, 0, ipeth_cmd_res,
     "Show the resources of the IP/Ethernet task, or one of them", nullptr},
    {"vsock", "<vsock address>", KW_CMD, 0, 0, ipeth_cmd_vsock,
     "Show the vsocks of the IP/Ethernet task, or one of them", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" UINT32 ipeth_cmds(void)
{
    if (cmd_registry() == nullptr)
        return 0;
    cmdAddSet(ipeth_cmd_set);
    return 0;
}
