#include "mf_fixture.h"

#include <cstring>
#include <map>

#include "plat/ram.h"
#include "si_dbload.h"
#include "si_dbspec.h"

namespace mftest {
const void *db(const std::string &name) { return sidb::placed(name); }

MfCfgProf prof(const std::string &name)
{
    MfCfgProf p{};
    siDbProf(db(name), &p);
    return p;
}

SiAllPdus cleared()
{
    SiAllPdus p;
    memset(&p, 0, sizeof p);
    return p;
}

Coded encode(const std::string &dbName, U8 type, const SiAllPdus &pdu, bool validate,
             const std::vector<U8> &prefix)
{
    Coded c;
    static MfCfgProf p;
    p = prof(dbName);
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        abort();
    for (U8 o : prefix)
        SAddPstMsg(o, mb);
    SiPduHdr h{};
    h.eh.pres = 1;
    h.msgType.pres = 1;
    h.msgType.val = type;
    MfMsgCtl &m = c.ctl;
    mfInitMsgCtl(&m);
    m.cfgp = &p;
    m.mp = mb;
    m.srcPdu = &h;
    m.validate = validate;
    m.encode = 1;
    c.hdr = mfEncPduHdr(&m);
    if (c.hdr == MFROK) {
        m.srcPdu = const_cast<SiAllPdus *>(&pdu);
        c.body = mfEncPdu(&m);
    }
    MsgLen len = 0;
    SFndLenMsg(mb, &len);
    for (MsgLen i = 0; i < len; i++) {
        Data d;
        SExamMsg(&d, mb, i);
        c.octets.push_back(d);
    }
    SPutMsg(mb);
    return c;
}

Decoded decode(const std::string &dbName, const std::vector<U8> &octets, bool validate)
{
    Decoded d;
    static MfCfgProf p;
    p = prof(dbName);
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        abort();
    if (!octets.empty())
        SAddPstMsgMult(octets.data(), (MsgLen)octets.size(), mb);
    MfMsgCtl &m = d.ctl;
    mfInitMsgCtl(&m);
    m.cfgp = &p;
    m.mp = mb;
    m.dstPdu = &d.h;
    m.validate = validate;
    m.decode = 1;
    m.firstPass = 1;
    d.hdr = mfDecPduHdr(&m);
    if (d.hdr == MFROK) {
        memset(&d.pdu, 0, sizeof d.pdu);
        m.dstPdu = &d.pdu;
        d.body = mfDecPdu(&m);
    }
    SPutMsg(mb);
    return d;
}

}  // namespace mftest
