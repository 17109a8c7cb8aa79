// callctl against the board ISUP's own service-interface codec: every request callctl packs is
// read by the board's request unpacker into the same values, and every indication the board's
// packers write is decoded by the retrieve into the same header and records; both variants of
// the compatibility pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "callctl/callctl.h"
#include "cc_body.h"
#include "isup/si_ind.h"
#include "isup/si_req.h"
#include "vxa_double.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace vd = vxa_double;

// A linear congruential generator whose sequence is fixed by the seed in `s`, so a failing case
// fails again with the same octets. Next returns bits 16 to 23 of the state, because the lowest
// bits of such a generator repeat after very few steps.
struct Rng {
    uint32_t s;
    uint8_t Next()
    {
        s = s * 1103515245u + 12345u;
        return static_cast<uint8_t>(s >> 16);
    }
};

// Every token present with a value; strings short, so that a dense body fits its request.
void FillRec(uint32_t id, uint8_t *p, Rng &g)
{
    // p[0] is the element's presence octet and t[0] that of each token. Tokens are found through
    // the offsets in the board's record table, whether the record lies in callctl's union or in
    // the board's PDU, so both must lay it out alike; the memcmp in ExpectSameBody rests on the
    // same condition.
    const SiRecDef &d = siRecDefs[id];
    p[0] = 1;
    for (uint32_t i = 0; i < d.nmbTkns; i++) {
        uint8_t *t = p + d.tkns[i].off;
        t[0] = 1;
        switch (d.tkns[i].kind) {
        case SI_TK_U8:
            reinterpret_cast<TknU8 *>(t)->val = g.Next();
            break;
        case SI_TK_U16:
            reinterpret_cast<TknU16 *>(t)->val = static_cast<U16>(g.Next() << 8 | g.Next());
            break;
        case SI_TK_U32:
            // Only the top and bottom octets get a value, as in 0xAB0000CD; the two between stay
            // zero.
            reinterpret_cast<TknU32 *>(t)->val = static_cast<U32>(g.Next()) << 24 | g.Next();
            break;
        case SI_TK_STR:
        case SI_TK_STRE:
            // A length of 0 to 3, so a string that is present but empty is among the cases. The
            // length sits at t[1] and the value starts at t[4] for both string kinds.
            t[1] = g.Next() % 4;
            for (int k = 0; k < t[1]; k++)
                t[4 + k] = g.Next();
            break;
        case SI_TK_EXT: {
            TknExt *e = reinterpret_cast<TknExt *>(t);
            e->type = g.Next();
            e->len = g.Next() % 4;
            for (int k = 0; k < e->len; k++)
                e->val[k] = g.Next();
            break;
        }
        }
    }
}

// Whether the entry is filled in this round: about a third of them, each in one of three rounds.
bool Filled(uint32_t i, uint32_t round) { return (i + round) % 3 == 0; }

// The size of the whole record, so a comparison over it takes in absent tokens and padding too.
// Both sides therefore have to be zeroed before they are filled.
size_t RecSize(uint32_t id) { return siRecDefs[id].size; }

