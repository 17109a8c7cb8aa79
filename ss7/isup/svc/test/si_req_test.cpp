// Requests after their event octet: fixed fields, bodies by event and type, the compatibility
// pairs by variant, extension elements, the raw message, and every body packed by the host side
// and unpacked by the layer's reader to the same structure and the same octets again.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "isup/si_req.h"

namespace {

using Bytes = std::vector<U8>;

// room in front for packing into an empty buffer, else the content from the array's start
Buffer *make(const Bytes &b)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, b.empty() ? SS_BUF_DATA : 0) != ROK)
        return nullptr;
    if (!b.empty())
        SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m);
    return m;
}

Bytes content(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes b(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&b[static_cast<size_t>(i)], m, i);
    return b;
}

SiAllPdus pdu0, pdu1; // large: kept out of the test's stack

Bytes pk(U8 event, const SiReqHdr &h, const SiAllPdus &p, Bool bicc)
{
    Buffer *m = make({});
    EXPECT_EQ(siPkReq(event, &h, &p, bicc, m), ROK);
    Bytes b = content(m);
    SPutMsg(m);
    return b;
}

struct Unpacked {
    S16 r;
    U16 err;
    Bool notCfg;
    SiReqHdr h;
    size_t left;
};

Unpacked unpk(U8 event, const Bytes &b, Bool bicc, Bool ext, SiAllPdus &p)
{
    Unpacked u{};
    Buffer *m = make(b);
    memset(&p, 0, sizeof p);
    u.r = siUnpkReq(event, m, bicc, ext, &u.h, &p, &u.err, &u.notCfg);
    u.left = content(m).size();
    SPutMsg(m);
    return u;
}

SiReqHdr hdr(U8 evntType = 0)
{
    SiReqHdr h{};
    h.spId = 0x0102;
    h.suInstId = 0x03040506;
    h.spInstId = 0x0708090A;
    h.cirSelFlg = 1;
    h.circuit = 0x0B0C0D0E;
    h.evntType = evntType;
    h.globalFlg = 1;
    return h;
}

// Every record of a body present (both members of each pair) with patterned tokens.
void fill(const SiBodyDef *d, SiAllPdus &p, U8 seed)
{
    U8 *base = reinterpret_cast<U8 *>(&p);
    for (U32 i = 0; i < d->nmbEnts; i++) {
        const SiBodyEnt &e = d->ents[i];
        struct {
            U32 rec, off;
        } mem[2] = {{e.rec, e.off}, {0, 0}};
        U32 n = 1;
        if (e.kind == SI_BE_PPAIR)
            mem[0] = {SI_REC_BiccParmCompInfo, e.off}, mem[1] = {SI_REC_ParmCompInfo, e.off2},
            n = 2;
        if (e.kind == SI_BE_MPAIR)
            mem[0] = {SI_REC_BiccMsgCompInfo, e.off}, mem[1] = {SI_REC_MsgCompInfo, e.off2}, n = 2;
        for (U32 k = 0; k < n; k++) {
            const SiRecDef &rd = siRecDefs[mem[k].rec];
            U8 *r = base + mem[k].off;
            r[0] = 1;
            for (U32 t = 0; t < rd.nmbTkns; t++) {
                U8 *tk = r + rd.tkns[t].off;
                tk[0] = (t + seed) % 4 == 3 ? 0 : 1;
                for (U32 j = 1; j < 12; j++)
                    tk[j] = static_cast<U8>(seed + i + t + j);
                if (rd.tkns[t].kind == SI_TK_STR || rd.tkns[t].kind == SI_TK_STRE)
                    tk[1] = static_cast<U8>(1 + (t + i) % 7);
                if (rd.tkns[t].kind == SI_TK_EXT)
                    tk[2] = 3;
            }
        }
    }
}

TEST(SiReq, ConnectEndingAfterTheCircuitFailsAtTheFirstRecord)
{
    Bytes fixed = {0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0, 0, 7};
    Unpacked u = unpk(SI_UI_CONREQ, fixed, 0, 0, pdu0);
    EXPECT_EQ(u.r, ROKDNA);
    EXPECT_EQ(u.err, 1176);
    EXPECT_EQ(u.h.circuit, 7u);
    EXPECT_EQ(u.h.cirSelFlg, 1);
    // each fixed field in turn
    for (size_t cut = 0; cut < 5; cut++) {
        static const size_t lens[] = {1, 3, 7, 10, 12};
        Bytes part(fixed.begin(), fixed.begin() + static_cast<long>(lens[cut]));
        Unpacked c = unpk(SI_UI_CONREQ, part, 0, 0, pdu0);
        EXPECT_EQ(c.err, 1171 + cut) << cut;
    }
}

