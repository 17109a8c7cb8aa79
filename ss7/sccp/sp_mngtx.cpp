/*
 * The sending half of SCCP management: one management message (SSA, SSP, SST, SOR, SOG, ...)
 * as a class-0 UDT between the management subsystems (SSN 1) of two nodes, the broadcast of a
 * subsystem's state to its concerned point codes, and the local broadcast of state changes to
 * the users of this node. What arrives from the network is the management procedures' part.
 */
#include "sp_cl.h"

#include "sp_rout.h"

#include <cstring>

namespace {

constexpr U8 kFmtSsa = 1, kFmtSsp = 2, kFmtSst = 3;

/* What each format leaves with: its MTP priority and the network SAP's sent counter (-1 none). */
struct MngtFmt {
    U8 frmt, prior;
    S8 sentCtr;
};
// These are positions in `nSap->sts.c` and do not follow the format codes: SOR is format 4 but
// counter 2, SOG is format 5 but counter 1. The counter must therefore come through `kFormats`,
// not from the format.
enum { kTxSsa = 0, kTxSog = 1, kTxSor = 2, kTxSsp = 3, kTxSst = 4 };
const MngtFmt kFormats[] = {
    {kFmtSsa, 3, kTxSsa}, {kFmtSsp, 3, kTxSsp}, {kFmtSst, 2, kTxSst}, {4, 1, kTxSor},
    {5, 1, kTxSog},       {0xFD, 0, -1},        {0xFE, 0, -1},        {0xFF, 0, -1},
};

/* The format's row, or null (error 19214: sent at priority 0, counted nowhere). */
const MngtFmt *formatOf(U8 frmt)
{
    for (const MngtFmt &f : kFormats)
        if (f.frmt == frmt)
            return &f;
    SError(19214, frmt);
    return nullptr;
}

// The sign test comes first because `spFindOpcRoute` gives -1 when the route has no row for the
// sending point code, and -1 must not index `opc`.
bool rowAccessible(const SpRteCb *r, S8 row) { return row >= 0 && (r->opc[row].status & 0x01); }

/* The own point code rows of a SAP: its configured rows, or one row of the network SAP's. */
U16 rows(const SpSapCb *s) { return s->nmbSapOpc ? (s->nmbSapOpc > 8 ? 8 : s->nmbSapOpc) : 1; }

} // namespace

// Appends a point code low octet first and returns its octet count, even when the append failed
// and was only logged. A non-zero `dlen` means three octets; zero means two, with the top two bits
// cleared. With `dlen` 0, 0x1234 becomes 34 12.
U8 spPkPc(U8 dlen, U32 pc, Buffer *m)
{
    U8 o[3];
    U8 n = 0;
    if (dlen != 0) {
        o[n++] = U8(pc), o[n++] = U8(pc >> 8), o[n++] = U8(pc >> 16);
    } else {
        o[n++] = U8(pc), o[n++] = U8((pc >> 8) & 0x3F);
    }
    if (SAddPstMsgMult(o, n, m) != ROK)
        SError(dlen != 0 ? 19193 : 19192, 0);
    return n;
}

