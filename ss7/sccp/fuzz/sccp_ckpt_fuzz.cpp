// libFuzzer entry: arbitrary octets read as a checkpoint from the mate board; a message the
// reader takes is packed again where a packer takes its record and read back equal. Nothing may
// crash, read outside its buffer or lose a message buffer.
#include <stdlib.h>
#include <string.h>

#include "sp_chkpt.h"

SpCb spCb; /* the layer's control block: only its alarm level is read here */
void spSendAlarm(const char *, U16) {}

namespace {

Buffer *posted; /* what the packer handed to the runtime */

S16 keep(Pst *, Buffer *m)
{
    if (posted != nullptr)
        SPutMsg(posted);
    posted = m;
    return ROK;
}

/* The address packer writes format 1 in the ANSI form for variant 3 too, which the reader takes
 * only for variant 2: such an address does not come back as it went, by design of its codec. */
bool comesBack(const SpCkpAddr &a) { return !(a.addr.pres && a.addr.gt.format == 1 && a.addr.sw == 3); }

bool comesBack(const SpCkpConnBlock &b)
{
    for (U8 i = 0; i < b.numConn; i++) {
        const SpCkpConnEst &c = b.connBlk[i];
        if (!comesBack(c.cgAddr) || !comesBack(c.cdAddr) || !comesBack(c.ocdAddr))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SsRtOps ops;
    ops.pstTsk = keep;
    SSetRtOps(&ops);
    U32 before = ssDefPoolFree();
    spCb.spCfg[SP_GEN_ALARMLEVEL - SP_REC_OFF] = size > 0 ? data[0] & 3 : 0;
    Buffer *m = nullptr;
    if (SGetMsg(0, 0, &m) != ROK)
        abort();
    size_t n = size > 1200 ? 1200 : size;
    if (n > 0)
        SAddPstMsgMult(data, (MsgLen)n, m);
    static SpCkpMsg msg, again;
    S16 r = spUnpkCkpMsg(&msg, m);
    if (r != SP_CKP_RD_OK && r != SP_CKP_RD_BAD)
        abort();
    if (r == SP_CKP_RD_OK && msg.version != SP_CKP_VERSION)
        abort();
    Pst pst{};
    if (r == SP_CKP_RD_OK && msg.msgType == SP_CKP_CONNBLK && comesBack(msg.u.connBlock)) {
        Buffer *b = spInitCkpConnBlk(&pst);
        if (b == nullptr)
            abort();
        for (U8 i = 0; i < msg.u.connBlock.numConn; i++)
            if (spPackConnEst(b, &msg.u.connBlock.connBlk[i]) != ROK)
                abort();
        if (spFlushCkpConnBlk(&pst, b, msg.u.connBlock.nextIdx, msg.u.connBlock.numConn) != 0)
            abort();
        Buffer *p = posted;
        posted = nullptr;
        if (spUnpkCkpMsg(&again, p) != SP_CKP_RD_OK ||
            again.u.connBlock.numConn != msg.u.connBlock.numConn ||
            again.u.connBlock.nextIdx != msg.u.connBlock.nextIdx)
            abort();
        for (U8 i = 0; i < msg.u.connBlock.numConn; i++) {
            const SpCkpConnEst &a = again.u.connBlock.connBlk[i], &e = msg.u.connBlock.connBlk[i];
            if (a.spId != e.spId || a.swType != e.swType || a.side0Slr != e.side0Slr ||
                a.side1Dlr != e.side1Dlr || a.connType != e.connType || a.hopCntr != e.hopCntr)
                abort();
        }
    } else if (r == SP_CKP_RD_OK && msg.msgType == SP_CKP_CONNREL) {
        if (spPkCkpConnRel(&pst, &msg.u.connRel) != 0)
            abort();
        Buffer *p = posted;
        posted = nullptr;
        if (spUnpkCkpMsg(&again, p) != SP_CKP_RD_OK ||
            memcmp(&again.u.connRel, &msg.u.connRel, sizeof msg.u.connRel) != 0)
            abort();
    }
    if (posted != nullptr) {
        SPutMsg(posted);
        posted = nullptr;
    }
    if (ssDefPoolFree() != before)
        abort();
    return 0;
}
