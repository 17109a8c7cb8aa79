// SNT primitive packers. The bind confirm carries its status in two octets and the status
// confirm's trailing zero octet is read back, so that packer and unpacker agree octet for octet;
// the flow-control indication travels as 0x2A, the code its users read, apart from the request's
// 0x28.

#include "ss7/snt.h"

#include <stddef.h>

namespace {

const Txt kNoBuf[] = "SGetMsg failed";
const Txt kPkFail[] = "Packing failure";
const Txt kUnpkFail[] = "Unpacking failure";

// One packing or unpacking step: the first failure logs its step's number; the message is freed
// when the steps are done with (the steps after a failure still read it, and fail harmlessly).
class Steps {
public:
    // Callers pass a message they have already checked or obtained, since the destructor hands it
    // to SPutMsg without a null test.
    Steps(Buffer *m, bool packing) : m_(m), packing_(packing) {}
    // A copy would free the same message a second time after a failed step.
    Steps(const Steps &) = delete;
    Steps &operator=(const Steps &) = delete;
    // Frees only after a failure. When all steps succeeded the message still belongs to the
    // function using this object, which posts it, calls done or hands it to the handler; the
    // destructor then leaves it alone, so there is no double free.
    ~Steps()
    {
        if (ret_ != ROK)
            SPutMsg(m_);
    }
    bool ok() const { return ret_ == ROK; }
    S16 ret() const { return ret_; }
    // The pack or unpack call is an argument and has therefore run before this body is entered.
    // Only the first error is kept and logged; later results are dropped, so ret() names the
    // original cause.
    void step(S16 r, ErrCode num)
    {
        if (ret_ != ROK || r == ROK)
            return;
        ret_ = r;
        // A packing failure is logged as a resource error, an unpacking failure in the debug
        // class.
        SLogError(packing_ ? ERRCLS_ADD_RES : ERRCLS_DEBUG, num, r, packing_ ? kPkFail : kUnpkFail);
    }

private:
    Buffer *m_;
    bool packing_;
    S16 ret_ = ROK;
};

// *m may be used only when this returns ROK. A null pst is refused without a log entry, and no
// message exists in either failure case.
S16 newMsg(Pst *pst, Buffer **m, ErrCode num)
{
    if (pst == nullptr)
        return RFAILED;
    S16 r = SGetMsg(pst->region, pst->pool, m);
    if (r != ROK)
        SLogError(ERRCLS_ADD_RES, num, r, kNoBuf);
    return r;
}

// The event is written here, after all steps have passed, so a failed pack does not alter pst. The
// message is not touched again after SPstTsk, whatever that returns.
S16 post(Pst *pst, Event evnt, Buffer *m)
{
    pst->event = evnt;
    return SPstTsk(pst, m);
}

// Unpackers free the message when they have read it, except for unit data.
inline void done(Buffer *m) { SPutMsg(m); }

// Lets callers refuse a null argument while still consuming the message, if there is one. The
// result is RFAILED in both cases.
inline S16 badArgs(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
    return RFAILED;
}

} // namespace

extern "C" {

// ---- user to provider

S16 cmPkSntBndReq(Pst *pst, SuId suId, SpId spId, SrvInfo sInfo)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 1);
    if (r != ROK)
        return r;
    // Steps run in reverse of cmUnpkSntBndReq: sInfo is packed last and read first. The second
    // argument of step is the code logged if that step fails.
    Steps s(m, true);
    s.step(SPkS16(suId, m), 2);
    s.step(SPkS16(spId, m), 3);
    s.step(SPkU8(sInfo, m), 4);
    return s.ok() ? post(pst, EVTSNTBNDREQ, m) : s.ret();
}

S16 cmPkSntUbndReq(Pst *pst, SpId spId)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 5);
    if (r != ROK)
        return r;
    Steps s(m, true);
    s.step(SPkS16(spId, m), 5);
    return s.ok() ? post(pst, EVTSNTUBNDREQ, m) : s.ret();
}

// Allocates nothing: the parameters are put onto the user's own buffer, 1+1+1+4+4+2 = 13 octets.
// The function consumes mBuf from the moment it is called, so the caller must not free it even
// when RFAILED comes back.
S16 cmPkSntUDatReq(Pst *pst, SpId spId, Dpc opc, Dpc dpc, SrvInfo sInfo, LnkSel sls,
                   Priority prior, Buffer *mBuf)
{
    if (pst == nullptr || mBuf == nullptr)
        return badArgs(mBuf);
    Steps s(mBuf, true);
    s.step(SPkU8(prior, mBuf), 6);
    s.step(SPkU8(sls, mBuf), 7);
    s.step(SPkU8(sInfo, mBuf), 8);
    s.step(SPkU32(dpc, mBuf), 9);
    s.step(SPkU32(opc, mBuf), 10);
    s.step(SPkS16(spId, mBuf), 11);
    return s.ok() ? post(pst, EVTSNTUDATREQ, mBuf) : s.ret();
}

