// callctl over a scripted framework: what each request puts on the wire, the refusals, the
// retrieve of indications and the remaining exports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apidump/apidump.h"
#include "callctl/callctl.h"
#include "vxa_double.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace vd = vxa_double;

// Distinct nonzero values, so that the context and caller words can be told apart from zeros and
// from each other in the command block.
constexpr uint32_t kCtx = 7;
constexpr uint16_t kCaller = 0x1234;

// The double keeps sent commands, queued indications, reported errors and the next result in
// shared variables, so each test starts by resetting them. LastWire needs at least one sent
// command, because back() on an empty vector is undefined.
class CallctlTest : public ::testing::Test {
protected:
    void SetUp() override { vd::Reset(); }
    Bytes LastWire() { return vd::Wire(vd::sent.back()); }
};

// A token needs both its presence and its value; with `pres` left at 0 it would travel as a single
// zero, whatever `val` holds.
void Tkn(TknU8 *t, uint8_t v)
{
    t->pres = 1;
    t->val = v;
}

// The header of a request after its event code: spId 1, suInstId 2, spInstId 3, circuit 4.
const Bytes kPlainHdr = {0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};

// Joins the parts in order, so an expected message can be written field by field. In such a list
// {95} is one octet of value 95, whereas Zeros(19) is nineteen octets.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The parentheses matter: with braces this would be a list of two octets, n and 0.
Bytes Zeros(size_t n) { return Bytes(n, 0); }

// An absent element costs one zero octet however many tokens it has, so an empty record shows how
// many places its body has. The release response is 1 event octet, 14 of header, 1 place and 8
// extensions, 24 in all.
TEST_F(CallctlTest, AbsentParametersPackOneZeroEachAndEightExtensionZeros)
{
    IsupReleaseRec rel{};
    ASSERT_EQ(ISUPSpiReleaseResp(kCtx, 1, 2, 3, 4, &rel, kCaller), 0u);
    ASSERT_EQ(vd::sent.size(), 1u);
    const DispCmdBlock &b = vd::sent[0].block;
    EXPECT_EQ(b.command, VXA_ISUP_SEND);
    EXPECT_EQ(b.context, kCtx);
    EXPECT_EQ(b.size1, 1612u);
    EXPECT_EQ(b.caller, kCaller);
    EXPECT_EQ(b.service, VXA_SVC_ISUP);
    EXPECT_EQ(LastWire(), Cat({{95}, kPlainHdr, Zeros(1), Zeros(8)}));
    // the buffer holds data[start..512), the reserved octets zero
    IsupCmdBuffer cb;
    // Requests end at 512 whatever their length, so this 24-octet one begins at 488.
    memcpy(&cb, vd::sent[0].buffer.data(), sizeof cb);
    EXPECT_EQ(cb.end, 512);
    EXPECT_EQ(Bytes(cb.reserved, cb.reserved + 8), Zeros(8));

    // a release: nineteen places, one of them the pair
    ASSERT_EQ(ISUPSpiReleaseReq(kCtx, 1, 2, 3, 4, &rel, kCaller), 0u);
    EXPECT_EQ(LastWire(), Cat({{92}, kPlainHdr, Zeros(19), Zeros(8)}));
    // a connect request: 66 places, cirSelFlg before the circuit
    IsupConnectRec con{};
    ASSERT_EQ(ISUPSpiConnectReq(kCtx, 1, 2, 3, 9, 4, &con, kCaller), 0u);
    // The 9 is the circuit selection flag. It makes this header one octet longer than the plain
    // one, so the body starts at octet 16.
    EXPECT_EQ(LastWire(), Cat({{12, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 9, 0, 0, 0, 4}, Zeros(66),
                               Zeros(8)}));
}

// Presence has two levels: the element's `eh.pres`, then a presence octet for each token. Sixteen
// and 32-bit values travel high octet first, strings are reversed, and extension values keep their
// order.
TEST_F(CallctlTest, TokensTravelAsTheirKindSays)
{
    IsupReleaseRec rel{};
    rel.accTrans.eh.pres = 1; // a string: length, then the value last octet first
    rel.accTrans.infoElmts.pres = 1;
    rel.accTrans.infoElmts.len = 3;
    memcpy(rel.accTrans.infoElmts.val, "\x31\x32\x33", 3);
    rel.sigPointCode.eh.pres = 1; // a 32-bit token
    rel.sigPointCode.sigPointCode.pres = 1;
    rel.sigPointCode.sigPointCode.val = 0x01020304;
    rel.extElmt[0].eh.pres = 1; // an extension: type, length, value in order
    rel.extElmt[0].tknExt.pres = 1;
    rel.extElmt[0].tknExt.type = 5;
    rel.extElmt[0].tknExt.len = 2;
    rel.extElmt[0].tknExt.val[0] = 0xAA;
    rel.extElmt[0].tknExt.val[1] = 0xBB;
    ASSERT_EQ(ISUPSpiReleaseReq(kCtx, 1, 2, 3, 4, &rel, kCaller), 0u);
    // causeDgn .. cugIntCode absent, sigPointCode, accTrans, then the rest absent
    EXPECT_EQ(LastWire(), Cat({{92}, kPlainHdr, Zeros(6), {1, 1, 1, 2, 3, 4},
                               {1, 1, 3, 0x33, 0x32, 0x31}, Zeros(11),
                               {1, 1, 5, 2, 0xAA, 0xBB}, Zeros(7)}));

    IsupConnectRec con{};
    con.propDly.eh.pres = 1; // a 16-bit token
    con.propDly.delayVal.pres = 1;
    con.propDly.delayVal.val = 0x1234;
    ASSERT_EQ(ISUPSpiConnectReq(kCtx, 1, 2, 3, 0, 4, &con, kCaller), 0u);
    Bytes w = LastWire();
    // propDly is the 22nd place of the IAM
    ASSERT_GT(w.size(), 16u + 24u);
    EXPECT_EQ(Bytes(w.begin() + 16 + 21, w.begin() + 16 + 25), (Bytes{1, 1, 0x12, 0x34}));
}

