/*
 * The walks and lookups that the route-management files share (routes, link-set blocks, links
 * of a link set); inside the layer only.
 */
#ifndef MTP3_SN_RMWALK_H
#define MTP3_SN_RMWALK_H

#include "mtp3/sn_co.h"
#include "mtp3/sn_codec.h"
#include "mtp3/sn_lm.h"
#include "mtp3/sn_rst.h"
#include "mtp3/sn_tmrev.h"

namespace snrm {

constexpr S16 kT25 = SN_TMR_T25A, kT28 = SN_TMR_T28A;
constexpr U8 kChkTfp = 8, kChkTfr = 9;

inline bool isStp() { return snCp.spCfg.typeSP == 1; }
inline bool ansiRte(const SnRteCb *r) { return SN_ISANSI(r->swtchType); }
inline bool clusterRte(const SnRteCb *r) { return r->rteToCluster && ansiRte(r); }
inline bool inCluster(Dpc member, Dpc cluster) { return (member & ~0xFFu) == (cluster & ~0xFFu); }

inline SnRteCb *routeTo(Dpc dpc, Dpc opc)
{
    SnRteCb *r = nullptr;
    snFindRte(&snRteCp, &r, dpc, opc, SN_DIR_REMOTE, 0, SN_KS_DPC);
    return r;
}

inline SnLnkSetCb *blockIn(U16 cmb, U16 setId)
{
    SnLnkSetCb *s = nullptr;
    snFindLnkSet(&snLnkSetCp, &s, cmb, 0, setId, 0, SN_KS_SETIN);
    return s;
}

// T25 or T28: the neighbour restarts
inline bool restartTimers(const SnRteCb *r)
{
    return r != nullptr && (snRteTmrRunning(kT25, r) || snRteTmrRunning(kT28, r));
}

inline SnRteCb *adjOf(const SnLnkSetCb *b) { return routeTo(b->adjDpc, b->opc); }

inline void setRteState(SnRteCb *r, U8 st)
{
    if (st == 1 && r->state != 1)
        snSetRteUnavailDuration(r);
    r->state = st;
    snSendRteStateCheckpoint(r);
}

// What a link-set block's tfpFlg and tfrFlg say of a destination: nothing, prohibited or
// restricted for it (TFP, TFR), or for its cluster (TCP, TCR, ANSI).
enum : U8 { SN_XFR_NONE = 0, SN_XFR_DEST = 1, SN_XFR_CLUSTER = 2 };

// tfpFlg (kChkTfp) or tfrFlg, checkpointed
inline void flag(SnLnkSetCb *b, U8 prop, U8 v, const SnRteCb *r)
{
    (prop == kChkTfp ? b->tfpFlg : b->tfrFlg) = v;
    snSendCheckpoint(CHKPT_LNKSET, prop, b->key.lnkSetId, v, r->key.dpc, r->key.opc);
}

// priority by priority until one has none; false from f stops
template <typename F> void eachBlockOfCmb(U16 cmb, F f)
{
    for (U16 p = 0; p <= 0xFF; p++) {
        U16 i = 0;
        for (;; i++) {
            SnLnkSetCb *s = nullptr;
            snFindLnkSet(&snLnkSetCp, &s, cmb, static_cast<U8>(p), 0, i, SN_KS_CMB);
            if (s == nullptr)
                break;
            if (!f(s))
                return;
        }
        if (i == 0)
            return;
    }
}

template <typename F> void eachBlockOfSet(U16 setId, F f)
{
    for (U16 i = 0;; i++) {
        SnLnkSetCb *s = nullptr;
        snFindLnkSet(&snLnkSetCp, &s, 0, 0, setId, i, SN_KS_SET);
        if (s == nullptr || !f(s))
            return;
    }
}

template <typename F> void eachLnkOfSet(U16 setId, F f)
{
    for (U16 i = 0; snLnkLstPtr != nullptr && i < snCp.spCfg.nmbDLSap; i++)
        if (SnLnkCb *l = snLnkLstPtr[i])
            if (l->key.lnkSetId == setId)
                f(l);
}

template <typename F> void eachRoute(F f)
{
    HshLstCp &l = snRteCp.dpc;
    for (U16 b = 0; l.hl != nullptr && b < l.size; b++)
        for (LstEnt *e = l.hl[b].next; e != &l.hl[b];) {
            LstEnt *next = e->next;
            f(reinterpret_cast<SnRteCb *>(reinterpret_cast<U8 *>(e) - l.offset));
            e = next;
        }
}

inline bool usable(const SnLnkCb *l) { return snLnkCarries(l) && !l->dis; }

} // namespace snrm

#endif /* MTP3_SN_RMWALK_H */
