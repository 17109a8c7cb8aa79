// Circuit and group supervision driven over the stand-in entity 21: circuits 1-5 on CICs
// 0x101-0x105 in one variant, a bound user, far-end messages built with the layer's own codec.
#pragma once

#include "si_grp.h"
#include "si_lifixture.h"

namespace sitest {

inline SiAllPdus pdu; // large: kept off the test's stack

inline SiAllPdus &back = scratch(); // the last decoded body

class SiSup : public SiLiTest {
protected:
    void SetUp() override
    {
        SiLiTest::SetUp();
        siRunState = 3;
        up(SI_SW_ITU97, "ITU97");
    }
    // the layer in variant `sw` with circuits 1-5 on CICs 0x101-0x105, a bound user
    void up(S16 sw, const char *db)
    {
        if (sw != SI_SW_ITU97 || siFindCirById(1) != nullptr)
            restart(sw, db);
        for (U32 id = 1; id <= 5; id++)
            addCir(id, 0x100 + id);
        siRunState = 3;
        bind();
        status(2); // resumed: the circuits configured before the bind are flow controlled
        answers();
        clearAlarms();
    }
    U32 cicLen() const { return siIsBicc(swtch) ? 4 : 2; }
    // a message of `type` with `p`'s parameters on CIC `cic`, as the far end would send it
    void rx(U8 type, U32 cic, SiAllPdus *p = nullptr)
    {
        // built by the layer's own sender, which neither counts nor traces it
        SiNSAPSts keep = *cbMLstPtr[0]->sts;
        U32 trc = siCp.genCfg.traceFlags;
        siCp.genCfg.traceFlags &= ~0x100u;
        siSndPdu(cbMLstPtr[0], type, cic, kOwn, kFar, 0, nullptr, p);
        siCp.genCfg.traceFlags = trc;
        *cbMLstPtr[0]->sts = keep;
        std::vector<Post> out = toMtp3();
        ASSERT_EQ(out.size(), 1u);
        message(Bytes(out[0].data.begin() + 13, out[0].data.end()));
        for (Post &q : toMtp3())
            pending.push_back(q);
    }
    std::vector<Post> pending; // what the layer sent while a message was handed in
    // the types of the messages the layer sent, and the last one decoded into `back`
    std::vector<int> sent()
    {
        std::vector<int> types;
        std::vector<Post> all;
        all.swap(pending);
        cics.clear();
        for (Post &q : toMtp3())
            all.push_back(q);
        msgs.clear();
        for (const Post &p : all) {
            if (p.event != EVTSNTUDATREQ)
                continue;
            size_t at = 13 + cicLen();
            types.push_back(p.data[at]);
            msgs.push_back(Bytes(p.data.begin() + long(at), p.data.end()));
            cics.push_back(p.data[13] | p.data[14] << 8);
        }
        if (!msgs.empty())
            decode(msgs.back());
        return types;
    }
    std::vector<Bytes> msgs; // the messages sent() saw, from their type on
    std::vector<U32> cics;
    void decode(const Bytes &msg)
    {
        Buffer *mb = nullptr;
        ASSERT_EQ(SGetMsg(0, 0, &mb), ROK);
        SAddPstMsgMult(msg.data(), static_cast<MsgLen>(msg.size()), mb);
        MfMsgCtl &c = cbMLstPtr[0]->mfMsgCtl;
        SiPduHdr h{};
        mfReinitMsgCtl(&c);
        c.mp = mb;
        c.dstPdu = &h;
        c.decode = 1;
        c.encode = 0;
        c.validate = 1;
        c.firstPass = 1;
        memset(&back, 0, sizeof back);
        if (mfDecPduHdr(&c) == MFROK) {
            c.dstPdu = &back;
            mfDecPdu(&c);
        }
        SPutMsg(mb);
    }
    // the user's status request
    S16 staReq(U32 circuit, U8 type, SiAllPdus *p = nullptr)
    {
        return SiUiSitStaReq(&user, 0, 0, 0, FALSE, circuit, type, p);
    }
    // {circuit, event type} of the user's status indications
    std::vector<std::vector<int>> events()
    {
        std::vector<std::vector<int>> out;
        for (const std::vector<int> &s : staInds())
            out.push_back({s[0], s[1]});
        return out;
    }
    SiCirCb *cir(U32 id) { return siFindCirById(id); }
    // range and status with the given positions marked
    static void rangStat(SiRangStat &rs, U8 range, std::initializer_list<U32> marked,
                         bool status = true)
    {
        memset(&rs, 0, sizeof rs);
        rs.eh.pres = 1;
        rs.range.pres = 1;
        rs.range.val = range;
        if (!status)
            return;
        rs.status.pres = 1;
        rs.status.len = static_cast<U8>((range + 8) / 8);
        for (U32 i : marked)
            siGrpSetBit(rs, i, true);
    }
    // a group blocking-family body: type indicator `ti`
    SiAllPdus *grp(U8 ti, U8 range, std::initializer_list<U32> marked)
    {
        memset(&pdu, 0, sizeof pdu);
        pdu.m.cirGrpBlk.cgsmti.eh.pres = 1;
        pdu.m.cirGrpBlk.cgsmti.typeInd.pres = 1;
        pdu.m.cirGrpBlk.cgsmti.typeInd.val = ti;
        pdu.m.cirGrpBlk.cgsmti.spare.pres = 1;
        rangStat(pdu.m.cirGrpBlk.rangStat, range, marked);
        return &pdu;
    }
    SiAllPdus *grs(U8 range)
    {
        memset(&pdu, 0, sizeof pdu);
        rangStat(pdu.m.cirGrpRes.rangStat, range, {}, false);
        return &pdu;
    }
    static std::vector<int> bits(const SiRangStat &rs, U8 range)
    {
        std::vector<int> out;
        for (U32 i = 0; i <= range; i++)
            if (siGrpBit(rs, i))
                out.push_back(int(i));
        return out;
    }
    static bool running(const SiCirCb *c, S16 ev)
    {
        for (const CmTimer &t : c->timers)
            if (t.tmrEvnt == ev)
                return true;
        return false;
    }
};

} // namespace sitest