// Checks the route, builds the body, wraps it as a UDT and hands it down. Nothing is returned, so
// a caller cannot tell a dropped message from a sent one.
void spSendMngtMsg(const SpMngtCb *mcb)
{
    SpNSapCb *nSap = mcb->nSap;
    const SpRteCb *r = spFindRte(mcb->dpc, 0);
    if (r == nullptr || r->swtch != nSap->swtch) {
        // Without a route of this variant only SSA and SSP may go, and only under default routing;
        // the row checks in the other branch are then skipped.
        if (!spCb.DefRouting || (mcb->frmt != kFmtSsa && mcb->frmt != kFmtSsp))
            return;
    } else {
        S8 row = spCb.mtpOpcRouting ? spFindOpcRoute(r, mcb->opc) : 0;
        if (row < 0)
            return;
        // SSA, SSP and an SST about SSN 1 pass even when the destination's row is marked
        // inaccessible; the rest are dropped.
        bool through = mcb->frmt == kFmtSsa || mcb->frmt == kFmtSsp ||
                       (mcb->frmt == kFmtSst && mcb->assn == 1);
        if (!rowAccessible(r, row) && !through)
            return;
    }
    const MngtFmt *f = formatOf(mcb->frmt);
    Buffer *d = nullptr;
    if (SGetMsg(nSap->pst.region, nSap->pst.pool, &d) != ROK) {
        SError(19215, 0);
        return;
    }
    U8 head[2] = {mcb->frmt, mcb->assn};
    SAddPstMsgMult(head, 2, d);
    // The body is format, affected SSN, affected point code, then `smi`. An SSP for SSN 8 at
    // 0x1234 with `smi` 0 and a two-octet point code is 02 08 34 12 00.
    spPkPc(nSap->dpcLen, mcb->apc, d);
    SAddPstMsg(mcb->smi, d);
    spui::SpUDatEvnt ud;
    memset(&ud, 0, sizeof ud);
    spcm::SpAddr *both[2] = {&ud.cdAddr, &ud.cgAddr};
    for (spcm::SpAddr *a : both) {
        a->pres = 1;
        a->sw = nSap->swtch == 2 ? 2 : 1;
        a->niInd = nSap->niInd;
        a->rtgInd = 1;
        a->ssnInd = 1;
        a->ssn = 1;
        a->pcInd = 1;
    }
    ud.cdAddr.pc = mcb->dpc;
    ud.cgAddr.pc = mcb->opc;
    SpUdCb ucb{nullptr, nSap, &ud, 0, 0, 0, mcb->dpc, mcb->opc};
    Buffer *msg = spEncCLMsg(SP_MSG_UDT, &ucb, &d);
    if (msg == nullptr)
        return;
    spCb.sts.c[SP_STS_UDATATX]++;
    if (f != nullptr && f->sentCtr >= 0)
        nSap->sts.c[f->sentCtr]++;
    // `ucb` points at `ud`, so a priority set here, after encoding, is still in place when
    // `spDelvUDatDown` gets `ucb`.
    ud.prior = f != nullptr ? f->prior : 0;
    spDelvUDatDown(&ucb, 1, msg); /* it waits in the transmit queue while MTP3 holds traffic */
}

void spSendSsp(SpNSapCb *nSap, U32 dpc, U32 apc, U32 opc, U8 ssn)
{
    spDebug(1, SP_ALARM_INFO, "INFO: SCCP - Sending SSP [%d] to dpc %#lx\n", ssn,
            static_cast<unsigned long>(dpc));
    SpMngtCb m{nSap, dpc, apc, opc, ssn, 0, kFmtSsp};
    spSendMngtMsg(&m);
}