// A callctl body's records in `base` against the board body's in `pb`, place by place: the same
// record types in the same order, the same octets; both members of every pair (the one that
// did not travel is zero on both sides).
void ExpectSameBody(const callctl::Body &cb, const SiBodyDef &bb, const uint8_t *base,
                    const uint8_t *pb)
{
    // A failed ASSERT leaves this helper, not the test that called it. Checking the counts first
    // keeps the loop from indexing past the board's entries.
    ASSERT_EQ(bb.nmbEnts, cb.n);
    for (uint32_t i = 0; i < cb.n; i++) {
        const callctl::Ent &e = cb.ents[i];
        const SiBodyEnt &be = bb.ents[i];
        SCOPED_TRACE("entry " + std::to_string(i));
        if (e.kind == callctl::kRec) {
            ASSERT_EQ(be.kind, SI_BE_REC);
            ASSERT_EQ(be.rec, e.rec);
            EXPECT_EQ(memcmp(base + e.off, pb + be.off, RecSize(e.rec)), 0);
            continue;
        }
        // Whatever is neither a record nor a parameter pair is taken for a message pair, and the
        // board's kind is then held to that choice.
        bool parm = e.kind == callctl::kParmPair;
        ASSERT_EQ(be.kind, parm ? SI_BE_PPAIR : SI_BE_MPAIR);
        uint32_t plain = parm ? SI_REC_ParmCompInfo : SI_REC_MsgCompInfo;
        uint32_t bic = parm ? SI_REC_BiccParmCompInfo : SI_REC_BiccMsgCompInfo;
        // The two tables name the members the other way round: callctl has the plain member at
        // `off` and the BICC one at `off2`, the board has BICC at `off` and plain at `off2`. Hence
        // the crossed offsets; pairing `off` with `off` would compare different record types.
        EXPECT_EQ(memcmp(base + e.off, pb + be.off2, RecSize(plain)), 0);
        EXPECT_EQ(memcmp(base + e.off2, pb + be.off, RecSize(bic)), 0);
    }
}

// Builds a board message holding the octets in the given order; the caller owns it and releases it
// with SPutMsg. The checks are EXPECT because gtest's ASSERT needs a function returning void.
Buffer *ToBuffer(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsgIdx(0, 0, &m, 0), ROK);
    if (!b.empty()) {
        EXPECT_EQ(SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m), ROK);
    }
    return m;
}

// Copies the octets out by index without consuming them, so the message is still the caller's to
// release.
Bytes FromBuffer(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes out(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&out[static_cast<size_t>(i)], m, i);
    return out;
}

// ---- requests

struct Req {
    // `evntType` picks the body for the connection status, facility, status and data events and is
    // 0 elsewhere. Send does not pass it for a data request: there callctl derives it from whether
    // passAlng is present.
    uint8_t event, evntType;
};

// The body callctl is expected to use, looked up apart from the sending call. The result is null
// for an event that is not a listed request and may be null for a connection status type, so the
// test asserts it before use.
const callctl::Body *CcReqBody(uint8_t event, uint8_t t)
{
    switch (event) {
    case ISUP_EV_CONREQ: return &callctl::kBodyIam;
    case ISUP_EV_CONRSP: return &callctl::kBodyAnswer;
    case ISUP_EV_CNSTREQ: return callctl::CnStReqBody(t);
    case ISUP_EV_RELREQ: return &callctl::kBodyRelease;
    case ISUP_EV_RELRSP: return &callctl::kBodyRelRsp;
    case ISUP_EV_DATREQ: return t == 0 ? &callctl::kBodyPassAlng : &callctl::kBodyUsr2Usr;
    case ISUP_EV_SUSPREQ:
    case ISUP_EV_RESMREQ: return &callctl::kBodySusRes;
    case ISUP_EV_FACREQ: return callctl::FacReqBody(t);
    case ISUP_EV_STAREQ: return callctl::StaReqBody(t);
    default: return nullptr;
    }
}

// Each event record keeps its extension elements at its own offset, and this serves requests and
// indications alike. The default covers both status events, so a new event with another record
// needs its own case, or the status offset would be used for it.
size_t ExtOffset(uint8_t event)
{
    switch (event) {
    case ISUP_EV_CONREQ: case ISUP_EV_CONRSP: case ISUP_EV_CONCFM: case ISUP_EV_CONIND:
        return offsetof(IsupConnectRec, extElmt);
    case ISUP_EV_CNSTREQ: case ISUP_EV_CNSTIND: return offsetof(IsupCnStRec, extElmt);
    case ISUP_EV_RELREQ: case ISUP_EV_RELRSP: case ISUP_EV_RELCFM: case ISUP_EV_RELIND:
        return offsetof(IsupReleaseRec, extElmt);
    case ISUP_EV_DATREQ: case ISUP_EV_DATIND: return offsetof(IsupDataRec, extElmt);
    case ISUP_EV_SUSPREQ: case ISUP_EV_RESMREQ: case ISUP_EV_SUSPIND: case ISUP_EV_RESMIND:
        return offsetof(IsupSuspResRec, extElmt);
    case ISUP_EV_FACREQ: case ISUP_EV_FACIND: return offsetof(IsupFacilityRec, extElmt);
    default: return offsetof(IsupStatusRec, extElmt);
    }
}