S16 cmPkSntStaReq(Pst *pst, SpId spId, Dpc dpc)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 13);
    if (r != ROK)
        return r;
    // spId goes in last because cmUnpkSntStaReq reads it first and dpc after it.
    Steps s(m, true);
    s.step(SPkU32(dpc, m), 14);
    s.step(SPkS16(spId, m), 15);
    return s.ok() ? post(pst, EVTSNTSTAREQ, m) : s.ret();
}

S16 cmPkSntFlcReq(Pst *pst, SpId spId, Action action)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 44);
    if (r != ROK)
        return r;
    Steps s(m, true);
    s.step(SPkS16(action, m), 45);
    s.step(SPkS16(spId, m), 46);
    return s.ok() ? post(pst, EVTSNTFLCREQ, m) : s.ret();
}

// ---- provider to user

S16 cmPkSntBndCfm(Pst *pst, SuId suId, U8 status)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 55);
    if (r != ROK)
        return r;
    Steps s(m, true);
    // The U8 is widened, so a status of 1 travels as 0x0001. Packing it with SPkU8 would leave
    // cmUnpkSntBndCfm one octet short.
    s.step(SPkU16(status, m), 56);
    s.step(SPkS16(suId, m), 57);
    return s.ok() ? post(pst, EVTSNTBNDCFM, m) : s.ret();
}

// As with the unit data request, the data buffer itself is extended, here by 1+1+4+4+2 = 12
// octets, and is consumed on failure too.
S16 cmPkSntUDatInd(Pst *pst, SuId suId, Dpc cgAdr, Dpc cdAdr, SrvInfo srvInfo, LnkSel lnkSel,
                   Buffer *mBuf)
{
    if (pst == nullptr || mBuf == nullptr)
        return badArgs(mBuf);
    Steps s(mBuf, true);
    s.step(SPkU8(lnkSel, mBuf), 34);
    s.step(SPkU8(srvInfo, mBuf), 35);
    s.step(SPkU32(cdAdr, mBuf), 36);
    s.step(SPkU32(cgAdr, mBuf), 37);
    s.step(SPkS16(suId, mBuf), 38);
    return s.ok() ? post(pst, EVTSNTUDATIND, mBuf) : s.ret();
}

S16 cmPkSntFlcInd(Pst *pst, SuId suId, Action action)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 47);
    if (r != ROK)
        return r;
    Steps s(m, true);
    s.step(SPkS16(action, m), 48);
    s.step(SPkS16(suId, m), 49);
    return s.ok() ? post(pst, EVTSNTFLCIND, m) : s.ret();
}

// The wire order differs from the parameter order: opc is packed first and so comes out last,
// after suId, adr, status and prior.
S16 cmPkSntStaInd(Pst *pst, SuId suId, Dpc adr, Dpc opc, Status status, Priority prior)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 39);
    if (r != ROK)
        return r;
    Steps s(m, true);
    s.step(SPkU32(opc, m), 39);
    s.step(SPkU8(prior, m), 40);
    s.step(SPkS16(status, m), 41);
    s.step(SPkU32(adr, m), 42);
    s.step(SPkS16(suId, m), 43);
    return s.ok() ? post(pst, EVTSNTSTAIND, m) : s.ret();
}

S16 cmPkSntStaCfm(Pst *pst, SuId suId, Dpc adr, Status status, Priority congLevel)
{
    Buffer *m;
    S16 r = newMsg(pst, &m, 50);
    if (r != ROK)
        return r;
    Steps s(m, true);
    // Packed first, so it ends up behind the congestion level and is the last octet
    // cmUnpkSntStaCfm reads. The whole confirm is 1+1+2+4+2 = 10 octets.
    s.step(SPkU8(0, m), 51);
    s.step(SPkU8(congLevel, m), 51);
    s.step(SPkS16(status, m), 52);
    s.step(SPkU32(adr, m), 53);
    s.step(SPkS16(suId, m), 54);
    return s.ok() ? post(pst, EVTSNTSTACFM, m) : s.ret();
}

// ---- unpackers, provider side

S16 cmUnpkSntBndReq(SntBndReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SrvInfo sInfo = 0;
    SpId spId = 0;
    SuId suId = 0;
    Steps s(m, false);
    s.step(SUnpkU8(&sInfo, m), 58);
    s.step(SUnpkS16(&spId, m), 59);
    s.step(SUnpkS16(&suId, m), 60);
    // On this return the destructor of s frees m, so done must not be called as well.
    if (!s.ok())
        return s.ret();
    // The values are in locals by now, so the message can go before the handler runs. Unlike the
    // SHT unpackers, the handler's own result is returned to the caller.
    done(m);
    return func(pst, suId, spId, sInfo);
}

