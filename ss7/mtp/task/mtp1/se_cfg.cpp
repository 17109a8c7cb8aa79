// The glue's configuration: the general one at task start, and per link the glue SAP with its
// MTP1 channel and receive pool, built from MTP2's link configuration.

#include "mtp1glue/se.h"
#include "se_int.h"

#include <string.h>

// Line rates by `baud` (14440 and the second 75 are the table's own).
const U32 seBaudMap[SE_NMB_BAUD] = {110,  133,  300,   1200,  600,   75,    150,  1800,  200,
                                    100,  50,   75,    2400,  4800,  9600,  19200, 48000, 56000,
                                    64000, 2000, 3600, 7200, 14440, 16000, 38400, 512000};
// Indexed by link number; a null slot means the link has no SAP yet.
SeSap *seSapLst[SE_MAX_SAPS];
U32 ss7rxCount, ss7rxData, ss7txReq, ss7txCount;
SeGlue seGlue;

namespace {

// Releases what a new SAP was given when its configuration fails part-way.
void releaseHandles(SeSap *sap)
{
    // The channel is not destroyed here: when its configuration fails, newChannel destroys it
    // before calling this. A SAP without handles is left alone.
    MTP1HANDLES *h = sap->hdl;
    if (h == nullptr)
        return;
    if (h->pool != nullptr)
        seKernel()->poolDestroy(h->pool);
    // linkCfg accepts a handle block only while it carries `SE_HANDLE_ID`, so the mark is changed
    // before the memory goes back.
    h->mtp1ID = SE_HANDLE_FREED;
    sap->hdl = nullptr;
    SPutSBuf(0, 0, reinterpret_cast<Data *>(h), sizeof *h);
}

// Handles go first because they are reached through the SAP. An empty slot is accepted, which lets
// seResetGlue run over the whole table.
void freeSap(S16 link)
{
    SeSap *sap = seSapLst[link];
    if (sap == nullptr)
        return;
    releaseHandles(sap);
    SPutSBuf(0, 0, reinterpret_cast<Data *>(sap), sizeof *sap);
    seSapLst[link] = nullptr;
}

S16 checkPort(const SeSAPCfg &c)
{
    // The serial count from mtpGetPortCfg is 0, so a serial link passes only with port 0. With
    // four SS7 links, TDM ports 1 to 4 pass and port 5 gives `SE_RANGE`. Any other port type, the
    // mate type included, gives `SE_BADPARM`.
    U32 ser, tdm, all;
    mtpGetPortCfg(&ser, &tdm, &all);
    if (c.lnk.portTyp == SE_PORT_SERIAL) {
        if (c.lnk.portNum > ser) {
            sePrint("MTP1: Invalid serial port number (%d) configured\n", c.lnk.portNum);
            return SE_RANGE;
        }
    } else if (c.lnk.portTyp == SE_PORT_TDM) {
        // (TSA ports run from 1: port 0 is no port either)
        if (c.lnk.portNum > tdm || c.lnk.portNum == 0) {
            sePrint("MTP1: Invalid TDM port number (%d) configured\n", c.lnk.portNum);
            return SE_RANGE;
        }
    } else {
        sePrint("MTP1: Unknown port type (%d) configured\n", c.lnk.portTyp);
        return SE_BADPARM;
    }
    return SE_OK;
}

// Checked before anything is stored, so that a refused configuration changes nothing.
S16 checkParms(const SeSAPCfg &c)
{
    if (c.physIntType < 0 || c.physIntType > 3) {
        seLog(10794, "MSECfgReq: invalid physIntType %d", c.physIntType);
        return SE_BADPARM;
    }
    if (c.pathConnType < 0 || c.pathConnType > 4) {
        seLog(10795, "MSECfgReq: invalid pathConnType %d", c.pathConnType);
        return SE_BADPARM;
    }
    if (c.protType != 0 && c.protType != 5) {
        seLog(10796, "MSECfgReq: invalid protType %d", c.protType);
        return SE_BADPARM;
    }
    // `baud` is an index into `seBaudMap` and not a rate: 0 to 25 are valid.
    if (c.baud < 0 || c.baud >= SE_NMB_BAUD) {
        seLog(10797, "MSECfgReq: invalid baud %d", c.baud);
        return SE_BADPARM;
    }
    if (c.bitSync.datEnc == 1) {
        seLog(10755, "MSECfgReq: data encoding %d not supported", c.bitSync.datEnc);
        return SE_BADPARM;
    }
    return SE_OK;
}

void storeCfg(SeSap *sap, const SeMngmt *m)
{
    sap->cfg = m->sap;
    // An SS7 configuration forgets the last LSSU kept, so that the first one received afterwards
    // is not dropped as a repeat of it.
    if (sap->cfg.protType == 5)
        sap->lssuValid = 0;
    sap->macBnd.selector = m->sap.selector;
    sap->macBnd.region = m->sap.region;
    sap->macBnd.pool = m->sap.pool;
    sap->macBnd.bufOwnshp = 1;
    sap->macBnd.ent = sap->macBnd.inst = 0xFF;
    sap->macBnd.prior = sap->macBnd.route = 0xFF;
}

// A new SAP: its handle block, receive pool and MTP1 channel, configured.
S16 newChannel(SeSap *sap, S16 link)
{
    MTP1HANDLES *h = nullptr;
    if (SGetSBuf(0, 0, reinterpret_cast<Data **>(&h), sizeof *h) != ROK || h == nullptr) {
        seLog(10754, "MSECfgReq: no memory for the handles of link %d", link);
        return SE_NOMEM;
    }
    memset(h, 0, sizeof *h);
    h->mtp1ID = SE_HANDLE_ID;
    h->sap = sap;
    // The handles are attached before the kernel calls because releaseHandles and seBuildMtp1Cfg
    // both reach the pool through `sap->hdl`.
    sap->hdl = h;
    // The handle block is the pool's user key and, below, the channel's owner key, so it must
    // outlive both.
    UINT32 st = seKernel()->poolCreate(&h->pool, SE_POOL_BUFSIZE, SE_POOL_BUFS, h, "mtp1 SS7 pool");
    if (st != 0 || h->pool == nullptr) {
        // Cleared so that releaseHandles does not destroy a pool whose creation failed.
        h->pool = nullptr;
        releaseHandles(sap);
        return st != 0 ? static_cast<S16>(st & 0xFFFF) : SE_NOMEM;
    }
    seBuildMtp1Cfg(sap, &h->cfg);
    h->chan = seKernel()->createChan(h, sap->cfg.lnk.portNum);
    if (h->chan == nullptr) {
        sePrint("mtp1CommCreateChan: failed for port %d", sap->cfg.lnk.portNum);
        releaseHandles(sap);
        return SE_BADPARM;
    }
    st = seKernel()->configChan(h->chan, &h->cfg);
    if (st != 0) {
        sePrint("mtp1CommConfigChan: failed for port %d, status=0x%08X", sap->cfg.lnk.portNum,
                static_cast<unsigned>(st));
        // The channel goes before the handles, since its configuration names the receive pool that
        // releaseHandles destroys.
        seKernel()->destroyChan(h->chan);
        releaseHandles(sap);
        return static_cast<S16>(st & 0xFFFF);
    }
    // The state advances only once every step has succeeded; until then linkCfg treats the SAP as
    // new.
    sap->hlSt = SE_ST_CFG;
    return SE_OK;
}

// Serves both directions of a link request: a read-back copies the stored configuration into the
// request, while a set is checked and then handled according to the SAP's state. A new SAP gets a
// pool and channel, a configured or bound one has its existing channel reconfigured, and in any
// other state the values are only stored.
S16 linkCfg(SeMngmt *m)
{
    S16 link = m->elmntInst1;
    if (link < 0 || link >= SE_MAX_SAPS) {
        seLog(10792, "MSECfgReq: link %d out of range", link);
        return SE_RANGE;
    }
    SeSap *sap = seSapLst[link];
    if (m->elmntInst3 == 1) {
        if (sap == nullptr) {
            sePrint("MTP1: GetCfg rqst w/undefined link\n");
            return SE_NOSAP;
        }
        m->sap = sap->cfg;
        return SE_OK;
    }
    // Port and parameters are checked before a SAP is allocated or altered, so a refusal here
    // leaves the link as it was.
    S16 r = checkPort(m->sap);
    if (r == SE_OK)
        r = checkParms(m->sap);
    if (r != SE_OK)
        return r;
    if (sap == nullptr) {
        if (SGetSBuf(0, 0, reinterpret_cast<Data **>(&sap), sizeof *sap) != ROK || sap == nullptr) {
            seLog(10793, "MSECfgReq: no memory for link %d", link);
            return SE_NOMEM;
        }
        // Zeroing also sets the state to `SE_ST_NEW`, which leads a fresh SAP into the branch
        // below.
        memset(sap, 0, sizeof *sap);
        sap->spId = link;
        // Listed before its channel exists, because freeSap finds the SAP through this slot if
        // newChannel fails.
        seSapLst[link] = sap;
    }
    if (sap->hlSt == SE_ST_NEW) {
        SeSAPCfg old = sap->cfg;
        storeCfg(sap, m);
        r = newChannel(sap, link);
        if (r != SE_OK) {
            sap->cfg = old;
            // A link that fails its first configuration leaves an empty slot, so the next request
            // for it starts from the beginning.
            freeSap(link);
            return r;
        }
    } else if (sap->hlSt == SE_ST_CFG || sap->hlSt == SE_ST_BND) {
        if (sap->hdl == nullptr || sap->hdl->mtp1ID != SE_HANDLE_ID) {
            seKernel()->alarm("MSECfgReq: Invalid resource handle", 3, 0x4100);
            return SE_BADPARM;
        }
        // The kernel keeps a port's record for the board's run and refuses a second one: the
        // link's own record (disabled, perhaps destroyed) takes the new configuration.
        if (sap->cfg.lnk.portNum != m->sap.lnk.portNum) {
            seLog(10798, "MSECfgReq: link %d keeps its port", link);
            return SE_BADPARM;
        }
        // The new kernel configuration is built in a local, so `hdl->cfg` keeps the last one the
        // kernel accepted until this one is accepted too.
        MTP1CFG c;
        SeSAPCfg old = sap->cfg;
        storeCfg(sap, m);
        seBuildMtp1Cfg(sap, &c);
        c.rxpool = sap->hdl->pool;
        UINT32 st = seKernel()->configChan(sap->hdl->chan, &c);
        if (st != 0) {
            sePrint("mtp1CommConfigChan: failed for port %d, status=0x%08X",
                    sap->cfg.lnk.portNum, static_cast<unsigned>(st));
            sap->cfg = old;
            return SE_BADPARM;
        }
        sap->hdl->cfg = c;
    } else {
        // connected: the enabled channel keeps its configuration until it is disabled
        storeCfg(sap, m);
    }
    // Each successful set restarts the link's statistics, whatever its state; a read-back has
    // returned earlier and leaves them alone.
    memset(&sap->sts, 0, sizeof sap->sts);
    return SE_OK;
}

} // namespace

