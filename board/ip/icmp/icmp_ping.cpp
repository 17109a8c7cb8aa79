// The board's ping client: up to eight series of echo, timestamp or information requests, each
// to one remote address, sent by the link check's ticker in "$ipeth", their replies matched
// against a circular table of 128 trackers, and each series' state moved by a table of states by
// events. The public records are SYSINFO.ip.ping[0..7]; the console starts and reads them.
#include <string.h>

#include "rko/cmd.h"
#include "rko/fmt.h"
#include "rko/gpmem.h"
#include "rko/ip_wire.h"
#include "rko/ipapi.h"
#include "rko/ipres.h"
#include "rko/klog.h"
#include "rko/netinfo.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"

namespace {

// Length of each series' tracker ring. It also limits how many requests may wait at once;
// icmpPingStart lengthens the request interval to stay within it.
const UINT32 kTrackers = 128;
const UINT32 kEchoMax = 8192;
// Starting value of rttMin, larger than an expected round trip, so that the first sample replaces
// it. It stays visible while no reply has come.
const UINT32 kNoRttMin = 999999999;
const UINT32 kConsecLimit = 30;
// Exactly 16 characters before the terminator, matching the k % 16 in fill_echo.
const char kFill[] = "QZ PING:@ABCDEFG";

// kEarly marks a request answered while an older one was still waiting. It stays in the ring so a
// second reply can be recognised as a duplicate.
enum TrackState : UINT8 { kFree = 0, kWaiting = 1, kEarly = 2 };

// One request sent. Times are boot milliseconds; fireWrap says that replyFire lies beyond the wrap
// of the 32-bit clock, where a plain comparison would be wrong.
struct Tracker {
    UINT8 state;
    UINT8 fireWrap;
    UINT16 identifier;
    UINT16 sequenceNum;
    UINT32 requestSent;
    UINT32 replyFire;
};

// Private state of one series; sys points at its public record in SYSINFO. nextReply is the oldest
// tracker not yet settled and nextRequest the one filled next, so the outstanding requests lie
// between them.
struct Slot {
    SYSIP_PING *sys;
    UINT32 ticksRemaining;
    UINT8 reqType, replyType;
    UINT16 identifier, sequenceNum;
    UINT32 requestCount, replyCount, lostCount;
    UINT32 consecExpected, consecTimeouts;
    UINT32 rttTotalTime, rttTotalCount;
    UINT32 nextReply, nextRequest;
    Tracker track[kTrackers];
    UINT8 echoData[kEchoMax];
};

struct Pinger {
    RESCTX *icmp;
    UINT32 tickInterval;
    UINT16 lastIdentifier;
    bool printed;
    Slot slot[QZIP_PING_MAX];
};

// Null until icmp_ping_init succeeds; the entry points called from outside check it first.
Pinger *g;

// Also the source for fields a caller leaves at 0. stopCount is not replaced, because 0 there
// means a series without end.
const QZIP_PING_OPTIONS kDefaults = {QZIP_PING_ECHO, 5, 1000, 8000, 56, {0, 0, 0, 0},
                                     {IP_DEFAULT_TTL, 0, 0, 0}, {0, 0, 0, 0}};

UINT32 now()
{
    return sysinfoGet()->time.boot_msecs;
}

void console_line(const char *line)
{
    cmdPrintf("%s", line);
}

void say(const char *format, const char *addr, UINT32 a = 0, UINT32 b = 0, UINT32 c = 0,
         UINT32 d = 0)
{
    char line[128];
    rko_snformat(line, sizeof line, format, addr, a, b, c, d);
    // Output goes through the replaceable icmp_ping_print. The printed flag lets the ticker and
    // the receive path flush the console once instead of once per line.
    icmp_ping_print(line);
    g->printed = true;
}

void summary_if_done(Slot &s, const char *addr)
{
    // Due at the moment every request of a limited series is settled: with stopCount 5, three
    // replies and two losses print it. An endless series has no summary.
    if (s.sys->options.stopCount != 0 && s.replyCount + s.lostCount == s.sys->options.stopCount)
        say("PING to %s: Sent=%u, Received=%u, Lost=%u", addr, s.requestCount, s.replyCount,
            s.lostCount);
}

// ---- the state table ----------------------------------------------------------------------

enum PingEvent { kEvInOrder, kEvEarly, kEvTimeout, kEvConsec, kNumEvents };
typedef void (*PingAction)(Slot &s, UINT32 i, PingEvent ev);

void set(Slot &s, UINT32 state)
{
    s.sys->status.pingState = state;
}

void stay(Slot &, UINT32, PingEvent) {}
void to_live(Slot &s, UINT32, PingEvent) { set(s, QZIP_PING_LIVE); }
void to_partial(Slot &s, UINT32, PingEvent) { set(s, QZIP_PING_PARTIAL); }
void to_unreach(Slot &s, UINT32, PingEvent) { set(s, QZIP_PING_UNREACH); }
void to_lost(Slot &s, UINT32, PingEvent) { set(s, QZIP_PING_LOST); }

void live_after_30(Slot &s, UINT32, PingEvent)
{
    // consecExpected is raised before the event fires, so the thirtieth in-order reply is itself
    // the one that moves PARTIAL to LIVE.
    if (s.consecExpected >= kConsecLimit)
        set(s, QZIP_PING_LIVE);
}

void log_unexpected(Slot &s, UINT32 i, PingEvent ev)
{
    // Indexed by PingEvent, so the order must follow the enum. Only the AVAIL and LIVE rows use
    // this action, hence the two state names.
    static const char *const kWhen[kNumEvents] = {"expected reply", "early reply",
                                                  "reply timeout", "consec timeouts"};
    rko_log("icmpPing", "[%u] PING state %s when %s", i,
            s.sys->status.pingState == QZIP_PING_AVAIL ? "AVAIL" : "LIVE", kWhen[ev]);
}

// Rows: the states AVAIL .. STOPPED; columns: in-order reply, early reply, timeout, 30
// consecutive timeout ticks.
const PingAction kPingFsm[QZIP_PING_STOPPED][kNumEvents] = {
    /* AVAIL   */ {log_unexpected, log_unexpected, log_unexpected, log_unexpected},
    /* NO_RX   */ {to_live, to_partial, to_unreach, stay},
    /* UNREACH */ {to_live, to_partial, stay, stay},
    /* LIVE    */ {stay, stay, to_partial, log_unexpected},
    /* PARTIAL */ {live_after_30, stay, stay, to_lost},
    /* LOST    */ {to_partial, to_partial, stay, stay},
    /* STOPPED */ {stay, stay, stay, stay},
};

void fire(Slot &s, UINT32 i, PingEvent ev)
{
    UINT32 st = s.sys->status.pingState;
    // Row 0 of the table is AVAIL, so the state is reduced by one. A state outside the table is
    // ignored, not used as an index.
    if (st >= QZIP_PING_AVAIL && st <= QZIP_PING_STOPPED)
        kPingFsm[st - 1][ev](s, i, ev);
}

// ---- sending ------------------------------------------------------------------------------

void advance(UINT32 &at)
{
    at = (at + 1) % kTrackers;
}

void fill_echo(Slot &s, UINT32 i)
{
    QZIP_PING_OPTIONS &o = s.sys->options;
    // The limit is written back to the options, because send_request copies echoSize bytes from
    // echoData and sizes the packet by it.
    if (o.echoSize > kEchoMax) {
        rko_log("icmpPingStart", "[%u] invalid ECHO payload size of %u bytes [set to %u]", i,
                o.echoSize, kEchoMax);
        o.echoSize = kEchoMax;
    }
    const QZIP_PING_PATTERN &p = o.echoPattern;
    if (p.fillMethod == 0) {
        for (UINT32 k = 0; k < o.echoSize; k++)
            s.echoData[k] = (UINT8)kFill[k % 16];
    } else if (p.fillMethod == 1) {
        // Steps up and returns to fillMin once past fillMax: minimum 1, step 2, maximum 5 gives 1,
        // 3, 5, 1, 3.
        UINT8 v = p.fillMin;
        for (UINT32 k = 0; k < o.echoSize; k++) {
            s.echoData[k] = v;
            v = (UINT8)(v + p.fillStep);
            if (v > p.fillMax)
                v = p.fillMin;
        }
    } else {
        rko_log("icmpPingStart", "[%u] unknown fill method [0x%X]", i, p.fillMethod);
    }
}

void send_request(Slot &s, UINT32 i)
{
    QZIP_PING_OPTIONS &o = s.sys->options;
    QZIP_COMM_STATS &c = s.sys->stats.comm;
    // The ICMP header is 8 bytes: a timestamp adds three 4-byte times, an information request adds
    // nothing, and the default echo of 56 makes 64.
    UINT32 len = s.reqType == 13 ? 20 : s.reqType == 15 ? 8 : o.echoSize + 8;
    Tracker &t = s.track[s.nextRequest];
    if (t.state == kWaiting)
        s.sys->stats.replyLost++;  // about to be reused
    UINT32 st = 0;
    RXTXD *r = ipAllocateRxtxd(len, &st);
    // Neither a sequence number nor a tracker has been used yet, so the next due request simply
    // tries again.
    if (r == nullptr) {
        c.tx.fails++;
        c.tx.lastReason = st;
        c.tx.lastInfo = 0x20001001;
        return;
    }
    r->dstDevice = s.sys->remote.u[0];
    RXTXD_PROT_IP &ip = r->protSpec.prot.ip;
    ip.flags = (o.ipHdr.ipOpt & QZIP_PING_OPT_DF) ? IP_PROT_FLAG_DF : 0;
    ip.tos = o.ipHdr.tos;
    ip.ttl = o.ipHdr.ttl;
    ip.protocol = IP_PROTO_ICMP;
    UINT8 *p = r->pData;
    // This also zeroes the checksum field, which must be 0 while the sum is taken.
    memset(p, 0, len);
    p[0] = s.reqType;
    s.sequenceNum++;
    ip_put16(p + 4, s.identifier);
    ip_put16(p + 6, s.sequenceNum);
    // The value counts from boot, not from midnight UT; the high bit marks such a non-standard
    // time in ICMP.
    if (s.reqType == 13)
        ip_put32(p + 8, now() | 0x80000000u);
    else if (s.reqType == 8)
        memcpy(p + 8, s.echoData, o.echoSize);
    r->length = len;
    // Must come after the last write to the message, as the sum covers all of it.
    ip_put16(p + 2, ~ip_checksum_sum(p, len) & 0xFFFF);
    r->userArea[0] = (UINT32)(uintptr_t)p;
    st = vsockTx(g->icmp->lowerKey, r, 0);
    // If the send fails the descriptor is still owned here and is freed; after a successful send
    // it is not touched again.
    if (st != 0) {
        c.tx.fails++;
        c.tx.lastReason = st;
        c.tx.lastInfo = 0x20001002;
        rxtxd_deallocate(r);
        return;
    }
    c.tx.frames++;
    c.tx.bytes += len;
    s.requestCount++;
    t = Tracker{kWaiting, 0, s.identifier, s.sequenceNum, now(), now() + o.replyTime};
    // Sent at 0xFFFFF000 with a reply time of 8000 (0x1F40), the deadline wraps to 0x00000F40,
    // which is below the send time, so the flag is set.
    t.fireWrap = t.replyFire < t.requestSent;
    advance(s.nextRequest);
    // Counts successful sends only. A stopped series sends no more, but its outstanding replies
    // and timeouts are still handled.
    if (o.stopCount != 0 && c.tx.frames >= o.stopCount)
        set(s, QZIP_PING_STOPPED);
}

// Settles trackers from the oldest on and stops at the first that is free or not yet due. That is
// enough because one series uses one reply time, so later requests fall due later. Trackers
// already answered early are freed without counting a loss.
void scan_timeouts(Slot &s, UINT32 i)
{
    UINT32 start = s.nextReply;
    bool timedOut = false;
    char addr[48];
    do {
        Tracker &t = s.track[s.nextReply];
        if (t.state == kFree)
            break;
        if (t.state == kWaiting) {
            // A top byte of 0 shows that the clock has wrapped, and the plain comparison becomes
            // valid. With a deadline of 0x00000F40, a clock of 0xFFFFF800 keeps the flag and
            // waits, 0x00000100 clears it and still waits, and 0x00000F40 times out.
            if (t.fireWrap && (now() >> 24) == 0)
                t.fireWrap = 0;
            if (t.fireWrap || now() < t.replyFire)
                break;
            timedOut = true;
            s.sys->stats.replyLost++;
            s.lostCount++;
            ipAddressName(&s.sys->remote, addr);
            // The console falls silent after the fifth loss, while the statistics go on counting.
            if (s.lostCount == 1) {
                say("PING Request to %s timed out [1 reply lost]", addr);
            } else if (s.lostCount <= 5) {
                say("PING Request to %s timed out [%u replies lost]", addr, s.lostCount);
                summary_if_done(s, addr);
            }
            fire(s, i, kEvTimeout);
        }
        t.state = kFree;
        advance(s.nextReply);
    } while (s.nextReply != start);
    // Counts ticks with a loss, not lost requests: three timeouts in one tick add one. Any matched
    // reply sets it back to 0.
    if (timedOut && ++s.consecTimeouts >= kConsecLimit)
        fire(s, i, kEvConsec);
}

void rtt_sample(Slot &s, const Tracker &t)
{
    QZIP_PING_STATS &st = s.sys->stats;
    // Unsigned subtraction stays right across the clock's wrap: sent at 0xFFFFFFF0 and answered at
    // 0x10 gives 32.
    UINT32 rtt = now() - t.requestSent;
    if (rtt < st.rttMin)
        st.rttMin = rtt;
    if (rtt > st.rttMax)
        st.rttMax = rtt;
    // When the sum or the count would overflow, the average starts afresh from this sample. The
    // count is therefore at least 1 at the division below.
    if (s.rttTotalTime + rtt < s.rttTotalTime || s.rttTotalCount + 1 == 0) {
        s.rttTotalTime = rtt;
        s.rttTotalCount = 1;
    } else {
        s.rttTotalTime += rtt;
        s.rttTotalCount++;
    }
    st.rttAverage = s.rttTotalTime / s.rttTotalCount;
}

void free_trackers(Slot &s)
{
    // Zero is kFree, so clearing the memory empties the ring; both indexes must go back with it.
    memset(s.track, 0, sizeof s.track);
    s.nextReply = s.nextRequest = 0;
}

Slot *find(const QZIP_ADDR *remote)
{
    // Stopped series are found too, so they can be restarted or cleared. Only the first address
    // word is compared.
    for (Slot &s : g->slot)
        if (s.sys->status.pingState != QZIP_PING_AVAIL && s.sys->remote.u[0] == remote->u[0])
            return &s;
    return nullptr;
}

}  // namespace

