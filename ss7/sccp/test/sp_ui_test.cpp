// The user interface's primitives: structure packers and unpackers, the indications posted to a
// user with selector 0, and the stubs and refusals of the other selectors.
#include "sp_fixture.h"
#include "sp_ui.h"
#include "sp_uihost.h"

#include <cstring>

namespace sptest {
namespace {

using namespace spui;

// Checks the exact octets that cross the user interface, in both directions. Messages are built
// from octet lists, packed or unpacked by the function under test, and drained back into octets
// for comparison; indications sent with selector 0 are picked up from the fixture's answers
// instead. Packing puts the parameters in front of the user data and unpacking takes them off
// again, so what is left in a message shows how far a reader went. Messages have an owner at every
// step, because the fixture counts frames.
Buffer *msgOf(const Bytes &b)
{
    Buffer *m = nullptr;
    EXPECT_EQ(SGetMsg(0, 0, &m), ROK);
    if (!b.empty()) {
        EXPECT_EQ(SAddPstMsgMult(b.data(), MsgLen(b.size()), m), ROK);
    }
    return m;
}

// Reads the whole content and frees the message, so the message must not be used after this call.
Bytes drain(Buffer *m)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    Bytes b(static_cast<size_t>(len > 0 ? len : 0));
    MsgLen got = 0;
    if (len > 0)
        SCpyMsgFix(m, 0, len, b.data(), &got);
    SPutMsg(m);
    return b;
}

class SpUi : public SpTest {
protected:
    Pst user()
    {
        Pst p = spCb.spInit.lmPst;
        p.selector = 0;
        return p;
    }
    // The content of the one primitive posted since the last call: event first.
    Bytes posted()
    {
        // answers() collects what has been posted since it was last called, so a test has to call
        // this after each indication it wants to see alone.
        std::vector<Answer> a = answers();
        EXPECT_EQ(a.size(), 1u);
        if (a.empty())
            return {};
        return Bytes(a[0].data.begin() + a[0].start, a[0].data.begin() + a[0].end);
    }
};

TEST_F(SpUi, InformationIndicationWithAReasonIsTwoOctets)
{
    Pst p = user();
    SpInfEvnt ev;
    memset(&ev, 0, sizeof ev);
    // A reason other than 0 selects the short form: event and reason, nothing after them.
    ev.rsn = 3;
    ASSERT_EQ(SpUiSptInfInd(&p, &ev), ROK);
    EXPECT_EQ(posted(), (Bytes{0xBF, 0x03}));
    ev.rsn = 0;
    ev.conId = {1, 2, 0x01020304, 0x05060708};
    ev.opc = 0x11223344;
    ASSERT_EQ(SpUiSptInfInd(&p, &ev), ROK);
    Bytes b = posted();
    // After the event and reason 0 come the connection's 12 octets (00 01, 00 02 and two numbers
    // of four octets), and the point code closes the message with its high octet first.
    Bytes want = {0xBF, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                  0x08, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(b, want);
}

TEST_F(SpUi, ConnectionRequestOfTypeZeroAndBack)
{
    SpConEvnt ev;
    memset(&ev, 0, sizeof ev);
    ev.type = 0;
    ev.conId = {1, 2, 3, 4};
    // Four values are set but three octets, 2 0 5, appear in the packed form.
    ev.qos = {2, 0, 5, 0};
    ev.t.req0.rcs = 1;
    ev.t.req0.eds = 0;
    Buffer *m = msgOf({0xDD, 0xEE});
    ASSERT_EQ(cmPkSpConEvnt(&ev, m), ROK);
    Bytes want = {0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 2, 0, 5, 0x00, 0x01, 0x00, 0x01, 0x00,
                  1, 0, 0xDD, 0xEE};
    // drain frees what it reads, so the octets are checked on a copy and the original is kept for
    // unpacking.
    Buffer *copy = nullptr;
    ASSERT_EQ(SCpyMsgMsg(m, 0, 0, &copy), ROK);
    EXPECT_EQ(drain(copy), want);
    SpConEvnt back;
    // The fill makes a field that the unpacker forgets visible: pres must come back as 0, not A5.
    memset(&back, 0xA5, sizeof back);
    ASSERT_EQ(cmUnpkSpConEvnt(&back, m), ROK);
    EXPECT_EQ(back.type, 0);
    EXPECT_EQ(back.conId.spInstId, 4u);
    EXPECT_EQ(back.qos.credit, 5);
    EXPECT_EQ(back.t.req0.cdAddr.pres, 0);
    EXPECT_EQ(back.t.req0.rcs, 1);
    EXPECT_EQ(drain(m), (Bytes{0xDD, 0xEE})); // the user data stays
}

TEST_F(SpUi, ConnectionEventOfTypeSevenIsNotReadBeyondItsType)
{
    // 12 octets of connection, 3 of quality of service, then type 7. The call fails, yet these 16
    // octets are consumed and the type is stored, while AA BB stay.
    Bytes b = {0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 2, 0, 5, 7, 0xAA, 0xBB};
    Buffer *m = msgOf(b);
    SpConEvnt ev;
    EXPECT_NE(cmUnpkSpConEvnt(&ev, m), ROK);
    EXPECT_EQ(ev.type, 7);
    EXPECT_EQ(drain(m), (Bytes{0xAA, 0xBB}));
    // packed: conId, qos and type only
    ev.type = 9;
    // Packing is more lenient than unpacking: an unknown type is no error here and just adds no
    // parameters, giving 12 + 3 + 1 = 16 octets.
    m = msgOf({});
    ASSERT_EQ(cmPkSpConEvnt(&ev, m), ROK);
    EXPECT_EQ(drain(m).size(), 16u);
}

TEST_F(SpUi, UnitDataEventRoundTrip)
{
    SpUDatEvnt ev;
    memset(&ev, 0, sizeof ev);
    ev.qos = {1, 8, 0, 0};
    ev.cdAddr.pres = 1;
    ev.cdAddr.sw = 1;
    ev.cdAddr.ssnInd = 1;
    ev.cdAddr.ssn = 8;
    ev.cdAddr.rtgInd = 1;
    ev.tmr = 3;
    ev.esc = 1;
    ev.prior = 2;
    Buffer *m = msgOf({0x01});
    ASSERT_EQ(cmPkSpUDatEvnt(&ev, m), ROK);
    SpUDatEvnt back;
    memset(&back, 0, sizeof back);
    ASSERT_EQ(cmUnpkSpUDatEvnt(&back, m), ROK);
    EXPECT_EQ(back.qos.retOpt, 8);
    EXPECT_EQ(back.cdAddr.ssn, 8);
    EXPECT_EQ(back.cgAddr.pres, 0);
    EXPECT_EQ(back.tmr, 3);
    EXPECT_EQ(back.esc, 1);
    EXPECT_EQ(back.prior, 2);
    EXPECT_EQ(drain(m), (Bytes{0x01}));
    // Ends after the second quality of service octet. The failed unpack leaves the message with
    // the caller, which therefore frees it.
    Buffer *shortM = msgOf({1, 8});
    EXPECT_NE(cmUnpkSpUDatEvnt(&back, shortM), ROK);
    SPutMsg(shortM);
}

TEST_F(SpUi, IndicationsByTheSelector)
{
    Pst p = user();
    SpDisEvnt dis;
    memset(&dis, 0, sizeof dis);
    dis.conId = {1, 2, 3, 4};
    dis.rsn = 3;
    dis.orig = 1;
    ASSERT_EQ(SpUiSptDisInd(&p, &dis, nullptr), ROK); // no user data: a fresh buffer
    EXPECT_EQ(posted(), (Bytes{0xBE, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0x01, 0x00, 3, 1}));

    SpDatEvnt dat{{1, 2, 3, 4}, 1};
    ASSERT_EQ(SpUiSptDatInd(&p, &dat, msgOf({0x55})), ROK);
    EXPECT_EQ(posted(), (Bytes{0xB9, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0x55}));

    // Selectors 1 and 2 reach no user: nothing posted, the data freed (the fixture counts
    // frames); above 2 refused.
    for (Selector s : {Selector(1), Selector(2)}) {
        p.selector = s;
        EXPECT_EQ(SpUiSptDatInd(&p, &dat, msgOf({0x55})), ROK);
    }
    p.selector = 3;
    // The message is given up even when the call is refused; the test keeps no pointer with which
    // to free it.
    EXPECT_EQ(SpUiSptDatInd(&p, &dat, msgOf({0x55})), RFAILED);
    EXPECT_EQ(SpUiSptBndCfm(&p, 1, 2, 0), RFAILED);
    EXPECT_TRUE(answers().empty());

    p.selector = 0;
    ASSERT_EQ(SpUiSptBndCfm(&p, 1, 2, 0), ROK);
    EXPECT_EQ(posted(), (Bytes{0xB0, 0, 1, 0, 2, 0, 0}));
    ASSERT_EQ(SpUiSptPCSteInd(&p, 1, 0x0A0B0C, 2, 0x01), ROK);
    // The point code takes four octets, 00 0A 0B 0C, then comes 2 in one octet and the last
    // argument in four.
    EXPECT_EQ(posted(), (Bytes{0xB6, 0, 1, 0, 0x0A, 0x0B, 0x0C, 2, 0, 0, 0, 1}));
}

TEST_F(SpUi, HostSidePacksRequestsAndReadsIndications)
{
    // A data request as the host sends it: event, the connection, cfmReq, the data.
    Buffer *m = msgOf({0x99});
    SpConId id{1, 2, 3, 4};
    ASSERT_EQ(spHostPkDatReq(m, &id, 1), ROK);
    EXPECT_EQ(drain(m), (Bytes{0xA9, 0, 1, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 1, 0x99}));
    m = msgOf({});
    ASSERT_EQ(spHostPkBndReq(m, 5, 6, 8, 1), ROK);
    EXPECT_EQ(drain(m), (Bytes{0xA1, 0, 5, 0, 6, 8, 1}));

    // A disconnect and an information indication posted by the layer, read back by the host.
    Pst p = user();
    SpDisEvnt dis;
    memset(&dis, 0, sizeof dis);
    dis.conId = id;
    dis.rsn = 3;
    dis.orig = 2;
    ASSERT_EQ(SpUiSptDisInd(&p, &dis, msgOf({0x42})), ROK);
    // The posted octets go into a new message with the event still in front, since the host's
    // reader checks the event itself.
    m = msgOf(posted());
    SpDisEvnt back;
    memset(&back, 0, sizeof back);
    ASSERT_EQ(spHostUnpkDisInd(m, &back), ROK);
    EXPECT_EQ(back.conId.spInstId, 4u);
    EXPECT_EQ(back.rsn, 3);
    EXPECT_EQ(back.orig, 2);
    EXPECT_EQ(drain(m), (Bytes{0x42}));

    SpInfEvnt inf;
    // rsn must stay 0 here, or the layer would send the short form without the connection state
    // and point code.
    memset(&inf, 0, sizeof inf);
    inf.conId = id;
    inf.conState = 2;
    inf.opc = 77;
    ASSERT_EQ(SpUiSptInfInd(&p, &inf), ROK);
    m = msgOf(posted());
    SpInfEvnt ib;
    // Filled with ones so that rsn reads 0 only if the reader writes it.
    memset(&ib, 0xFF, sizeof ib);
    ASSERT_EQ(spHostUnpkInfInd(m, &ib), ROK);
    EXPECT_EQ(ib.rsn, 0);
    EXPECT_EQ(ib.conState, 2);
    EXPECT_EQ(ib.opc, 77u);
    SPutMsg(m);
    // another event is refused
    m = msgOf({0xB9, 0});
    EXPECT_EQ(spHostUnpkInfInd(m, &ib), RFAILED);
    SPutMsg(m);
}

} // namespace
} // namespace sptest
