// The console rows "udp" and "vsock" of the set "ip": the UDP ports' records with their counters,
// and the vsocks of the stack's UDP, protocol and interface resources. "udp" reads through the
// console's memory access (it works on a snapshot, ZERO is refused there); "vsock" runs in
// "$ipeth" on the live lists.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "ip_cmd.h"
#include "rko/ipapi.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Prints UDP traffic counters and vsock tables as console text. Both rows check their tokens first
// and then hand over to a helper: ip_cmd_udp limits the port count and calls udp_summary or
// udp_detail, while ip_cmd_vsock turns a kind into two resource types and calls show_vsocks for
// each. A port record is read through the pointer from cmdGetMem and given back with cmdGetDone,
// but ZERO writes to the record's original address. Both UDP views print their counter block with
// ip_cmd_show_comm_stats.
volatile SYSINFO *si()
{
    return cmdGetSysinfo();
}

// Token 0 is the row's own name, so in "udp 500 zero" the word sits at index 2. The comparison is
// with lower case only, and a missing token counts as no.
bool is_zero(CMDLINE *c, UINT32 i)
{
    return i < c->tok_cnt && strcmp(c->curr[i].name, "zero") == 0;
}

// Takes the address found in SYSINFO, not the pointer from cmdGetMem, because the memset has to
// reach the live counters.
void zero_stats(QZIP_COMM_STATS *board)
{
    if (!cmdIsSnapshot(1))
        memset(board, 0, sizeof *board);
}

void udp_summary(CMDLINE *c, UINT32 count)
{
    ip_cmd_show_comm_stats("UDP", const_cast<QZIP_COMM_STATS *>(&si()->ip.comm.udp));
    cmdPrintf("Port  Name             State      Rx Frames  Tx Frames  Rx Errors  Tx Errors");
    cmdPrintf("===== ================ ========== ========== ========== ========== ==========");
    bool zero = is_zero(c, 2);
    for (UINT32 i = 0; i < count; i++) {
        SYSIP_UDP *board = si()->ip.udp[i];
        auto *r = static_cast<SYSIP_UDP *>(cmdGetMem(board, sizeof(SYSIP_UDP)));
        // A record that can't be loaded costs one line and the loop goes on; its counters are then
        // not cleared either.
        if (r == nullptr) {
            cmdPrintf("Unable to load SYSIP UDP[%u]", i);
            continue;
        }
        const QZIP_COMM_STATS &s = r->stats.comm;
        // The stored name may fill its field without a terminator, so it is copied into a zeroed
        // buffer one byte longer.
        char name[QZIP_USER_NAME_LEN + 1] = {};
        memcpy(name, r->config.name, QZIP_USER_NAME_LEN);
        cmdPrintf("%5.5u %-16s %-10s %10.10u %10.10u %10.10u %10.10u ", r->udpPort, name,
                  qzip_state_name(r->status.state), s.rx.frames, s.tx.frames,
                  s.rx.fails, s.tx.fails);
        cmdGetDone(r);
        // Clearing comes after the row is printed, so the operator sees the counts that are about
        // to go.
        if (zero)
            zero_stats(&board->stats.comm);
    }
    // The layer's total is a record of its own and is not touched by clearing the ports.
    if (zero)
        zero_stats(const_cast<QZIP_COMM_STATS *>(&si()->ip.comm.udp));
}

void udp_detail(CMDLINE *c, UINT32 port, UINT32 count)
{
    for (UINT32 i = 0; i < count; i++) {
        SYSIP_UDP *board = si()->ip.udp[i];
        auto *r = static_cast<SYSIP_UDP *>(cmdGetMem(board, sizeof(SYSIP_UDP)));
        if (r == nullptr) {
            cmdPrintf("Unable to load SYSIP UDP[%u]", i);
            continue;
        }
        // The record must be given back on this path too, before the next one is fetched.
        if (r->udpPort != port) {
            cmdGetDone(r);
            continue;
        }
        char name[QZIP_USER_NAME_LEN + 1] = {}, owner[QZIP_USER_OWNER_LEN + 1] = {};
        memcpy(name, r->config.name, QZIP_USER_NAME_LEN);
        memcpy(owner, r->config.owner, QZIP_USER_OWNER_LEN);
        // Bit 2 of configMask says whether an owner is shown; ipres_user_record sets the same bit
        // when it stores an owner's name.
        if (r->config.configMask & 2)
            cmdPrintf("UDP port %u (%s): %s {%s}", port, qzip_state_name(r->status.state), name,
                      owner);
        else
            cmdPrintf("UDP port %u (%s): %s", port, qzip_state_name(r->status.state), name);
        char title[32];
        snprintf(title, sizeof title, "UDP Port %u", port);
        // The counters are copied out because r must not be used after cmdGetDone, and the display
        // below comes later.
        QZIP_COMM_STATS s = r->stats.comm;
        cmdGetDone(r);
        ip_cmd_show_comm_stats(title, &s);
        if (is_zero(c, 2))
            zero_stats(&board->stats.comm);
        return;
    }
    cmdPrintf("UDP port %u is not one of the %u ports currently defined", port, count);
}

