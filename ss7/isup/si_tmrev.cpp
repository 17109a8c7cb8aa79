/* Expiry of the circuit timers: a table of events and their actions. The short timer of each
 * pair (T12, T14) repeats its message until the long one (T13, T15) first fires; from then on
 * only the long one runs, repeats the message and raises alarm 20 each time. While rstTmr is set
 * an expiry only starts the same timer again. */
#include "si_con.h"
#include "si_sup.h"

namespace {

enum : U8 { kTypBlo = 0x13, kTypUbl = 0x14, kTypUpt = 0x34 };
constexpr U16 kAlNoAck = 20;
constexpr U32 kTrcTimers = 0x2000;

/* a message of the circuit's own, without parameters, toward its far end */
void cirMsg(SiCirCb *cir, U8 type)
{
    SiCb *n = siGetMCbPtr(cir->cfg.swtch);
    if (n == nullptr)
        return;
    LnkSel sls = 0;
    siGetLnkSel(n, &sls, cir->cfg.cic);
    siSndPdu(n, type, cir->cfg.cic, cir->key.k2.opc, cir->cfg.dpc, sls, cir, nullptr);
}

void t4(SiCirCb *cir)
{
    if (siCp.genCfg.dsblRmtUsrUnavl) {
        SPrint("Received unexpected T4 Timer Pop\n");
        return;
    }
    siStartCirTmr(4, cir);
    siCirCount(cir, SI_CS_UPT);
    cirMsg(cir, kTypUpt);
}

void repeat(SiCirCb *cir, S16 evnt, U8 type)
{
    siStartCirTmr(evnt, cir);
    siCirCount(cir, type == kTypBlo ? SI_CS_BLO : SI_CS_UBL);
    cirMsg(cir, type);
}

void longTimer(SiCirCb *cir, S16 evnt, S16 shortEvnt, U8 type)
{
    siStopCirTmr(shortEvnt, cir);
    siGenAlarm(cir->cfg.cirId, kAlNoAck);
    repeat(cir, evnt, type);
}

/* the destination paused too long: the circuit's timers stop, and a call on it is cleared */
void tPause(SiCirCb *cir)
{
    siStopCirTmrs(cir);
    if (cir->siCon != nullptr)
        cir->siCon->resDir = 3;
    siDropCirCall(cir);
}

/* the board failed (the timer runs on the lowest-numbered circuit): every call is reset under
 * call control, and its user told of the reset */
void tBoardFailure(SiCirCb *)
{
    for (U32 id = 1; id <= siCp.genCfg.nmbCir; id++) {
        SiCirCb *c = siFindCirById(id);
        if (c == nullptr || c->siCon == nullptr)
            continue;
        SiCon *con = c->siCon;
        con->resDir = 3;
        if (con->incC.conPrcs)
            con->incC.relResp = 0;
        if (con->outC.conPrcs)
            con->outC.relResp = 0;
        siActDat(c->cfg.cirId, con, SI_CE_RESET);
        siGenCirEvnt(c, 24);
    }
}

struct CirExp {
    S16 evnt;
    void (*fn)(SiCirCb *cir);
};
const CirExp kCirExp[] = {
    {4, t4},
    {12, [](SiCirCb *c) { repeat(c, 12, kTypBlo); }},
    {13, [](SiCirCb *c) { longTimer(c, 13, 12, kTypBlo); }},
    {14, [](SiCirCb *c) { repeat(c, 14, kTypUbl); }},
    {15, [](SiCirCb *c) { longTimer(c, 15, 14, kTypUbl); }},
    {32, [](SiCirCb *c) { siCirValReq(c); }},
    {35, siTmrTValExp},
    {41, tPause},
    {42, tBoardFailure},
};

} // namespace

void siCirTmrEv(PTR cb, S16 evnt)
{
    SiCirCb *cir = reinterpret_cast<SiCirCb *>(cb);
    if (cir == nullptr)
        return;
    if (siCp.genCfg.traceFlags & kTrcTimers)
        SLogError(4, 0, evnt, "siCirTmrEv()");
    if (siCp.rstTmr) {
        siStartCirTmr(evnt, cir);
        return;
    }
    for (const CirExp &e : kCirExp)
        if (e.evnt == evnt) {
            e.fn(cir);
            return;
        }
    SLogError(4, 507, evnt, "siCirTmrEv() Failed, invalid timer event");
}
