// libFuzzer entry: arbitrary octets decoded as an ISUP message (after its CIC) under every
// database, and a decoded message encoded again. The first octet chooses the database and the
// settings (validation, extension elements); nothing may crash, read outside its buffer or lose a
// message buffer.
#include <stdlib.h>
#include <string.h>

#include "isup/mf.h"
#include "isup/si_db.h"
#include "plat/ram.h"
#include "si_dbload.h"

namespace {

MfCfgProf g_prof[SI_NMB_SWTCH];

void setUp()
{
    static bool done;
    if (done)
        return;
    done = true;
    U32 low = (plat_ram_low_for_image() + 0xFFFF) & ~0xFFFFu;
    if (plat_ram_map(low, low + 0x01000000u) != 0)
        abort();
    U32 next = plat_ram_low();
    for (U32 i = 0; i < siDbNmbImages && i < SI_NMB_SWTCH; i++) {
        void *at = plat_ram_ptr(next);
        if (siDbPlace(&siDbImages[i], at) != ROK || siDbProf(at, &g_prof[i]) != ROK)
            abort();
        next += (4 * siDbImages[i].nwords + 0xFFF) & ~0xFFFu;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUp();
    if (size < 1)
        return 0;
    U8 sel = data[0];
    U32 db = (sel & 0x0F) % SI_NMB_SWTCH;
    U32 before = ssDefPoolFree();
    mfSetGenCfg((sel & 0x80) ? 0x1E00 : 0, (sel & 0x10) != 0, 0);
    Buffer *mb = nullptr;
    if (SGetMsg(0, 0, &mb) != ROK)
        abort();
    size_t n = size - 1 > 1200 ? 1200 : size - 1;
    if (n > 0)
        SAddPstMsgMult(data + 1, (MsgLen)n, mb);
    static MfMsgCtl m;
    static SiPduHdr h;
    static SiAllPdus pdu;
    mfInitMsgCtl(&m);
    m.cfgp = &g_prof[db];
    m.mp = mb;
    m.dstPdu = &h;
    m.validate = (sel & 0x20) == 0;
    m.decode = 1;
    S16 r = mfDecPduHdr(&m);
    if (r == MFROK) {
        memset(&pdu, 0, sizeof pdu);
        m.dstPdu = &pdu;
        r = mfDecPdu(&m);
    }
    SPutMsg(mb);
    if (r == MFROK) {
        // the decoded message encoded again
        if (SGetMsg(0, 0, &mb) != ROK)
            abort();
        mfInitMsgCtl(&m);
        m.cfgp = &g_prof[db];
        m.mp = mb;
        m.srcPdu = &h;
        m.validate = 1;
        m.encode = 1;
        if (mfEncPduHdr(&m) == MFROK) {
            m.srcPdu = &pdu;
            mfEncPdu(&m);
        }
        SPutMsg(mb);
    }
    if (ssDefPoolFree() != before)
        abort();
    return 0;
}