void (*icmp_ping_print)(const char *line) = console_line;

extern "C" UINT32 icmp_ping_init(RESCTX *icmp)
{
    // Zeroed memory means empty rings and no tick interval yet.
    g = static_cast<Pinger *>(mem_alloc_z(sizeof(Pinger), MEM_TYPE_GENERAL));
    if (g == nullptr)
        return RKO_STATUS(0x0D, 0x01);
    g->icmp = icmp;
    for (UINT32 i = 0; i < QZIP_PING_MAX; i++) {
        g->slot[i].sys = sysinfoGet()->ip.ping[i];
        g->slot[i].sys->status.pingState = QZIP_PING_AVAIL;
        g->slot[i].sys->status.pingIndex = i;
    }
    pIPnetInfo->ipv4icmp = g;
    return 0;
}

extern "C" SYSIP_PING *icmpPingStart(UINT32, const QZIP_ADDR *remote,
                                     const QZIP_PING_OPTIONS *options)
{
    if (g == nullptr)
        return nullptr;
    // A series to the same address is restarted in its own slot. Only a newly taken slot raises
    // pingCount, which icmpPingClear lowers again. With all slots taken the result is null.
    Slot *s = find(remote);
    if (s == nullptr) {
        for (Slot &f : g->slot)
            if (f.sys->status.pingState == QZIP_PING_AVAIL) {
                s = &f;
                break;
            }
        if (s == nullptr)
            return nullptr;
        s->sys->remote = *remote;
        sysinfoGet()->ip.netStatus.pingCount++;
    }
    UINT32 i = (UINT32)(s - g->slot);
    SYSIP_PING *p = s->sys;
    set(*s, QZIP_PING_STOPPED);
    // a restarted series starts from tracker 0: the old series' replies are unexpected
    free_trackers(*s);
    memset(&p->stats, 0, sizeof p->stats);
    p->stats.rttMin = kNoRttMin;
    s->requestCount = s->replyCount = s->lostCount = 0;
    s->consecExpected = s->consecTimeouts = 0;
    s->rttTotalTime = s->rttTotalCount = 0;
    // Works on a copy, so the caller's options stay as they were. The defaults must be in before
    // the division below, which needs a nonzero requestTime.
    QZIP_PING_OPTIONS o = options != nullptr ? *options : kDefaults;
    if (o.requestType == 0)
        o.requestType = kDefaults.requestType;
    if (o.requestTime == 0)
        o.requestTime = kDefaults.requestTime;
    if (o.replyTime == 0)
        o.replyTime = kDefaults.replyTime;
    if (o.echoSize == 0)
        o.echoSize = kDefaults.echoSize;
    if (o.ipHdr.ttl == 0)
        o.ipHdr.ttl = kDefaults.ipHdr.ttl;
    UINT32 step = o.requestTime;
    // Stretches the interval until the requests awaiting replies fit the ring. With 10 ms and a
    // reply time of 8000 it ends at 70, since 8000 / 60 is 133 but 8000 / 70 is 114.
    while (o.replyTime / o.requestTime > kTrackers - 1)
        o.requestTime += step;
    p->options = o;
    // Each start takes a new identifier, skipping 0, so late replies to the previous run do not
    // match the new trackers.
    if (++g->lastIdentifier == 0)
        g->lastIdentifier = 1;
    s->identifier = g->lastIdentifier;
    s->sequenceNum = 0;
    switch (o.requestType) {
    case QZIP_PING_ECHO: s->reqType = 8, s->replyType = 0; break;
    case QZIP_PING_TIMESTAMP: s->reqType = 13, s->replyType = 14; break;
    case QZIP_PING_INFO: s->reqType = 15, s->replyType = 16; break;
    default:
        // The record is still returned, but the series stays STOPPED and sends nothing.
        rko_log("icmpPingStart", "[%u] unknown request type [0x%X]", i, o.requestType);
        return p;
    }
    if (s->reqType == 8)
        fill_echo(*s, i);
    // The first request leaves on the next tick. The state becomes NO_RX only now that the slot is
    // complete; while it was STOPPED the ticker would not send from it.
    s->ticksRemaining = 1;
    set(*s, QZIP_PING_NO_RX);
    return p;
}

