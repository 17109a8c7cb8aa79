// The SbMgmt records' layouts, each described once and walked both ways.
#include "sb_img.h"

namespace {
// Every record method below counts its offsets from here, 40 octets into the image, so T + 16 is
// octet 56. head() alone uses offsets from the image's start.
constexpr U32 T = SB_OFF_T;
} // namespace

// Each field is one octet, so byte order plays no part. The eight octets are a fixed block:
// callers that start a record with dt() go on at T + 8.
void SbImgWalk::dt(U32 off, DateTime &d)
{
    u8(off, d.month);
    u8(off + 1, d.day);
    u8(off + 2, d.year);
    u8(off + 3, d.hour);
    u8(off + 4, d.min);
    u8(off + 5, d.sec);
    u8(off + 6, d.tenths);
    u8(off + 7, d.fill);
}

void SbImgWalk::dura(U32 off, Duration &d)
{
    u8(off, d.days);
    u8(off + 1, d.hours);
    u8(off + 2, d.mins);
    u8(off + 3, d.secs);
    u8(off + 4, d.tenths);
    raw(off + 5, d.fill, 3);
}

// A slot is always 20 octets: four of type, then sixteen for the address. The type has to be
// walked first, because when reading, the branch depends on the value just fetched from the image.
// A type other than IPv6 takes the IPv4 form.
void SbImgWalk::netAddr(U32 off, CmNetAddr &a)
{
    u32(off, a.type);
    if (a.type == CM_TPTADDR_IPV6) // (read first when getting)
        raw(off + 4, a.u.ipv6NetAddr, CM_IPV6ADDR_SIZE);
    else {
        u32(off + 4, a.u.ipv4NetAddr);
        // An IPv4 address fills only four of the sixteen octets. When writing, the other twelve
        // (off + 8 to off + 19) are zeroed so that nothing of an earlier record stays in the
        // image. When reading, the image must not be touched.
        if (!get)
            memset(img + off + 8, 0, 12);
    }
}

// All eight slots are walked whatever nmb says, so the list always takes 4 + 8 * 20 = 164 octets
// and the fields after it keep fixed offsets. Slot 7, for example, starts at off + 144.
void SbImgWalk::netAddrLst(U32 off, SbNetAddrLst &l)
{
    u32(off, l.nmb);
    for (U32 i = 0; i < SB_MAX_NET_ADDRS; i++)
        netAddr(off + 4 + 20 * i, l.nAddr[i]);
}

// Takes 24 octets in either form. Unlike in netAddr(), the type is a single octet followed by
// three spare ones, and a port comes before the address. For IPv4 the address ends at off + 11,
// and the twelve octets up to off + 23 are zeroed when writing.
void SbImgWalk::tptAddr(U32 off, CmTptAddr &a)
{
    u8(off, a.type);
    raw(off + 1, a.spare, 3);
    if (a.type == CM_TPTADDR_IPV6) {
        u16(off + 4, a.u.ipv6TptAddr.port);
        u16(off + 6, a.u.ipv6TptAddr.spare);
        raw(off + 8, a.u.ipv6TptAddr.ipv6NetAddr, CM_IPV6ADDR_SIZE);
    } else {
        u16(off + 4, a.u.ipv4TptAddr.port);
        u16(off + 6, a.u.ipv4TptAddr.spare);
        u32(off + 8, a.u.ipv4TptAddr.address);
        if (!get)
            memset(img + off + 12, 0, 12);
    }
}

// The inherited header() walks the common part; the two entId spares, the transaction id, the
// response block and the confirm are added here. The response block fills octets 24 to 31, right
// up to the status at 32.
void SbImgWalk::head(SbHead &h)
{
    header(h.hdr);
    u8(10, h.hdr.entId.spare1);
    u8(11, h.hdr.entId.spare2);
    u32(SB_OFF_TRANSID, h.hdr.transId);
    u8(SB_OFF_RESPONSE, h.hdr.response.selector);
    u8(SB_OFF_RESPONSE + 1, h.hdr.response.prior);
    u8(SB_OFF_RESPONSE + 2, h.hdr.response.route);
    u8(SB_OFF_RESPONSE + 3, h.hdr.response.spare1);
    u8(SB_OFF_RESPONSE + 4, h.hdr.response.mem.region);
    u8(SB_OFF_RESPONSE + 5, h.hdr.response.mem.pool);
    u16(SB_OFF_RESPONSE + 6, h.hdr.response.mem.spare);
    u16(SB_OFF_STATUS, h.cfm.status);
    u16(SB_OFF_REASON, h.cfm.reason);
}

