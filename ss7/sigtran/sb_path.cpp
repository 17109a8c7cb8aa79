// A path's congestion window and its retransmission timeout.
#include "sb_path.h"

#include <string.h>

namespace sigtran {

namespace {
// Keeps one path's timeout state in an SbPath that the caller owns. sbPathInit must come first;
// sbPathSent then starts a timing, sbPathAcked ends it and recomputes rto, and sbPathBackOff
// doubles rto when a chunk times out.
U32 clamp(U32 v, U32 lo, U32 hi) { return v < lo ? lo : v > hi ? hi : v; }
} // namespace

void sbPathInit(SbPath *p, const CmNetAddr &addr, U16 mtu, U32 peerRwnd, U16 rtoInitial)
{
    memset(p, 0, sizeof *p);
    p->addr = addr;
    p->mtu = mtu;
    U32 two = 2u * mtu, four = 4u * mtu;
    U32 lower = two > 4380 ? two : 4380;
    // An MTU of 1500 gives min(6000, 4380) = 4380.
    p->cwnd = four < lower ? four : lower;
    p->ssthresh = peerRwnd;
    p->rto = rtoInitial;
}

void sbPathSent(SbPath *p, U32 now, bool retransmission)
{
    if (retransmission) {
        p->timing = false;
        return;
    }
    if (!p->timing) {
        p->timing = true;
        p->sentAt = now;
    }
}

bool sbPathAcked(SbPath *p, U32 now, U16 rtoMin, U16 rtoMax)
{
    if (!p->timing)
        return false;
    p->timing = false;
    U32 r = now - p->sentAt;
    if (!p->measured) {
        p->srtt = r;
        p->rttVar = r / 2;
        p->measured = true;
    } else { // beta 1/4, alpha 1/8
        U32 diff = p->srtt > r ? p->srtt - r : r - p->srtt;
        // rttVar goes first because diff needs the old srtt: with srtt 100, rttVar 50 and r 180 it
        // becomes (150 + 80) / 4 = 57, then srtt is 110 and rto 338 before the clamp.
        p->rttVar = (3 * p->rttVar + diff) / 4;
        p->srtt = (7 * p->srtt + r) / 8;
    }
    if (p->rttVar == 0) // the clock's granularity
        p->rttVar = 1;
    p->rto = clamp(p->srtt + 4 * p->rttVar, rtoMin, rtoMax);
    return true;
}

void sbPathBackOff(SbPath *p, U16 rtoMax)
{
    U32 d = 2 * p->rto;
    p->rto = d < rtoMax ? d : rtoMax;
}

} // namespace sigtran
