// The layer's activation function: the layer manager's requests, the health monitor's run and
// link states, and what other entities send.
#include "sb.h"

#include "rko/fmt.h"
#include "ss7/lsb.h"

namespace sigtran {

namespace {

// Routes what reaches the layer by its source entity. Layer manager requests are unpacked and
// handed to the matching SbMi function, health monitor events are printed, listed sources are
// dropped quietly, and other sources are logged and fail. Outside the four unpacked requests the
// message buffer is released here, and a null buffer is accepted.
void drop(Buffer *m)
{
    if (m != nullptr)
        SPutMsg(m);
}

void hmEvent(Event ev)
{
    switch (ev) {
    case 0xD1:
        SPrint("SCTP now Starting");
        break;
    case 0xD2:
        SPrint("SCTP now Backup");
        break;
    case 0xD3:
        SPrint("SCTP now Primary");
        break;
    case 0xD4:
        SPrint("SCTP now Stand-alone");
        break;
    case 0xD5:
        SPrint("SCTP Shutdown");
        break;
    case 0xDA:
        SPrint("SCTP Isolated");
        break;
    case 0xD9:
        SPrint("SCTP Mate connected");
        break;
    default: {
        char line[48];
        rko_snformat(line, sizeof line, "SCTP: Unknown QZMON event 0x%x", ev);
        SPrint(line);
        break;
    }
    }
}

// A listed source is dropped with ROK and no log entry, while a source outside the list ends in
// error 318 and RFAILED.
bool ignoredSource(Ent e)
{
    static const Ent kIgnored[] = {0x75, 0x7E, 0x89, 0x96, 0x98, 0x99, 0x9A, 0xA2, 0xA7, 0xBB};
    for (Ent i : kIgnored)
        if (i == e)
            return true;
    return false;
}

} // namespace

S16 sbActvTsk(Pst *pst, Buffer *mBuf)
{
    S16 r = ROK;
    if (pst->srcEnt == kEntLm || pst->srcEnt == kEntLmAlt) {
        switch (pst->event) {
        case EVTLSBCFGREQ:
            // The unpacker takes the buffer along with the handler, so the request cases do not
            // drop it here; its result becomes the task's result.
            r = cmUnpkLsbCfgReq(SbMiLsbCfgReq, pst, mBuf);
            break;
        case EVTLSBCNTRLREQ:
            r = cmUnpkLsbCntrlReq(SbMiLsbCntrlReq, pst, mBuf);
            break;
        case EVTLSBSTAREQ:
            r = cmUnpkLsbStaReq(SbMiLsbStaReq, pst, mBuf);
            break;
        case EVTLSBSTSREQ:
            r = cmUnpkLsbStsReq(SbMiLsbStsReq, pst, mBuf);
            break;
        default:
            drop(mBuf);
            sbLogError(kErrDebug, 316, pst->event, "[LSB] sbActvTsk: Invalid Event from layer manager");
            r = RFAILED;
            break;
        }
    } else if (pst->srcEnt == kEntHm) {
        drop(mBuf);
        hmEvent(pst->event);
    } else if (ignoredSource(pst->srcEnt)) {
        drop(mBuf);
    } else {
        drop(mBuf);
        sbLogError(kErrDebug, 318, pst->srcEnt, "[LSB] sbActvTsk: Invalid source entity");
        r = RFAILED;
    }
    // Every branch sets r instead of returning, so that this call is reached on failures too.
    SExitTsk();
    return r;
}

} // namespace sigtran
