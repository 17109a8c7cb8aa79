/* Layer management beyond configuration: control (circuit actions and the layer's switches),
 * statistics of a network SAP or a circuit, and the status of a circuit. Each answers with its
 * confirm; a refused request returns RFAILED and the frame gives the layer manager its image
 * back as an error indication, so the manager never waits out its timeout. */
#include "si_grp.h"

#include <string.h>

namespace {

constexpr U16 kAlSta = 76, kAlSts = 78, kAlCntrl = 80, kAlInvCir = 21, kAlHasCall = 52;

/* remote blocking state x 4 + local blocking state */
const U8 kTransStates[16] = {0, 2, 3, 4, 16, 9, 7, 8, 14, 5, 10, 13, 15, 6, 12, 11};

/* network SAP counters the request carries back untouched, and those action 0 keeps */
const U8 kNsCarried[] = {33, 34, 35, 36, 70, 71, 72, 73, 74};
// Every carried index is in this list too, so those counters are neither reported nor cleared.
const U8 kNsKept[] = {5, 29, 30, 31, 32, 33, 34, 35, 36, 42, 66, 67, 68, 69, 70, 71, 72, 73, 74};
/* circuit counters action 0 keeps: user part test and available, validation test and response */
const U8 kCirKept[] = {SI_CS_UPT, SI_CS_UPA, SI_CS_CVT, SI_CS_CVR, SI_CS_RX + SI_CS_UPT,
                       SI_CS_RX + SI_CS_UPA, SI_CS_RX + SI_CS_CVT, SI_CS_RX + SI_CS_CVR};

// The table's size comes from its type, so entries can be added to a list without touching the
// callers.
template <size_t N> bool in(const U8 (&set)[N], U32 i)
{
    for (U8 v : set)
        if (v == i)
            return true;
    return false;
}

// The null test comes first, so callers may read the image freely once this has returned true.
// Entity and instance must be this layer's own.
bool hdrOk(const U8 *img, U8 msgType)
{
    return img != nullptr && img[SI_HDR_ENT] == siInit.ent && img[SI_HDR_INST] == siInit.inst &&
           img[SI_HDR_MSGTYPE] == msgType;
}

// Returns RFAILED in every case, so a caller can log, raise the alarm and leave in one statement.
// The alarmId is the number shown in the alarm text: subaction 9 gives "Control request failed
// [ID=9]".
S16 refuse(ErrCode n, Reason r, const char *text, U32 alarmId, U16 alarm)
{
    SLogError(2, n, r, text);
    siGenAlarm(alarmId, alarm);
    return RFAILED;
}

void putNow(U8 *img, U32 off)
{
    DateTime dt;
    memset(&dt, 0, sizeof dt);
    SGetDateTime(&dt);
    const U8 d[8] = {dt.month, dt.day, dt.year, dt.hour, dt.min, dt.sec, dt.tenths, dt.fill};
    memcpy(img + off, d, sizeof d);
}

/* the circuit id of a statistics or status request: its two 16-bit halves */
U32 imgCirId(const U8 *img)
{
    // The first half is the high one: halves 1 and 2 give circuit 65538. Control requests take
    // their circuit from SI_CNTRL_WORD instead, because there the second half holds the blocking
    // kind.
    return static_cast<U32>(siImgU16(img, SI_HDR_ELMNTINST1)) << 16 |
           siImgU16(img, SI_HDR_ELMNTINST2);
}

// One static PDU serves every group request made here, so its contents last only until groupOfOne
// is next called.
SiAllPdus mngPdu; /* large: kept off the task's stack */

/* hardware blocking of one circuit is a hardware group of range 1 marking only it, as is any
 * blocking of a BICC circuit, which has no single-circuit blocking */
S16 groupOfOne(SiCirCb *cir, U8 code, U8 typeInd)
{
    // Clearing marks every element absent; only those set below are present.
    memset(&mngPdu, 0, sizeof mngPdu);
    SiCirGrpBlk &b = mngPdu.m.cirGrpBlk;
    b.cgsmti.eh.pres = 1;
    b.cgsmti.typeInd.pres = 1;
    b.cgsmti.typeInd.val = typeInd;
    b.rangStat.eh.pres = 1;
    b.rangStat.range.pres = 1;
    b.rangStat.range.val = 1;
    b.rangStat.status.pres = 1;
    b.rangStat.status.len = 1;
    // An ISUP range value of 1 spans two circuits. Bit 0 is the circuit itself, and the second
    // circuit's bit stays 0, so it is not affected.
    b.rangStat.status.val[0] = 0x01;
    return siCirGrProcReq(cir, code, &mngPdu);
}

/* blocking kind of elmntInst2: 1 hardware, anything else maintenance */
S16 block(SiCirCb *cir, bool on, U16 kind)
{
    // Code 28 blocks and 29 unblocks, and the type indicator is 1 only for hardware. Maintenance
    // unblocking of a BICC circuit therefore goes out as code 29 with type 0.
    if (kind == 1 || siIsBicc(cir->swtch))
        return groupOfOne(cir, on ? 28 : 29, kind == 1 ? 1 : 0) == 0 ? ROK : RFAILED;
    return on ? siCirBlkReq(cir, nullptr) : siCirUnBlkReq(cir, nullptr);
}

S16 deleteCir(SiCirCb *cir)
{
    // A call's leg points at its circuit, so freeing a circuit in use would leave the call with a
    // dangling pointer.
    if (cir->siCon != nullptr) {
        siGenAlarm(cir->cfg.cirId, kAlHasCall);
        return RFAILED; /* not deleted; the manager hears of it */
    }
    // Timers, group and tables must let go of the circuit before its memory is returned. The
    // counters are freed ahead of the circuit because their pointer is stored in it, and the sizes
    // must match those allocated.
    siStopCirTmrs(cir);
    siDelGrpbyCic(cir);
    siDelCir(&siCirCp, cir);
    SPutSBuf(siInit.region, siInit.pool, reinterpret_cast<Data *>(cir->sts), sizeof(SiCirSts));
    SPutSBuf(siInit.region, siInit.pool, reinterpret_cast<Data *>(cir), sizeof(SiCirCb));
    // The guard keeps the count from dropping below zero.
    if (siCp.cirCnt > 0)
        siCp.cirCnt--;
    return ROK;
}

// Checks run from the general to the particular: element, then action, then circuit. An invalid
// action is thus reported as such even when the circuit is unknown too.
S16 cirControl(U8 *img, U8 action)
{
    S16 elmnt = static_cast<S16>(siImgU16(img, SI_HDR_ELMNT));
    if (elmnt != STICIR)
        return refuse(66, elmnt, "SiMiLsiCntrlReq() Failed, invalid header",
                      static_cast<U32>(elmnt), kAlCntrl);
    U32 id = siImgU32(img, SI_CNTRL_WORD);
    SiCirCb *cir = siFindCirById(id);
    if (action != 1 && action != 2 && action != 4 && action != 7 && action != 13)
        return refuse(65, action, "SiMiLsiCntrlReq() Failed, invalid action", action, kAlCntrl);
    if (cir == nullptr) {
        siGenAlarm(id, kAlInvCir);
        return RFAILED;
    }
    U16 kind = siImgU16(img, SI_HDR_ELMNTINST2);
    switch (action) {
    case 1: return block(cir, false, kind);
    case 2: return block(cir, true, kind);
    // The reset is only started here, so the confirm does not mean that it has finished.
    case 4: siCirResReq(cir); return ROK;
    case 7: return deleteCir(cir);
    // Only action 13 gets this far, because the test above has turned away all values without a
    // case. A new action must be added in both places.
    default: return siCirValReq(cir);
    }
}

} // namespace

