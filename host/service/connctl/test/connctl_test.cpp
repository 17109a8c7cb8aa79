// connctl over the scripted framework: requests as the board's unpackers read them, the
// indications as the board's own packers write them, the address table both ways, the bounds,
// the congestion acknowledgement and the classic exports.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "connctl/connctl.h"
#include "sp_uihost.h"
#include "vxa_sccp_double.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Not zero, so a context that was dropped on the way would differ from the zero of a cleared
// command block.
constexpr uint32_t kCtx = 3;

// The scripted framework keeps its sent commands, queued indications and reported errors in shared
// state. Resetting before each test keeps one test's leftovers out of the next.
class Connctl : public ::testing::Test {
protected:
    void SetUp() override { vxa_sccp::Reset(); }
};

// A message of these octets, for the board's unpackers.
Buffer *MsgOf(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    // An empty message is a valid result: tests that pack fields without user data start from one.
    if (!b.empty()) {
        EXPECT_EQ(SAddPstMsgMult(b.data(), static_cast<MsgLen>(b.size()), m), ROK);
    }
    return m;
}

// Copies what has not been read yet and releases the message, so m must not be used after this
// call. Tests call it last, which is also how they free their messages.
Bytes Rest(Buffer *m)
{
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    Bytes b(static_cast<size_t>(n));
    MsgLen got = 0;
    // Nothing is copied from an empty message, whose vector may have no storage to point to.
    if (n > 0)
        SCpyMsgFix(m, 0, n, b.data(), &got);
    SPutMsg(m);
    return b;
}

// The one request sent since the last call: its octets, checked to end at the packing start.
Bytes OneSent()
{
    // Works on its own copy of the list, because the shared one is cleared before the checks. The
    // clearing lets a loop call this after each request and still find exactly one.
    std::vector<vxa_sccp::Sent> s = vxa_sccp::Sends();
    EXPECT_EQ(s.size(), 1u);
    vxa_sccp::sent.clear();
    // EXPECT_EQ above does not stop the function, so an empty list has to be caught before s[0] is
    // read.
    if (s.empty())
        return {};
    // Requests are packed backwards from 1261, so the end is the same for each length and only the
    // start moves.
    EXPECT_EQ(s[0].end, SCCP_CMDBUF_START);
    EXPECT_EQ(s[0].block.service, VXA_SVC_SCCP);
    EXPECT_EQ(s[0].block.size1, sizeof(SccpCmdBuffer));
    return s[0].wire;
}

// An ITU address with a global title and a subsystem number. digitCount counts stored octets, not
// single digits: here it is three octets. Callers raise it to 33 to step over the limit of 32.
SccpAddr ItuGt(uint8_t fmt)
{
    SccpAddr a{};
    a.pres = 1, a.sw = 1, a.gtFormat = fmt, a.ssnInd = 1, a.ssn = 8;
    a.tType = 0, a.numPlan = 1, a.encSch = 1, a.natAddr = 4;
    a.digitCount = 3;
    a.digits[0] = 0x21, a.digits[1] = 0x43, a.digits[2] = 0x05;
    return a;
}

// An address without a global title, routed on its subsystem number.
SccpAddr PcSsn(uint32_t pc, uint8_t ssn)
{
    SccpAddr a{};
    a.pres = 1, a.sw = 1, a.pcInd = 1, a.pc = pc, a.ssnInd = 1, a.ssn = ssn, a.rtgInd = 1;
    return a;
}

// Compares only what the wanted address carries. For an absent address the presence is enough, and
// pc and ssn count only when their indicators are set.
void ExpectSameAddr(const SccpAddr &got, const SccpAddr &want)
{
    EXPECT_EQ(got.pres, want.pres);
    if (!want.pres)
        return;
    EXPECT_EQ(got.sw, want.sw);
    EXPECT_EQ(got.pcInd, want.pcInd);
    EXPECT_EQ(got.ssnInd, want.ssnInd);
    EXPECT_EQ(got.rtgInd, want.rtgInd);
    EXPECT_EQ(got.niInd, want.niInd);
    EXPECT_EQ(got.gtFormat, want.gtFormat);
    if (want.pcInd) {
        EXPECT_EQ(got.pc, want.pc);
    }
    if (want.ssnInd) {
        EXPECT_EQ(got.ssn, want.ssn);
    }
    EXPECT_EQ(got.tType, want.tType);
    EXPECT_EQ(got.numPlan, want.numPlan);
    EXPECT_EQ(got.encSch, want.encSch);
    EXPECT_EQ(got.natAddr, want.natAddr);
    // Has to be fatal: with unequal counts the comparison below would cover the wrong number of
    // octets.
    ASSERT_EQ(got.digitCount, want.digitCount);
    EXPECT_EQ(0, memcmp(got.digits, want.digits, want.digitCount));
}

// ---- the edge cases