// For a remote point the concerned list is the one its route holds for the subsystem; for an own
// point it is that of the bound user SAP.
void spBroadcast(SpNSapCb *nSap, U32 opc, U32 aPc, U8 aSsn, U8 smi, U8 msg)
{
    if (opc != aPc)
        return;
    if (!spIsOwnPc(nSap, aPc)) {
        const SpRteCb *r = spFindRte(aPc, 0);
        if (r == nullptr || r->swtch != nSap->swtch)
            return;
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++) {
            const SpSsnCb &s = r->ssn[i];
            if (s.ssn != aSsn)
                continue;
            for (U16 k = 0; k < s.nmbConPc && k < 8; k++)
                if (s.conPc[k] != aPc) {
                    SpMngtCb m{nSap, s.conPc[k], aPc, aPc, aSsn, smi, msg};
                    spSendMngtMsg(&m);
                }
        }
        return;
    }
    const SpSapCb *sap = spFindUpperSap(nSap->swtch, aSsn);
    if (sap == nullptr)
        return;
    // A SAP without own point codes keeps its concerned list in row 0, and the network SAP's point
    // code is the sender.
    if (sap->nmbSapOpc == 0) {
        for (U16 k = 0; k < sap->opc[0].nmbConPc && k < 8; k++) {
            SpMngtCb m{nSap, sap->opc[0].conPc[k], aPc, nSap->dpc, aSsn, smi, msg};
            spSendMngtMsg(&m);
        }
        return;
    }
    // Here `aPc` picks no row: each own point code of the SAP reports the subsystem as its own to
    // its own concerned points. Two rows with three concerned points each give up to six messages.
    for (U16 row = 0; row < rows(sap); row++) {
        const SpSapOpc &o = sap->opc[row];
        for (U16 k = 0; k < o.nmbConPc && k < 8; k++) {
            // Points without a route are skipped here, so the default routing in `spSendMngtMsg`
            // does not come into play for this branch.
            const SpRteCb *r = spFindRte(o.conPc[k], 0);
            if (r == nullptr || r->swtch != nSap->swtch)
                continue;
            SpMngtCb m{nSap, o.conPc[k], o.opc, o.opc, aSsn, smi, msg};
            spSendMngtMsg(&m);
        }
    }
}

// Sorts `type` into point code state, subsystem state or news for all users, then visits the bound
// SAPs. An `opc` of 0 means no filter on the user's own point code.
void spLocalBroadcast(U8 type, S16 swtch, U32 apc, U32 opc, U8 ssn, U8 smi, U8 from)
{
    spDebug(2, SP_ALARM_DEBUG, "DEBUG: SCCP - Local Broadcast Msg %d\n", type);
    bool pcState = type <= 2 || type == 6 || type == 7 || (type >= 16 && type <= 18);
    bool ssnState = type == 3 || type == 4;
    bool toAll = type == 19 || (type >= 48 && type <= 50);
    if (!pcState && !ssnState && !toAll) {
        SError(19213, type);
        return;
    }
    if (ssnState && from == 1)
        return;
    for (U8 i = 0; spCb.sapList != nullptr && i < spCb.nmbSaps; i++) {
        SpSapCb *s = spCb.sapList[i];
        if (s == nullptr || !(s->sapStatus & 0x01))
            continue;
        S16 r = ROK;
        if (toAll) {
            if (opc != 0 && spFindOpcFromSap(s, opc) < 0)
                continue;
            r = type == 19 ? spui::SpUiSptCongInd(&s->pst, s->suId, 19, smi)
                           : spui::SpUiSptRunSteInd(&s->pst, s->suId, type);
            if (r != ROK)
                SError(19212, 0);
            continue;
        }
        if (pcState && (s->sapStatus & 0x40))
            continue;
        if (ssnState && !spMatchSwtch(swtch, s->swtch))
            continue;
        /* the SAP's rows that name apc among their concerned point codes */
        for (U16 row = 0; row < rows(s); row++) {
            const SpSapOpc &o = s->opc[row];
            if (opc != 0 && s->nmbSapOpc != 0 && o.opc != opc)
                continue;
            bool concerned = false;
            for (U16 k = 0; k < o.nmbConPc && k < 8; k++)
                concerned = concerned || o.conPc[k] == apc;
            if (!concerned)
                continue;
            U32 own = s->nmbSapOpc ? o.opc : (s->nSap != nullptr ? s->nSap->dpc : 0);
            r = pcState ? spui::SpUiSptPCSteInd(&s->pst, s->suId, apc, type, own)
                        : spui::SpUiSptSteInd(&s->pst, s->suId, ssn, type, smi, apc, own);
            if (r != ROK)
                SError(pcState ? 19211 : 19212, 0);
            // A non-zero `opc` names one row, so the search ends there. With `opc` 0 a user gets
            // one indication for each row that lists `apc`.
            if (opc != 0)
                break;
        }
    }
}