S16 SiMiLsiCntrlReq(Pst *pst, U8 *img)
{
    if (siRunState != 1 && siRunState != 3) {
        SPrint("Control Request Denied Due to Run State\n");
        return RFAILED;
    }
    // The subaction is read before the header is checked because the next test needs it. A null
    // image gives 0 and is then refused by hdrOk.
    U8 sub = img != nullptr ? img[SI_CNTRL_SUBACTION] : 0;
    // Circuit actions wait for configuration to be done; the other subactions are not held back by
    // this test.
    if (!siInit.cfgDone && sub == 1)
        return RFAILED;
    if (!hdrOk(img, SI_TCNTRL))
        return refuse(64, 0, "SiMiLsiCntrlReq() Failed, invalid header", 0, kAlCntrl);
    U8 action = img[SI_CNTRL_ACTION];
    S16 r = ROK;
    switch (sub) {
    case 1: r = cirControl(img, action); break;
    case 2:
    case 3:
        if (action != 1 && action != 2) {
            r = refuse(sub == 2 ? 67 : 68, sub, "SiMiLsiCntrlReq() Failed, invalid subaction", sub,
                       kAlCntrl);
            break;
        }
        (sub == 2 ? siInit.acnt : siInit.usta) = action == 1 ? 1 : 0;
        break;
    case 4: {
        U16 sap = siImgU16(img, SI_HDR_ELMNTINST1);
        U16 inst2 = siImgU16(img, SI_HDR_ELMNTINST2);
        // The order matters: the table must exist and the index be in range before the entry is
        // read.
        bool sapOk =
            cbMLstPtr != nullptr && sap < siCp.genCfg.nmbNSaps && cbMLstPtr[sap] != nullptr;
        if (inst2 > 1 || !sapOk || (action != 1 && action != 2)) {
            r = RFAILED;
            break;
        }
        // Action 1 adds the mask's bits and action 2 removes them: flags 0x5 with mask 0x4 become
        // 0x1 under action 2. The flags belong to the general configuration, so the change is not
        // confined to the SAP named.
        U32 mask = siImgU32(img, SI_CNTRL_WORD);
        if (action == 1)
            siCp.genCfg.traceFlags |= mask;
        else
            siCp.genCfg.traceFlags &= ~mask;
        break;
    }
    default:
        r = refuse(69, sub, "SiMiLsiCntrlReq() Failed, invalid subaction", sub, kAlCntrl);
        break;
    }
    if (r != ROK)
        return RFAILED;
    // The confirm swaps the addresses in pst, so it comes last and is sent once.
    SiMiLsiCntrlCfm(pst, img);
    return ROK;
}