TEST(SiReq, AllAbsentConnectIsSixtySixOctetsAndEightExtensionElements)
{
    memset(&pdu0, 0, sizeof pdu0);
    SiReqHdr h = hdr();
    Bytes b = pk(SI_UI_CONREQ, h, pdu0, 0);
    ASSERT_EQ(b.size(), 15u + 66 + 8);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 15),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 11, 12, 13, 14}));
    EXPECT_EQ(Bytes(b.begin() + 15, b.end()), Bytes(74, 0));
    Unpacked u = unpk(SI_UI_CONREQ, b, 0, 0, pdu1);
    EXPECT_EQ(u.r, ROK);
    EXPECT_EQ(u.left, 0u);
    // the end marker never travels and is left absent
    EXPECT_EQ(pdu1.m.initAddress.endOp.eh.pres, 0);
}

TEST(SiReq, CompatibilityPairTravelsByVariant)
{
    for (Bool bicc : {0, 1}) {
        SCOPED_TRACE(int(bicc));
        memset(&pdu0, 0, sizeof pdu0);
        pdu0.m.release.biccParmCom.eh.pres = 1;
        pdu0.m.release.parmCom.eh.pres = 1;
        pdu0.m.release.parmCom.upgrPar1 = {1, 0x11, 0};
        pdu0.m.release.biccParmCom.upgrPar1 = {1, 0x22, 0};
        Bytes b = pk(SI_UI_RELREQ, hdr(), pdu0, bicc);
        // 14 fixed octets, 11 absent records, then the pair's present member
        size_t at = 14 + 11;
        ASSERT_GT(b.size(), at + 3);
        EXPECT_EQ(b[at], 1);
        EXPECT_EQ(b[at + 1], 1);
        EXPECT_EQ(b[at + 2], bicc ? 0x22 : 0x11);
        size_t recLen = bicc ? 1 + 2 + 26 : 1 + 2 + 20;
        EXPECT_EQ(b.size(), 14u + 19 + recLen - 1 + 8);
        Unpacked u = unpk(SI_UI_RELREQ, b, bicc, 0, pdu1);
        ASSERT_EQ(u.r, ROK);
        EXPECT_EQ(pdu1.m.release.biccParmCom.eh.pres, bicc ? 1 : 0);
        EXPECT_EQ(pdu1.m.release.parmCom.eh.pres, bicc ? 0 : 1);
        // a pair failing reports its own member's number in the connect request
        memset(&pdu0, 0, sizeof pdu0);
        Bytes c = pk(SI_UI_CONREQ, hdr(), pdu0, bicc);
        c.resize(15 + 28);
        EXPECT_EQ(unpk(SI_UI_CONREQ, c, bicc, 0, pdu1).err, bicc ? 1207 : 1211);
    }
}

TEST(SiReq, BodyOrdersThatDifferFromTheStructures)
{
    // connect response: the pair after connReq
    memset(&pdu0, 0, sizeof pdu0);
    pdu0.m.answer.parmCom.eh.pres = 1;
    Bytes a = pk(SI_UI_CONRSP, hdr(), pdu0, 0);
    EXPECT_EQ(a[14 + 23], 1); // after 23 records, bckCalInd .. connReq
    // FAA: callRef before usr2UsrInd; FAR the reverse
    for (U8 ev : {1, 5}) {
        memset(&pdu0, 0, sizeof pdu0);
        pdu0.m.facilReq.callRef.eh.pres = 7;
        Bytes f = pk(SI_UI_FACREQ, hdr(ev), pdu0, 0);
        EXPECT_EQ(f[15 + (ev == 5 ? 3 : 4)], 7) << int(ev);
    }
    // data: evntType 0 the pass-along record, else accTrans, callRef, usr2UsrInfo
    memset(&pdu0, 0, sizeof pdu0);
    pdu0.m.usr2Usr.callRef.eh.pres = 9;
    Bytes d = pk(SI_UI_DATREQ, hdr(1), pdu0, 0);
    EXPECT_EQ(d.size(), 15u + 1 + 3 + 1 + 8);
    EXPECT_EQ(d[15 + 1], 9);
    EXPECT_EQ(pk(SI_UI_DATREQ, hdr(0), pdu0, 0).size(), 15u + 1 + 8);
}

TEST(SiReq, ConnectionStatusTypesWithoutRecords)
{
    memset(&pdu0, 0, sizeof pdu0);
    for (U8 t : {9, 13, 15, 16, 17, 20, 19, 200}) {
        Bytes b = pk(SI_UI_CNSTREQ, hdr(t), pdu0, 0);
        EXPECT_EQ(b.size(), 15u + 8) << int(t);
        Unpacked u = unpk(SI_UI_CNSTREQ, b, 0, 0, pdu1);
        EXPECT_EQ(u.r, ROK);
        EXPECT_EQ(u.h.evntType, t);
    }
    // the type itself missing
    Bytes b = pk(SI_UI_CNSTREQ, hdr(9), pdu0, 0);
    b.resize(14);
    EXPECT_EQ(unpk(SI_UI_CNSTREQ, b, 0, 0, pdu1).err, 215);
}