// Walks the task's vsock list once for one resource type. An id of 0 means no filter and gives a
// table; any other id shows in detail each vsock whose first demux value equals it, and prints
// nothing if none does.
void show_vsocks(UINT32 type, UINT32 id)
{
    GPLQ &list = pIPnetInfo->ipethVsockList;
    bool any = false;
    for (auto *v = static_cast<VSOCKCTX *>(list.head); v != nullptr;
         v = static_cast<VSOCKCTX *>(v->taskVsockList.flink)) {
        // A vsock without a resource has no type to compare, so the null test must stay first.
        if (v->pResource == nullptr || v->pResource->resType != type)
            continue;
        UINT32 demux = v->demuxAddr.demuxAddr[0].demuxValue;
        if (id != 0) {
            if (demux == id) {
                vsock_display(nullptr, v);
                cmdPrintf("%s", "");
            }
            continue;
        }
        // The resource and the headings are printed once, just before the first matching row,
        // using that row's resource. Each call decides this anew, so one command can give a table
        // for one type and the "No VSOCKs" line for the other.
        if (!any) {
            res_display(nullptr, v->pResource);
            cmdBanner('-');
            cmdPrintf("Port  VsockAddr Owner    RX Pool  |Rx Pkts    Rx Fails   Tx Pkts    "
                      "Tx Errors");
            cmdPrintf("===== ========= ======== =========|========== ========== ========== "
                      "==========");
            any = true;
        }
        cmdPrintf("%5.5u x%08X %-8s x%08X|%10.10u %10.10u %10.10u %10.10u", demux,
                  vsock_handle(v), v->ownerTCB != nullptr ? v->ownerTCB->taskname : "",
                  (UINT32)(uintptr_t)v->rxPool, v->rxFrames, v->rxFails, v->txFrames, v->txFail);
    }
    if (!any && id == 0)
        cmdPrintf("No VSOCKs of type indicated are currently defined");
}

}  // namespace

// Reads the record where it stands, which may be a live one or a caller's copy. Counters are
// padded to ten digits, the width of the largest 32-bit value, so 42 prints as 0000000042 and the
// columns stay aligned.
void ip_cmd_show_comm_stats(const char *layer, QZIP_COMM_STATS *s)
{
    cmdPrintf("%s Communications Summary:", layer);
    cmdPrintf("%s", "");
    cmdPrintf("  COMM: Rx Frames           : %10.10u  |  Tx Frames           : %10.10u",
              s->rx.frames, s->tx.frames);
    cmdPrintf("        Rx Bytes            : %10.10u  |  Tx Bytes            : %10.10u",
              s->rx.bytes, s->tx.bytes);
    cmdPrintf("        Rx Fails            : %10.10u  |  Tx Fails            : %10.10u",
              s->rx.fails, s->tx.fails);
    cmdPrintf("        Rx LastReason       : 0x%08X  |  Tx LastReason       : 0x%08X",
              s->rx.lastReason, s->tx.lastReason);
    cmdPrintf("        Rx LastInfo         : 0x%08X  |  Tx LastInfo         : 0x%08X",
              s->rx.lastInfo, s->tx.lastInfo);
    cmdPrintf("%s", "");
}

void ip_cmd_udp(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    UINT32 count = si()->ip.netStatus.udpCount;
    // The count comes from SYSINFO and bounds the index into ip.udp, so it is cut to the array's
    // size before either helper loops on it.
    if (count > SYSIP_NUM_UDP)
        count = SYSIP_NUM_UDP;
    CMD_TOKEN *t = c->tok_cnt > 1 ? &c->curr[1] : nullptr;
    if (t != nullptr && t->type == CMD_TOK_NUMBER && t->value == 0) {
        cmdPrintf("UDP port 0 invalid: To see all UDP ports> udp *");
        return;
    }
    if (count == 0) {
        cmdPrintf("No UDP ports currently defined");
        return;
    }
    // Only a numeric token selects a single port; no argument, "*" or another word gives the
    // summary. The null test must come first, as the other two read the token.
    if (t == nullptr || strcmp(t->name, "*") == 0 || t->type != CMD_TOK_NUMBER)
        udp_summary(c, count);
    else
        udp_detail(c, t->value, count);
}

void ip_cmd_vsock(void *cmd)
{
    CMDLINE *c = static_cast<CMDLINE *>(cmd);
    // The numbers only have to agree with the branches below, which choose the resource types and
    // the matching entry of expecting.
    static const CMD_VALUEMAP kinds[] = {
        {0, "udp|proto|iface"}, {19, "udp"}, {35, "proto"}, {67, "iface"}, {0, nullptr},
    };
    static const char *const expecting[] = {"Expecting a UDP port number",
                                            "Expecting a protocol number",
                                            "Expecting an interface number"};
    UINT32 kind = 0;
    // Needs at least one argument, since curr[1] is read without a look at tok_cnt.
    if (cmdMatchName("VSOCK type", c->curr[1].name, kinds, &kind) != 0)
        return;
    // each kind's two resource types: the IPv4 one and the IPv6 one beside it
    UINT32 types[2] = {3, 4};
    UINT32 which = 0;
    if (kind == 35) {
        types[0] = 2, types[1] = 8, which = 1;
    } else if (kind == 67) {
        types[0] = 1, types[1] = 7, which = 2;
    } else if (kind != 19) {
        cmdPrintf("Unknown VSOCK type [0x%X]", kind);
        return;
    }
    // show_vsocks reads the list through this pointer, which stays null until ip_init has run.
    if (pIPnetInfo == nullptr) {
        cmdPrintf("Unable to load NETINFO structure");
        return;
    }
    UINT32 id = 0;
    if (c->tok_cnt > 2) {
        CMD_TOKEN &t = c->curr[2];
        // Zero is refused because show_vsocks takes an id of 0 as "show all".
        if (t.type != CMD_TOK_NUMBER || t.value == 0) {
            cmdPrintf("%s", expecting[which]);
            return;
        }
        id = t.value;
    }
    for (UINT32 type : types)
        show_vsocks(type, id);
}