// Two separate limits lead to the same code: the 512 octets of room for the whole message and the
// 136 octets of a string token. In both cases the refusal comes before anything is handed to the
// framework.
TEST_F(CallctlTest, RequestsBeyondTheirRoomOrWithOverlongTokensAreNotSent)
{
    // four 136-octet strings and a long one: more than 512 octets
    IsupConnectRec con{};
    // The two arrays run in parallel: strs[i] is the string inside the element whose header is
    // ehs[i].
    SiTknStr *strs[] = {&con.usr2UsrInfo.info, &con.accTrans.infoElmts, &con.netFac.netFac,
                        &con.netTransport.netTransport};
    ElmtHdr *ehs[] = {&con.usr2UsrInfo.eh, &con.accTrans.eh, &con.netFac.eh, &con.netTransport.eh};
    // Each such element takes at least 139 octets: two presence octets, a length and 136 of value.
    // Four come to 556 or more, which exceeds 512 before the header is counted.
    for (int i = 0; i < 4; i++) {
        ehs[i]->pres = 1;
        strs[i]->pres = 1;
        strs[i]->len = 136;
    }
    EXPECT_EQ(ISUPSpiConnectReq(kCtx, 1, 2, 3, 0, 4, &con, kCaller), ISUP_PACK_BOUND);
    EXPECT_TRUE(vd::sent.empty());
    // three fit
    ehs[3]->pres = 0;
    // Clearing the header alone drops the element, though its token still has `pres` and `len`
    // set. Three strings with the header, 63 zeros and the extensions take at least 504 octets.
    EXPECT_EQ(ISUPSpiConnectReq(kCtx, 1, 2, 3, 0, 4, &con, kCaller), 0u);
    EXPECT_EQ(vd::sent.size(), 1u);
    // a string length beyond its token
    IsupReleaseRec rel{};
    rel.accTrans.eh.pres = 1;
    rel.accTrans.infoElmts.pres = 1;
    // One more than a string token takes. The whole message would be well under 512 octets, so the
    // refusal can come only from the token's limit.
    rel.accTrans.infoElmts.len = 137;
    EXPECT_EQ(ISUPSpiReleaseReq(kCtx, 1, 2, 3, 4, &rel, kCaller), ISUP_PACK_BOUND);
    EXPECT_EQ(vd::sent.size(), 1u);
}

// Each call is wrapped in a lambda so that it runs inside the loop after Reset, not while the
// table is built. That way an empty `sent` proves that this very call sent nothing.
TEST_F(CallctlTest, FailureTable)
{
    IsupCnStRec cn{};
    IsupStatusRec st{};
    IsupFacilityRec fa{};
    IsupRawRec raw{};
    // Both members of a pair set at once, which is refused because only one place on the wire is
    // meant for them.
    IsupReleaseRec bothRel{};
    bothRel.parmCom.eh.pres = 1;
    bothRel.biccParmCom.eh.pres = 1;
    IsupFacilityRec bothMsg{};
    bothMsg.msgCom.eh.pres = 1;
    bothMsg.biccMsgCom.eh.pres = 1;
    IsupRawRec longRaw{};
    longRaw.length = 273;
    // Types beyond the range give ISUP_BAD_EVNTTYPE, whereas connection status 9, 13 and 17 lie
    // inside the range 0 to 18 and give ISUP_REFUSED. A caller can tell the two apart.
    struct Case {
        const char *what;
        std::function<uint32_t()> call;
        uint32_t want;
    } cases[] = {
        {"connection status 19", [&] { return ISUPSpiConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 19, 0); }, ISUP_BAD_EVNTTYPE},
        {"connection status 255", [&] { return ISUPSpiConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 255, 0); }, ISUP_BAD_EVNTTYPE},
        {"connection status 9", [&] { return ISUPSpiConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 9, 0); }, ISUP_REFUSED},
        {"connection status 13", [&] { return ISUPSpiConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 13, 0); }, ISUP_REFUSED},
        {"connection status 17", [&] { return ISUPSpiConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 17, 0); }, ISUP_REFUSED},
        {"status 36", [&] { return ISUPSpiStatusReq(kCtx, 1, 2, 3, 0, 4, 36, &st, 0); }, ISUP_BAD_EVNTTYPE},
        {"facility 6", [&] { return ISUPSpiFacilityReq(kCtx, 1, 2, 3, 4, &fa, 6, 0); }, ISUP_BAD_EVNTTYPE},
        {"raw 273", [&] { return ISUPSpiRawReq(kCtx, 1, 2, 3, 0, 4, &longRaw, 0, 0); }, ISUP_REFUSED},
        {"both parameter pair members", [&] { return ISUPSpiReleaseReq(kCtx, 1, 2, 3, 4, &bothRel, 0); }, ISUP_REFUSED},
        {"both message pair members", [&] { return ISUPSpiFacilityReq(kCtx, 1, 2, 3, 4, &bothMsg, 0, 0); }, ISUP_REFUSED},
    };
    for (const Case &c : cases) {
        vd::Reset();
        EXPECT_EQ(c.call(), c.want) << c.what;
        EXPECT_TRUE(vd::sent.empty()) << c.what;
    }
    // the framework's error comes back unchanged
    vd::nextResult = 0x56000004;
    // Unlike the refusals above, this request did reach the framework, so one command is recorded
    // despite the error.
    EXPECT_EQ(ISUPSpiRawReq(kCtx, 1, 2, 3, 0, 4, &raw, 0, 0), 0x56000004u);
    EXPECT_EQ(vd::sent.size(), 1u);
}