// The header values are fixed here and repeated as expectations in the test: spId 7, suInstId
// 0x1001, spInstId 0x2002, circuit 33, and 1 for the circuit selection and global flags. An event
// without a case returns 0xFFFF, which fails the caller's check for 0.
uint32_t Send(const Req &r, const IsupEvntUnion &u)
{
    switch (r.event) {
    case ISUP_EV_CONREQ: return ISUPSpiConnectReq(1, 7, 0x1001, 0x2002, 1, 33, &u.con, 0);
    case ISUP_EV_CONRSP: return ISUPSpiConnectResp(1, 7, 0x1001, 0x2002, 33, &u.con, 0);
    case ISUP_EV_CNSTREQ:
        return ISUPSpiConnectStatusReq(1, 7, 0x1001, 0x2002, 33, &u.cnSt, r.evntType, 0);
    case ISUP_EV_RELREQ: return ISUPSpiReleaseReq(1, 7, 0x1001, 0x2002, 33, &u.rel, 0);
    case ISUP_EV_RELRSP: return ISUPSpiReleaseResp(1, 7, 0x1001, 0x2002, 33, &u.rel, 0);
    case ISUP_EV_DATREQ: return ISUPSpiDataReq(1, 7, 0x1001, 0x2002, 33, &u.dat, 0);
    case ISUP_EV_SUSPREQ: return ISUPSpiSuspendReq(1, 7, 0x1001, 0x2002, 33, &u.susRes, 0);
    case ISUP_EV_RESMREQ: return ISUPSpiResumeReq(1, 7, 0x1001, 0x2002, 33, &u.susRes, 0);
    case ISUP_EV_FACREQ:
        return ISUPSpiFacilityReq(1, 7, 0x1001, 0x2002, 33, &u.fac, r.evntType, 0);
    case ISUP_EV_STAREQ:
        return ISUPSpiStatusReq(1, 7, 0x1001, 0x2002, 1, 33, r.evntType, &u.sta, 0);
    default: return 0xFFFF;
    }
}

// Lists the event and type pairs to send. The type ranges end at the last accepted value:
// connection status 18, facility 5, status 35. Connection status types for which callctl has no
// body are left out, since the test requires one for each entry.
std::vector<Req> Requests()
{
    std::vector<Req> v = {{ISUP_EV_CONREQ, 0}, {ISUP_EV_CONRSP, 0}, {ISUP_EV_RELREQ, 0},
                          {ISUP_EV_RELRSP, 0}, {ISUP_EV_DATREQ, 0}, {ISUP_EV_DATREQ, 1},
                          {ISUP_EV_SUSPREQ, 0}, {ISUP_EV_RESMREQ, 0}};
    for (uint8_t t = 0; t <= 18; t++)
        if (callctl::CnStReqBody(t) != nullptr)
            v.push_back({ISUP_EV_CNSTREQ, t});
    for (uint8_t t = 0; t <= 5; t++)
        v.push_back({ISUP_EV_FACREQ, t});
    for (uint8_t t = 0; t <= 35; t++)
        v.push_back({ISUP_EV_STAREQ, t});
    return v;
}

