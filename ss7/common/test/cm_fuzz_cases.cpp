/*
 * Runs one fuzz input through a table of unpackers and counts the calls whose outcome breaks a
 * rule. The first octet of the input chooses the room below the content, and the rest becomes the
 * body of a fresh message for each entry. Small wrappers give the unpackers a common signature and
 * supply the local storage they write to. Each entry also states the shortest body that may unpack
 * and who frees the message; both must be right, or the run reports false faults, leaks or frees
 * twice.
 */
#include "cm_fuzz_cases.h"

#include "ss7/cm_gen.h"
#include "ss7/cm_ss7.h"
#include "ss7/sht.h"
#include "ss7/snt.h"

#include <string.h>

namespace ss7fuzz {

namespace {

// The unpacker is a template argument, so each use makes a separate plain function that fits
// Case::run. The decoded value is dropped; only the result code matters.
template <typename T, S16 (*F)(T *, Buffer *)>
S16 rec(Buffer *m)
{
    T t;
    memset(&t, 0, sizeof t);
    return F(&t, m);
}

// usrId is a pointer that the unpacker writes through, so rec would not do: its zeroed structure
// would hold null. The pointer must be set after the memset.
S16 bndCfg(Buffer *m)
{
    Txt usr[2] = {'u', 0};
    BndCfg b;
    memset(&b, 0, sizeof b);
    b.usrId = usr;
    return cmUnpkBndCfg(&b, m);
}

// The last member points at part, which gives the unpacked part number somewhere to go.
S16 sysId(Buffer *m)
{
    Txt part[CM_SYSID_PTNMB_LEN];
    SystemId s = {0, 0, 0, 0, part};
    return cmUnpkSystemId(&s, m);
}

S16 tknBuf(Buffer *m)
{
    TknBuf t = {};
    S16 r = cmUnpkTknBuf(&t, m);
    // val can own a message of its own. It starts as null and is released whatever the result, so
    // a failure after it was filled does not leak.
    if (t.val != nullptr)
        SPutMsg(t.val);
    return r;
}

S16 ptr(Buffer *m)
{
    U32 v;
    return cmUnpkPtr(&v, m);
}

S16 mask(Buffer *m)
{
    U8 v[CM_ADDRMASK_LEN];
    return cmUnpkAddrMask(v, m);
}

// SNT handlers take the user data they are given.
S16 fBndReq(Pst *, SuId, SpId, SrvInfo) { return ROK; }
S16 fUbndReq(Pst *, SpId) { return ROK; }
// Frees the user data because the handler owns it once called; without this, each successful
// unpack would leak a message.
S16 fUDatReq(Pst *, SpId, Dpc, Dpc, SrvInfo, LnkSel, Priority, Buffer *m) { return SPutMsg(m); }
S16 fStaReq(Pst *, SpId, Dpc) { return ROK; }
S16 fFlcReq(Pst *, SpId, Action) { return ROK; }
S16 fBndCfm(Pst *, SuId, U8) { return ROK; }
S16 fUDatInd(Pst *, SuId, Dpc, Dpc, SrvInfo, LnkSel, Buffer *m) { return SPutMsg(m); }
S16 fFlcInd(Pst *, SuId, Action) { return ROK; }
S16 fStaInd(Pst *, SuId, Dpc, Dpc, Status, Priority) { return ROK; }
S16 fStaCfm(Pst *, SuId, Dpc, Status, Priority) { return ROK; }

S16 fShtReq(Pst *, ShtCntrlReqEvnt *) { return ROK; }
S16 fShtCfm(Pst *, ShtCntrlCfmEvnt *) { return ROK; }

// Static storage, so it starts zeroed. The wrappers below share it, each tying one unpacker to its
// handler.
Pst gPst;
S16 hReq(Buffer *m) { return cmUnpkMiShtCntrlReq(fShtReq, &gPst, m); }
S16 hCfm(Buffer *m) { return cmUnpkMiShtCntrlCfm(fShtCfm, &gPst, m); }
S16 sBndReq(Buffer *m) { return cmUnpkSntBndReq(fBndReq, &gPst, m); }
S16 sUbndReq(Buffer *m) { return cmUnpkSntUbndReq(fUbndReq, &gPst, m); }
S16 sUDatReq(Buffer *m) { return cmUnpkSntUDatReq(fUDatReq, &gPst, m); }
S16 sStaReq(Buffer *m) { return cmUnpkSntStaReq(fStaReq, &gPst, m); }
S16 sFlcReq(Buffer *m) { return cmUnpkSntFlcReq(fFlcReq, &gPst, m); }
S16 sBndCfm(Buffer *m) { return cmUnpkSntBndCfm(fBndCfm, &gPst, m); }
S16 sUDatInd(Buffer *m) { return cmUnpkSntUDatInd(fUDatInd, &gPst, m); }
S16 sFlcInd(Buffer *m) { return cmUnpkSntFlcInd(fFlcInd, &gPst, m); }
S16 sStaInd(Buffer *m) { return cmUnpkSntStaInd(fStaInd, &gPst, m); }
S16 sStaCfm(Buffer *m) { return cmUnpkSntStaCfm(fStaCfm, &gPst, m); }

struct Case {
    // May return ROK, RFAILED or ROKDNA; runAll counts any other code as bad.
    S16 (*run)(Buffer *);
    int minLen;    // no input shorter than this may unpack
    bool consumes; // the unpacker frees the Buffer itself
};

// minLen is a floor and not an exact size: the first entry may fail at any length, but ROK on 13
// octets counts as bad. Set consumes wrongly and the message is either leaked or freed twice.
const Case kCases[] = {
    {rec<Pst, cmUnpkPst>, 14, false},
    {rec<EntityId, cmUnpkEntityId>, 4, false},
    {rec<ElmntId, cmUnpkElmntId>, 8, false},
    {rec<MemoryId, cmUnpkMemoryId>, 4, false},
    {rec<Header, cmUnpkHeader>, 29, false},
    {rec<TmrCfg, cmUnpkTmrCfg>, 3, false},
    {rec<DateTime, cmUnpkDateTime>, 7, false},
    {rec<Duration, cmUnpkDuration>, 5, false},
    {rec<CmStatus, cmUnpkCmStatus>, 4, false},
    {rec<CmAlarm, cmUnpkCmAlarm>, 13, false},
    {rec<SmCfg, cmUnpkSmCfg>, 7, false},
    {bndCfg, 12, false},
    {sysId, 9, false},
    {rec<ElmtHdr, cmUnpkElmtHdr>, 1, false},
    {rec<TknU8, cmUnpkTknU8>, 1, false},
    {rec<TknS8, cmUnpkTknS8>, 1, false},
    {rec<TknU16, cmUnpkTknU16>, 1, false},
    {rec<TknU32, cmUnpkTknU32>, 1, false},
    {rec<TknS32, cmUnpkTknS32>, 1, false},
    {rec<TknStr4, cmUnpkTknStr4>, 1, false},
    {rec<TknStr12, cmUnpkTknStr12>, 1, false},
    {rec<TknStrS, cmUnpkTknStrS>, 1, false},
    {rec<TknStr32, cmUnpkTknStr32>, 1, false},
    {rec<TknStrM, cmUnpkTknStrM>, 1, false},
    {rec<TknStr64, cmUnpkTknStr64>, 1, false},
    {rec<TknStr132, cmUnpkTknStr132>, 1, false},
    {rec<TknStr, cmUnpkTknStr>, 1, false},
    {rec<TknStr256, cmUnpkTknStr256>, 1, false},
    {rec<TknStrE, cmUnpkTknStrE>, 1, false},
    {rec<TknOid, cmUnpkTknOid>, 1, false},
    {tknBuf, 1, false},
    {rec<Addrs, cmUnpkAddrs>, 1, false},
    {rec<ShrtAddrs, cmUnpkShrtAddrs>, 1, false},
    {rec<ProtAddr, cmUnpkProtAddr>, 4, false},
    {rec<ProtAddrTbl, cmUnpkProtAddrTbl>, 1, false},
    {mask, CM_ADDRMASK_LEN, false},
    {ptr, 4, false},
    {rec<StOctet, cmUnpkStOctet>, 1, false},
    {rec<StStr, cmUnpkStStr>, 2, false},
    {rec<LngAddrs, cmUnpkLngAddr>, 1, false},
    {rec<SpIns, cmUnpkSpIns>, 1, false},
    {rec<SpIsni, cmUnpkSpIsni>, 1, false},
    {rec<GlbTi, cmUnpkGlbTi>, 2, false},
    {rec<SpAddr, cmUnpkSpAddr>, 3, false},
    {rec<CmSS7SteMgmt, cmUnpkSteMgmt>, 2, false},
    {sBndReq, 5, true},
    {sUbndReq, 2, true},
    {sUDatReq, 13, true},
    {sStaReq, 6, true},
    {sFlcReq, 4, true},
    {sBndCfm, 4, true},
    {sUDatInd, 12, true},
    {sFlcInd, 4, true},
    {sStaInd, 13, true},
    {sStaCfm, 10, true},
    {hReq, 12, true},
    {hCfm, 8, true},
};

} // namespace

Outcome runAll(const uint8_t *data, size_t size)
{
    Outcome o = {0, 0};
    // The first octet is needed to choose the room, so an empty input runs nothing.
    if (size == 0)
        return o;
    // room below the content: sometimes none, so that nothing below `start` is there to read
    U16 room = static_cast<U16>(data[0] % 2 == 0 ? 0 : data[0] * 4);
    // An odd first octet gives four times its value as room: 3 gives 12 and 255 gives 1020. With
    // an input of one octet the body is empty, and the unpackers still run.
    const U8 *body = data + 1;
    // The limit is applied while the value is still a size_t, so a huge input cannot wrap in the
    // narrower type.
    MsgLen len = static_cast<MsgLen>(size - 1 > 1500 ? 1500 : size - 1);
    for (const Case &c : kCases) {
        Buffer *m;
        // Without a message there is nothing to test, so the counts reached so far are returned.
        if (SGetMsgIdx(0, 0, &m, room) != ROK)
            return o;
        // A body that cannot be added is skipped and not counted as a run, but the message still
        // has to be freed.
        if (SAddPstMsgMult(body, len, m) != ROK) {
            SPutMsg(m);
            continue;
        }
        S16 r = c.run(m);
        o.runs++;
        if (r != ROK && r != RFAILED && r != ROKDNA)
            o.bad++;
        if (r == ROK && len < c.minLen)
            o.bad++;
        // Only a message that was not consumed may be looked at after the run; the others are
        // already freed, on failure as well as on success.
        if (!c.consumes) {
            // Unpacking moves the bounds of the content, and they must stay ordered and inside the
            // data area even when the unpacker fails.
            if (m->start < 0 || m->start > m->end || m->end > SS_BUF_DATA)
                o.bad++;
            SPutMsg(m);
        }
    }
    return o;
}

} // namespace ss7fuzz
