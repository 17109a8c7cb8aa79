// libFuzzer entry: arbitrary octets read as every service request and as every indication. The
// first octet chooses the request or indication, the variant kind and the extension-element
// rule. Nothing may crash, write outside its record or lose a message buffer, and a request read
// whole packs again to exactly the octets it was read from.
#include <stdlib.h>
#include <string.h>

#include "isup/si_ind.h"

namespace {

const U8 kReqs[] = {SI_UI_CONREQ, SI_UI_CONRSP,  SI_UI_DATREQ, SI_UI_RAWREQ,
                    SI_UI_RESMREQ, SI_UI_SUSPREQ, SI_UI_CNSTREQ, SI_UI_RELREQ,
                    SI_UI_RELRSP, SI_UI_FACREQ,  SI_UI_STATREQ};
const U8 kInds[] = {SI_IND_BNDCFM, SI_IND_CONCFM, SI_IND_CONIND,  SI_IND_DATIND,  SI_IND_RAWIND,
                    SI_IND_RESMIND, SI_IND_SUSPIND, SI_IND_CNSTIND, SI_IND_RELCFM, SI_IND_RELIND,
                    SI_IND_FACIND, SI_IND_STAIND,  SI_IND_CONGIND};

// A guard after the structure: nothing may be written past its end.
struct Guarded {
    SiAllPdus pdu;
    U8 guard[64];
};
Guarded g;

Buffer *make(const uint8_t *data, size_t n)
{
    Buffer *mb = nullptr;
    if (SGetMsgIdx(0, 0, &mb, 0) != ROK)
        abort();
    if (n > 0)
        SAddPstMsgMult(data, (MsgLen)n, mb);
    return mb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    U8 sel = data[0];
    Bool bicc = (sel & 0x40) != 0, ext = (sel & 0x80) != 0;
    size_t n = size - 1 > SS_BUF_DATA ? SS_BUF_DATA : size - 1;
    U32 before = ssDefPoolFree();
    memset(&g, 0, sizeof g);
    SiReqHdr h{};
    if ((sel & 0x20) == 0) {
        U8 ev = kReqs[(sel & 0x1F) % sizeof kReqs];
        Buffer *mb = make(data + 1, n);
        U16 err = 0;
        Bool notCfg = 0;
        S16 r = siUnpkReq(ev, mb, bicc, ext, &h, &g.pdu, &err, &notCfg);
        MsgLen left = 0;
        SFndLenMsg(mb, &left);
        SPutMsg(mb);
        if (r == ROK) {
            Buffer *out = nullptr;
            if (SGetMsgIdx(0, 0, &out, SS_BUF_DATA) != ROK)
                abort();
            if (siPkReq(ev, &h, &g.pdu, bicc, out) != ROK)
                abort();
            MsgLen len = 0;
            SFndLenMsg(out, &len);
            if ((size_t)len != n - (size_t)left)
                abort();
            for (MsgLen i = 0; i < len; i++) {
                Data d;
                SExamMsg(&d, out, i);
                if (d != data[1 + i])
                    abort();
            }
            SPutMsg(out);
        } else if (err == 0) {
            abort(); // every failure names its step
        }
    } else {
        U8 ev = kInds[(sel & 0x1F) % sizeof kInds];
        Buffer *mb = make(data + 1, n);
        siUnpkInd(ev, mb, &h, &g.pdu);
        SPutMsg(mb);
    }
    for (U8 x : g.guard)
        if (x != 0)
            abort();
    if (ssDefPoolFree() != before)
        abort();
    return 0;
}