// Fills a callctl record, sends it, takes the octets from the framework double and hands them to
// the board's unpacker, then compares the two structures. Three rounds fill each entry of a body
// once, while the places around it are absent.
TEST(CallctlBoard, EveryRequestReadsBackOnTheBoard)
{
    for (const Req &r : Requests())
        for (Bool bicc = 0; bicc <= 1; bicc++)
            for (uint32_t round = 0; round < 3; round++) {
                SCOPED_TRACE("event " + std::to_string(r.event) + " type " +
                             std::to_string(r.evntType) + " bicc " + std::to_string(bicc) +
                             " round " + std::to_string(round));
                const callctl::Body *cb = CcReqBody(r.event, r.evntType);
                ASSERT_NE(cb, nullptr);
                static IsupEvntUnion u;
                memset(&u, 0, sizeof u);
                uint8_t *base = reinterpret_cast<uint8_t *>(&u);
                // The seed comes from the event, type and round, so a case's octets do not depend
                // on which cases ran before it.
                Rng g{r.event * 977u + r.evntType * 31u + round};
                for (uint32_t i = 0; i < cb->n; i++) {
                    const callctl::Ent &e = cb->ents[i];
                    // A data request goes out as type 0 only if passAlng is present. Without this,
                    // a round that skips the entry, such as round 1 for entry 0, would send type 1
                    // and be compared with the wrong body.
                    bool force = r.event == ISUP_EV_DATREQ && r.evntType == 0; // passAlng
                    if (!Filled(i, round) && !force)
                        continue;
                    // Just one member of a pair is filled, the one for the variant under test,
                    // because callctl refuses a request with both present.
                    if (e.kind == callctl::kRec)
                        FillRec(e.rec, base + e.off, g);
                    else if (e.kind == callctl::kParmPair)
                        FillRec(bicc ? SI_REC_BiccParmCompInfo : SI_REC_ParmCompInfo,
                                base + (bicc ? e.off2 : e.off), g);
                    else
                        FillRec(bicc ? SI_REC_BiccMsgCompInfo : SI_REC_MsgCompInfo,
                                base + (bicc ? e.off2 : e.off), g);
                }
                // One of the eight extension elements is filled, at index 0, 3 or 6 by round, so
                // an element that arrives in the wrong place shows up in the comparison of the
                // whole array.
                SiElementExt *ext = reinterpret_cast<SiElementExt *>(base + ExtOffset(r.event));
                FillRec(SI_REC_ElementExt, reinterpret_cast<uint8_t *>(&ext[round * 3 % 8]), g);
                vd::Reset();
                ASSERT_EQ(Send(r, u), 0u);
                ASSERT_EQ(vd::sent.size(), 1u);
                Bytes w = vd::Wire(vd::sent[0]);
                ASSERT_EQ(w[0], r.event);

                // The event code is the first octet on the wire but a separate argument of the
                // unpacker, so it is taken off here.
                Buffer *m = ToBuffer(Bytes(w.begin() + 1, w.end()));
                static SiAllPdus pdu;
                memset(&pdu, 0, sizeof pdu);
                SiReqHdr h{};
                U16 err = 0;
                Bool nc = 0;
                ASSERT_EQ(siUnpkReq(r.event, m, bicc, 1, &h, &pdu, &err, &nc), ROK) << err;
                // An empty remainder shows that callctl wrote no octets beyond those the board
                // reads. Starting from -1 keeps a length that was never filled in from passing as
                // 0.
                MsgLen left = -1;
                SFndLenMsg(m, &left);
                EXPECT_EQ(left, 0);
                SPutMsg(m);
                EXPECT_EQ(h.spId, 7);
                EXPECT_EQ(h.suInstId, 0x1001u);
                EXPECT_EQ(h.spInstId, 0x2002u);
                EXPECT_EQ(h.circuit, 33u);
                if (r.event == ISUP_EV_CONREQ) {
                    EXPECT_EQ(h.cirSelFlg, 1);
                }
                if (r.event == ISUP_EV_STAREQ) {
                    EXPECT_EQ(h.globalFlg, 1);
                }
                if (r.event == ISUP_EV_CNSTREQ || r.event == ISUP_EV_FACREQ ||
                    r.event == ISUP_EV_STAREQ || r.event == ISUP_EV_DATREQ) {
                    EXPECT_EQ(h.evntType, r.evntType);
                }

                // The board's body is chosen by the type it decoded, not by the one that was sent,
                // so a wrong type on the wire would lead to a wrong body.
                const SiBodyDef *bb = siReqBody(r.event, h.evntType);
                ASSERT_NE(bb, nullptr);
                // ExpectSameBody checks this as well, but its ASSERT would end only the helper;
                // here a mismatch ends the test.
                ASSERT_EQ(bb->nmbEnts, cb->n);
                ExpectSameBody(*cb, *bb, base, reinterpret_cast<const uint8_t *>(&pdu));
                EXPECT_EQ(memcmp(ext, pdu.extElmt, sizeof pdu.extElmt), 0);
            }
}