S16 cmUnpkSntUbndReq(SntUbndReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SpId spId = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&spId, m), 60);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, spId);
}

// The steps strip the 13 octets that cmPkSntUDatReq added, in the opposite order, which leaves the
// user's data alone in m.
S16 cmUnpkSntUDatReq(SntUDatReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SpId spId = 0;
    Dpc opc = 0, dpc = 0;
    SrvInfo sInfo = 0;
    LnkSel sls = 0;
    Priority prior = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&spId, m), 72);
    s.step(SUnpkU32(&opc, m), 73);
    s.step(SUnpkU32(&dpc, m), 74);
    s.step(SUnpkU8(&sInfo, m), 75);
    s.step(SUnpkU8(&sls, m), 76);
    s.step(SUnpkU8(&prior, m), 77);
    if (!s.ok())
        return s.ret();
    // No done here: m goes on to the handler, which takes it over together with the parameters.
    // Freeing it first would hand over a dead buffer.
    return func(pst, spId, opc, dpc, sInfo, sls, prior, m);
}

S16 cmUnpkSntStaReq(SntStaReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SpId spId = 0;
    Dpc dpc = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&spId, m), 80);
    s.step(SUnpkU32(&dpc, m), 81);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, spId, dpc);
}

S16 cmUnpkSntFlcReq(SntFlcReq func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SpId spId = 0;
    Action action = 0;
    // spId is read before action, since cmPkSntFlcReq packs it last.
    Steps s(m, false);
    s.step(SUnpkS16(&spId, m), 78);
    s.step(SUnpkS16(&action, m), 79);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, spId, action);
}

// ---- unpackers, user side

S16 cmUnpkSntBndCfm(SntBndCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SuId suId = 0;
    U16 status = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&suId, m), 32);
    s.step(SUnpkU16(&status, m), 33);
    if (!s.ok())
        return s.ret();
    done(m);
    // Only the low octet is passed on. Messages from cmPkSntBndCfm have a zero high octet, so
    // nothing is lost for them.
    return func(pst, suId, static_cast<U8>(status));
}

S16 cmUnpkSntUDatInd(SntUDatInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SuId suId = 0;
    Dpc cgAdr = 0, cdAdr = 0;
    SrvInfo srvInfo = 0;
    LnkSel lnkSel = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&suId, m), 17);
    s.step(SUnpkU32(&cgAdr, m), 18);
    s.step(SUnpkU32(&cdAdr, m), 19);
    s.step(SUnpkU8(&srvInfo, m), 20);
    s.step(SUnpkU8(&lnkSel, m), 21);
    if (!s.ok())
        return s.ret();
    // The handler receives m without the 12 parameter octets and is responsible for it from here
    // on.
    return func(pst, suId, cgAdr, cdAdr, srvInfo, lnkSel, m);
}

S16 cmUnpkSntFlcInd(SntFlcInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SuId suId = 0;
    Action action = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&suId, m), 22);
    s.step(SUnpkS16(&action, m), 23);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, suId, action);
}

S16 cmUnpkSntStaInd(SntStaInd func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SuId suId = 0;
    Dpc adr = 0, opc = 0;
    Status status = 0;
    Priority prior = 0;
    // This order must stay the mirror of cmPkSntStaInd. Since adr and opc are both 32 bits wide,
    // swapping them would raise no error and simply exchange the two point codes.
    Steps s(m, false);
    s.step(SUnpkS16(&suId, m), 24);
    s.step(SUnpkU32(&adr, m), 25);
    s.step(SUnpkS16(&status, m), 26);
    s.step(SUnpkU8(&prior, m), 27);
    s.step(SUnpkU32(&opc, m), 28);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, suId, adr, opc, status, prior);
}

S16 cmUnpkSntStaCfm(SntStaCfm func, Pst *pst, Buffer *m)
{
    if (func == nullptr || m == nullptr)
        return badArgs(m);
    SuId suId = 0;
    Dpc adr = 0;
    Status status = 0;
    Priority congLevel = 0;
    U8 fill = 0;
    Steps s(m, false);
    s.step(SUnpkS16(&suId, m), 28);
    s.step(SUnpkU32(&adr, m), 29);
    s.step(SUnpkS16(&status, m), 30);
    s.step(SUnpkU8(&congLevel, m), 31);
    // The octet is read and discarded, but it is still required: if this step fails the confirm is
    // rejected and func is not called.
    s.step(SUnpkU8(&fill, m), 31);
    if (!s.ok())
        return s.ret();
    done(m);
    return func(pst, suId, adr, status, congLevel);
}

} // extern "C"
