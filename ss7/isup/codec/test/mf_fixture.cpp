/*
 * Runs the codec on whole messages for tests, against database images placed in board memory. An
 * image is placed on first use and reused by name; a profile built from it then goes into the
 * control block of each run. Both helpers process the header first and go on to the body with the
 * same control block only if that succeeded, so a body result of -1 means it was not attempted.
 */
#include "mf_fixture.h"

#include <cstring>
#include <map>

#include "plat/ram.h"
#include "si_dbload.h"

namespace mftest {

// The loader's images placed in board memory mapped for the program (in both builds: the images
// are the builder's, checked against the tables by the host's tests).
const void *db(const std::string &name)
{
    static std::map<std::string, void *> placed;
    static U32 next = 0;
    if (next == 0) {
        if (plat_ram_low() == 0) {
            // Rounded up to a 64 KiB boundary, so 0x12345 becomes 0x20000; 16 MiB are mapped from
            // there.
            U32 low = (plat_ram_low_for_image() + 0xFFFF) & ~0xFFFFu;
            if (plat_ram_map(low, low + 0x01000000u) != 0)
                abort();
        }
        next = plat_ram_low();
    }
    auto it = placed.find(name);
    if (it != placed.end())
        return it->second;
    for (U32 i = 0; i < siDbNmbImages; i++)
        if (name == siDbImages[i].name) {
            void *at = plat_ram_ptr(next);
            if (siDbPlace(&siDbImages[i], at) != ROK)
                abort();
            // The next image starts on a 4 KiB boundary: 1500 words take 6000 bytes and advance
            // the address by 8192.
            next += (4 * siDbImages[i].nwords + 0xFFF) & ~0xFFFu;
            placed[name] = at;
            return at;
        }
    return nullptr;
}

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
    // Static because the returned control block keeps a pointer to it; the next call overwrites
    // it, for earlier results too.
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
    // Octets are collected even after a failure, so a test can see how far encoding got.
    MsgLen len = 0;
    SFndLenMsg(mb, &len);
    for (MsgLen i = 0; i < len; i++) {
        Data d;
        SExamMsg(&d, mb, i);
        c.octets.push_back(d);
    }
    // The buffer is released here, so the mp left in the returned control block must not be used.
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
    // With no octets the append is skipped and the decoder is given an empty message.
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
