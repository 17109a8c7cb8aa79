/*
 * A destination path's congestion and timing state: the initial congestion window from the
 * path MTU, the smoothed round-trip time and the retransmission timeout (RFC 4960 6.3.1, 7.2.1),
 * measured only on chunks sent once (Karn's rule), backed off by doubling.
 */
#ifndef SIGTRAN_SB_PATH_H
#define SIGTRAN_SB_PATH_H

#include "sb.h"

namespace sigtran {

struct SbPath {
    CmNetAddr addr;
    U16 mtu;
    U32 cwnd, ssthresh;
    U32 srtt, rttVar, rto; /* milliseconds; srtt 0 until the first measurement */
    bool measured;         /* srtt and rttVar hold a measurement */
    bool timing;           /* a chunk sent once is being timed */
    U32 sentAt;            /* when it left */
};

/* A new path: cwnd = min(4 MTU, max(2 MTU, 4380)), ssthresh the peer's window, RTO the initial. */
void sbPathInit(SbPath *p, const CmNetAddr &addr, U16 mtu, U32 peerRwnd, U16 rtoInitial);
/* A chunk leaves on the path at now; a retransmission cancels any timing (Karn's rule). */
void sbPathSent(SbPath *p, U32 now, bool retransmission);
/* The chunk being timed is acknowledged at now: the RTT is measured and the RTO computed, held
 * between rtoMin and rtoMax (rttVar never below 1 ms). Returns whether a measurement was made. */
bool sbPathAcked(SbPath *p, U32 now, U16 rtoMin, U16 rtoMax);
/* A retransmission timeout: the RTO doubled, held to rtoMax. */
void sbPathBackOff(SbPath *p, U16 rtoMax);

} // namespace sigtran

#endif /* SIGTRAN_SB_PATH_H */