extern "C" {

// Translates the SAP's stored configuration into the kernel's form. Starting from zero, each
// optional flag is set only when its field asks for it, so the result depends on this SAP alone.
void seBuildMtp1Cfg(const SeSap *sap, MTP1CFG *c)
{
    const SeSAPCfg &s = sap->cfg;
    memset(c, 0, sizeof *c);
    c->spId = static_cast<UINT32>(sap->spId);
    c->portNumber = s.lnk.portNum;
    // For example, index 18 gives 64000. An index outside the table gives a speed of 0 instead of
    // reading past its end.
    c->speed = (s.baud >= 0 && s.baud < SE_NMB_BAUD) ? seBaudMap[s.baud] : 0;
    c->flags = MTP1CFG_FISU | MTP1CFG_SUFILTER;
    if (s.bitSync.flgIdle == 1)
        c->flags |= MTP1CFG_FLAGS;
    if (s.bitSync.flgShare == 1)
        c->flags |= MTP1CFG_FLGSHARE;
    // A zero `idleFreq` leaves both the flag and the delay clear.
    if (s.lnk.idleFreq != 0) {
        c->flags |= MTP1CFG_JTT;
        c->txdelay = static_cast<UINT8>(s.lnk.idleFreq);
    }
    // Only bit 0x02 counts: an `hsBits` of 3 sets the flag, 1 does not.
    if (s.lnk.hsBits & 0x02)
        c->flags |= MTP1CFG_EXTSN;
    // The buffer length equals the frame size with which newChannel creates the pool; the two must
    // stay in step.
    c->buflen = SE_POOL_BUFSIZE;
    c->rxlen = s.bitSync.maxFrmLen;
    c->rxthresh = 16;
    c->sigthresh = s.suerm_d_rate;
    c->ermthresh = s.suerm_thresh;
    memset(c->sufmask, 0xFF, sizeof c->sufmask);
    c->mtp3LabelSize = s.lnk.mtp3LabelSize;
    c->numflags = s.bitSync.numFlg;
    // The pool must already exist when a new channel is configured, which is why newChannel
    // creates it before calling this.
    c->rxpool = sap->hdl != nullptr ? sap->hdl->pool : nullptr;
}

S16 MSECfgReq(SeMngmt *m)
{
    if (m->msgType != SD_TCFG) {
        seLog(10790, "MSECfgReq: invalid message type %d", m->msgType);
        return SE_BADTYPE;
    }
    if (m->elmnt == SD_STGEN) {
        // The general configuration is accepted once; only seResetGlue clears `genDone` and allows
        // another.
        if (seGlue.genDone) {
            seLog(10791, "MSECfgReq: second general configuration");
            return SE_DUPGEN;
        }
        seGlue.poolTr = m->poolTr;
        // The slots are emptied without freeing what they point to, so the general configuration
        // has to come before any link is configured.
        memset(seSapLst, 0, sizeof seSapLst);
        seGlue.lm = m->sm;
        seGlue.genDone = 1;
        return SE_OK;
    }
    if (m->elmnt == 6)
        return linkCfg(m);
    seLog(10799, "MSECfgReq: invalid element %d", m->elmnt);
    return SE_BADPARM;
}

S16 mtp1cfg(U32 board, U32 gplib)
{
    SPrint("MTP1 Initializing.\n");
    SPrint("MTP1 General Configuration\n");
    // Kept for later: mtp1LinkCfg copies it into every link it sets, so this must run before the
    // links are configured.
    seGlue.gplib = gplib;
    SeMngmt m;
    memset(&m, 0, sizeof m);
    m.msgType = SD_TCFG;
    m.ent = 28;
    m.inst = static_cast<Inst>(board);
    m.elmnt = SD_STGEN;
    m.poolTr = 5;
    m.sm.ent = 14;
    m.sm.inst = 0;
    m.sm.region = 0;
    m.sm.pool = 1;
    m.sm.prior = 0;
    m.sm.route = 0;
    return MSECfgReq(&m);
}

// Wraps MTP2's link parameters in the glue's own request. On a set, the fields MTP2 does not
// supply get fixed values; on a read-back, the SAP part stays zero and is filled by MSECfgReq.
S16 mtp1LinkCfg(U32 board, LnkMtp1Cfg *l, const SdHdr *hdr)
{
    SeMngmt m;
    memset(&m, 0, sizeof m);
    m.msgType = SD_TCFG;
    m.ent = 28;
    m.inst = static_cast<Inst>(board);
    m.elmnt = 6;
    m.elmntInst1 = l->linkNum;
    m.elmntInst3 = hdr->elmntInst3;
    if (m.elmntInst3 != 1) {
        SeSAPCfg &s = m.sap;
        s.protType = 5;
        s.pathConnType = 3;
        s.baud = l->baud;
        s.physIntType = l->physIntType;
        s.bitSync.clock = l->physIntType;
        // This becomes the kernel's `rxlen`, and it has to fit in the pool's 400-octet frames.
        s.bitSync.maxFrmLen = 280;
        s.bitSync.datEnc = l->dataEnc;
        s.bitSync.numFlg = l->numFlg;
        s.bitSync.flgShare = l->flgShare;
        // The sense is reversed between the two records: 0 from MTP2 becomes 1 here, which sets
        // `MTP1CFG_FLAGS`, and any other value becomes 0. The read-back below reverses it again,
        // so a link set with 5 reads back as 1.
        s.bitSync.flgIdle = l->flgIdle == 0 ? 1 : 0;
        s.region = 0;
        s.pool = 1;
        s.selector = 6;
        s.lnk.gplib = seGlue.gplib;
        s.lnk.portTyp = l->portType;
        s.lnk.portNum = l->portNum;
        s.lnk.idleFreq = l->idleFreq;
        s.lnk.rtFreq = l->rtFreq;
        s.lnk.hsBits = l->hsBits;
        s.lnk.mtp3LabelSize = l->mtp3LabelSize;
        s.suerm_d_rate = l->suerm_d_rate;
        s.suerm_thresh = l->suerm_thresh;
        s.aerm_thresh_n = l->aerm_thresh_n;
        s.aerm_thresh_e = l->aerm_thresh_e;
    }
    S16 r = MSECfgReq(&m);
    // The caller's record is written only after a successful read-back; after a set or a failure
    // it is untouched.
    if (r == SE_OK && m.elmntInst3 == 1) {
        const SeSAPCfg &s = m.sap;
        l->baud = s.baud;
        l->physIntType = s.physIntType;
        l->portNum = s.lnk.portNum;
        l->portType = s.lnk.portTyp;
        l->dataEnc = s.bitSync.datEnc;
        l->flgShare = s.bitSync.flgShare;
        l->flgIdle = s.bitSync.flgIdle == 1 ? 0 : 1;
        l->numFlg = s.bitSync.numFlg;
        l->suerm_d_rate = s.suerm_d_rate;
        l->suerm_thresh = s.suerm_thresh;
        l->aerm_thresh_n = s.aerm_thresh_n;
        l->aerm_thresh_e = s.aerm_thresh_e;
        l->hsBits = s.lnk.hsBits;
        l->idleFreq = s.lnk.idleFreq;
        l->rtFreq = s.lnk.rtFreq;
    }
    return r;
}

// All SS7 links the system reports count as TDM ports, and there are no serial ones, so the total
// equals the TDM count.
void mtpGetPortCfg(U32 *numSer, U32 *numTdm, U32 *numTotal)
{
    *numSer = 0;
    *numTdm = SGetNumSs7Links();
    *numTotal = *numSer + *numTdm;
}

void seResetGlue(void)
{
    // Freeing a SAP destroys its pool through the kernel operations, so these must still be
    // installed when this runs.
    for (S16 i = 0; i < SE_MAX_SAPS; i++)
        freeSap(i);
    // This also clears `genDone`, so the next general configuration is accepted as the first.
    memset(&seGlue, 0, sizeof seGlue);
    ss7rxCount = ss7rxData = ss7txReq = ss7txCount = 0;
}

} // extern "C"