void SbImgWalk::genCfg(SbGenCfg &c)
{
    u8(T + 0, c.spare1);
    u8(T + 1, c.serviceType);
    u16(T + 2, c.spare2);
    u16(T + 4, c.maxNmbSctSaps);
    u16(T + 6, c.maxNmbTSaps);
    u16(T + 8, c.maxNmbEndp);
    u16(T + 10, c.maxNmbAssoc);
    u16(T + 12, c.maxNmbDstAddr);
    u16(T + 14, c.maxNmbSrcAddr);
    u32(T + 16, c.maxNmbTxChunks);
    u32(T + 20, c.maxNmbRxChunks);
    u16(T + 24, c.maxNmbInStrms);
    u16(T + 26, c.maxNmbOutStrms);
    u32(T + 28, c.initARwnd);
    u16(T + 32, c.mtuInitial);
    u16(T + 34, c.mtuMinInitial);
    u16(T + 36, c.mtuMaxInitial);
    u8(T + 38, c.performMtu);
    u8(T + 39, c.useHstName);
    u16(T + 40, c.timeRes);
    u16(T + 42, c.spare3);
    u32(T + 44, c.debugMask);
    u32(T + 48, c.traceMask);
    // The Pst takes 16 octets here, which puts the host name at T + 68, and its 64 octets put
    // reConfig at T + 132.
    pst(T + 52, c.smPst);
    raw(T + 68, c.hostname, SB_HOSTNAME_LEN);
    u8(T + 132, c.reConfig.maxInitReTx);
    u8(T + 133, c.reConfig.maxAssocReTx);
    u8(T + 134, c.reConfig.maxPathReTx);
    u8(T + 135, c.reConfig.altAcceptFlg);
    u16(T + 136, c.reConfig.keyTm);
    u16(T + 138, c.reConfig.alpha);
    u16(T + 140, c.reConfig.beta);
    u16(T + 142, c.reConfig.spare1);
}

void SbImgWalk::sctSapCfg(SbSctSapCfg &c)
{
    u16(T + 0, c.swtch);
    s16(T + 2, c.spId);
    u8(T + 4, c.memId.region);
    u8(T + 5, c.memId.pool);
    u16(T + 6, c.memId.spare);
    u8(T + 8, c.sel);
    u8(T + 9, c.prior);
    u8(T + 10, c.route);
    u8(T + 11, c.spare1);
    SbSctSapReCfg &r = c.reConfig;
    // The order of these pointers is the image layout: entry i lies at T + 12 + 2 * i, so
    // cookieLife (i = 8) is at T + 28 and the last one at T + 38, just before handleInitFlg. They
    // point into the caller's record, so the same loop serves reading and writing. Adding or
    // moving an entry shifts the fields against the other side of the image.
    U16 *w[] = {&r.maxAckDelayTm, &r.maxAckDelayDg, &r.rtoInitial, &r.rtoMin,   &r.rtoMax,
                &r.freezeTm,      &r.bundleTm,      &r.spare0,     &r.cookieLife, &r.intervalTm,
                &r.maxBurst,      &r.maxHbBurst,    &r.t5SdownGrdTm, &r.spare1};
    for (U32 i = 0; i < sizeof w / sizeof w[0]; i++)
        u16(T + 12 + 2 * i, *w[i]);
    u8(T + 40, r.handleInitFlg);
    u8(T + 41, r.negAbrtFlg);
    u8(T + 42, r.hBeatEnable);
    u8(T + 43, r.spare2);
    u32(T + 44, r.flcUpThr);
    u32(T + 48, r.flcLowThr);
    u32(T + 52, r.spare3);
}

void SbImgWalk::tSapCfg(SbTSapCfg &c)
{
    u16(T + 0, c.swtch);
    s16(T + 2, c.suId);
    u8(T + 4, c.sel);
    u8(T + 5, c.ent);
    u8(T + 6, c.inst);
    u8(T + 7, c.spare);
    u16(T + 8, c.procId);
    u8(T + 10, c.prior);
    u8(T + 11, c.route);
    u8(T + 12, c.memId.region);
    u8(T + 13, c.memId.pool);
    u16(T + 14, c.memId.spare);
    // The list's 164 octets run from T + 16 to T + 179, hence the reConfig part at T + 180.
    netAddrLst(T + 16, c.srcNAddrLst);
    s16(T + 180, c.reConfig.spId);
    u8(T + 182, c.reConfig.maxBndRetry);
    u8(T + 183, c.reConfig.spare1);
    u16(T + 184, c.reConfig.tIntTmr);
    u16(T + 186, c.reConfig.spare2);
    // 24 octets, so the resolver settings after it begin at T + 212 and the record ends at 216.
    tptAddr(T + 188, c.reConfig.sbDnsCfg.dnsAddr);
    u8(T + 212, c.reConfig.sbDnsCfg.useDnsLib);
    u8(T + 213, c.reConfig.sbDnsCfg.maxRtxCnt);
    u16(T + 214, c.reConfig.sbDnsCfg.dnsTmOut);
}