TEST_F(Connctl, UnitDataWithAbsentAddressesCarriesOneAndZeroForEach)
{
    // Static because the record holds more than 1410 octets of data, which is large for the stack.
    static SccpUDatRec rec{};
    rec.pClass = 1, rec.retOpt = 8;
    ASSERT_EQ(SCCPSpiUDataRqst(kCtx, 7, &rec, 5), 0u);
    // The octets are the code 163, spId 0 7, class 1, option 8 and credit 0. Each absent address
    // is a length of 1 and a presence of 0, and three zeros close the fields.
    EXPECT_EQ(OneSent(), (Bytes{163, 0, 7, 1, 8, 0, 1, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(vxa_sccp::sent.size(), 0u);
}

// The length octet does not count itself: presence 1, switch 2, indicator 1, point code 4 and
// subsystem number 1 make 9, so ten octets are compared. They start at offset 6, behind the code,
// two octets of spId and three of service quality.
TEST_F(Connctl, ItuAddressWithPointCodeAndSsnIsNineOctets)
{
    static SccpUDatRec rec{};
    rec.cdAddr.pres = 1, rec.cdAddr.sw = 1, rec.cdAddr.pcInd = 1, rec.cdAddr.ssnInd = 1;
    rec.cdAddr.pc = 0x2002, rec.cdAddr.ssn = 8;
    ASSERT_EQ(SCCPSpiUDataRqst(kCtx, 0, &rec, 0), 0u);
    Bytes w = OneSent();
    ASSERT_GE(w.size(), 16u);
    EXPECT_EQ(Bytes(w.begin() + 6, w.begin() + 16),
              (Bytes{9, 1, 0, 1, 0x03, 0, 0, 0x20, 0x02, 8}));
}

TEST_F(Connctl, InformationIndicationWithAReasonReadsOneOctet)
{
    // The message is only the event and the reason 2. It would be refused if the decoder went on
    // to look for a connection id, so success shows that it stops at a nonzero reason.
    vxa_sccp::inds.push_back({{SCCP_EV_INFIND, 2}});
    static SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    EXPECT_EQ(hdr.event, SCCP_EV_INFIND);
    EXPECT_EQ(hdr.info, 2);
    EXPECT_EQ(hdr.conId.spInstId, 0u);
}

TEST_F(Connctl, DataRequestWithEmptyDataEndsAfterTheConfirmationOctet)
{
    SccpConnId id{5, 1, 0x77, 9};
    static SccpData none{};
    ASSERT_EQ(SCCPSpiDataRqst(kCtx, &id, &none, 0), 0u);
    // Behind the code 169 come the id as 0 5, 0 1, 0 0 0 0x77 and 0 0 0 9, most significant octet
    // first, and the confirmation octet 0. The empty data adds neither a length nor a filler.
    EXPECT_EQ(OneSent(), (Bytes{169, 0, 5, 0, 1, 0, 0, 0, 0x77, 0, 0, 0, 9, 0}));
}

// ---- the address table

struct AddrCase {
    const char *name;
    SccpAddr addr;
    Bytes wire; // the address as it travels, length octet first
};

// Builds each address together with its octets, so that one table serves both directions. Each
// address holds just what its format can carry, since anything more would not read back equal.
std::vector<AddrCase> AddrCases()
{
    // A title with every field set, which the next helper cuts down. niInd 1 accounts for the 0x80
    // in the indicator octets below.
    auto gt = [](uint16_t sw, uint8_t fmt) {
        SccpAddr a{};
        a.pres = 1, a.sw = sw, a.gtFormat = fmt, a.niInd = 1;
        a.tType = 7, a.numPlan = 1, a.encSch = 2, a.natAddr = 4;
        a.digitCount = 2, a.digits[0] = 0x21, a.digits[1] = 0x43;
        return a;
    };
    // Keeps the named title fields and zeroes the others: t is tType, p numPlan, e encSch and n
    // natAddr.
    auto only = [&](uint16_t sw, uint8_t fmt, std::initializer_list<const char *> keep) {
        SccpAddr a = gt(sw, fmt);
        // the fields the format does not carry read back as zero
        bool t = false, p = false, e = false, n = false;
        for (const char *k : keep) {
            t |= !strcmp(k, "t"), p |= !strcmp(k, "p"), e |= !strcmp(k, "e"), n |= !strcmp(k, "n");
        }
        if (!t) a.tType = 0;
        if (!p) a.numPlan = 0;
        if (!e) a.encSch = 0;
        if (!n) a.natAddr = 0;
        // Formats for which no field is kept, such as 0, 5 and 15 here, carry no title at all, so
        // their digits do not travel either.
        if (!t && !p && !e && !n && fmt != 1) {
            a.digitCount = 0;
            memset(a.digits, 0, sizeof a.digits);
        }
        return a;
    };
    SccpAddr itu1 = only(1, 1, {"e", "n"});
    SccpAddr itu1odd = itu1;
    // ITU format 1 has no octet for the encoding scheme. It shows as the top bit of the nature
    // octet: scheme 1 gives 0x84 and scheme 2 gives 0x04.
    itu1odd.encSch = 1;
    // The indicator octet is 0x80 for niInd, 0x40 for rtgInd, the format times 4, 2 for a
    // subsystem number and 1 for a point code. Format 4 gives 0x80 + 0x10 = 0x90, and format 15
    // gives 0x80 + 0x3C = 0xBC. The octet 0x12 holds numPlan 1 in its high half and encSch 2 in
    // its low half.
    return {
        {"ITU format 0, point code and SSN", PcSsn(0x2002, 8), {9, 1, 0, 1, 0x43, 0, 0, 0x20, 0x02, 8}},
        {"ITU format 1, even", itu1, {8, 1, 0, 1, 0x84, 0x04, 2, 0x21, 0x43}},
        {"ITU format 1, odd", itu1odd, {8, 1, 0, 1, 0x84, 0x84, 2, 0x21, 0x43}},
        {"ITU format 2", only(1, 2, {"t"}), {8, 1, 0, 1, 0x88, 7, 2, 0x21, 0x43}},
        {"ITU format 3", only(1, 3, {"t", "p", "e"}), {9, 1, 0, 1, 0x8C, 7, 0x12, 2, 0x21, 0x43}},
        {"ITU format 4", only(1, 4, {"t", "p", "e", "n"}),
         {10, 1, 0, 1, 0x90, 7, 0x12, 4, 2, 0x21, 0x43}},
        {"ITU format 5: no title", only(1, 5, {}), {4, 1, 0, 1, 0x94}},
        {"ITU format 15: no title", only(1, 15, {}), {4, 1, 0, 1, 0xBC}},
        {"ANSI format 1", only(2, 1, {"t", "p", "e"}), {9, 1, 0, 2, 0x84, 7, 0x12, 2, 0x21, 0x43}},
        {"ANSI format 2", only(2, 2, {"t"}), {8, 1, 0, 2, 0x88, 7, 2, 0x21, 0x43}},
        {"ANSI format 0", only(2, 0, {}), {4, 1, 0, 2, 0x80}},
        {"absent", SccpAddr{}, {1, 0}},
    };
}

TEST_F(Connctl, EveryFormatOfTheAddressTableBothWays)
{
    for (const AddrCase &c : AddrCases()) {
        SCOPED_TRACE(c.name);
        static SccpUDatRec rec;
        // The record is static and outlives each pass of the loop, so it is cleared before the
        // next address goes in.
        memset(&rec, 0, sizeof rec);
        rec.cdAddr = c.addr;
        ASSERT_EQ(SCCPSpiUDataRqst(kCtx, 0, &rec, 0), 0u);
        Bytes w = OneSent();
        ASSERT_GE(w.size(), 6 + c.wire.size());
        // Six octets come before the called address: the code, two of spId and three of service
        // quality.
        EXPECT_EQ(Bytes(w.begin() + 6, w.begin() + 6 + static_cast<long>(c.wire.size())), c.wire);
        // the board reads it into the same address, and a unit-data indication of it reads back
        Buffer *m = MsgOf(Bytes(w.begin() + 3, w.end()));
        spui::SpUDatEvnt ev;
        memset(&ev, 0, sizeof ev);
        // The message for this read starts behind the code and spId, because the board's event
        // reader begins at the service quality.
        ASSERT_EQ(spui::cmUnpkSpUDatEvnt(&ev, m), ROK);
        SPutMsg(m);
        m = MsgOf({});
        ASSERT_EQ(spui::spPkUDatInd(m, 0, 0x1001, &ev), ROK);
        // Packing puts octets in front, so the event is packed last to become the first octet
        // read.
        ASSERT_EQ(SPkU8(spui::SP_EV_UDATIND, m), ROK);
        vxa_sccp::inds.push_back({Rest(m)});
        static SccpEvntUnion got;
        SccpEvntHdr hdr{};
        ASSERT_EQ(SCCPSpiRetrieveMessage(kCtx, &got, &hdr, 0, 0), 0u);
        // The address has now gone through the request packer, the board's reader, the board's
        // packer and the retrieve, so a field lost in one of them shows here.
        ExpectSameAddr(got.uDat.cdAddr, c.addr);
    }
}

// ---- bounds

TEST_F(Connctl, RequestsBeyondTheFloorOrAFieldSendNothing)
{
    // Static, so that the lambdas below can change it without capturing it. They run in table
    // order on this one record, and each sets the length it needs.
    static SccpUDatRec rec;
    memset(&rec, 0, sizeof rec);
    rec.data.pres = 1;
    // The room is 1261 - 43 = 1218 octets. With 13 octets of fields that leaves 1205 for data, and
    // the start comes out at 43, one below the floor constant.
    rec.data.len = 1218 - 13; // the whole room: 13 octets of fields
    EXPECT_EQ(SCCPSpiUDataRqst(kCtx, 0, &rec, 0), 0u);
    EXPECT_EQ(vxa_sccp::Sends().size(), 1u);
    EXPECT_EQ(vxa_sccp::Sends()[0].start, SCCP_CMDBUF_FLOOR - 1);
    // Drops the accepted request, since the loop below demands that nothing has been sent.
    vxa_sccp::Reset();
    const struct {
        const char *name;
        std::function<uint32_t()> call;
    } cases[] = {
        {"one octet below the floor", [] { rec.data.len = 1218 - 12; return SCCPSpiUDataRqst(kCtx, 0, &rec, 0); }},
        {"data above the record", [] { rec.data.len = SCCP_DATA_LEN + 1; return SCCPSpiUDataRqst(kCtx, 0, &rec, 0); }},
        {"33 digits", [] {
             // The length left by the case before is already too large, so it is set to 0 and the
             // digit count is the only thing to refuse.
             rec.data.len = 0;
             rec.cdAddr = ItuGt(4);
             rec.cdAddr.digitCount = 33;
             return SCCPSpiUDataRqst(kCtx, 0, &rec, 0);
         }},
        {"a release address of 33 digits", [] {
             static SccpRelRec rel{};
             rel.rspAddr = ItuGt(2);
             // One above the 32 octets an address holds. Release converts its address before
             // sending, so the refusal comes from there.
             rel.rspAddr.digitCount = 33;
             SccpConnId id{};
             return SCCPSpiReleaseRqst(kCtx, &id, &rel, 0);
         }},
        {"connection data below the floor", [] {
             static SccpData d{};
             // A data request has 14 octets of fields: the code, 12 of id and the confirmation.
             // With 1206 of data that makes 1220, above the room of 1218.
             d.pres = 1, d.len = 1218 - 13 + 1;
             SccpConnId id{};
             return SCCPSpiDataRqst(kCtx, &id, &d, 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The result alone is not enough: a request could be sent and still report an error, so
        // the list of sent commands is checked too.
        EXPECT_EQ(c.call(), SCCP_PACK_BOUND);
        EXPECT_TRUE(vxa_sccp::sent.empty());
    }
}

TEST_F(Connctl, IndicationsBeyondTheirFieldsAreRefused)
{
    const struct {
        const char *name;
        // An indication is given as its octets, the framework's result, and optionally the start
        // and end indices. The first two cases have sound octets and wrong indices, and the others
        // are faulty in their octets.
        vxa_sccp::Ind ind;
    } cases[] = {
        {"start = end", {{SCCP_EV_DATIND}, 0, 100, 100}},
        {"end past the data", {{SCCP_EV_DATIND}, 0, 100, SCCP_CMDBUF_DATA + 1}},
        {"cut inside the connection id", {{SCCP_EV_DATIND, 0, 5, 0}}},
        {"an address length of 0", {{SCCP_EV_UDATIND, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0, 0, 1, 0}}},
        {"33 digits", {[] {
             Bytes b{SCCP_EV_UDATIND, 0, 0, 0, 0, 0x10, 0x01, 0, 0, 0, 38, 1, 0, 1, 0x08, 0, 33};
             b.resize(b.size() + 33, 0x11);
             b.insert(b.end(), {1, 0, 0, 0, 0});
             return b;
         }()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vxa_sccp::inds.push_back(c.ind);
        static SccpEvntUnion ev;
        SccpEvntHdr hdr{};
        EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), SCCP_DECODE);
    }
}

TEST_F(Connctl, RetrieveClearsWhatAnEarlierIndicationLeft)
{
    static SccpEvntUnion ev;
    // The pattern 0xEE is put in the record and header so that a field the retrieve fails to clear
    // is seen. Zeros would hide it.
    memset(&ev, 0xEE, sizeof ev);
    SccpEvntHdr hdr;
    memset(&hdr, 0xEE, sizeof hdr);
    // The octets behind the event are suId 0 2 and the run state 4. This indication fills very
    // little, so most of the record must show the clearing.
    vxa_sccp::inds.push_back({{SCCP_EV_RUNSTEIND, 0, 2, 4}});
    ASSERT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    EXPECT_EQ(hdr.reserved, 0xEE); // the octet the library does not touch
    EXPECT_EQ(hdr.suId, 2);
    EXPECT_EQ(hdr.info, 4);
    EXPECT_EQ(hdr.pc1, 0u);
    EXPECT_EQ(hdr.conId.suInstId, 0u);
    EXPECT_EQ(ev.uDat.data.len, 0u);
    EXPECT_EQ(ev.small[0], 0);
    // nothing waiting: event 0, result 0
    ASSERT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    // The header still held the run state event from the call before, so the 0 comes from this
    // call.
    EXPECT_EQ(hdr.event, 0);
    // a framework error comes back unchanged
    vxa_sccp::inds.push_back({{}, VXA_E_CLOSED});
    EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), VXA_E_CLOSED);
    // an event the library does not know: nothing decoded
    vxa_sccp::inds.push_back({{0x42, 1, 2, 3}});
    EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
    // The event code is reported with result 0, so a caller has to look at the event to learn that
    // the record holds nothing.
    EXPECT_EQ(hdr.event, 0x42);
}

// ---- congestion

TEST_F(Connctl, CongestionIsAcknowledgedOnceWithItsLevel)
{
    Buffer *m = MsgOf({});
    // Packs suId 1, type 19 and level 3. Three different values show which one goes to the header,
    // to the record and to the acknowledgement.
    ASSERT_EQ(spui::spPkCongInd(m, 1, 19, 3), ROK);
    ASSERT_EQ(SPkU8(spui::SP_EV_CONGIND, m), ROK);
    // Kept in a variable because the same indication is queued a second time for the failing
    // acknowledgement.
    Bytes c = Rest(m);
    vxa_sccp::inds.push_back({c});
    static SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    // The caller word 9 is given here so that it can be found again in the acknowledgement.
    EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 9), SCCP_CONG_ACKED);
    EXPECT_EQ(hdr.info, 19);
    EXPECT_EQ(hdr.suId, 1);
    EXPECT_EQ(ev.small[2], 3);
    // The retrieve is recorded too: entry 0 is the retrieve and entry 1 the acknowledgement.
    ASSERT_EQ(vxa_sccp::sent.size(), 2u);
    const DispCmdBlock &ack = vxa_sccp::sent[1].block;
    EXPECT_EQ(ack.command, VXA_SCCP_CONG_ACK);
    // The level travels in the size word, which is why there is no buffer to go with it.
    EXPECT_EQ(ack.size1, 3u);
    EXPECT_EQ(ack.buffer1, nullptr);
    EXPECT_EQ(ack.context, kCtx);
    EXPECT_EQ(ack.caller, 9);
    // a failed acknowledgement gives its own error
    vxa_sccp::inds.push_back({c});
    vxa_sccp::nextResult = VXA_E_SEND;
    // The framework's error replaces SCCP_CONG_ACKED, so the caller can tell that the congestion
    // has not been acknowledged.
    EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 9), VXA_E_SEND);
}