TEST(SiReq, ExtensionElementRefusedUnlessConfiguredExceptInSuspend)
{
    memset(&pdu0, 0, sizeof pdu0);
    pdu0.extElmt[2].eh.pres = 1;
    pdu0.extElmt[2].tknExt = {1, 0xC0, 1, 0, {0x55}};
    Bytes rel = pk(SI_UI_RELREQ, hdr(), pdu0, 0);
    Unpacked u = unpk(SI_UI_RELREQ, rel, 0, 0, pdu1);
    EXPECT_EQ(u.r, RFAILED);
    EXPECT_EQ(u.err, 1561);
    EXPECT_EQ(u.notCfg, 1);
    u = unpk(SI_UI_RELREQ, rel, 0, 1, pdu1);
    EXPECT_EQ(u.r, ROK);
    EXPECT_EQ(pdu1.extElmt[2].tknExt.val[0], 0x55);
    Bytes susp = pk(SI_UI_SUSPREQ, hdr(), pdu0, 0);
    u = unpk(SI_UI_SUSPREQ, susp, 0, 0, pdu1);
    EXPECT_EQ(u.r, ROK);
    EXPECT_EQ(pdu1.extElmt[2].eh.pres, 1);
    // an extension element cut short
    rel.pop_back();
    EXPECT_EQ(unpk(SI_UI_RELREQ, rel, 0, 1, pdu1).err, 1553);
}

TEST(SiReq, RawMessage)
{
    memset(&pdu0, 0, sizeof pdu0);
    SiReqHdr h = hdr();
    h.newState = 4;
    Bytes b = pk(SI_UI_RAWREQ, h, pdu0, 0);
    EXPECT_EQ(b.size(), 15u + 2 + 1); // the length and newState only
    Unpacked u = unpk(SI_UI_RAWREQ, b, 0, 0, pdu1);
    EXPECT_EQ(u.r, ROK);
    EXPECT_EQ(u.h.newState, 4);
    pdu0.m.rawPdu.length = 3;
    pdu0.m.rawPdu.data[0] = 1, pdu0.m.rawPdu.data[2] = 3;
    b = pk(SI_UI_RAWREQ, h, pdu0, 0);
    EXPECT_EQ(Bytes(b.begin() + 15, b.end()), (Bytes{0, 3, 1, 0, 3, 4}));
    // longer than the field: refused, nothing stored beyond it
    Bytes big(b.begin(), b.begin() + 15);
    big.push_back(0x01);
    big.push_back(0x11); // 273
    big.resize(big.size() + 273 + 1, 0xAB);
    u = unpk(SI_UI_RAWREQ, big, 0, 0, pdu1);
    EXPECT_EQ(u.r, RFAILED);
    EXPECT_EQ(u.err, SI_ERR_RAW_LEN);
    Bytes cut(b.begin(), b.end() - 2);
    EXPECT_EQ(unpk(SI_UI_RAWREQ, cut, 0, 0, pdu1).err, SI_ERR_RAW_DATA);
}

// Every request body, every record present: packed, unpacked and packed again to the same
// octets, in a BICC and a non-BICC variant.
TEST(SiReq, EveryBodyRoundTrips)
{
    struct Case {
        U8 event;
        std::vector<U8> types;
    } cases[] = {
        {SI_UI_CONREQ, {0}},  {SI_UI_CONRSP, {0}}, {SI_UI_DATREQ, {0, 1}}, {SI_UI_RESMREQ, {0}},
        {SI_UI_SUSPREQ, {0}}, {SI_UI_RELREQ, {0}}, {SI_UI_RELRSP, {0}},
        {SI_UI_CNSTREQ, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 18}},
        {SI_UI_FACREQ, {0, 1, 2, 3, 4, 5, 6}},
        {SI_UI_STATREQ, {4, 7, 9, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 20}},
    };
    for (const Case &c : cases)
        for (U8 t : c.types)
            for (Bool bicc : {0, 1}) {
                SCOPED_TRACE(testing::Message()
                             << int(c.event) << "/" << int(t) << "/" << int(bicc));
                const SiBodyDef *d = siReqBody(c.event, t);
                ASSERT_NE(d, nullptr);
                memset(&pdu0, 0, sizeof pdu0);
                fill(d, pdu0, static_cast<U8>(c.event + t));
                pdu0.extElmt[7].eh.pres = 1;
                pdu0.extElmt[7].tknExt = {1, 0xE0, 2, 0, {1, 2}};
                SiReqHdr h = hdr(t);
                Bytes b = pk(c.event, h, pdu0, bicc);
                Unpacked u = unpk(c.event, b, bicc, 1, pdu1);
                ASSERT_EQ(u.r, ROK) << u.err;
                EXPECT_EQ(u.left, 0u);
                EXPECT_EQ(u.h.spId, h.spId);
                EXPECT_EQ(u.h.circuit, h.circuit);
                EXPECT_EQ(pk(c.event, u.h, pdu1, bicc), b);
                // cut anywhere in the body: a failure, never a whole request
                for (size_t k = 1; k < b.size(); k += 7) {
                    Bytes cut(b.begin(), b.end() - static_cast<long>(k));
                    Unpacked f = unpk(c.event, cut, bicc, 1, pdu1);
                    EXPECT_NE(f.r, ROK);
                    EXPECT_NE(f.err, 0);
                }
            }
}

}  // namespace
