// The SdMngmt codec: field tables of every member, walked by the packers of the 140-octet image
// and of the statistics framing.

#include "mtp2/sd_mngmt.h"

#include <stddef.h>
#include <string.h>

namespace {

// Casting -1 to an unsigned T wraps to its largest value, so the comparison holds for signed types
// alone. SDF stores the result so that sdFieldGet knows when to sign-extend.
template <typename T> constexpr U8 isSigned() { return static_cast<T>(-1) < static_cast<T>(0); }

// The octets a field takes in the image are the sizeof of its member, so changing a member's type
// also changes the layout and may run into the next row's offset. The byte count stays 0, which
// sends the row down the big-endian integer path of packRows and unpackRows. The null pointer is
// not dereferenced, as sizeof and decltype do not evaluate their operand.
#define SDF(name, off, member)                                                                     \
    {name, off, sizeof(static_cast<SdMngmt *>(nullptr)->member),                                   \
     isSigned<decltype(static_cast<SdMngmt *>(nullptr)->member)>(), 0,                             \
     static_cast<U16>(offsetof(SdMngmt, member))}
// Row for an octet array, copied as it stands with no byte swapping. Its width of 1 merely keeps
// it from looking like the end row; the real length is the byte count.
#define SDB(name, off, member)                                                                     \
    {name, off, 1, 0, sizeof(static_cast<SdMngmt *>(nullptr)->member),                            \
     static_cast<U16>(offsetof(SdMngmt, member))}
// The walkers stop at width 0 and have no row count, so a table without this row would be read
// past its end.
#define SDEND {nullptr, 0, 0, 0, 0, 0}

// The date takes octets 20 to 26 in every body that has one, and the fields after it start at 28.
#define SD_DT(path)                                                                                \
    SDF("month", 20, path.month), SDF("day", 21, path.day), SDF("year", 22, path.year),           \
        SDF("hour", 23, path.hour), SDF("min", 24, path.min), SDF("sec", 25, path.sec),           \
        SDF("tenths", 26, path.tenths)

// The header owns octets 0 to 19 and the bodies begin at 20. Octets that no row covers are left
// zero when packing and ignored when unpacking.
const SdField kHdr[] = {
    SDF("msgLen", 0, hdr.msgLen),         SDF("msgType", 2, hdr.msgType),
    SDF("version", 3, hdr.version),       SDF("seqNmb", 4, hdr.seqNmb),
    SDF("ent", 8, hdr.ent),               SDF("inst", 9, hdr.inst),
    SDF("elmnt", 12, hdr.elmnt),          SDF("elmntInst1", 14, hdr.elmntInst1),
    SDF("elmntInst2", 16, hdr.elmntInst2), SDF("elmntInst3", 18, hdr.elmntInst3),
    SDEND,
};

#define G t.cfg.s.gen
// The names are the keys sdMngmtFind compares, so the "sm." prefix is part of the key.
// Configuration carries no date, hence the first row directly at 20.
const SdField kGen[] = {
    SDF("nmbLnks", 20, G.nmbLnks),
    SDF("poolTrLower", 22, G.poolTrLower),
    SDF("poolTrUpper", 24, G.poolTrUpper),
    SDF("sm.dstProcId", 26, G.sm.dstProcId),
    SDF("sm.srcProcId", 28, G.sm.srcProcId),
    SDF("sm.dstEnt", 30, G.sm.dstEnt),
    SDF("sm.dstInst", 31, G.sm.dstInst),
    SDF("sm.srcEnt", 32, G.sm.srcEnt),
    SDF("sm.srcInst", 33, G.sm.srcInst),
    SDF("sm.prior", 34, G.sm.prior),
    SDF("sm.route", 35, G.sm.route),
    SDF("sm.event", 36, G.sm.event),
    SDF("sm.region", 37, G.sm.region),
    SDF("sm.pool", 38, G.sm.pool),
    SDF("sm.selector", 39, G.sm.selector),
    SDF("sm.bufLen", 40, G.sm.bufLen),
    SDEND,
};
#undef G

#define S t.cfg.s.sap
// A timer takes four octets, the enable flag at `off` and the value two further on. SD_TMR(t1, 40)
// yields "t1Enb" at 40 and "t1" at 42, and t2 follows at 44.
#define SD_TMR(n, off) SDF(#n "Enb", off, S.n.enb), SDF(#n, off + 2, S.n.val)
const SdField kSap[] = {
    SDF("mem.region", 20, S.mem.region),
    SDF("mem.pool", 21, S.mem.pool),
    SDF("memMac.region", 24, S.memMac.region),
    SDF("memMac.pool", 25, S.memMac.pool),
    SDF("swtch", 28, S.swtch),
    SDF("priorDl", 30, S.priorDl),
    SDF("routeDl", 31, S.routeDl),
    SDF("selectorDl", 32, S.selectorDl),
    SDF("entMac", 33, S.entMac),
    SDF("instMac", 34, S.instMac),
    SDF("priorMac", 35, S.priorMac),
    SDF("routeMac", 36, S.routeMac),
    SDF("selectorMac", 37, S.selectorMac),
    SDF("maxOutsFrms", 38, S.maxOutsFrms),
    SDF("errType", 39, S.errType),
    SD_TMR(t1, 40),
    SD_TMR(t2, 44),
    SD_TMR(t3, 48),
    SD_TMR(t5, 52),
    SD_TMR(t6, 56),
    SD_TMR(t7, 60),
    SD_TMR(t10, 64),
    SD_TMR(t11, 68),
    SD_TMR(t12, 72),
    SD_TMR(t13, 76),
    SD_TMR(congTmr, 80),
    SDF("provEmrgcy", 84, S.provEmrgcy),
    SDF("provNormal", 86, S.provNormal),
    SDF("lssuLen", 88, S.lssuLen),
    SDF("hsBits", 89, S.hsBits),
    SDF("maxFrmLen", 90, S.maxFrmLen),
    SDF("cfmType", 92, S.cfmType),
    SDF("congDisc", 93, S.congDisc),
    SDF("sdD", 94, S.sdD),
    SDF("sdT", 96, S.sdT),
    SDF("sdTie", 97, S.sdTie),
    SDF("sdTin", 98, S.sdTin),
    SDF("sdN1", 99, S.sdN1),
    SDF("sdN2", 100, S.sdN2),
    SDF("sdCp", 102, S.sdCp),
    SDF("spIdSE", 104, S.spIdSE),
    SDF("dstProcId", 106, S.dstProcId),
    SDF("isoThresh", 108, S.isoThresh),
    SDF("txqThresh1", 110, S.txqThresh1),
    SDF("txqThresh1Abate", 112, S.txqThresh1Abate),
    SDF("txqThresh2", 114, S.txqThresh2),
    SDF("txqThresh2Abate", 116, S.txqThresh2Abate),
    SDF("sapThresh", 118, S.sapThresh),
    SDF("sapThreshAbate", 120, S.sapThreshAbate),
    SDF("baud", 122, S.baud),
    SDF("portNum", 124, S.portNum),
    SDF("portType", 125, S.portType),
    SDF("physIntType", 126, S.physIntType),
    SDF("dataEncoding", 128, S.dataEncoding),
    SDF("flgShare", 129, S.flgShare),
    SDF("flgIdle", 130, S.flgIdle),
    SDF("numFlg", 131, S.numFlg),
    SDF("idleFreq", 132, S.idleFreq),
    SDF("rtFreq", 136, S.rtFreq),
    SDEND,
};
#undef SD_TMR
#undef S

#define C t.cntrl
const SdField kCntrl[] = {
    SD_DT(C.dt), SDF("action", 28, C.action), SDF("subAction", 29, C.subAction), SDEND,
};
#undef C

// (offsets in the image; the statistics framing moves the statistics 4 octets on)
#define T t.sts
// Counter i lies at 44 + 4 * i: slFailAll at 44, fRx (i = 16) at 108, which ends where the SD_Q
// rows begin at 112. The index fixes the place in the image, so renumbering breaks agreement with
// the peer.
#define SD_C(n, i) SDF(#n, 44 + 4 * (i), T.sap.n)
// Queue levels are two octets apart, so hiSapCnt (i = 7) lies at 112 + 14 = 126.
#define SD_Q(n, i) SDF(#n, 112 + 2 * (i), T.sap.n)
const SdField kSts[] = {
    SD_DT(T.dt),
    SDF("dura.days", 28, T.dura.days),
    SDF("dura.hours", 29, T.dura.hours),
    SDF("dura.mins", 30, T.dura.mins),
    SDF("dura.secs", 31, T.dura.secs),
    SDF("dura.tenths", 32, T.dura.tenths),
    SDF("inService", 36, T.sap.inService),
    SDF("lclBusy", 40, T.sap.lclBusy),
    SD_C(slFailAll, 0),
    SD_C(slFailAb, 1),
    SD_C(slFailAck, 2),
    SD_C(slFailErr, 3),
    SD_C(slFailCong, 4),
    SD_C(slFailAlign, 5),
    SD_C(slNSUErr, 6),
    SD_C(slNegAck, 7),
    SD_C(nSifSioTx, 8),
    SD_C(nRetrans, 9),
    SD_C(mTx, 10),
    SD_C(lTx, 11),
    SD_C(fTx, 12),
    SD_C(nSifSioRx, 13),
    SD_C(mRx, 14),
    SD_C(lRx, 15),
    SD_C(fRx, 16),
    SD_Q(txCnt, 0),
    SD_Q(hiTxCnt, 1),
    SD_Q(rtbCnt, 2),
    SD_Q(hiRtbCnt, 3),
    SD_Q(ltxCnt, 4),
    SD_Q(hiLtxCnt, 5),
    SD_Q(sapCnt, 6),
    SD_Q(hiSapCnt, 7),
    SDEND,
};
#undef SD_C
#undef SD_Q
#undef T

#define Y t.ssta
const SdField kSysId[] = {
    SD_DT(Y.dt),
    SDF("mVer", 28, Y.s.sysId.mVer),
    SDF("mRev", 30, Y.s.sysId.mRev),
    SDF("bVer", 32, Y.s.sysId.bVer),
    SDF("bRev", 34, Y.s.sysId.bRev),
    SDF("ptNmb", 36, Y.s.sysId.ptNmb),
    SDEND,
};
// Shares message type SD_TSSTA with kSysId. Both tables use the octets from 28 on differently, and
// only the header's elmnt tells which one applies.
const SdField kSapSta[] = {
    SD_DT(Y.dt),
    SDF("hlSt", 28, Y.s.sap.hlSt),
    SDF("psOutsFrm", 29, Y.s.sap.psOutsFrm),
    SDF("cntMaDrop", 30, Y.s.sap.cntMaDrop),
    SDF("llSt", 32, Y.s.sap.llSt),
    SDF("lclBsy", 33, Y.s.sap.lclBsy),
    SDF("remBsy", 34, Y.s.sap.remBsy),
    SDF("fsn", 35, Y.s.sap.fsn),
    SDF("bsn", 36, Y.s.sap.bsn),
    SDF("flcSt", 37, Y.s.sap.flcSt),
    SDEND,
};
#undef Y

// The parameter octets keep their memory order here, whereas sdUstaPkPack reverses them.
const SdField kUsta[] = {
    SD_DT(t.usta.dt), SDF("evnt", 28, t.usta.evnt), SDB("evntParm", 32, t.usta.evntParm), SDEND,
};
const SdField kTrc[] = {
    SD_DT(t.trc.dt),
    SDF("evnt", 28, t.trc.evnt),
    SDF("len", 30, t.trc.len),
    SDB("evntParm", 32, t.trc.evntParm),
    SDEND,
};
// Holds the end row alone, so a message of unknown type is handled as a bare header and callers
// can walk the result without a null check.
const SdField kNone[] = {SDEND};

// Offsets count from the start of SdMngmt, not from the body, so one base pointer serves header
// and body rows alike.
const U8 *memOf(const SdMngmt *m, const SdField *f)
{
    return reinterpret_cast<const U8 *>(m) + f->memOff;
}
U8 *memOf(SdMngmt *m, const SdField *f) { return reinterpret_cast<U8 *>(m) + f->memOff; }

// Writes the most significant octet first whatever the host's byte order, and drops bits above
// `width` octets. 0x1234 at width 2 gives 12 34; -2 widened to 0xFFFFFFFE gives FF FE.
void putBe(U8 *p, U32 v, U8 width)
{
    for (U8 i = 0; i < width; i++)
        p[i] = static_cast<U8>(v >> (8 * (width - 1 - i)));
}
// The result is not sign-extended: FF FE reads as 65534, and the caller has to narrow it to get -2
// back.
U32 getBe(const U8 *p, U8 width)
{
    U32 v = 0;
    for (U8 i = 0; i < width; i++)
        v = v << 8 | p[i];
    return v;
}

// A table's fields between two image offsets, written into `img` at `shift` octets on.
void packRows(const SdMngmt *m, const SdField *rows, U8 *img, U32 lo, U32 hi, S32 shift)
{
    for (const SdField *f = rows; f->width != 0; f++) {
        // The range is tested on the plain image offset, before `shift` is added, and `hi` is
        // exclusive. Two calls that meet at one offset therefore split a table without losing or
        // repeating a row.
        if (f->imgOff < lo || f->imgOff >= hi)
            continue;
        U8 *p = img + static_cast<S32>(f->imgOff) + shift;
        // Array rows must be caught first: with their width of 1, putBe would send just their
        // first octet.
        if (f->bytes != 0)
            memcpy(p, memOf(m, f), f->bytes);
        else
            putBe(p, static_cast<U32>(sdFieldGet(m, f)), f->width);
    }
}

void unpackRows(const U8 *img, const SdField *rows, SdMngmt *m, U32 lo, U32 hi, S32 shift)
{
    for (const SdField *f = rows; f->width != 0; f++) {
        if (f->imgOff < lo || f->imgOff >= hi)
            continue;
        const U8 *p = img + static_cast<S32>(f->imgOff) + shift;
        // Signed members need no special case here, because sdFieldSet truncates to the member's
        // width: FF FE arrives as 65534 and is stored as 0xFFFE, which a signed 16-bit member
        // reads as -2.
        if (f->bytes != 0)
            memcpy(memOf(m, f), p, f->bytes);
        else
            sdFieldSet(m, f, static_cast<S32>(getBe(p, f->width)));
    }
}

} // namespace