// ---- every indication as the board writes it

TEST_F(Connctl, EveryIndicationOfTheBoardDecodes)
{
    // The two addresses differ in kind, one with a global title and one with a point code, so a
    // swap of called and calling address would be noticed. The value in gt.gt[3] is the one
    // expected back as natAddr.
    spcm::SpAddr cd{}, cg{};
    cd.pres = 1, cd.sw = 1, cd.ssnInd = 1, cd.ssn = 8, cd.gt.format = 4;
    cd.gt.gt[1] = 1, cd.gt.gt[2] = 2, cd.gt.gt[3] = 4, cd.gt.addr.length = 2;
    cd.gt.addr.strg[0] = 0x01, cd.gt.addr.strg[1] = 0x20;
    cg.pres = 1, cg.sw = 1, cg.pcInd = 1, cg.pc = 0x1001, cg.ssnInd = 1, cg.ssn = 9, cg.rtgInd = 1;
    // Four different values in the order suId, spId, suInstId, spInstId, so that a mixed-up pair
    // does not pass.
    spui::SpConId id{4, 1, 0x1234, 0x55};
    spui::SpUDatEvnt ud;
    // The event structures are cleared first, so that members not set below are packed as zero.
    memset(&ud, 0, sizeof ud);
    ud.qos = {1, 8, 0, 0}, ud.cdAddr = cd, ud.cgAddr = cg, ud.esc = 1;
    spui::SpConEvnt con;
    memset(&con, 0, sizeof con);
    con.conId = id, con.qos = {3, 0, 5, 0};
    spui::SpDisEvnt dis;
    memset(&dis, 0, sizeof dis);
    dis.conId = id, dis.rspAddr = cg, dis.rsn = 3, dis.orig = 2;
    spui::SpInfEvnt inf;
    memset(&inf, 0, sizeof inf);
    inf.conId = id, inf.qos = {2, 0, 7, 0}, inf.cdAddr = cd, inf.cgAddr = cg;
    inf.conState = 5, inf.conType = 1, inf.opc = 0x2002;
    const Bytes user{0xDE, 0xAD, 0xBE};

    using Pk = std::function<S16(Buffer *)>;
    using Chk = std::function<void(const SccpEvntUnion &, const SccpEvntHdr &)>;
    // Each row packs one indication with the board's own packer and checks the decoded result. The
    // packers write the fields without the event octet, which the loop adds, so the coordination
    // and reset indication packers also serve for the confirms.
    const struct {
        uint8_t event;
        bool data; // user data behind the fields
        Pk pack;
        Chk check;
    } cases[] = {
        {SCCP_EV_UDATIND, true, [&](Buffer *m) { return spui::spPkUDatInd(m, 2, 0x2002, &ud); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.suId, 2);
             EXPECT_EQ(h.pc1, 0x2002u);
             EXPECT_EQ(e.uDat.pClass, 1);
             EXPECT_EQ(e.uDat.retOpt, 8);
             EXPECT_EQ(e.uDat.esc, 1);
             EXPECT_EQ(e.uDat.cdAddr.digitCount, 2);
             EXPECT_EQ(e.uDat.cdAddr.natAddr, 4);
             EXPECT_EQ(e.uDat.cgAddr.pc, 0x1001u);
             EXPECT_EQ(e.uDat.data.len, 3);
             EXPECT_EQ(e.uDat.data.data[2], 0xBE);
         }},
        {SCCP_EV_NOTICE, true, [&](Buffer *m) { return spui::spPkStaInd(m, 2, 0x2002, &ud, 1); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.info, 1);
             EXPECT_EQ(h.pc1, 0x2002u);
             EXPECT_EQ(e.uDat.cgAddr.ssn, 9);
             EXPECT_EQ(e.uDat.data.len, 3);
         }},
        {SCCP_EV_CORDIND, false, [&](Buffer *m) { return spui::spPkCordInd(m, 1, 8, 2); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.suId, 1);
             EXPECT_EQ(e.small[0], 8);
         }},
        {SCCP_EV_CORDCFM, false, [&](Buffer *m) { return spui::spPkCordInd(m, 1, 9, 2); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &) { EXPECT_EQ(e.small[0], 9); }},
        {SCCP_EV_STEIND, false,
         [&](Buffer *m) { return spui::spPkSteInd(m, 1, 8, 3, 2, 0x2002, 0x1001); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             // Packed as 8, 3, 2 and expected as 8, 2, 3 by position: the status is the third
             // small field although it is written second.
             EXPECT_EQ(e.small[0], 8);
             EXPECT_EQ(e.small[1], 2);
             EXPECT_EQ(e.small[2], 3);
             EXPECT_EQ(h.pc1, 0x2002u);
             EXPECT_EQ(h.pc2, 0x1001u);
         }},
        {SCCP_EV_PCSTEIND, false, [&](Buffer *m) { return spui::spPkPCSteInd(m, 1, 0x2002, 4, 0x1001); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(e.small[2], 4);
             EXPECT_EQ(h.pc1, 0x2002u);
             EXPECT_EQ(h.pc2, 0x1001u);
         }},
        {SCCP_EV_CONIND, true,
         [&](Buffer *m) {
             // Works on a copy, because the confirm case starts from the same event with another
             // type.
             spui::SpConEvnt c = con;
             c.type = 3, c.t.req0.cdAddr = cd, c.t.req0.cgAddr = cg, c.t.req0.rcs = 1;
             return spui::spPkConInd(m, &c);
         },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             // The packer is given no separate point code. The value expected equals the point
             // code of the calling address.
             EXPECT_EQ(h.pc1, 0x1001u);
             EXPECT_EQ(h.conId.suInstId, 0x1234u);
             EXPECT_EQ(h.conId.spInstId, 0x55u);
             EXPECT_EQ(e.con.pClass, 3);
             EXPECT_EQ(e.con.credit, 5);
             EXPECT_EQ(e.con.rcs, 1);
             EXPECT_EQ(e.con.cdAddr.gtFormat, 4);
             EXPECT_EQ(e.con.cgAddr.pc, 0x1001u);
             EXPECT_EQ(e.con.data.len, 3);
         }},
        {SCCP_EV_CONCFM, true,
         [&](Buffer *m) {
             spui::SpConEvnt c = con;
             c.type = 5, c.t.resp.rspAddr = cg, c.t.resp.eds = 1;
             return spui::cmPkSpConEvnt(&c, m);
         },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.conId.spInstId, 0x55u);
             EXPECT_EQ(e.con.cgAddr.pc, 0x1001u); // the responding address
             // Absence is checked as well: a confirm has only the responding address, and that
             // goes to cgAddr.
             EXPECT_EQ(e.con.cdAddr.pres, 0);
             EXPECT_EQ(e.con.eds, 1);
             EXPECT_EQ(e.con.data.len, 3);
         }},
        {SCCP_EV_DATIND, true,
         [&](Buffer *m) {
             spui::SpDatEvnt d{id, 1};
             return spui::spPkDatInd(m, &d);
         },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.conId.suId, 4);
             EXPECT_EQ(e.data.len, 3);
             EXPECT_EQ(e.data.pres, 1);
         }},
        {SCCP_EV_EDATIND, true, [&](Buffer *m) { return spui::cmPkSpConId(&id, m); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.conId.spId, 1);
             EXPECT_EQ(e.data.len, 3);
         }},
        {SCCP_EV_RSTIND, false,
         [&](Buffer *m) {
             spui::SpRstEvnt r{id, 6, 2};
             // The members are the id, the reason 6 and the originator 2. The header and record
             // have no place for the originator of a reset.
             return spui::spPkRstInd(m, &r);
         },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(e.small[0], 6);
             EXPECT_EQ(h.conId.suInstId, 0x1234u);
         }},
        {SCCP_EV_RSTCFM, false,
         [&](Buffer *m) {
             spui::SpRstEvnt r{id, 7, 2};
             return spui::spPkRstInd(m, &r);
         },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &) { EXPECT_EQ(e.small[0], 7); }},
        {SCCP_EV_DACKIND, false, [&](Buffer *m) { return spui::cmPkSpConId(&id, m); },
         [&](const SccpEvntUnion &, const SccpEvntHdr &h) { EXPECT_EQ(h.conId.spInstId, 0x55u); }},
        {SCCP_EV_DISIND, true, [&](Buffer *m) { return spui::spPkDisInd(m, &dis); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             EXPECT_EQ(h.conId.spInstId, 0x55u);
             EXPECT_EQ(e.rel.rsn, 3);
             EXPECT_EQ(e.rel.orig, 2);
             EXPECT_EQ(e.rel.rspAddr.pc, 0x1001u);
             EXPECT_EQ(e.rel.data.len, 3);
         }},
        {SCCP_EV_INFIND, false, [&](Buffer *m) { return spui::spPkInfInd(m, &inf); },
         [&](const SccpEvntUnion &e, const SccpEvntHdr &h) {
             // The reason was cleared to 0 above, and that is what makes the decoder go on to the
             // id, the addresses and the rest.
             EXPECT_EQ(h.info, 0);
             EXPECT_EQ(h.pc1, 0x2002u);
             EXPECT_EQ(h.conId.suInstId, 0x1234u);
             EXPECT_EQ(e.con.pClass, 2);
             // The service quality was packed with credit 7, which an information indication
             // stores in infCredit. Likewise rcs and eds hold conState 5 and conType 1.
             EXPECT_EQ(e.con.infCredit, 7);
             EXPECT_EQ(e.con.rcs, 5);
             EXPECT_EQ(e.con.eds, 1);
             EXPECT_EQ(e.con.cdAddr.digitCount, 2);
             EXPECT_EQ(e.con.cgAddr.ssn, 9);
         }},
        {SCCP_EV_INACTIND, false, [&](Buffer *m) { return spui::cmPkSpConId(&id, m); },
         [&](const SccpEvntUnion &, const SccpEvntHdr &h) { EXPECT_EQ(h.conId.suInstId, 0x1234u); }},
        {SCCP_EV_RUNSTEIND, false, [&](Buffer *m) { return spui::spPkRunSteInd(m, 3, 1); },
         [&](const SccpEvntUnion &, const SccpEvntHdr &h) {
             EXPECT_EQ(h.suId, 3);
             EXPECT_EQ(h.info, 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.event));
        // The message is built from the back: the user data, then the fields in front of it, then
        // the event octet in front of those.
        Buffer *m = MsgOf(c.data ? user : Bytes{});
        ASSERT_EQ(c.pack(m), ROK);
        ASSERT_EQ(SPkU8(c.event, m), ROK);
        Bytes content = Rest(m);
        // at its own indices, at the start and near the end of the data
        for (int16_t start : {int16_t(0), int16_t(700), int16_t(SCCP_CMDBUF_DATA - content.size())}) {
            // The same octets are placed at index 0, at 700 and so that they end exactly at 1410.
            // The last position would show a reader that goes one octet past the data.
            vxa_sccp::inds.push_back({content, 0, start});
            static SccpEvntUnion ev;
            SccpEvntHdr hdr{};
            ASSERT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), 0u);
            EXPECT_EQ(hdr.event, c.event);
            c.check(ev, hdr);
            // cut by one octet: refused (the user data of those with data is only shorter)
            if (!c.data) {
                // Without user data each octet belongs to a field, so the loss of the last one
                // must give SCCP_DECODE.
                vxa_sccp::inds.push_back({Bytes(content.begin(), content.end() - 1), 0, start});
                EXPECT_EQ(SCCPSpiRetrieveMessage(kCtx, &ev, &hdr, 0, 0), SCCP_DECODE);
            }
        }
    }
}