// Uses the longest raw length callctl accepts, 272, which is 0x0110 and so needs both octets of
// the length field.
TEST(CallctlBoard, RawRequestReadsBackOnTheBoard)
{
    IsupRawRec raw{};
    raw.length = 272;
    // As 7 is odd, the first 256 octets are all different, so a shifted or reversed copy cannot
    // match.
    for (int i = 0; i < 272; i++)
        raw.data[i] = static_cast<uint8_t>(i * 7);
    vd::Reset();
    ASSERT_EQ(ISUPSpiRawReq(1, 7, 0x1001, 0x2002, 1, 33, &raw, 5, 0), 0u);
    Bytes w = vd::Wire(vd::sent[0]);
    Buffer *m = ToBuffer(Bytes(w.begin() + 1, w.end()));
    static SiAllPdus pdu;
    memset(&pdu, 0, sizeof pdu);
    SiReqHdr h{};
    ASSERT_EQ(siUnpkReq(ISUP_EV_RAWREQ, m, 0, 1, &h, &pdu, nullptr, nullptr), ROK);
    SPutMsg(m);
    EXPECT_EQ(h.newState, 5);
    EXPECT_EQ(h.cirSelFlg, 1);
    EXPECT_EQ(pdu.m.rawPdu.length, 272);
    EXPECT_EQ(memcmp(pdu.m.rawPdu.data, raw.data, 272), 0);
}

// ---- indications

struct IndCase {
    // For a data indication `evntType` picks the body, yet the retrieved header is expected to
    // report 0; connection status, facility and status indications report it as it is.
    uint8_t event, evntType;
};

// The counterpart of CcReqBody. The typed lookups return references here, so each type yields some
// body and only an unlisted event gives null.
const callctl::Body *CcIndBody(uint8_t event, uint8_t t)
{
    switch (event) {
    case ISUP_EV_CONCFM: return &callctl::kBodyAnswer;
    case ISUP_EV_CONIND: return &callctl::kBodyIam;
    case ISUP_EV_DATIND: return t == 0 ? &callctl::kBodyPassAlng : &callctl::kBodyUsr2Usr;
    case ISUP_EV_RESMIND:
    case ISUP_EV_SUSPIND: return &callctl::kBodySusRes;
    case ISUP_EV_CNSTIND: return &callctl::CnStIndBody(t);
    case ISUP_EV_RELCFM: return &callctl::kBodyRelRsp;
    case ISUP_EV_RELIND: return &callctl::kBodyRelease;
    case ISUP_EV_FACIND: return &callctl::FacIndBody(t);
    case ISUP_EV_STAIND: return &callctl::StaIndBody(t);
    default: return nullptr;
    }
}

// The type ranges run further than those of the requests: connection status to 20, facility to 7
// and status to 46.
std::vector<IndCase> Indications()
{
    std::vector<IndCase> v = {{ISUP_EV_CONCFM, 0}, {ISUP_EV_CONIND, 0}, {ISUP_EV_DATIND, 0},
                              {ISUP_EV_DATIND, 1}, {ISUP_EV_RESMIND, 0}, {ISUP_EV_SUSPIND, 0},
                              {ISUP_EV_RELCFM, 0}, {ISUP_EV_RELIND, 0}};
    for (uint8_t t = 0; t <= 20; t++)
        v.push_back({ISUP_EV_CNSTIND, t});
    for (uint8_t t = 0; t <= 7; t++)
        v.push_back({ISUP_EV_FACIND, t});
    for (uint8_t t = 0; t <= 46; t++)
        v.push_back({ISUP_EV_STAIND, t});
    return v;
}

