/*
 * Plays both neighbours of the TUP layer for the call tests. On one side it encodes the
 * application's requests and collects what the layer tells it; on the other it builds the far
 * exchange's messages and takes apart the MTP3 frames the layer sends. SetUp configures the layer
 * and binds the user, after which a test defines its circuits before it places calls on them.
 */
#include "tup_call_fixture.h"

#include <cstring>

namespace tuptest {

std::vector<tup::TupCheckpoint> CallTest::checkpoints;

void CallTest::SetUp()
{
    TupTest::SetUp();
    ssfake::board().mailboxes["MAILBOX_21"] = 0x777;
    TupGenParms g = defaultGen();
    g.maxSaps = 2;
    g.maxNetSaps = 2;
    g.maxCircuits = 120;
    g.traceFlags = tup::kTrcError | tup::kTrcProgress | tup::kTrcCot;
    for (int i = 0; i < TUP_GRP_TIMERS; i++) // the group timers: 2 s to wait, 3 s to repeat, 9 s to alert
        g.dfltGrpCfg.tmr[i] = {1, 2};
    configure(g);
    bindUser();
    // Cleared after the configuration and the bind, because a test may run SetUp again while the
    // sink is still in place.
    checkpoints.clear();
    tup::tupCheckpointSink = [](const tup::TupCheckpoint &c) { checkpoints.push_back(c); };
}

void CallTest::TearDown()
{
    tup::tupCheckpointSink = [](const tup::TupCheckpoint &) {};
    LiTest::TearDown();
}

void CallTest::circuits(U32 first, U16 count, S16 sw, U16 groupId)
{
    TupCircCfg c{};
    c.circuitId = first;
    c.cic = static_cast<U16>(first);
    c.altOrgPointCode = kOpc;
    c.dstPointCode = kDpc;
    c.numCircs = count;
    c.switchType = sw;
    c.groupId = groupId;
    for (int i = 0; i < TUP_CIR_TIMERS; i++)
        c.tmr[i] = {1, static_cast<U16>(i + 1)}; // tN = N seconds
    Bytes d(TUP_CIRCCFG_LEN);
    tupCircEncode(&c, d.data());
    ASSERT_EQ(mgmt(TUP_OP_DEFINE, TUP_EL_CIRCUIT, 0, first, count, d), TUP_CC_OK);
    checkpoints.clear();
}

void CallTest::rx(U16 cic, const Bytes &msg, U32 remote, U32 local)
{
    // The CIC is split: its upper bits lead the message and the low four travel as a separate
    // argument. CIC 0x25 gives octet 0x02 and 5, which sent() joins again.
    Bytes t = {U8(cic >> 4)};
    t.insert(t.end(), msg.begin(), msg.end());
    mtpUDatInd(0, remote, local, U8(cic & 0x0F), t);
}

std::vector<Sent> CallTest::sent()
{
    std::vector<Sent> out;
    for (const MtpFrame &f : toMtp()) {
        if (f.event != 24 || f.data.size() < 15)
            continue;
        U16 cic = U16((f.data[13] << 4) | (f.data[11] & 0x0F)); // after the priority
        out.push_back({cic, Bytes(f.data.begin() + 14, f.data.end())});
    }
    return out;
}

std::vector<Bytes> CallTest::sentOn(U16 cic)
{
    std::vector<Bytes> out;
    // sent() takes the frames of all circuits, so those on any other CIC are lost to later calls.
    for (const Sent &s : sent())
        if (s.cic == cic)
            out.push_back(s.msg);
    return out;
}

void CallTest::request(U8 evntType, U32 circId, U8 subType, U32 spInstId, const TupConFields *con,
                       const TupCnStFields *cnst, U8 answerType, U32 suInstId)
{
    Bytes w(TUP_MDU_WIRE_LEN, 0);
    TupSduFields f{evntType, TUP_SDU_TAG, 0, 0, 7, spInstId, suInstId, circId, evntType, subType};
    tupSduEncode(&f, w.data());
    if (con != nullptr)
        tupConEncode(con, w.data());
    if (cnst != nullptr)
        tupCnStEncode(cnst, w.data());
    // 0xFF stands for no answer type, which leaves 0 free as a real one.
    if (answerType != 0xFF) {
        TupOctet a{1, answerType};
        tupOctetEncode(&a, w.data(), TUP_SDU_ANSWERTYPE);
    }
    send(w);
}

void CallTest::connect(U32 circId, const TupConFields &con) { request(TUP_PRIM_CONREQ, circId, 0, 0, &con); }

TupConFields CallTest::plainCall(U8 digitCount, U16 msgInd)
{
    TupConFields c{};
    c.cgPtyCat = {1, 0x0A};
    c.msgInd = {1, msgInd};
    c.addrSigs.pres = 1;
    c.addrSigs.len = digitCount;
    // Two digits to an octet, so 5 digits fill 3. The fill stops at TUP_DIGIT_OCTETS but len keeps
    // the number asked for, which is how a test gets 16 digits refused.
    for (U8 i = 0; i < (digitCount + 1) / 2 && i < TUP_DIGIT_OCTETS; i++)
        c.addrSigs.val[i] = 0x21;
    return c;
}

Buffer *CallTest::sduBuffer(U8 evntType, U32 circId, U8 subType)
{
    U8 w[TUP_MDU_WIRE_LEN] = {};
    TupSduFields f{evntType, TUP_SDU_TAG, 0, 0, 7, 0, 77, circId, evntType, subType};
    tupSduEncode(&f, w);
    // Nothing is sent here; the caller gets the buffer and gives it back with SPutMsg.
    return tup::unitNew(w);
}

std::vector<Ind> CallTest::indications()
{
    std::vector<Ind> out;
    std::vector<Answer> raw;
    std::vector<TupSduFields> f = toUser(&raw);
    for (size_t i = 0; i < f.size(); i++)
        out.push_back({f[i], raw[i].wire});
    return out;
}

void CallTest::farIam(U16 cic, U16 msgInd)
{
    // The indicator's low eight bits fill one octet and its next four share an octet with the
    // digit count, here 4; the digits are 1, 2, 3, 4.
    rx(cic, {0x11, 0x0A, U8(msgInd), U8(0x40 | (msgInd >> 8)), 0x21, 0x43});
}

} // namespace tuptest