// Pins the order of places where it differs between messages or depends on the event type.
// Elements are marked present with their tokens absent, so each shows as a 1 followed by one zero
// per token.
TEST_F(CallctlTest, BodyOrders)
{
    // a connect response's pair travels after connReq, before msgAreaInfo and bckGVNS
    IsupConnectRec con{};
    con.parmCom.eh.pres = 1;
    ASSERT_EQ(ISUPSpiConnectResp(kCtx, 1, 2, 3, 4, &con, 0), 0u);
    // There are 23 absent places before the pair, then the parameter member with its 21 tokens
    // absent, then two more places and the extensions.
    Bytes want = Cat({{15}, kPlainHdr, Zeros(23), {1}, Zeros(21), Zeros(2), Zeros(8)});
    EXPECT_EQ(LastWire(), want);
    // with the BICC member set instead: one element in the same place, of 27 tokens
    con.parmCom.eh.pres = 0;
    // The parameter member was cleared first, since a request with both members set is refused.
    con.biccParmCom.eh.pres = 1;
    ASSERT_EQ(ISUPSpiConnectResp(kCtx, 1, 2, 3, 4, &con, 0), 0u);
    EXPECT_EQ(LastWire(), Cat({{15}, kPlainHdr, Zeros(23), {1}, Zeros(27), Zeros(2), Zeros(8)}));

    // a data request with passAlng: type 0 and nothing else, whatever the others hold
    IsupDataRec dat{};
    dat.passAlng.eh.pres = 1;
    dat.callRef.eh.pres = 1;
    dat.accTrans.eh.pres = 1;
    dat.usr2UsrInfo.eh.pres = 1;
    ASSERT_EQ(ISUPSpiDataReq(kCtx, 1, 2, 3, 4, &dat, 0), 0u);
    // The 0 is the event type and {1, 0} is passAlng with its one token absent. The other three
    // elements are present in the record but are not sent.
    EXPECT_EQ(LastWire(), Cat({{20}, kPlainHdr, {0}, {1, 0}, Zeros(8)}));
    dat.passAlng.eh.pres = 0;
    ASSERT_EQ(ISUPSpiDataReq(kCtx, 1, 2, 3, 4, &dat, 0), 0u);
    // With passAlng cleared the type becomes 1 and the other three elements travel. The middle
    // one, with two absent tokens, is the call reference.
    EXPECT_EQ(LastWire(), Cat({{20}, kPlainHdr, {1}, {1, 0}, {1, 0, 0}, {1, 0}, Zeros(8)}));

    // facility accepted: callRef before usr2UsrInd; facility request: usr2UsrInd first
    IsupFacilityRec fa{};
    fa.callRef.eh.pres = 1;
    fa.callRef.callId.pres = 1;
    fa.callRef.callId.val = 0x11;
    fa.usr2UsrInd.eh.pres = 1;
    Tkn(&fa.usr2UsrInd.type, 0x22);
    ASSERT_EQ(ISUPSpiFacilityReq(kCtx, 1, 2, 3, 4, &fa, 5, 0), 0u);
    Bytes w = LastWire();
    // callRef is the element's presence, a present 32-bit callId of 0x11 and one absent token; u2u
    // is a present type of 0x22 followed by five absent tokens.
    Bytes callRef = {1, 1, 0, 0, 0, 0x11, 0}, u2u = {1, 1, 0x22, 0, 0, 0, 0, 0};
    EXPECT_EQ(w, Cat({{104}, kPlainHdr, {5}, Zeros(3), callRef, u2u, Zeros(2), Zeros(8)}));
    ASSERT_EQ(ISUPSpiFacilityReq(kCtx, 1, 2, 3, 4, &fa, 1, 0), 0u);
    EXPECT_EQ(LastWire(), Cat({{104}, kPlainHdr, {1}, Zeros(3), u2u, callRef, Zeros(2), Zeros(8)}));

    // raw: 272 octets sent, in order, then newState; no extension elements
    IsupRawRec raw{};
    raw.length = 272;
    for (int i = 0; i < 272; i++)
        raw.data[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(ISUPSpiRawReq(kCtx, 1, 2, 3, 6, 4, &raw, 9, 0), 0u);
    w = LastWire();
    // One event octet, 15 of header with the circuit selection flag, a 16-bit length, 272 of data
    // and newState: 291 octets. There are no extension zeros here.
    ASSERT_EQ(w.size(), 1u + 15u + 2u + 272u + 1u);
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 18),
              (Bytes{44, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 6, 0, 0, 0, 4, 0x01, 0x10}));
    EXPECT_EQ(w[18], 0);
    // Octet 289 holds the last data octet, 271 cut to 8 bits, which is 15. Together with w[18]
    // being 0 it shows that raw data is not reversed as strings are.
    EXPECT_EQ(w[18 + 271], 271 & 0xFF);
    EXPECT_EQ(w.back(), 9);

    // a status request of type 3: the header and the extension elements only
    IsupStatusRec st{};
    st.causeDgn.eh.pres = 1;
    ASSERT_EQ(ISUPSpiStatusReq(kCtx, 1, 2, 3, 1, 4, 3, &st, 0), 0u);
    // The cause is set in the record but type 3 has no place for it, so it is dropped without an
    // error. The {1, 3} is the global flag followed by the event type.
    EXPECT_EQ(LastWire(), Cat({{120}, kPlainHdr, {1, 3}, Zeros(8)}));
}