// Runs the other way: the board's PDU is filled and packed by the board's code, the octets are
// queued in the framework double, and callctl's retrieve has to rebuild the same records.
TEST(CallctlBoard, EveryIndicationTheBoardWritesDecodes)
{
    for (const IndCase &c : Indications())
        for (Bool bicc = 0; bicc <= 1; bicc++)
            for (uint32_t round = 0; round < 3; round++) {
                SCOPED_TRACE("event " + std::to_string(c.event) + " type " +
                             std::to_string(c.evntType) + " bicc " + std::to_string(bicc) +
                             " round " + std::to_string(round));
                const SiBodyDef *bb = siIndBody(c.event, c.evntType);
                ASSERT_NE(bb, nullptr);
                static SiAllPdus pdu;
                memset(&pdu, 0, sizeof pdu);
                uint8_t *pb = reinterpret_cast<uint8_t *>(&pdu);
                Rng g{c.event * 131u + c.evntType * 17u + round};
                for (uint32_t i = 0; i < bb->nmbEnts; i++) {
                    if (!Filled(i, round))
                        continue;
                    const SiBodyEnt &be = bb->ents[i];
                    // The offsets follow the board's table, where `off` is the BICC member and
                    // `off2` the plain one, the reverse of the request test.
                    if (be.kind == SI_BE_REC)
                        FillRec(be.rec, pb + be.off, g);
                    else if (be.kind == SI_BE_PPAIR)
                        FillRec(bicc ? SI_REC_BiccParmCompInfo : SI_REC_ParmCompInfo,
                                pb + (bicc ? be.off : be.off2), g);
                    else
                        FillRec(bicc ? SI_REC_BiccMsgCompInfo : SI_REC_MsgCompInfo,
                                pb + (bicc ? be.off : be.off2), g);
                }
                // Fills extension element 1, 6 or 3 in rounds 0, 1 and 2.
                FillRec(SI_REC_ElementExt,
                        reinterpret_cast<uint8_t *>(&pdu.extElmt[(round * 5 + 1) % 8]), g);
                SiReqHdr h{};
                h.spId = 3;
                h.suInstId = 0x0A0B0C0D;
                h.spInstId = 0x11;
                h.circuit = 77;
                h.evntType = c.evntType;
                // Set for each event, though only a status indication is expected to report it;
                // for the others the retrieved flag must be 0.
                h.globalFlg = 1;
                Buffer *m = nullptr;
                ASSERT_EQ(SGetMsgIdx(0, 0, &m, SS_BUF_DATA), ROK);
                U16 err = 0;
                // The body is packed before the fixed header, because the packers put their octets
                // in front of what the message already holds. The header thus ends up first, where
                // the retrieve reads it.
                ASSERT_EQ(siPkIndBodyAll(c.event, c.evntType, &pdu, bicc, m, &err), ROK) << err;
                ASSERT_EQ(siPkIndFixed(c.event, &h, m, &err), ROK) << err;
                Bytes content = FromBuffer(m);
                SPutMsg(m);
                // The packers do not write the event code, so it is put in front by hand.
                content.insert(content.begin(), c.event);

                vd::Reset();
                vd::Ind ind;
                ind.content = content;
                ind.board = 2;
                // Content of up to 1000 octets gets a start of 512 and longer content a start of
                // 0; the decoded result must be the same either way.
                ind.start = content.size() > 1000 ? 0 : 512;
                vd::inds.push_back(ind);
                static IsupEvntUnion u;
                IsupEvntHdr hdr;
                // `u` is static and still holds the previous case. It is deliberately not cleared,
                // so the comparison with a zeroed PDU also shows that the retrieve clears it.
                ASSERT_EQ(ISUPSpiRetrieveMessage(1, &u, &hdr, 0, 0), 0u);
                EXPECT_EQ(hdr.event, c.event);
                EXPECT_EQ(hdr.board, 2);
                EXPECT_EQ(hdr.suId, 3);
                EXPECT_EQ(hdr.suInstId, 0x0A0B0C0Du);
                EXPECT_EQ(hdr.spInstId, 0x11u);
                EXPECT_EQ(hdr.circuit, 77u);
                bool typed = c.event == ISUP_EV_CNSTIND || c.event == ISUP_EV_FACIND ||
                             c.event == ISUP_EV_STAIND;
                EXPECT_EQ(hdr.evntType, typed ? c.evntType : 0);
                EXPECT_EQ(hdr.globalFlag, c.event == ISUP_EV_STAIND ? 1 : 0);

                const callctl::Body *cb = CcIndBody(c.event, c.evntType);
                ASSERT_NE(cb, nullptr);
                ASSERT_EQ(cb->n, bb->nmbEnts);
                const uint8_t *base = reinterpret_cast<const uint8_t *>(&u);
                ExpectSameBody(*cb, *bb, base, pb);
                const SiElementExt *ext =
                    reinterpret_cast<const SiElementExt *>(base + ExtOffset(c.event));
                EXPECT_EQ(memcmp(ext, pdu.extElmt, sizeof pdu.extElmt), 0);
            }
}

