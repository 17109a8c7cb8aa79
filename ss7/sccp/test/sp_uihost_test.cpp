// The one host codec of the user interface against the layer's own packers and unpackers: what
// a host program packs the layer reads back field for field, and what the layer sends the host
// side reads and describes.
#include "sp_hostui.h"
#include "sp_fixture.h"
#include "sp_ui.h"
#include "sp_uihost.h"

#include <functional>

namespace sptest {
namespace {

// Wraps host-packed octets in a layer Buffer. The caller owns the result and gives it back with
// SPutMsg. The check is EXPECT because ASSERT returns without a value, which a function returning
// a pointer does not allow.
Buffer *bufOf(const sphost::Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    SAddPstMsgMult(b.data(), MsgLen(b.size()), m);
    return m;
}

class SpUiHost : public SpTest {};

// Packs one request per global title form with the host codec, then consumes it with the layer's
// unpackers in wire order, so a field of the wrong width also upsets the fields and the length
// checked after it.
TEST_F(SpUiHost, UnitDataRequestReadsBackInTheLayer)
{
    const struct {
        const char *name;
        sphost::Addr cd;
    } cases[] = {
        {"global title, format 4, odd digits", sphost::GtAddr("12345", 4, 1)},
        {"global title, format 2", sphost::GtAddr("1234", 2, 1)},
        {"global title, format 1", sphost::GtAddr("123", 1, 1)},
        {"ANSI global title, format 2", sphost::GtAddr("5551212", 2, 2)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sphost::UDat u;
        u.pClass = 1, u.retOpt = 8, u.credit = 3;
        u.cd = c.cd;
        // Only the SSN is added to the title address. The routing indicator stays as GtAddr left
        // it, and the check below expects it clear.
        u.cd.ssnInd = true, u.cd.ssn = 8;
        u.cg.pres = true, u.cg.rtgInd = u.cg.ssnInd = u.cg.pcInd = true;
        u.cg.ssn = 9, u.cg.pc = 0x1234;
        u.tmr = 4, u.prior = 2;
        u.data = {0xDE, 0xAD};
        sphost::Bytes req = sphost::UDatReq(7, u);
        ASSERT_EQ(req[0], spui::SP_EV_UDATREQ);
        // The event octet is dropped because the unpackers start at the first field behind it.
        Buffer *m = bufOf(sphost::Bytes(req.begin() + 1, req.end()));
        S16 spId = 0;
        spui::SpUDatEvnt ev{};
        // The SAP id stands in front of the event structure, so it has to come off first.
        ASSERT_EQ(SUnpkS16(&spId, m), ROK);
        ASSERT_EQ(spui::cmUnpkSpUDatEvnt(&ev, m), ROK);
        EXPECT_EQ(spId, 7);
        EXPECT_EQ(ev.qos.pClass, 1);
        EXPECT_EQ(ev.qos.retOpt, 8);
        EXPECT_EQ(ev.qos.credit, 3);
        EXPECT_EQ(ev.cdAddr.gt.format, c.cd.gtFormat);
        EXPECT_EQ(ev.cdAddr.sw, c.cd.sw);
        // The length counts octets, not digits, at two digits to an octet. It is an ASSERT because
        // the loop below relies on both sides being equally long.
        ASSERT_EQ(ev.cdAddr.gt.addr.length, c.cd.digits.size());
        for (size_t i = 0; i < c.cd.digits.size(); i++)
            EXPECT_EQ(ev.cdAddr.gt.addr.strg[i], c.cd.digits[i]);
        EXPECT_EQ(ev.cdAddr.ssn, 8);
        EXPECT_FALSE(ev.cdAddr.rtgInd);
        EXPECT_EQ(ev.cgAddr.pc, 0x1234u);
        EXPECT_EQ(ev.cgAddr.ssn, 9);
        EXPECT_EQ(ev.tmr, 4);
        EXPECT_EQ(ev.prior, 2);
        MsgLen l = 0;
        SFndLenMsg(m, &l);
        // With all fields consumed only the user data DE AD may remain. Any other count means that
        // packer and unpacker disagree on the size of some field.
        EXPECT_EQ(l, 2);
        SPutMsg(m);
    }
    // The first digit of a pair takes the low half: 1 and 2 give 0x21, 3 and 4 give 0x43, and the
    // odd 5 stands alone as 0x05 with a zero high half.
    EXPECT_EQ(sphost::Bcd("12345"), (sphost::Bytes{0x21, 0x43, 0x05}));
}

// Goes the other way: the layer's packer builds the indication, its octets are copied out of the
// Buffer, and the host codec turns them into text.
TEST_F(SpUiHost, IndicationsOfTheLayerAreDescribed)
{
    spui::SpUDatEvnt ev{};
    ev.qos.pClass = 1;
    // The called address sets neither rtgInd nor the SSN and point code flags, so the text must
    // say route gt and show no pc or ssn. The calling address sets all three.
    ev.cdAddr.pres = 1, ev.cdAddr.sw = 1, ev.cdAddr.gt.format = 4;
    ev.cdAddr.gt.gt[1] = 1, ev.cdAddr.gt.gt[2] = 2, ev.cdAddr.gt.gt[3] = 4;
    ev.cdAddr.gt.addr.length = 2;
    ev.cdAddr.gt.addr.strg[0] = 0x21, ev.cdAddr.gt.addr.strg[1] = 0x43;
    ev.cgAddr.pres = 1, ev.cgAddr.sw = 1, ev.cgAddr.rtgInd = 1, ev.cgAddr.pcInd = 1;
    ev.cgAddr.ssnInd = 1, ev.cgAddr.pc = 0x20, ev.cgAddr.ssn = 8;
    Buffer *m = bufOf({0x01, 0x02, 0x03});
    // The Buffer already holds the user data and the packers work towards its front, so the event
    // octet must be packed last to come out first.
    ASSERT_EQ(spui::spPkUDatInd(m, 5, 0x20, &ev), ROK);
    ASSERT_EQ(SPkU8(spui::SP_EV_UDATIND, m), ROK);
    MsgLen l = 0;
    SFndLenMsg(m, &l);
    sphost::Bytes c(static_cast<size_t>(l));
    MsgLen got = 0;
    SCpyMsgFix(m, 0, l, c.data(), &got);
    SPutMsg(m);
    U8 kind = 0;
    // The sum adds the data octets: 1 + 2 + 3 = 0x0006. The digit octets 0x21 0x43 read back as
    // 1234.
    EXPECT_EQ(sphost::Describe(c, &kind),
              "unit data 0xB1 suId 5 opc 0x20 class 1 len 3 sum 0x0006 data 010203 cd {gt fmt 4 "
              "1234 route gt} cg {pc 0x20 ssn 8 route ssn}");
    EXPECT_EQ(kind, 0xB1);
    // cut inside the calling address: described as such, never read beyond
    sphost::Bytes cut(c.begin(), c.begin() + 20);
    EXPECT_NE(sphost::Describe(cut, &kind).find("cut short"), std::string::npos);
    // kind still held 0xB1 from the call before, so this shows that Describe clears it when the
    // content is incomplete.
    EXPECT_EQ(kind, 0);
}

// Each row is a finished request. The loop unpacks it according to its event code and ends with
// the checks common to all rows: the connection id and the octets left over.
TEST_F(SpUiHost, ConnectionRequestsReadBackInTheLayer)
{
    sphost::ConId id;
    // The four ids all differ, so two fields swapped between packer and unpacker show up as a
    // mismatch.
    id.suId = 5, id.spId = 1, id.suInstId = 0x77, id.spInstId = 9;
    sphost::Addr cd;
    cd.pres = true, cd.rtgInd = cd.ssnInd = cd.pcInd = true, cd.pc = 0x20, cd.ssn = 8;
    // The requests are built while the table is initialised, so id and cd must be filled in before
    // it.
    const struct {
        const char *name;
        sphost::Bytes req;
        U8 event;
        size_t data; // octets left behind the fields
    } cases[] = {
        {"connection request", sphost::ConReq(id, 3, 2, cd, cd, {1, 2, 3}), 0xA7, 3},
        {"connection response", sphost::ConRsp(id, 3, 2, {}), 0xA8, 0},
        {"data", sphost::DatReq(id, {1, 2}), 0xA9, 2},
        {"expedited data", sphost::EDatReq(id, {1, 2}), 0xAA, 2},
        {"reset request", sphost::RstReq(id, 4, false), 0xAB, 0},
        {"reset response", sphost::RstReq(id, 0, true), 0xAC, 0},
        {"disconnect", sphost::DisReq(id, 3, {7, 7}), 0xAE, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.req[0], c.event);
        Buffer *m = bufOf(sphost::Bytes(c.req.begin() + 1, c.req.end()));
        spui::SpConId got{};
        // These two events carry a whole SpConEvnt with the connection id inside it. The others
        // start with the bare id and add their own fields.
        if (c.event == 0xA7 || c.event == 0xA8) {
            spui::SpConEvnt ev{};
            ASSERT_EQ(spui::cmUnpkSpConEvnt(&ev, m), ROK);
            got = ev.conId;
            // The type is 0 for a request and 4 for a response. Addresses are checked for the
            // request alone, since ConRsp is given none.
            EXPECT_EQ(ev.type, c.event == 0xA7 ? 0 : 4);
            EXPECT_EQ(ev.qos.pClass, 3);
            EXPECT_EQ(ev.qos.credit, 2);
            if (c.event == 0xA7) {
                EXPECT_EQ(ev.t.req0.cdAddr.pc, 0x20u);
                EXPECT_EQ(ev.t.req0.cgAddr.ssn, 8);
            }
        } else {
            ASSERT_EQ(spui::cmUnpkSpConId(&got, m), ROK);
            U8 v = 0;
            // One octet stands between the id and the data here and must be consumed for the count
            // below to be 2. Expedited data (0xAA) has no such octet and so no branch.
            if (c.event == 0xA9) {
                EXPECT_EQ(SUnpkU8(&v, m), ROK);
            } else if (c.event == 0xAB || c.event == 0xAC) {
                // Two octets follow the id: the first returns the value given to RstReq, 4 or 0,
                // and the second is only consumed.
                EXPECT_EQ(SUnpkU8(&v, m), ROK);
                EXPECT_EQ(v, c.event == 0xAB ? 4 : 0);
                EXPECT_EQ(SUnpkU8(&v, m), ROK);
            } else if (c.event == 0xAE) {
                // An address comes before the cause even when none is given; it then unpacks with
                // pres clear. The cause 3 and one further octet follow, and then the data.
                spcm::SpAddr a{};
                EXPECT_EQ(spcm::cmUnpkSpAddr(&a, m), ROK);
                EXPECT_FALSE(a.pres);
                EXPECT_EQ(SUnpkU8(&v, m), ROK);
                EXPECT_EQ(v, 3);
                EXPECT_EQ(SUnpkU8(&v, m), ROK);
            }
        }
        EXPECT_EQ(got.suId, 5);
        EXPECT_EQ(got.spId, 1);
        EXPECT_EQ(got.suInstId, 0x77u);
        EXPECT_EQ(got.spInstId, 9u);
        MsgLen l = 0;
        SFndLenMsg(m, &l);
        EXPECT_EQ(size_t(l), c.data);
        SPutMsg(m);
    }
}

TEST_F(SpUiHost, ConnectionIndicationsOfTheLayerAreRead)
{
    // Copies a message's octets out and gives the Buffer back, so m must not be used after the
    // call.
    auto content = [](Buffer *m) {
        MsgLen l = 0;
        SFndLenMsg(m, &l);
        sphost::Bytes c(static_cast<size_t>(l));
        MsgLen got = 0;
        SCpyMsgFix(m, 0, l, c.data(), &got);
        SPutMsg(m);
        return c;
    };
    spui::SpConEvnt ev{};
    ev.type = 3;
    // The third value is suInstId and the fourth spInstId; the text further down shows them as
    // inst 0xFFFFFFFF and ref 6.
    ev.conId = {5, 0, 0xFFFFFFFF, 6};
    ev.qos.pClass = 3, ev.qos.credit = 2;
    ev.t.req0.cgAddr.pres = 1, ev.t.req0.cgAddr.pcInd = 1, ev.t.req0.cgAddr.pc = 0x30;
    Buffer *m = bufOf({0xAA, 0xBB, 0xCC});
    ASSERT_EQ(spui::spPkConInd(m, &ev), ROK);
    ASSERT_EQ(SPkU8(spui::SP_EV_CONIND, m), ROK);
    sphost::Bytes c = content(m);
    sphost::ConInd ci;
    ASSERT_TRUE(sphost::GetConInd(c, &ci));
    EXPECT_EQ(ci.id.spInstId, 6u);
    EXPECT_EQ(ci.pClass, 3);
    EXPECT_EQ(ci.credit, 2);
    EXPECT_EQ(ci.data, (sphost::Bytes{0xAA, 0xBB, 0xCC}));
    U8 kind = 0;
    // The sum is wider than an octet: 0xAA + 0xBB + 0xCC = 0x0231.
    EXPECT_EQ(sphost::Describe(c, &kind),
              "connection indication 0xB7 ref 6 inst 0xFFFFFFFF class 3 credit 2 len 3 sum 0x0231");
    EXPECT_EQ(kind, 0xB7);
    spui::SpDisEvnt d{};
    d.conId = {5, 0, 0x77, 1};
    d.rsn = 12;
    // A message without user data must still be described, with length 0 and sum 0x0000.
    m = bufOf({});
    ASSERT_EQ(spui::spPkDisInd(m, &d), ROK);
    ASSERT_EQ(SPkU8(spui::SP_EV_DISIND, m), ROK);
    c = content(m);
    EXPECT_EQ(sphost::Describe(c, &kind), "disconnect indication 0xBE ref 1 inst 0x77 cause 12 len 0 sum 0x0000");
    // cut inside the connection id: never read beyond
    sphost::Bytes cut(c.begin(), c.begin() + 6);
    EXPECT_FALSE(sphost::GetConInd(cut, &ci));
    EXPECT_NE(sphost::Describe(cut, &kind).find("cut short"), std::string::npos);
}

// The management indications as the layer packs them (fields pushed in front, last first) are
// described field for field; one octet short, each is reported cut short.
TEST_F(SpUiHost, ManagementIndicationsAreDescribed)
{
    using Pk = std::function<void(Buffer *)>;
    // The packers take different arguments, so each row wraps its own call in a function that
    // needs only the Buffer.
    const struct {
        U8 event;
        Pk pack;
        const char *text;
    } cases[] = {
        {spui::SP_EV_CORDIND, [](Buffer *m) { spui::spPkCordInd(m, 1, 8, 2); },
         "coordinated indication 0xB3 suId 1 ssn 8 smi 2"},
        {spui::SP_EV_CORDCFM, [](Buffer *m) { spui::spPkCordInd(m, 0, 8, 16); },
         "coordinated confirm 0xB4 suId 0 ssn 8 smi 16"},
        {spui::SP_EV_STEIND,
         [](Buffer *m) { spui::spPkSteInd(m, 0, 8, 3, 1, 0x2002, 0x1001); },
         "state 0xB5 suId 0 ssn 8 status 3 smi 1 apc 0x2002 opc 0x1001"},
        {spui::SP_EV_PCSTEIND, [](Buffer *m) { spui::spPkPCSteInd(m, 0, 0x2002, 1, 0x1001); },
         "point code state 0xB6 suId 0 apc 0x2002 status 1 opc 0x1001"},
        {spui::SP_EV_CONGIND, [](Buffer *m) { spui::spPkCongInd(m, 3, 19, 2); },
         "congestion 0xED suId 3 type 19 level 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Buffer *m = nullptr;
        // The Buffer starts empty, so the content is the event octet and the fields alone, and its
        // last octet belongs to a field.
        ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
        c.pack(m);
        SPkU8(c.event, m);
        MsgLen l = 0;
        SFndLenMsg(m, &l);
        sphost::Bytes b(static_cast<size_t>(l));
        MsgLen got = 0;
        SCpyMsgFix(m, 0, l, b.data(), &got);
        SPutMsg(m);
        U8 kind = 0;
        EXPECT_EQ(sphost::Describe(b, &kind), c.text);
        EXPECT_EQ(kind, c.event);
        // Dropping that last octet leaves the event code intact but the final field incomplete,
        // which must turn the text into a cut short report and kind into 0.
        b.pop_back();
        EXPECT_NE(sphost::Describe(b, &kind).find("cut short"), std::string::npos);
        EXPECT_EQ(kind, 0);
    }
    // the coordinated requests as the layer's task reads them: spId, then the SSN
    EXPECT_EQ(sphost::CordReq(2, 8), (sphost::Bytes{0xA4, 0x00, 0x02, 8}));
    // The id goes high octet first, so 2 is 00 02, and a negative id travels as its two's
    // complement: -1 is FF FF.
    EXPECT_EQ(sphost::CordRsp(-1, 9), (sphost::Bytes{0xA5, 0xFF, 0xFF, 9}));
}

} // namespace
} // namespace sptest
