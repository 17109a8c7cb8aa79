// The start-up steps of "$ipeth" for the layers above IP over Ethernet: the types "IP_Router",
// "UDP" and "ICMP", their one instance each, and UDP and ICMP attached to the router by their IP
// protocol numbers and enabled, which makes the router and its interfaces active.
#include <string.h>

#include "rko/ipres.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/vsock.h"

namespace {

struct Proto {
    UINT32 type;
    RESOURCE_CREATE create;
    const char *name;
    UINT32 protocol;  // 0: the router itself
    const char *failure;
};

const Proto kProtos[] = {
    {RESTYPE_IPROUTER, iprouCreate, "IP_Router", 0, "Create IP Router Resource Failed"},
    {RESTYPE_UDP, udpCreate, "UDP", IP_PROTO_UDP, "Create UDP Resource Failed"},
    {RESTYPE_ICMP, icmpCreate, "ICMP", IP_PROTO_ICMP, "Create ICMP Resource Failed"},
};

// A text into a fixed field, cut at the field's size (not always terminated, as the host reads).
void copy_field(char *to, size_t size, const char *from)
{
    size_t n = strnlen(from, size);
    memcpy(to, from, n);
    memset(to + n, 0, size - n);
}

}  // namespace

extern "C" void ipres_user_record(QZIP_PROTO_CONFIG *config, QZIP_PROTO_STATUS *status,
                                  const VSOCKCTX *s)
{
    copy_field(config->name, sizeof config->name, s->vsockName);
    config->configMask = 1;
    if (s->ownerTCB != nullptr) {
        copy_field(config->owner, sizeof config->owner, s->ownerTCB->taskname);
        config->configMask |= 2;
    }
    status->state = QZIP_STATE_ENABLED;
}

extern "C" UINT32 ipeth_register_protocols(void)
{
    for (const Proto &p : kProtos) {
        UINT32 st = registerResource(p.type, p.create, nullptr, ipethTCB, &pIPnetInfo->ipethResList,
                                     &pIPnetInfo->ipethVsockList);
        if (st != 0) {
            rko_log("registerIPResources", "Register %s Resource Failed: 0x%08X", p.name, st);
            return st;
        }
    }
    return 0;
}

extern "C" UINT32 ipeth_start_protocols(void)
{
    static const char fn[] = "startIPResources";
    for (const Proto &p : kProtos) {
        UINT32 h = 0;
        UINT32 st = createResource(const_cast<char *>(p.name), p.type, nullptr, &h);
        if (st != 0) {
            rko_log(fn, "%s: 0x%08X", p.failure, st);
            return st;
        }
        if (p.protocol == 0) {
            iprou_sync_interfaces();  // the broadcast interfaces made before
            continue;
        }
        RESADDR a{};
        a.flags = RESA_SINGLEADDR;
        a.demuxAddr[0] = {p.protocol, DEMUX_VALUE_USED};
        RESCTX *res = res_from_handle(h);
        UINT32 att = 0;
        res->resAttach(h, const_cast<char *>("IP_Router"), &a, &att, &st);
        if (st == 0)
            res->resEnable(h, &st);
        if (st != 0) {
            rko_log(fn, "Start %s Resource Failed: 0x%08X", p.name, st);
            return st;
        }
    }
    return 0;
}