// Covers the events that have no body table: a bind confirm yields a header, a raw indication its
// data, and a congestion indication is answered inside the retrieve and hidden from the
// application.
TEST(CallctlBoard, BindConfirmRawAndCongestionFromTheBoard)
{
    struct {
        uint8_t event;
        uint32_t want;
    } cases[] = {{ISUP_EV_BNDCFM, 0}, {ISUP_EV_RAWIND, 0}, {ISUP_EV_CONGIND, ISUP_NO_MSG}};
    for (auto &c : cases) {
        static SiAllPdus pdu;
        memset(&pdu, 0, sizeof pdu);
        // The raw data is filled for each event, but it is compared only for the raw indication.
        pdu.m.rawPdu.length = 272;
        for (int i = 0; i < 272; i++)
            pdu.m.rawPdu.data[i] = static_cast<uint8_t>(i ^ 0x5A);
        SiReqHdr h{};
        h.spId = 3;
        h.suInstId = 9;
        h.spInstId = 4;
        h.circuit = 8;
        h.evntType = 2; // the congestion level
        Buffer *m = nullptr;
        ASSERT_EQ(SGetMsgIdx(0, 0, &m, SS_BUF_DATA), ROK);
        U16 err = 0;
        ASSERT_EQ(siPkIndBodyAll(c.event, 0, &pdu, 0, m, &err), ROK);
        ASSERT_EQ(siPkIndFixed(c.event, &h, m, &err), ROK);
        Bytes content = FromBuffer(m);
        SPutMsg(m);
        content.insert(content.begin(), c.event);
        vd::Reset();
        vd::Ind ind;
        ind.content = content;
        vd::inds.push_back(ind);
        static IsupEvntUnion u;
        IsupEvntHdr hdr;
        ASSERT_EQ(ISUPSpiRetrieveMessage(1, &u, &hdr, 0, 0), c.want) << int(c.event);
        if (c.event == ISUP_EV_CONGIND) {
            // The first command is the retrieve and the second the acknowledgement, whose size1
            // carries the level, 2, packed from `evntType`. The header is not examined, since the
            // application got no message.
            ASSERT_EQ(vd::sent.size(), 2u);
            EXPECT_EQ(vd::sent[1].block.size1, 2u);
            continue;
        }
        EXPECT_EQ(hdr.suId, 3);
        if (c.event == ISUP_EV_RAWIND) {
            EXPECT_EQ(hdr.circuit, 8u);
            EXPECT_EQ(u.raw.length, 272);
            EXPECT_EQ(memcmp(u.raw.data, pdu.m.rawPdu.data, 272), 0);
        }
    }
}

} // namespace