void SbImgWalk::cntrl(SbCntrl &c)
{
    dt(T, c.dt);
    u16(T + 8, c.action);
    u16(T + 10, c.subAction);
    s16(T + 12, c.sapId);
    u16(T + 14, c.spare1);
    u32(T + 16, c.dbgMask);
}

// The element comes from the caller and is not taken from the image, so reader and writer must
// pass the same one. It picks the union member, which starts at T + 12 after the common fields.
// For an unknown element only those common fields are walked, and the rest of the destination
// stays as it was.
void SbImgWalk::ssta(S16 elmnt, SbSsta &s)
{
    dt(T, s.dt);
    s16(T + 8, s.sapId);
    u16(T + 10, s.spare1);
    const U32 o = T + 12;
    switch (elmnt) {
    case STSBGEN: {
        SbGenSta &g = s.s.genSta;
        u8(o, g.status);
        u8(o + 1, g.spare1);
        u16(o + 2, g.spare2);
        u32(o + 4, g.memSize);
        u32(o + 8, g.memAlloc);
        u16(o + 12, g.nmbAssoc);
        u16(o + 14, g.nmbEndp);
        u16(o + 16, g.nmbLocalAddr);
        u16(o + 18, g.nmbPeerAddr);
        break;
    }
    case STSBSCTSAP:
    // Both kinds of SAP report through the same four-octet member; the element alone tells which
    // kind the sapId belongs to.
    case STSBTSAP:
        u16(o, s.s.sapSta.swtch);
        u8(o + 2, s.s.sapSta.hlSt);
        u8(o + 3, s.s.sapSta.spare1);
        break;
    case STSBSID:
        s16(o, s.s.sysId.mVer);
        s16(o + 2, s.s.sysId.mRev);
        s16(o + 4, s.s.sysId.bVer);
        s16(o + 6, s.s.sysId.bRev);
        u32(o + 8, s.s.sysId.ptNmb);
        break;
    // The largest member: two lists of 164 octets and one address of 20 bring it to 360, which
    // with the 12 common octets gives the record's 372.
    case STSBASSOC: {
        SbAssocSta &a = s.s.assocSta;
        u32(o, a.assocId);
        u8(o + 4, a.assocState);
        u8(o + 5, a.spare1);
        u16(o + 6, a.spare2);
        netAddrLst(o + 8, a.dstNAddrLst);
        netAddrLst(o + 172, a.srcNAddrLst);
        netAddr(o + 336, a.priNAddr);
        u16(o + 356, a.dstPort);
        u16(o + 358, a.srcPort);
        break;
    }
    case STSBDTA: {
        SbDtaSta &d = s.s.dtaSta;
        netAddr(o, d.dstNAddr);
        u16(o + 20, d.dstPort);
        u16(o + 22, d.mtu);
        u32(o + 24, d.assocId);
        u8(o + 28, d.state);
        u8(o + 29, d.spare1);
        u16(o + 30, d.rto);
        break;
    }
    default:
        break;
    }
}

// Walks the counters as one array that begins at noInitTx, so it depends on SbChunkSts being
// nothing but adjacent U32 fields in image order. The block takes 23 * 4 = 92 octets, which the
// offsets after it in sts() already include.
void SbImgWalk::chunkSts(U32 off, SbChunkSts &c)
{
    U32 *w = &c.noInitTx;
    for (U32 i = 0; i < SB_NMB_CHUNK_STS; i++)
        u32(off + 4 * i, w[i]);
}