extern "C" {

// For configuration and solicited status, any element other than the general or system-id one
// counts as a SAP. The answer rests on msgType and elmnt alone, so both must be set before a body
// is packed or looked up.
SdMember sdMngmtMember(const SdHdr *h)
{
    switch (h->msgType) {
    case SD_TCFG:
        return h->elmnt == SD_STGEN ? SD_M_GENCFG : SD_M_SAPCFG;
    case SD_TCNTRL:
        return SD_M_CNTRL;
    case SD_TSTS:
        return SD_M_STS;
    case SD_TSSTA:
        return h->elmnt == SD_STSID ? SD_M_SYSID : SD_M_SAPSTA;
    case SD_TUSTA:
        return SD_M_USTA;
    case SD_TTRC:
        return SD_M_TRC;
    default:
        return SD_M_NONE;
    }
}

const SdField *sdMngmtHdrFields(void) { return kHdr; }

const SdField *sdMngmtFields(SdMember member)
{
    // Indexed directly by `member`, so the order here must follow the values of SdMember; a new
    // member needs its table in the matching place.
    static const SdField *const tables[] = {kNone,  kGen,   kSap,    kCntrl, kSts,
                                            kSysId, kSapSta, kUsta,  kTrc};
    if (member < SD_M_NONE || member > SD_M_TRC)
        return kNone;
    return tables[member];
}

const SdField *sdMngmtFind(SdMember member, const char *name)
{
    // The header is searched first, so a body field with the same name as a header field could not
    // be found through here. The match is exact, including case and any dotted prefix.
    const SdField *tables[] = {kHdr, sdMngmtFields(member)};
    for (const SdField *t : tables)
        for (const SdField *f = t; f->width != 0; f++)
            if (strcmp(f->name, name) == 0)
                return f;
    return nullptr;
}

// A 32-bit unsigned value above 0x7FFFFFFF comes back negative with its bits intact, and packRows
// casts it back to U32. For an array row this returns the first octet only.
S32 sdFieldGet(const SdMngmt *m, const SdField *f)
{
    const U8 *p = memOf(m, f);
    switch (f->width) {
    case 1:
        return f->isSigned ? static_cast<S8>(*p) : *p;
    case 2: {
        // Copying through a local avoids reading the member through a pointer of another type or
        // alignment.
        U16 v;
        memcpy(&v, p, 2);
        return f->isSigned ? static_cast<S16>(v) : v;
    }
    default: {
        U32 v;
        memcpy(&v, p, 4);
        return static_cast<S32>(v);
    }
    }
}

// There is no range check; the value is cut to the member's width, so 300 set into a one-octet
// field is stored as 44.
void sdFieldSet(SdMngmt *m, const SdField *f, S32 value)
{
    U8 *p = memOf(m, f);
    if (f->width == 1) {
        *p = static_cast<U8>(value);
    } else if (f->width == 2) {
        U16 v = static_cast<U16>(value);
        memcpy(p, &v, 2);
    } else {
        U32 v = static_cast<U32>(value);
        memcpy(p, &v, 4);
    }
}

void sdMngmtPack(const SdMngmt *m, U8 img[SD_MNGMT_LEN])
{
    // Clears the gaps between rows, which would otherwise carry whatever the caller's buffer held.
    memset(img, 0, SD_MNGMT_LEN);
    packRows(m, kHdr, img, 0, SD_MNGMT_LEN, 0);
    packRows(m, sdMngmtFields(sdMngmtMember(&m->hdr)), img, 0, SD_MNGMT_LEN, 0);
}

void sdMngmtUnpack(const U8 img[SD_MNGMT_LEN], SdMngmt *m)
{
    memset(m, 0, sizeof *m);
    // The header has to be decoded first, since the next line picks the body table from the
    // msgType and elmnt just stored in `m`.
    unpackRows(img, kHdr, m, 0, SD_MNGMT_LEN, 0);
    unpackRows(img, sdMngmtFields(sdMngmtMember(&m->hdr)), m, 0, SD_MNGMT_LEN, 0);
}

// Cuts the image at SD_STS_HEAD_LEN and puts the action there. The rows of kSts are used whatever
// the header's msgType says.
void sdStsPack(const SdMngmt *m, S16 action, U8 out[SD_STS_FRAME_LEN])
{
    memset(out, 0, SD_STS_FRAME_LEN);
    packRows(m, kHdr, out, 0, SD_STS_HEAD_LEN, 0);
    packRows(m, kSts, out, 0, SD_STS_HEAD_LEN, 0);
    putBe(out + SD_STS_HEAD_LEN, static_cast<U16>(action), 2);
    // The shift of 4 makes room for the two octets of action plus two that stay zero from the
    // memset.
    packRows(m, kSts, out, SD_STS_HEAD_LEN, SD_MNGMT_LEN, 4);
}

void sdStsUnpack(const U8 in[SD_STS_FRAME_LEN], SdMngmt *m, S16 *action)
{
    memset(m, 0, sizeof *m);
    // Rows below the cut are read in place and those from the cut on 4 octets later, the exact
    // reverse of sdStsPack; both must change together.
    unpackRows(in, kHdr, m, 0, SD_STS_HEAD_LEN, 0);
    unpackRows(in, kSts, m, 0, SD_STS_HEAD_LEN, 0);
    *action = static_cast<S16>(getBe(in + SD_STS_HEAD_LEN, 2));
    unpackRows(in, kSts, m, SD_STS_HEAD_LEN, SD_MNGMT_LEN, 4);
}

// The short header and the date of the packed indications.
static U32 pkHead(const SdMngmt *m, U8 *o, U8 msgType)
{
    const SdHdr &h = m->hdr;
    putBe(o, h.msgLen, 2);
    // The type comes from the caller, not from the header, so that it agrees with the date picked
    // below.
    o[2] = msgType;
    o[3] = h.version;
    // Two octets are sent, so only the low 16 bits of the sequence number survive the trip.
    putBe(o + 4, h.seqNmb, 2);
    o[6] = h.ent;
    o[7] = h.inst;
    putBe(o + 8, static_cast<U16>(h.elmnt), 2);
    putBe(o + 10, static_cast<U16>(h.elmntInst1), 2);
    putBe(o + 12, static_cast<U16>(h.elmntInst2), 2);
    putBe(o + 14, static_cast<U16>(h.elmntInst3), 2);
    const DateTime &d = msgType == SD_TUSTA ? m->t.usta.dt : m->t.trc.dt;
    const U8 dt[7] = {d.month, d.day, d.year, d.hour, d.min, d.sec, d.tenths};
    memcpy(o + 16, dt, 7);
    // The 16 header octets plus 7 of date, which is where the caller's own fields start.
    return 23;
}

static U32 unpkHead(const U8 *in, SdMngmt *m, U8 msgType)
{
    memset(m, 0, sizeof *m);
    SdHdr &h = m->hdr;
    h.msgLen = static_cast<U16>(getBe(in, 2));
    // The type octet at in[2] is not consulted; the caller must already know which indication it
    // holds.
    h.msgType = msgType;
    h.version = in[3];
    h.seqNmb = static_cast<U16>(getBe(in + 4, 2));
    h.ent = in[6];
    h.inst = in[7];
    h.elmnt = static_cast<S16>(getBe(in + 8, 2));
    h.elmntInst1 = static_cast<S16>(getBe(in + 10, 2));
    h.elmntInst2 = static_cast<S16>(getBe(in + 12, 2));
    h.elmntInst3 = static_cast<S16>(getBe(in + 14, 2));
    DateTime &d = msgType == SD_TUSTA ? m->t.usta.dt : m->t.trc.dt;
    d = {in[16], in[17], in[18], in[19], in[20], in[21], in[22], 0};
    return 23;
}

void sdUstaPkPack(const SdMngmt *m, U8 out[SD_USTA_PK_LEN])
{
    U32 n = pkHead(m, out, SD_TUSTA);
    // The eight parameter octets go out last first: evntParm[7] lands at 23 and evntParm[0] at 30,
    // with the event after them at 31.
    for (int i = 0; i < 8; i++)
        out[n + static_cast<U32>(i)] = m->t.usta.evntParm[7 - i];
    putBe(out + n + 8, m->t.usta.evnt, 2);
}

void sdUstaPkUnpack(const U8 in[SD_USTA_PK_LEN], SdMngmt *m)
{
    U32 n = unpkHead(in, m, SD_TUSTA);
    // Undoes the reversal of sdUstaPkPack, so the parameters return to their memory order.
    for (int i = 0; i < 8; i++)
        m->t.usta.evntParm[7 - i] = in[n + static_cast<U32>(i)];
    m->t.usta.evnt = static_cast<U16>(getBe(in + n + 8, 2));
}

void sdTrcPkPack(const SdMngmt *m, U8 out[SD_TRC_PK_LEN])
{
    U32 n = pkHead(m, out, SD_TTRC);
    putBe(out + n, m->t.trc.evnt, 2);
    out[n + 2] = m->t.trc.len;
    // All 16 octets are sent whatever `len` says, which keeps the frame at a fixed size.
    memcpy(out + n + 3, m->t.trc.evntParm, 16);
}

void sdTrcPkUnpack(const U8 in[SD_TRC_PK_LEN], SdMngmt *m)
{
    U32 n = unpkHead(in, m, SD_TTRC);
    m->t.trc.evnt = static_cast<U16>(getBe(in + n, 2));
    m->t.trc.len = in[n + 2];
    memcpy(m->t.trc.evntParm, in + n + 3, 16);
}

} // extern "C"
