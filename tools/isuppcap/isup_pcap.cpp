/*
 * Runs the ISUP codec in both directions, frames the encoded octets for MTP3 and writes the frames
 * to a pcap file. encode and decode each take a message buffer, handle the header and then the
 * body, and give the buffer back. mtp3 puts the service octet, the label and the CIC before the
 * octets from encode. The writer adds a record header to each frame and has to be open before it
 * accepts one.
 */
#include "isup_pcap.h"

#include <cstring>

#include "isup/si_db.h"
#include "si_dbspec.h"

namespace isuppcap {
namespace {

void le32(Bytes &b, U32 v)
{
    for (int i = 0; i < 4; i++)
        b.push_back((U8)(v >> (8 * i)));
}

MfCfgProf profOf(const std::string &db)
{
    MfCfgProf p{};
    siDbProf(sidb::placed(db), &p);
    return p;
}

}  // namespace

Bytes mtp3(Swtch sw, const Label &l, U32 cic, const Bytes &isup)
{
    bool bicc = siDbCicLen(sw) == 4;
    Bytes f;
    // Network indicator 2 gives 0x85 for ISUP and 0x8D for BICC.
    f.push_back((U8)((l.ni & 3) << 6 | (bicc ? 13 : 5)));
    if (siDbAnsi(sw)) {
        for (U32 pc : {l.dpc, l.opc})
            for (int i = 0; i < 3; i++)
                f.push_back((U8)(pc >> (8 * i)));
        f.push_back(l.sls);
    } else {
        // With dpc 2, opc 1 and sls 0 this is 0x4002, written as 02 40 00 00.
        U32 rl = (l.dpc & 0x3FFF) | (l.opc & 0x3FFF) << 14 | (U32)(l.sls & 0xF) << 28;
        le32(f, rl);
    }
    for (U32 i = 0; i < siDbCicLen(sw); i++)
        f.push_back((U8)(cic >> (8 * i)));
    f.insert(f.end(), isup.begin(), isup.end());
    return f;
}

S16 encode(const std::string &db, U8 type, const SiAllPdus &pdu, Bytes *out)
{
    static MfCfgProf prof;
    prof = profOf(db);
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        return MFRESFAIL;
    SiPduHdr h{};
    h.eh.pres = 1;
    h.msgType = {1, type, 0};
    static MfMsgCtl m;
    mfInitMsgCtl(&m);
    m.cfgp = &prof;
    m.mp = mb;
    m.srcPdu = &h;
    m.validate = 1;
    m.encode = 1;
    S16 r = mfEncPduHdr(&m);
    if (r == MFROK) {
        m.srcPdu = const_cast<SiAllPdus *>(&pdu);
        r = mfEncPdu(&m);
    }
    MsgLen len = 0;
    SFndLenMsg(mb, &len);
    // The octets are copied out even when encoding failed, so a caller must check the result
    // before using them.
    out->clear();
    for (MsgLen i = 0; i < len; i++) {
        Data d;
        SExamMsg(&d, mb, i);
        out->push_back(d);
    }
    SPutMsg(mb);
    return r;
}

S16 decode(const std::string &db, const Bytes &isup, SiPduHdr *hdr, SiAllPdus *pdu, MfMsgCtl *ctl)
{
    // ctl still points at this profile after the return, so it has to outlive the call; the next
    // decode overwrites it.
    static MfCfgProf prof;
    prof = profOf(db);
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        return MFRESFAIL;
    if (!isup.empty())
        SAddPstMsgMult(isup.data(), (MsgLen)isup.size(), mb);
    mfInitMsgCtl(ctl);
    ctl->cfgp = &prof;
    ctl->mp = mb;
    ctl->dstPdu = hdr;
    ctl->validate = 1;
    ctl->decode = 1;
    ctl->firstPass = 1;
    S16 r = mfDecPduHdr(ctl);
    if (r == MFROK) {
        memset(pdu, 0, sizeof *pdu);
        ctl->dstPdu = pdu;
        r = mfDecPdu(ctl);
    }
    SPutMsg(mb);
    return r;
}

void appendPassAlong(const sidb::Variant &v, Bytes *pam)
{
    // The first type that the variant has and that encodes ends the search; if neither does, pam
    // stays as it was.
    for (U8 type : {0x0D, 0x05})
        if (const sidb::Msg *m = v.find(type)) {
            SiAllPdus p;
            memset(&p, 0, sizeof p);
            SiSuspend &s = p.m.suspend;  // SUS, or COT whose one record lies in the same place
            s.suspResInd.eh.pres = 1;
            s.suspResInd.susResInd = {1, 0, 0};
            s.suspResInd.spare = {1, 0, 0};
            Bytes inner;
            if (encode(v.name, m->type, p, &inner) == MFROK) {
                pam->insert(pam->end(), inner.begin(), inner.end());
                return;
            }
        }
}

bool Writer::open(const std::string &path)
{
    close();
    f_ = fopen(path.c_str(), "wb");
    if (f_ == nullptr)
        return false;
    Bytes h;
    le32(h, 0xA1B2C3D4u);
    h.push_back(2);
    h.push_back(0);
    h.push_back(4);
    h.push_back(0);
    le32(h, 0);
    le32(h, 0);
    le32(h, 65535);
    le32(h, 141);  // MTP3
    return fwrite(h.data(), 1, h.size(), f_) == h.size();
}

bool Writer::add(const Bytes &frame)
{
    if (f_ == nullptr)
        return false;
    Bytes r;
    // The counter also sets the time stamp, so frames lie one second apart, the first at
    // 1700000001.
    n_++;
    le32(r, 1700000000u + n_);
    le32(r, 0);
    le32(r, (U32)frame.size());
    le32(r, (U32)frame.size());
    r.insert(r.end(), frame.begin(), frame.end());
    return fwrite(r.data(), 1, r.size(), f_) == r.size();
}

bool Writer::close()
{
    if (f_ == nullptr)
        return true;
    bool ok = fclose(f_) == 0;
    // Clearing the pointer lets the destructor call close again after an explicit close without
    // closing the file twice.
    f_ = nullptr;
    return ok;
}

}  // namespace isuppcap
