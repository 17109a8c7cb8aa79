// Units in message buffers: read into wire images, written back, made and posted.
#include "tup_unit.h"
#include "tup.h"

#include <string.h>

namespace tup {

MsgLen unitPad(Buffer *m, bool *ok)
{
    MsgLen len = 0;
    SFndLenMsg(m, &len);
    *ok = true;
    // An empty buffer takes the most padding, kUnitContent zeros, one fewer than the array holds;
    // one already at a whole unit or longer is left alone.
    if (len < kUnitContent) {
        static const Data zeros[TUP_MDU_WIRE_LEN] = {};
        *ok = SAddPstMsgMult(zeros, static_cast<MsgLen>(kUnitContent - len), m) == ROK;
    }
    return len;
}

void unitRead(Buffer *m, U8 event, U8 *wire)
{
    // The count in got is not checked, so octets the copy leaves unfilled read as zero.
    memset(wire, 0, TUP_MDU_WIRE_LEN);
    wire[0] = event;
    MsgLen got = 0;
    SCpyMsgFix(m, 0, kUnitContent, wire + 1, &got);
}

void unitWrite(Buffer *m, const U8 *wire)
{
    // Octet i pairs with wire[i + 1], as the buffer has no event octet; SRepMsg replaces existing
    // octets, so a short buffer needs unitPad first.
    for (MsgLen i = 0; i < kUnitContent; i++)
        SRepMsg(wire[i + 1], m, i);
}

Buffer *unitNew(const U8 *wire)
{
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, 256) != ROK || m == nullptr)
        return nullptr;
    if (SAddPstMsgMult(wire + 1, kUnitContent, m) != ROK) {
        // The caller sees only nullptr, so the buffer must be released here or it leaks.
        SPutMsg(m);
        return nullptr;
    }
    return m;
}

S16 unitPost(Buffer *m, Ent ent, Inst inst, U8 event, Route route)
{
    Pst p;
    // Pst fields not set below are posted as zero.
    memset(&p, 0, sizeof p);
    p.dstEnt = ent;
    p.dstInst = inst;
    p.srcEnt = kEntTup;
    p.srcInst = boardnum;
    p.route = route;
    p.event = event;
    return SPstTsk(&p, m);
}

} // namespace tup