extern "C" UINT32 icmpPingStop(const QZIP_ADDR *remote)
{
    Slot *s = g != nullptr ? find(remote) : nullptr;
    if (s == nullptr)
        return IP_ERR_NO_ROUTE;
    set(*s, QZIP_PING_STOPPED);
    return 0;
}

extern "C" UINT32 icmpPingClear(const QZIP_ADDR *remote)
{
    Slot *s = g != nullptr ? find(remote) : nullptr;
    if (s == nullptr)
        return IP_ERR_NO_ROUTE;
    set(*s, QZIP_PING_AVAIL);
    // Once AVAIL the slot is no longer found by find, so a second clear returns the error and does
    // not lower pingCount twice.
    free_trackers(*s);
    sysinfoGet()->ip.netStatus.pingCount--;
    return 0;
}

extern "C" void icmpTicker(UINT32 msecs)
{
    if (g == nullptr)
        return;
    // The first call fixes the tick length used to turn request times into ticks.
    if (g->tickInterval == 0)
        g->tickInterval = msecs;
    g->printed = false;
    for (UINT32 i = 0; i < QZIP_PING_MAX; i++) {
        Slot &s = g->slot[i];
        UINT32 st = s.sys->status.pingState;
        if (st == QZIP_PING_AVAIL)
            continue;
        if (st > QZIP_PING_STOPPED) {
            rko_log("icmpTicker", "[%u] unknown PING state [0x%X]", i, st);
            continue;
        }
        const QZIP_PING_OPTIONS &o = s.sys->options;
        if (st != QZIP_PING_STOPPED &&
            !(o.stopCount != 0 && s.sys->stats.comm.tx.frames >= o.stopCount)) {
            if (s.ticksRemaining == 0) {
                rko_log("icmpTicker", "[%u] active PING with 0 ticks remaining", i);
            } else if (--s.ticksRemaining == 0) {
                send_request(s, i);
                // A requestTime of 1000 with 100 ms ticks gives 10. An interval shorter than a
                // tick gives 0 and is raised to 1, because a count of 0 would never send again.
                s.ticksRemaining = o.requestTime / g->tickInterval;
                if (s.ticksRemaining == 0)
                    s.ticksRemaining = 1;
            }
        }
        // Runs for stopped series too, so requests in flight at the stop are still settled.
        scan_timeouts(s, i);
    }
    if (g->printed)
        console_flush();
}