// ---- every request as the board reads it

TEST_F(Connctl, EveryRequestIsReadByTheBoard)
{
    // The inputs are static or local and the table's lambdas refer to them, so a change here
    // changes what the rows below have to expect.
    static SccpUDatRec ud{};
    ud.pClass = 1, ud.retOpt = 8, ud.esc = 1;
    ud.cdAddr = ItuGt(4), ud.cgAddr = PcSsn(0x1001, 9);
    ud.data.pres = 1, ud.data.len = 2, ud.data.data[0] = 0xAB, ud.data.data[1] = 0xCD;
    static SccpConRec con{};
    con.pClass = 3, con.credit = 4, con.rcs = 1, con.eds = 0;
    // Two different addresses, so the connect response can show which one it sends.
    con.cdAddr = PcSsn(0x2002, 8), con.cgAddr = PcSsn(0x1001, 9);
    con.data.pres = 1, con.data.len = 1, con.data.data[0] = 0x42;
    static SccpRelRec rel{};
    rel.rsn = 3, rel.rspAddr = PcSsn(0x1001, 9);
    static SccpData data{};
    data.pres = 1, data.len = 2, data.data[0] = 1, data.data[1] = 2;
    // The values have to agree with those the conId helper below compares.
    SccpConnId id{5, 1, 0x77, 9};
    uint8_t ssn = 8, rsn = 6;

    using Call = std::function<uint32_t()>;
    using Chk = std::function<void(Buffer *)>;
    // Takes the 12 octets of an id off the front of the message, so each check has to call its
    // helpers in the order of the fields.
    auto conId = [](Buffer *m) {
        spui::SpConId c{};
        // A failed ASSERT_EQ leaves only this lambda. The test goes on, and later checks of the
        // same message may then fail as well.
        ASSERT_EQ(spui::cmUnpkSpConId(&c, m), ROK);
        EXPECT_EQ(c.suId, 5);
        EXPECT_EQ(c.spId, 1);
        EXPECT_EQ(c.suInstId, 0x77u);
        EXPECT_EQ(c.spInstId, 9u);
    };
    auto u8 = [](Buffer *m, U8 want) {
        U8 v = 0xFF;
        ASSERT_EQ(SUnpkU8(&v, m), ROK);
        EXPECT_EQ(v, want);
    };
    auto s16 = [](Buffer *m, S16 want) {
        S16 v = 0;
        ASSERT_EQ(SUnpkS16(&v, m), ROK);
        EXPECT_EQ(v, want);
    };
    // check reads the fields from the message behind the event octet, and data is what must remain
    // once it is done.
    const struct {
        const char *name;
        uint8_t event;
        Call call;
        Chk check;
        Bytes data; // what is left behind the fields
    } cases[] = {
        {"unit data", 163, [&] { return SCCPSpiUDataRqst(kCtx, 7, &ud, 0); },
         [&](Buffer *m) {
             s16(m, 7);
             spui::SpUDatEvnt ev;
             memset(&ev, 0, sizeof ev);
             ASSERT_EQ(spui::cmUnpkSpUDatEvnt(&ev, m), ROK);
             EXPECT_EQ(ev.qos.pClass, 1);
             EXPECT_EQ(ev.qos.retOpt, 8);
             // The unit data record has no credit, tmr or prior, so the board must read 0 for each
             // of them.
             EXPECT_EQ(ev.qos.credit, 0);
             EXPECT_EQ(ev.cdAddr.gt.format, 4);
             EXPECT_EQ(ev.cdAddr.gt.addr.length, 3);
             EXPECT_EQ(ev.cdAddr.gt.gt[3], 4);
             EXPECT_EQ(ev.cgAddr.pc, 0x1001u);
             EXPECT_EQ(ev.tmr, 0);
             EXPECT_EQ(ev.esc, 1);
             EXPECT_EQ(ev.prior, 0);
         },
         {0xAB, 0xCD}},
        {"coordination request", 164, [&] { return SCCPSpiCoordRqst(kCtx, 2, &ssn, 0); },
         [&](Buffer *m) { s16(m, 2), u8(m, 8); }, {}},
        {"coordination response", 165, [&] { return SCCPSpiCoordResp(kCtx, 2, &ssn, 0); },
         [&](Buffer *m) { s16(m, 2), u8(m, 8); }, {}},
        {"state request", 166, [&] { return SCCPSpiStateRqst(kCtx, 2, 8, 4, 0); },
         [&](Buffer *m) { s16(m, 2), u8(m, 8), u8(m, 4); }, {}},
        {"connect request", 167, [&] { return SCCPSpiConnectRqst(kCtx, &id, &con, 0); },
         [&](Buffer *m) {
             spui::SpConEvnt ev;
             memset(&ev, 0, sizeof ev);
             ASSERT_EQ(spui::cmUnpkSpConEvnt(&ev, m), ROK);
             EXPECT_EQ(ev.conId.suInstId, 0x77u);
             EXPECT_EQ(ev.type, 0);
             EXPECT_EQ(ev.qos.pClass, 3);
             EXPECT_EQ(ev.qos.credit, 4);
             EXPECT_EQ(ev.t.req0.cdAddr.pc, 0x2002u);
             EXPECT_EQ(ev.t.req0.cgAddr.ssn, 9);
             EXPECT_EQ(ev.t.req0.rcs, 1);
         },
         {0x42}},
        {"connect response", 168, [&] { return SCCPSpiConnectResp(kCtx, &id, &con, 0); },
         [&](Buffer *m) {
             spui::SpConEvnt ev;
             memset(&ev, 0, sizeof ev);
             ASSERT_EQ(spui::cmUnpkSpConEvnt(&ev, m), ROK);
             EXPECT_EQ(ev.type, 4);
             // The record's cgAddr has point code 0x1001, so 0x2002 proves which of the two was
             // sent.
             EXPECT_EQ(ev.t.resp.rspAddr.pc, 0x2002u); // cdAddr as the responding address
         },
         {0x42}},
        {"data", 169, [&] { return SCCPSpiDataRqst(kCtx, &id, &data, 0); },
         [&](Buffer *m) { conId(m), u8(m, 0); }, {1, 2}},
        {"expedited data", 170, [&] { return SCCPSpiEDataRqst(kCtx, &id, &data, 0); },
         [&](Buffer *m) { conId(m); }, {1, 2}},
        {"reset request", 171, [&] { return SCCPSpiResetRqst(kCtx, &id, &rsn, 0); },
         [&](Buffer *m) { conId(m), u8(m, 6), u8(m, 1); }, {}},
        {"reset response", 172, [&] { return SCCPSpiResetResp(kCtx, &id, 0); },
         [&](Buffer *m) { conId(m), u8(m, 0), u8(m, 1); }, {}},
        {"data acknowledgement", 173, [&] { return SCCPSpiDAckRqst(kCtx, &id, nullptr, 0); },
         [&](Buffer *m) { conId(m); }, {}},
        {"release", 174, [&] { return SCCPSpiReleaseRqst(kCtx, &id, &rel, 0); },
         [&](Buffer *m) {
             conId(m);
             spcm::SpAddr a{};
             ASSERT_EQ(spcm::cmUnpkSpAddr(&a, m), ROK);
             EXPECT_EQ(a.pc, 0x1001u);
             // The reason 3 from the record, then the originator 1, which the library sets itself.
             u8(m, 3), u8(m, 1);
         },
         {}},
        {"connection audit", 175, [&] { return SCCPSpiConnAuditRqst(kCtx, &id, 0); },
         [&](Buffer *m) { conId(m), u8(m, 0), u8(m, 0), u8(m, 0), u8(m, 0); }, {}},
        {"inactivity response", 192, [&] { return SCCPSpiInactResp(kCtx, &id, 0); },
         [&](Buffer *m) { conId(m); }, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.call(), 0u);
        Bytes w = OneSent();
        ASSERT_FALSE(w.empty());
        // The first octet is the request's code. It is checked here and left out of the message,
        // because the board's readers start behind it.
        EXPECT_EQ(w[0], c.event);
        Buffer *m = MsgOf(Bytes(w.begin() + 1, w.end()));
        c.check(m);
        // Also catches a field too many: an octet that check did not read would stand in front of
        // the user data. The call releases the message.
        EXPECT_EQ(Rest(m), c.data);
    }
    // the fixed starts of the short requests
    ASSERT_EQ(SCCPSpiStateRqst(kCtx, 2, 8, 4, 0), 0u);
    // The request has five octets, the code, two of spId, the subsystem number and the status, so
    // it starts at 1261 - 5 = 1256.
    EXPECT_EQ(vxa_sccp::Sends()[0].start, 1256);
    // Without this the first entry would still be the state request.
    vxa_sccp::Reset();
    ASSERT_EQ(SCCPSpiCoordRqst(kCtx, 2, &ssn, 0), 0u);
    // There is no status octet here, so four octets start at 1261 - 4 = 1257.
    EXPECT_EQ(vxa_sccp::Sends()[0].start, 1257);
}