// An indication: event, suId 0x0102, suInstId 0x0A0B0C0D, spInstId 5, circuit 6, then `rest`.
Bytes Ind(uint8_t event, Bytes rest)
{
    // These 15 octets are common to the indications built here. An event with a type has it as the
    // first octet of `rest`, as in the segmentation test.
    return Cat({{event, 1, 2, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 5, 0, 0, 0, 6}, rest});
}

// Looks at the raw octets, so padding inside the structure has to be zero too.
bool AllZero(const void *p, size_t n)
{
    const uint8_t *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; i++)
        if (b[i] != 0)
            return false;
    return true;
}

// The outputs are first filled with 0xEE, so zeros found afterwards must have been written by the
// retrieve, even when it had no message to give.
TEST_F(CallctlTest, RetrieveEmptyCongestionAndBind)
{
    IsupEvntUnion ev;
    IsupEvntHdr hdr;
    memset(&ev, 0xEE, sizeof ev);
    memset(&hdr, 0xEE, sizeof hdr);
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, kCaller), ISUP_NO_MSG);
    EXPECT_TRUE(AllZero(&hdr, sizeof hdr));
    EXPECT_TRUE(AllZero(&ev, sizeof(IsupConnectRec)));
    const DispCmdBlock &b = vd::sent.back().block;
    EXPECT_EQ(b.command, VXA_ISUP_RETRIEVE);
    // Just the top bit is checked here. The statistics command sets the same bit above its output
    // length.
    EXPECT_EQ(b.size1 & 0x80000000u, 0x80000000u);
    EXPECT_EQ(b.caller, kCaller);

    // congestion level 2: one acknowledgement carrying 2, then nothing for the application
    vd::Reset();
    // The level is the last octet, after four others. The retrieve is sent[0] and the
    // acknowledgement sent[1], which repeats the level in size1 along with the context and caller
    // of the retrieve.
    vd::inds.push_back({Ind(144, {0, 0, 0, 0, 2}), 1});
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, kCaller), ISUP_NO_MSG);
    ASSERT_EQ(vd::sent.size(), 2u);
    EXPECT_EQ(vd::sent[1].block.command, VXA_ISUP_CONG_ACK);
    EXPECT_EQ(vd::sent[1].block.size1, 2u);
    EXPECT_EQ(vd::sent[1].block.context, kCtx);
    EXPECT_EQ(vd::sent[1].block.caller, kCaller);
    // (whatever the acknowledgement returned)
    vd::inds.push_back({Ind(144, {0, 0, 0, 0, 3}), 1});
    vd::nextResult = 0x56000004;
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, kCaller), ISUP_NO_MSG);

    // a bind confirm: the header, nothing else
    vd::inds.push_back({Ind(8, {}), 3});
    // Filled again because the retrieves before it left `ev` zeroed.
    memset(&ev, 0xEE, sizeof ev);
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, kCaller), 0u);
    EXPECT_EQ(hdr.event, 8);
    EXPECT_EQ(hdr.suId, 0x0102);
    EXPECT_EQ(hdr.suInstId, 0x0A0B0C0Du);
    EXPECT_EQ(hdr.spInstId, 5u);
    EXPECT_EQ(hdr.circuit, 6u);
    // The board number comes from the queued entry's second field, not from the message octets.
    EXPECT_EQ(hdr.board, 3);
    EXPECT_TRUE(AllZero(&ev, sizeof(IsupConnectRec)));
}