// Returns true if the message answered a tracked request. Identifier, sequence number and the
// series' reply type must all match.
extern "C" bool icmp_rx_ping_reply(const RXTXD *r)
{
    if (g == nullptr || r->length < 8)
        return false;
    const UINT8 *p = r->pData;
    UINT32 type = p[0], id = ip_get16(p + 4), seq = ip_get16(p + 6);
    char addr[48];
    QZIP_ADDR src = {QZIP_ADDR_IPV4, {r->srcDevice}};
    ipAddressName(&src, addr);
    g->printed = false;
    bool matched = false;
    for (UINT32 i = 0; i < QZIP_PING_MAX && !matched; i++) {
        Slot &s = g->slot[i];
        if (s.sys->status.pingState == QZIP_PING_AVAIL)
            continue;
        UINT32 at = s.nextReply;
        do {
            Tracker &t = s.track[at];
            if (t.state == kFree)
                break;
            // The continue goes to the loop condition, so the walk ends after one full circle even
            // when the ring has no free tracker.
            if (t.identifier != id || t.sequenceNum != seq || type != s.replyType) {
                advance(at);
                continue;
            }
            QZIP_PING_STATS &st = s.sys->stats;
            s.consecTimeouts = 0;
            st.comm.rx.frames++;
            st.comm.rx.bytes += r->length;
            s.replyCount++;
            // A second reply to a request already answered early. A repeat of an in-order reply is
            // not seen here, because its tracker was freed at once.
            if (t.state == kEarly) {
                st.replyDuplicate++;
                s.consecExpected = 0;
                if (at == s.nextReply) {
                    t.state = kFree;
                    advance(s.nextReply);
                }
            } else {
                rtt_sample(s, t);
                // With 7, 8 and 9 waiting, a reply to 8 is early and keeps its tracker, so 7
                // remains the oldest. The reply to 7 is then in order and moves nextReply on to 8,
                // which the next scan frees without a timeout.
                if (at == s.nextReply) {
                    st.replyExpected++;
                    s.consecExpected++;
                    t.state = kFree;
                    advance(s.nextReply);
                    fire(s, i, kEvInOrder);
                } else {
                    st.replyOutOfOrder++;
                    s.consecExpected = 0;
                    s.lostCount++;
                    t.state = kEarly;
                    fire(s, i, kEvEarly);
                }
                if (s.replyCount + s.lostCount <= 5) {
                    say("PING Reply received from %s (reply %u: RTT=%u ms, TTL=%u)", addr, seq,
                        now() - t.requestSent, r->protSpec.prot.ip.ttl);
                    summary_if_done(s, addr);
                }
            }
            matched = true;
            break;
        } while (at != s.nextReply);
    }
    if (g->printed)
        console_flush();
    return matched;
}