// Works like ssta(), but with 20 common octets: date, duration, sapId and action. Only the
// general, SCT SAP and transport SAP elements have counters; another element walks the common part
// alone.
void SbImgWalk::sts(S16 elmnt, SbSts &s)
{
    dt(T, s.dt);
    dura(T + 8, s.dura);
    s16(T + 16, s.sapId);
    u16(T + 18, s.action);
    const U32 o = T + 20;
    switch (elmnt) {
    case STSBGEN:
        dt(o, s.u.genSts.dt);
        chunkSts(o + 8, s.u.genSts.sbChunkSts);
        u32(o + 100, s.u.genSts.sbByteSts.bytesTx);
        u32(o + 104, s.u.genSts.sbByteSts.bytesRx);
        u32(o + 108, s.u.genSts.sbDnsSts.noQueryTx);
        u32(o + 112, s.u.genSts.sbDnsSts.noQueryReTx);
        u32(o + 116, s.u.genSts.sbDnsSts.noQueryRspRx);
        break;
    case STSBSCTSAP:
        u16(o, s.u.sctSts.swtch);
        u16(o + 2, s.u.sctSts.spare1);
        dt(o + 4, s.u.sctSts.dt);
        u32(o + 12, s.u.sctSts.sbByteSts.bytesTx);
        u32(o + 16, s.u.sctSts.sbByteSts.bytesRx);
        break;
    // Four octets of swtch and spare, eight of date and 92 of chunk counters put the byte counters
    // at o + 104.
    case STSBTSAP:
        u16(o, s.u.tSts.swtch);
        u16(o + 2, s.u.tSts.spare1);
        dt(o + 4, s.u.tSts.dt);
        chunkSts(o + 12, s.u.tSts.sbChunkSts);
        u32(o + 104, s.u.tSts.sbByteSts.bytesTx);
        u32(o + 108, s.u.tSts.sbByteSts.bytesRx);
        u32(o + 112, s.u.tSts.nmbBndRetry);
        break;
    default:
        break;
    }
}

void SbImgWalk::usta(SbUsta &u)
{
    dt(T, u.alarm.dt);
    u16(T + 8, u.alarm.category);
    u16(T + 10, u.alarm.event);
    u16(T + 12, u.alarm.cause);
    u16(T + 14, u.alarm.spare1);
    s16(T + 16, u.sapId);
    u16(T + 18, u.swtch);
}

namespace {
// The walker has one image pointer for both directions, so the const must be cast away here. With
// get set, the zero filling in the address methods is skipped, which keeps the image unchanged.
// The walker points into *m and must not outlive it.
SbImgWalk reader(const SbMgmt *m)
{
    SbImgWalk w;
    w.img = const_cast<U8 *>(m->img);
    w.get = true;
    return w;
}
// With get false the same methods store the record's fields into m->img. Image octets that no
// field or zero fill covers keep their old contents.
SbImgWalk writer(SbMgmt *m)
{
    SbImgWalk w;
    w.img = m->img;
    w.get = false;
    return w;
}
} // namespace

// Generates a getter and a setter from one walk method, so the two cannot disagree about an
// offset. The walk methods take a non-const reference because they may fill the record; the setter
// therefore walks a local copy and the caller's const record stays untouched.
#define SB_IMG_PAIR(Name, Type, call)                                                             \
    void sbImgGet##Name(const SbMgmt *m, Type *c)                                                 \
    {                                                                                             \
        reader(m).call(*c);                                                                       \
    }                                                                                             \
    void sbImgSet##Name(SbMgmt *m, const Type *c)                                                 \
    {                                                                                             \
        Type copy = *c;                                                                           \
        writer(m).call(copy);                                                                     \
    }

// These records have a single layout. SbSsta and SbSts also need the element, so their functions
// are written out below.
SB_IMG_PAIR(Head, SbHead, head)
SB_IMG_PAIR(GenCfg, SbGenCfg, genCfg)
SB_IMG_PAIR(SctSapCfg, SbSctSapCfg, sctSapCfg)
SB_IMG_PAIR(TSapCfg, SbTSapCfg, tSapCfg)
SB_IMG_PAIR(Cntrl, SbCntrl, cntrl)
SB_IMG_PAIR(Usta, SbUsta, usta)

void sbImgGetSsta(const SbMgmt *m, S16 elmnt, SbSsta *s) { reader(m).ssta(elmnt, *s); }
// Writes only the common fields and the element's member. For STSBSCTSAP that is 12 + 4 = 16
// octets; whatever the image held after them stays.
void sbImgSetSsta(SbMgmt *m, S16 elmnt, const SbSsta *s)
{
    SbSsta copy = *s;
    writer(m).ssta(elmnt, copy);
}
// Fills only the member that belongs to elmnt, so the caller must read the union through that same
// member.
void sbImgGetSts(const SbMgmt *m, S16 elmnt, SbSts *s) { reader(m).sts(elmnt, *s); }
void sbImgSetSts(SbMgmt *m, S16 elmnt, const SbSts *s)
{
    SbSts copy = *s;
    writer(m).sts(elmnt, copy);
}