S16 SiMiLsiStsReq(Pst *pst, S16 action, U8 *img)
{
    if (!siInit.cfgDone)
        return RFAILED;
    // Action 0 reads the counters and then clears them, apart from the kept ones; action 1 only
    // reads.
    if (!hdrOk(img, SI_TSTS) || (action != 0 && action != 1))
        return refuse(60, 0, "SiMiLsiStsReq() Failed, invalid header", 0, kAlSts);
    putNow(img, SI_STS_DT);
    S16 elmnt = static_cast<S16>(siImgU16(img, SI_HDR_ELMNT));
    if (elmnt == STNSAP) {
        U16 sap = siImgU16(img, SI_HDR_ELMNTINST1);
        SiCb *n = (cbMLstPtr != nullptr && sap < siCp.genCfg.nmbNSaps) ? cbMLstPtr[sap] : nullptr;
        if (n == nullptr || n->sts == nullptr)
            return refuse(62, sap, "SiMiLsiStsReq() Failed, Invalid STNSAP id", sap, kAlSts);
        // Each value is copied into the image before it can be cleared, so the manager gets the
        // final count. Counters take four octets each. Counter 0 is reported and cleared, 5 is
        // reported but kept, and 33 is left alone on both sides.
        for (U32 i = 0; i < 75; i++) {
            if (!in(kNsCarried, i))
                siImgSetU32(img, SI_STS_CNT + 4 * i, n->sts->cnt[i]);
            if (action == 0 && !in(kNsKept, i))
                n->sts->cnt[i] = 0;
        }
    } else if (elmnt == STICIR) {
        U32 id = imgCirId(img);
        SiCirCb *cir = siFindCirById(id);
        if (cir == nullptr || cir->sts == nullptr)
            return refuse(61, static_cast<Reason>(id), "SiMiLsiStsReq() Failed, invalid circuit",
                          id, kAlSts);
        for (U32 i = 0; i < SI_CS_COUNT; i++) {
            siImgSetU32(img, SI_STS_CNT + 4 * i, cir->sts->cnt[i]);
            if (action == 0 && !in(kCirKept, i))
                cir->sts->cnt[i] = 0;
        }
    } else {
        return refuse(63, elmnt, "SiMiLsiStsReq() Failed, invalid header", static_cast<U32>(elmnt),
                      kAlSts);
    }
    SiMiLsiStsCfm(pst, static_cast<Action>(action), img);
    return ROK;
}

S16 SiMiLsiStaReq(Pst *pst, U8 *img)
{
    // Before configuration the request fails with neither log entry nor alarm.
    if (!siInit.cfgDone)
        return RFAILED;
    if (!hdrOk(img, SI_TSSTA))
        return refuse(57, 0, "SiMiLsiStaReq() Failed, invalid header", 0, kAlSta);
    S16 elmnt = static_cast<S16>(siImgU16(img, SI_HDR_ELMNT));
    if (elmnt != STICIR)
        return refuse(59, elmnt, "SiMiLsiStaReq() Failed, invalid header", static_cast<U32>(elmnt),
                      kAlSta);
    putNow(img, SI_SSTA_DT);
    U32 id = imgCirId(img);
    SiCirCb *cir = siFindCirById(id);
    if (cir == nullptr)
        return refuse(58, static_cast<Reason>(id), "SiMiLsiStaReq() Failed, invalid circuit", id,
                      kAlSta);
    img[SI_SSTA_TRANS] = siCirTransState(cir);
    img[SI_SSTA_CALL] = cir->calProcStat;
    SiMiLsiStaCfm(pst, img);
    return ROK;
}

// Folds the local and remote blocking states into one code for the status confirm. An unequipped
// circuit is reported as 1 whatever its blocking.
U8 siCirTransState(const SiCirCb *cir)
{
    if (cir->unequipped)
        return 1;
    // An explicit blocking state wins; only when it is 0 do the cirBlkState bits count, and then
    // as state 1. With both states 0 and cirBlkState 0x10, local becomes 1 and remote 0, which
    // gives index 1 and code 2.
    U8 l = cir->lBlkState != 0 ? cir->lBlkState : ((cir->cirBlkState & 0x11) ? 1 : 0);
    U8 r = cir->rBlkState != 0 ? cir->rBlkState : ((cir->cirBlkState & 0x22) ? 1 : 0);
    // A state above 3 could index outside the sixteen entries, so it is reported as 0, the same
    // code as no blocking on either side.
    if (l > 3 || r > 3)
        return 0;
    // Remote 2 with local 1 is index 9, which gives code 5.
    return kTransStates[r * 4 + l];
}