// ---- the classic exports

TEST_F(Connctl, ClassicExportsReportFailuresUnderTheirNames)
{
    SccpConnId id{};
    ASSERT_EQ(SCCPStateRqst(kCtx, 0, 8, 4), 0u);
    // The classic exports take no caller word from the program, so the fixed 8192 must appear in
    // the command. A success reports no error.
    EXPECT_EQ(vxa_sccp::sent[0].block.caller, SCCP_CLASSIC_CALLER);
    EXPECT_TRUE(vxa_sccp::errors.empty());
    vxa_sccp::nextResult = VXA_E_SEND;
    EXPECT_EQ(SCCPResetResp(kCtx, &id), VXA_E_SEND);
    static SccpData big{};
    // One octet above what a record holds, so the request is refused by the library itself. The
    // failure must be reported just like one from the framework.
    big.pres = 1, big.len = SCCP_DATA_LEN + 1;
    EXPECT_EQ(SCCPDataRqst(kCtx, &id, &big), SCCP_PACK_BOUND);
    vxa_sccp::inds.push_back({{}, VXA_E_CLOSED});
    static SccpEvntUnion ev;
    SccpEvntHdr hdr{};
    EXPECT_EQ(SCCPRetrieveMessage(kCtx, &ev, &hdr, 0), VXA_E_CLOSED);
    // One report for each of the three failed calls, in call order, and none for the state request
    // that succeeded.
    ASSERT_EQ(vxa_sccp::errors.size(), 3u);
    EXPECT_EQ(vxa_sccp::errors[0].name, "SCCPResetResp");
    EXPECT_EQ(vxa_sccp::errors[0].code, VXA_E_SEND);
    EXPECT_EQ(vxa_sccp::errors[1].name, "SCCPDataRqst");
    EXPECT_EQ(vxa_sccp::errors[2].name, "SCCPRetrieveMessage");
    EXPECT_EQ(vxa_sccp::errors[2].context, kCtx);
}

} // namespace