TEST_F(CallctlTest, RetrieveResults)
{
    IsupEvntUnion ev;
    IsupEvntHdr hdr;
    // The cause has location 2, coding standard 2 and value 0x10, with zeros for its absent
    // tokens. Nineteen places follow it, making twenty against the request's nineteen: in an
    // indication both members of a pair have a place of their own.
    Bytes relInd = Ind(94, Cat({{1, 1, 2, 0, 1, 2, 0, 1, 0x10, 0}, Zeros(19), Zeros(8)}));
    // A length of 0x0111, which is 273, with no data behind it. The expected result is a refusal,
    // not a decode error, so the length has to be checked before the data is read.
    Bytes rawLong = Ind(45, {0x01, 0x11});
    // The cuts fall at chosen points: 9 octets end inside spInstId, 19 end four octets into the
    // cause, and dropping 3 leaves five of the eight extensions. A framework error is replaced by
    // ISUP_RETRIEVE_FAILED here, whereas requests return it unchanged.
    struct Case {
        const char *what;
        vd::Ind ind;
        uint32_t want;
    } cases[] = {
        {"framework says none", {{}, 1, ISUP_NO_MSG}, ISUP_NO_MSG},
        {"framework fails", {{}, 1, 0x56000006}, ISUP_RETRIEVE_FAILED},
        {"length 0", {{}, 1, 0, true}, ISUP_NO_MSG},
        {"unknown event", {Ind(99, {}), 1}, ISUP_BAD_EVENT},
        {"raw beyond 272", {rawLong, 1}, ISUP_REFUSED},
        {"cut in the header", {Bytes(relInd.begin(), relInd.begin() + 9), 1}, ISUP_DECODE},
        {"cut in a parameter", {Bytes(relInd.begin(), relInd.begin() + 19), 1}, ISUP_DECODE},
        {"cut in the extensions", {Bytes(relInd.begin(), relInd.end() - 3), 1}, ISUP_DECODE},
        {"whole", {relInd, 1}, 0},
    };
    for (const Case &c : cases) {
        vd::Reset();
        vd::inds.push_back(c.ind);
        EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), c.want) << c.what;
    }
    // a release indication's cause (the last case)
    EXPECT_EQ(hdr.event, 94);
    EXPECT_EQ(ev.rel.causeDgn.causeVal.val, 0x10);
    EXPECT_EQ(ev.rel.causeDgn.location.val, 2);
    // the unknown event's header is filled
    vd::Reset();
    vd::inds.push_back({Ind(99, {}), 1});
    // The result is ignored here because the table has already checked it. The header is usable
    // even for an unknown event, so a caller can see which event and circuit it was.
    ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0);
    EXPECT_EQ(hdr.event, 99);
    EXPECT_EQ(hdr.circuit, 6u);
}

// The first message has 200 octets after the length, more than the 137 it claims, so the error
// comes from the token's limit and not from running out of content.
TEST_F(CallctlTest, OverlongStringsInAnIndicationAreDecodeErrors)
{
    IsupEvntUnion ev;
    IsupEvntHdr hdr;
    // a release indication whose accTrans (8th place) says 137 octets
    Bytes body = Cat({Zeros(7), {1, 1, 137}, Bytes(200, 0x5A)});
    vd::inds.push_back({Ind(94, body), 1, 0, false, 0});
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), ISUP_DECODE);
    // The length is not stored and no value is copied, and decoding stops there: the elements
    // after accTrans keep the zeros the retrieve began with.
    EXPECT_EQ(ev.rel.accTrans.infoElmts.len, 0);
    EXPECT_TRUE(AllZero(ev.rel.accTrans.infoElmts.val, sizeof ev.rel.accTrans.infoElmts.val));
    EXPECT_TRUE(AllZero(&ev.rel.usr2UsrInfo, sizeof ev.rel.usr2UsrInfo));
    // 136 is taken
    vd::Reset();
    // Seven places, accTrans and twelve more make the twenty of a release indication, followed by
    // the eight extensions.
    body = Cat({Zeros(7), {1, 1, 136}, Bytes(136, 0x5A), Zeros(12), Zeros(8)});
    vd::inds.push_back({Ind(94, body), 1, 0, false, 0});
    EXPECT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    EXPECT_EQ(ev.rel.accTrans.infoElmts.len, 136);
}

TEST_F(CallctlTest, ConnectionStatusSegmentationIsReadInItsOwnOrder)
{
    IsupEvntUnion ev;
    IsupEvntHdr hdr;
    // genNmb, notifInd, genDigits, msgCom, biccMsgCom, usr2UsrInfo, accTrans
    Bytes genNmb = Cat({{1}, Zeros(7), {1, 2, 0x21, 0x43}});
    Bytes notif = {1, 1, 7};
    // The three zeros are genDigits and both members of the message pair, the single one is
    // usr2UsrInfo, and accTrans comes last. If the last two were read in the other order, the
    // string would land in usr2UsrInfo.
    Bytes body = Cat({genNmb, notif, {0, 0, 0}, {0}, {1, 1, 1, 0x31}, Zeros(8)});
    vd::inds.push_back({Ind(90, Cat({{18}, body})), 1});
    ASSERT_EQ(ISUPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    EXPECT_EQ(hdr.evntType, 18);
    EXPECT_EQ(ev.cnSt.genNmb.eh.pres, 1);
    EXPECT_EQ(ev.cnSt.genNmb.addrSig.len, 2);
    EXPECT_EQ(ev.cnSt.genNmb.addrSig.val[0], 0x43); // last octet first on the wire
    EXPECT_EQ(ev.cnSt.notifInd.notifInd.val, 7);
    EXPECT_EQ(ev.cnSt.accTrans.eh.pres, 1);
    EXPECT_EQ(ev.cnSt.accTrans.infoElmts.pres, 1);
    EXPECT_EQ(ev.cnSt.accTrans.infoElmts.len, 1);
    EXPECT_EQ(ev.cnSt.accTrans.infoElmts.val[0], 0x31);
    EXPECT_EQ(ev.cnSt.usr2UsrInfo.eh.pres, 0);
}

// Digits are packed two to an octet with the first in the low nibble, so "12" becomes 0x21. Both
// directions return the number of digits, and 0 stands for failure as well as for nothing to
// convert.
TEST_F(CallctlTest, Digits)
{
    uint8_t out[4];
    EXPECT_EQ(ISUPSpiASCIItoBCD("1234", out, 2, 0), 4);
    EXPECT_EQ(out[0], 0x21);
    EXPECT_EQ(out[1], 0x43);
    // Five digits need three octets, so two are refused. With three, the unused high nibble of the
    // last octet is 0, giving 0x05.
    EXPECT_EQ(ISUPSpiASCIItoBCD("12345", out, 2, 0), 0);
    EXPECT_EQ(ISUPSpiASCIItoBCD("12345", out, 3, 0), 5);
    EXPECT_EQ(out[2], 0x05);
    EXPECT_EQ(ISUPSpiASCIItoBCD("12a", out, 3, 0), 0);
    EXPECT_EQ(ISUPSpiASCIItoBCD("1", out, 0, 0), 0);
    EXPECT_EQ(ISUPSpiASCIItoBCD(nullptr, out, 2, 0), 0);
    char text[6];
    const uint8_t bcd[] = {0x21, 0x43, 0x0A};
    EXPECT_EQ(ISUPSpiBCDtoASCII(bcd, 4, text, 5, 0), 4);
    EXPECT_STREQ(text, "1234");
    // Four digits need five characters because of the terminating zero, so a size of 4 is refused.
    EXPECT_EQ(ISUPSpiBCDtoASCII(bcd, 4, text, 4, 0), 0);
    EXPECT_EQ(ISUPSpiBCDtoASCII(bcd, 0, text, 5, 0), 0);
    EXPECT_EQ(ISUPSpiBCDtoASCII(bcd, 5, text, 6, 0), 0); // nibble 0xA
    EXPECT_STREQ(text, "1234");                          // what came before stays
    // An odd count stops at the low nibble of the second octet: 1 and 2 from 0x21, then 3 from
    // 0x43. The terminator moves up accordingly.
    EXPECT_EQ(ISUPBCDtoASCII(bcd, 3, text, 6), 3);
    EXPECT_STREQ(text, "123");
}

// The records are declared without initial values and reused between calls, so the checks for
// absent fields also show that an initialiser clears what was there.
TEST_F(CallctlTest, Initialisers)
{
    IsupConnectRec con;
    const uint8_t called[] = {0x21, 0x43, 0x05};
    // Five digits occupy three octets, and the odd count sets oddEven to 1. A null calling number
    // of length 0 leaves cgPtyNum absent.
    ASSERT_EQ(ISUPSpiInitIAM(ISUP_VAR_ITUWHITE, &con, called, 5, nullptr, 0, 0), 0u);
    EXPECT_EQ(con.cdPtyNum.eh.pres, 1);
    EXPECT_EQ(con.cdPtyNum.oddEven.val, 1);
    EXPECT_EQ(con.cdPtyNum.natAddrInd.val, 3);
    EXPECT_EQ(con.cdPtyNum.numPlan.val, 1);
    EXPECT_EQ(con.cdPtyNum.innInd.pres, 1);
    EXPECT_EQ(con.cdPtyNum.addrSig.len, 3);
    EXPECT_EQ(Bytes(con.cdPtyNum.addrSig.val, con.cdPtyNum.addrSig.val + 3),
              Bytes(called, called + 3));
    EXPECT_EQ(con.cgPtyNum.eh.pres, 0);
    EXPECT_EQ(con.txMedReq.eh.pres, 1);
    EXPECT_EQ(con.usrServInfo.eh.pres, 0);
    EXPECT_EQ(con.cgPtyCat.cgPtyCat.val, 10);
    EXPECT_EQ(con.fwdCallInd.isdnUsrPrtInd.val, 1);
    // ANSI: no transmission medium, the user service information instead; a calling number
    ASSERT_EQ(ISUPSpiInitIAM(ISUP_VAR_ANSI92, &con, called, 4, called, 2, 0), 0u);
    EXPECT_EQ(con.txMedReq.eh.pres, 0);
    EXPECT_EQ(con.cdPtyNum.innInd.pres, 0);
    // Four digits take two octets, so the third octet of `called` is not copied.
    EXPECT_EQ(con.cdPtyNum.addrSig.len, 2);
    EXPECT_EQ(con.usrServInfo.eh.pres, 1);
    EXPECT_EQ(con.usrServInfo.infoTranRate0.val, 16);
    EXPECT_EQ(con.usrServInfo.lyr1Ident.val, 1);
    EXPECT_EQ(con.usrServInfo.infoTranRate1.pres, 0);
    EXPECT_EQ(con.cgPtyNum.eh.pres, 1);
    EXPECT_EQ(con.cgPtyNum.oddEven.val, 0);
    EXPECT_EQ(con.cgPtyNum.addrSig.len, 1);
    EXPECT_EQ(con.cgPtyNum.scrnInd.pres, 0);

    IsupReleaseRec rel;
    // Goes through variants 0 to 13: the cause location is 7 for ISUP_VAR_ITUQ767 and 2 for the
    // others, while the coding standard stays 2.
    for (uint16_t v = 0; v <= 13; v++) {
        ISUPSpiInitREL(v, &rel, 16, 0);
        EXPECT_EQ(rel.causeDgn.location.val, v == ISUP_VAR_ITUQ767 ? 7 : 2) << v;
        EXPECT_EQ(rel.causeDgn.causeVal.val, 16);
        EXPECT_EQ(rel.causeDgn.cdeStand.val, 2);
        EXPECT_EQ(rel.causeDgn.recommend.pres, 0);
        EXPECT_EQ(rel.causeDgn.dgnVal.pres, 0);
    }

    IsupCnStRec cn;
    ISUPSpiInitACM(ISUP_VAR_ITUWHITE, &cn, 0);
    EXPECT_EQ(cn.bckCalInd.eh.pres, 1);
    EXPECT_EQ(cn.bckCalInd.cadPtyCatInd.val, 1);
    EXPECT_EQ(cn.bckCalInd.isdnAccInd.val, 1);
    ISUPSpiInitCON(ISUP_VAR_ITUBICC, &con, 0);
    EXPECT_EQ(con.bckCalInd.isdnUsrPrtInd.val, 0);
    ISUPSpiInitCON(ISUP_VAR_ITU97, &con, 0);
    EXPECT_EQ(con.bckCalInd.isdnUsrPrtInd.val, 1);
    EXPECT_EQ(con.natConInd.eh.pres, 0); // the rest zeroed

    IsupFacilityRec fa;
    // `far` is the facility indicator expected from both InitFAR and InitFAA, `fad` the one from
    // InitFAD. They differ for ANSI95, 254 against 0. Where `pres` is 0 the facility reject
    // carries no cause either, so its value stays 0 instead of 31.
    struct {
        uint16_t variant;
        uint8_t pres, far, fad;
    } fac[] = {{ISUP_VAR_ANSI88, 1, 254, 254}, {ISUP_VAR_ANSI95, 1, 254, 0},
               {ISUP_VAR_ITUBLUE, 1, 2, 0},    {ISUP_VAR_TEST, 0, 0, 0},
               {ISUP_VAR_JNTT, 0, 0, 0}};
    for (auto &c : fac) {
        ISUPSpiInitFAR(c.variant, &fa, 0);
        EXPECT_EQ(fa.facInd.eh.pres, c.pres) << c.variant;
        EXPECT_EQ(fa.facInd.facInd.val, c.far) << c.variant;
        ISUPSpiInitFAA(c.variant, &fa, 0);
        EXPECT_EQ(fa.facInd.facInd.val, c.far) << c.variant;
        ISUPSpiInitFAD(c.variant, &fa, 0);
        EXPECT_EQ(fa.facInd.facInd.val, c.fad) << c.variant;
        ISUPSpiInitFRJ(c.variant, &fa, 31, 0);
        EXPECT_EQ(fa.causeDgn.eh.pres, c.pres) << c.variant;
        EXPECT_EQ(fa.causeDgn.causeVal.val, c.pres ? 31 : 0) << c.variant;
    }

    ISUPSpiInitINF(ISUP_VAR_ITUBLUE, &cn, 0);
    EXPECT_EQ(cn.infoInd.spare2.pres, 1);
    EXPECT_EQ(cn.infoInd.holdProvInd.pres, 1);
    EXPECT_EQ(cn.infoInd.connAddrRspInd.pres, 0);
    // The same record is used again: holdProvInd was present a moment ago and has to be gone now,
    // as the two variants fill different indicators.
    ISUPSpiInitINF(ISUP_VAR_ANSI88, &cn, 0);
    EXPECT_EQ(cn.infoInd.connAddrRspInd.pres, 1);
    EXPECT_EQ(cn.infoInd.holdProvInd.pres, 0);
    ISUPSpiInitINR(ISUP_VAR_JNTT, &cn, 0);
    EXPECT_EQ(cn.infoReqInd.holdingInd.val, 1);
    EXPECT_EQ(cn.infoReqInd.spare3.pres, 1);
    const uint8_t sam[] = {0x21, 0x03};
    // Three digits in two octets, again with oddEven at 1 for the odd count.
    ISUPSpiInitSAM(0, &cn, sam, 3, 0);
    EXPECT_EQ(cn.subNum.oddEven.val, 1);
    EXPECT_EQ(cn.subNum.addrSig.len, 2);
    IsupSuspResRec sr;
    ISUPSpiInitRES(0, &sr, 0);
    EXPECT_EQ(sr.susResInd.eh.pres, 1);
    EXPECT_EQ(sr.susResInd.susResInd.pres, 1);
    IsupStatusRec st;
    ISUPSpiInitCOT(0, &st, 1, 0);
    EXPECT_EQ(st.contInd.contInd.val, 1);
    ISUPSpiInitCPG(0, &cn, 0);
    EXPECT_EQ(cn.evntInfo.evntInd.val, 2);
}

// The classic exports return the same codes, but also report a failure under their own name
// together with the context. An empty queue is returned as ISUP_NO_MSG without a report.
TEST_F(CallctlTest, ClassicExportsReportFailures)
{
    IsupCnStRec cn{};
    EXPECT_EQ(ISUPConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 30), ISUP_BAD_EVNTTYPE);
    ASSERT_EQ(vd::errors.size(), 1u);
    EXPECT_EQ(vd::errors[0].name, "ISUPConnectStatusReq");
    EXPECT_EQ(vd::errors[0].code, ISUP_BAD_EVNTTYPE);
    EXPECT_EQ(vd::errors[0].context, kCtx);
    // a success reports nothing and carries the classic caller word
    EXPECT_EQ(ISUPConnectStatusReq(kCtx, 1, 2, 3, 4, &cn, 0), 0u);
    EXPECT_EQ(vd::errors.size(), 1u);
    EXPECT_EQ(vd::sent.back().block.caller, ISUP_CLASSIC_CALLER);
    // an empty queue is no failure
    IsupEvntUnion ev;
    IsupEvntHdr hdr;
    EXPECT_EQ(ISUPRetrieveMessage(kCtx, &ev, &hdr, 0), ISUP_NO_MSG);
    EXPECT_EQ(vd::errors.size(), 1u);
    vd::inds.push_back({Ind(99, {}), 1});
    EXPECT_EQ(ISUPRetrieveMessage(kCtx, &ev, &hdr, 0), ISUP_BAD_EVENT);
    ASSERT_EQ(vd::errors.size(), 2u);
    EXPECT_EQ(vd::errors[1].name, "ISUPRetrieveMessage");
    // statistics: the output buffer of 36 octets and the byte argument
    uint8_t stats[36];
    EXPECT_EQ(ISUPGetApiStats(kCtx, stats, 5), 0u);
    EXPECT_EQ(vd::sent.back().block.command, VXA_ISUP_STATS);
    // The top bit over 0x24, which is the 36 octets of the output buffer.
    EXPECT_EQ(vd::sent.back().block.size1, 0x80000024u);
    EXPECT_EQ(vd::sent.back().block.word5, 5u);
    vd::nextResult = 0x56000001;
    EXPECT_EQ(ISUPGetApiStats(kCtx, stats, 5), 0x56000001u);
    EXPECT_EQ(vd::errors.back().name, "ISUPGetApiStats");
}

// A line has 16 columns of three characters for the hex part and 16 for the text, 64 in all, so
// `line` has room to spare. Short input is padded with spaces: three octets leave 13 columns of
// each kind.
TEST(ApiDump, Lines)
{
    char line[80];
    const uint8_t b[] = {0x41, 0x00, 0x7E};
    apiFormatDumpLine(line, b, 3);
    // 0x00 is not printable and shows as a dot, whereas 0x7E is still printable and shows as a
    // tilde.
    std::string want = "41 00 7E " + std::string(13 * 3, ' ') + "A.~" + std::string(13, ' ');
    EXPECT_EQ(std::string(line), want);
    testing::internal::CaptureStdout();
    // With a length of 0 the heading is still followed by one line, made up entirely of padding.
    apiHexDump(0, b);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Dumping 0 bytes at "), 0u);
    EXPECT_NE(out.find("\n\n" + std::string(48, ' ') + std::string(16, ' ') + "\n"),
              std::string::npos);
    uint8_t many[17] = {};
    testing::internal::CaptureStdout();
    apiHexDump(17, many);
    out = testing::internal::GetCapturedStdout();
    size_t lines = 0;
    // Counts the places where a newline is followed by "00 ". The other zero octets in a line
    // follow a space, so each line counts once; 17 octets make a full line and one more.
    for (size_t at = out.find("\n00 "); at != std::string::npos; at = out.find("\n00 ", at + 1))
        lines++;
    EXPECT_EQ(lines, 2u);
}

} // namespace
