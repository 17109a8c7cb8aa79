/*
 * Answers to the layer manager: the confirms and the error indication (the request's image back
 * to its sender), the trace and accounting indications, the selector wrappers, and the status
 * indications that become board alarms.
 */
#include "si_sup.h"

#include "rko/fmt.h"

#include <string.h>

namespace {

/* event, three zero octets, the image: start 0 and end 340 once the runtime has put the event
 * in front; a trace indication leaves out the image's last two octets */
S16 sendImage(Pst *pst, Event ev, const U8 *img, U32 imgLen, bool swap)
{
    Buffer *m = nullptr;
    // Until SPstTsk takes it, the message belongs to this function. If none can be allocated there
    // is nothing to free, and the runtime's own code goes back to the caller.
    S16 r = SGetMsgIdx(pst->region, pst->pool, &m, 1);
    if (r != ROK)
        return r;
    const U8 fill[3] = {0, 0, 0};
    // Both pieces are appended, so the zero octets must go in before the image. If either append
    // fails, the half-built message is freed here.
    if (SAddPstMsgMult(fill, 3, m) != ROK ||
        SAddPstMsgMult(img, static_cast<MsgLen>(imgLen), m) != ROK) {
        SPutMsg(m);
        return RFAILED;
    }
    // Sender and receiver trade places in the caller's own Pst, so the answer returns to whoever
    // asked. This waits until the message is built, so a failed build leaves the addresses as they
    // came. One Pst serves one confirm: a second swap would point the answer back at this layer.
    if (swap) {
        Ent e = pst->dstEnt;
        Inst i = pst->dstInst;
        pst->dstEnt = pst->srcEnt;
        pst->dstInst = pst->srcInst;
        pst->srcEnt = e;
        pst->srcInst = i;
    }
    pst->event = ev;
    return SPstTsk(pst, m);
}

// The confirms and the error indication need the Pst of the request itself, since swapping its
// addresses is what finds the manager.
S16 PtMiLsiCfgCfm(Pst *pst, U8 *img) { return sendImage(pst, SI_EV_CFGCFM, img, SI_MNGMT_LEN, true); }
S16 PtMiLsiStaCfm(Pst *pst, U8 *img) { return sendImage(pst, SI_EV_STACFM, img, SI_MNGMT_LEN, true); }
// The action is accepted only to fit the signature of the statistics confirm and is not put in the
// message.
S16 PtMiLsiStsCfm(Pst *pst, Action, U8 *img)
{
    return sendImage(pst, SI_EV_STSCFM, img, SI_MNGMT_LEN, true);
}
S16 PtMiLsiCntrlCfm(Pst *pst, U8 *img)
{
    return sendImage(pst, SI_EV_CNTRLCFM, img, SI_MNGMT_LEN, true);
}
S16 PtMiLsiErrInd(Pst *pst, U8 *img) { return sendImage(pst, SI_EV_ERRIND, img, SI_MNGMT_LEN, true); }
S16 PtMiLsiTrcInd(Pst *pst, U8 *img)
{
    // The copy also takes the event code that sendImage writes, so the caller's Pst stays
    // unchanged.
    Pst p = *pst; /* to the layer manager as configured: nothing swapped */
    return sendImage(&p, SI_EV_TRCIND, img, SI_MNGMT_LEN - 2, false);
}
/* No host indication carries accounting records yet: the log keeps each one (duration, called
 * and calling numbers), so none is lost silently. */
S16 PtMiLsiAcntInd(Pst *, U8 *img)
{
    char text[160];
    siAcntText(img, text, sizeof text);
    SLogError(4, 907, 0, text);
    return ROK;
}

// Each fmt holds exactly one %d, because siAlarmText passes one int to whichever text it picks. An
// entry with another conversion would misread that argument.
struct AlarmText {
    U16 status;
    const char *fmt;
};

// Entries are found by status number, not by position, so gaps are harmless; the search runs to
// the end, so of two entries with one status the later would win. The bracketed number is whatever
// word the alarm carried: siGenAlarm(2, 34) reads "Memory Congestion level 2".
const AlarmText kTexts[] = {
    {17, "Automatic Congestion level 1 [CIRCUIT %d]"},
    {18, "Automatic Congestion level 2 [CIRCUIT %d]"},
    {19, "Circuit out of order [CIRCUIT %d]"},
    {20, "No response to management message [CIRCUIT %d]"},
    {21, "Invalid circuit [CIRCUIT %d]"},
    {22, "Circuit validation failure [CIRCUIT %d]"},
    {23, "Circuit validation success [CIRCUIT %d]"},
    {26, "Received release complete [CIRCUIT %d]"},
    {27, "No response to Information Request [CIRCUIT %d]"},
    {31, "Status bit not set in response [CIRCUIT %d]"},
    {32, "Unexpected status bit set in request [CIRCUIT %d]"},
    {33, "Unexpected status bit set in response [CIRCUIT %d]"},
    {34, "Memory Congestion level %d"},
    {37, "SAP [%d] Congestion level 0"},
    {38, "SAP [%d] Congestion level 1"},
    {39, "SAP [%d] Congestion level 2"},
    {49, "Circuit unequipped [CIRCUIT %d]"},
    {50, "Message received for unequipped CIC [%d]"},
    {52, "Circuit back in service [CIRCUIT %d]"},
    {54, "Pause received from MTP [USAP=%d]"},
    {55, "Remote user unavailable [USAP=%d]"},
    {56, "Resume received from MTP [USAP=%d]"},
    {57, "Congestion received from MTP [USAP=%d]"},
    {58, "Stop congestion received from MTP [USAP=%d]"},
    {59, "Remote user available [USAP=%d]"},
    {60, "Invalid ISUP SAP [USAP=%d]"},
    {61, "Invalid MTP3 SAP [USAP=%d]"},
    {62, "Invalid SCCP SAP [USAP=%d]"},
    {63, "Invalid event received from MTP3 [USAP=%d]"},
    {64, "General configuration failed [%d]"},
    {65, "General configuration complete [%d]"},
    {66, "User SAP configuration failed [USAP=%d]"},
    {67, "User SAP configuration complete [USAP=%d]"},
    {68, "Network SAP configuration failed [NSAP=%d]"},
    {69, "Network SAP configuration complete [NSAP=%d]"},
    {70, "Circuit configuration failed [CIRCUIT %d]"},
    {71, "Circuit configuration complete [CIRCUIT %d]"},
    {72, "Route configuration failed [ROUTE=%d]"},
    {73, "Route configuration complete [ROUTE=%d]"},
    {74, "Route delete request failed [ROUTE=%d]"},
    {75, "Route delete request complete [ROUTE=%d]"},
    {78, "Statistics request failed [ID=%d]"},
    {80, "Control request failed [ID=%d]"},
    {81, "Backup received from MTP [USAP=%d]"},
    {82, "Primary received from MTP [USAP=%d]"},
    {83, "Stand alone received from MTP [USAP=%d]"},
    {84, "Bind confirm received from MTP [USAP=%d]"},
};

/* the one alarm status whose argument is not the circuit word */
constexpr U16 kVersionStatus = 85;

// A status indication is not posted as a message: it ends here as text handed to sendAlarm. The
// alarm code is 0x4900 plus the status, so status 17 is raised as 0x4911.
S16 PtMiLsiStaInd(Pst *, U8 *img)
{
    char text[128];
    U16 status = siImgU16(img, SI_USTA_EVNT);
    siAlarmText(status, siImgU32(img, SI_USTA_CIRCUIT), text, sizeof text);
    sendAlarm(text, static_cast<U16>(0x4900 + status));
    return ROK;
}

/* Three entries each, all the same function; a selector beyond them is refused. */
typedef S16 (*LmFn)(Pst *, U8 *);
const LmFn SiMiLsiCfgCfmMt[3] = {PtMiLsiCfgCfm, PtMiLsiCfgCfm, PtMiLsiCfgCfm};
const LmFn SiMiLsiStaCfmMt[3] = {PtMiLsiStaCfm, PtMiLsiStaCfm, PtMiLsiStaCfm};
const LmFn SiMiLsiCntrlCfmMt[3] = {PtMiLsiCntrlCfm, PtMiLsiCntrlCfm, PtMiLsiCntrlCfm};
const LmFn SiMiLsiErrIndMt[3] = {PtMiLsiErrInd, PtMiLsiErrInd, PtMiLsiErrInd};
const LmFn SiMiLsiTrcIndMt[3] = {PtMiLsiTrcInd, PtMiLsiTrcInd, PtMiLsiTrcInd};
const LmFn SiMiLsiAcntIndMt[3] = {PtMiLsiAcntInd, PtMiLsiAcntInd, PtMiLsiAcntInd};
const LmFn SiMiLsiStaIndMt[3] = {PtMiLsiStaInd, PtMiLsiStaInd, PtMiLsiStaInd};
typedef S16 (*LmStsFn)(Pst *, Action, U8 *);
// Statistics confirms need a table of their own, because their function type carries the action as
// well.
const LmStsFn SiMiLsiStsCfmMt[3] = {PtMiLsiStsCfm, PtMiLsiStsCfm, PtMiLsiStsCfm};

S16 badSelector(Pst *pst)
{
    SLogError(4, 908, pst->selector, "Bad Selector");
    return RFAILED;
}

// The bound in the parameter is not enforced by the language, so every table passed in must really
// have three entries to match the check on the selector.
S16 call(const LmFn mt[3], Pst *pst, U8 *img)
{
    if (pst->selector > 2)
        return badSelector(pst);
    return mt[pst->selector](pst, img);
}

} // namespace

// Writes the text into the caller's buffer, with len passed to the formatter as the limit.
void siAlarmText(U16 status, U32 circuit, char *buf, U32 len)
{
    if (status == kVersionStatus) {
        rko_snformat(buf, len, "ISUP version %s initialized", "8.1");
        return;
    }
    // A status without an entry in the table keeps this text.
    const char *fmt = "Unknown event received [%d]";
    for (const AlarmText &t : kTexts)
        if (t.status == status)
            fmt = t.fmt;
    // The cast gives %d the int it expects. It also brings back the sign of an id that was widened
    // from a negative S16: -1 travels as 0xFFFFFFFF and prints as -1.
    rko_snformat(buf, len, fmt, static_cast<int>(circuit));
}

S16 SiMiLsiCfgCfm(Pst *pst, U8 *img) { return call(SiMiLsiCfgCfmMt, pst, img); }
S16 SiMiLsiStaCfm(Pst *pst, U8 *img) { return call(SiMiLsiStaCfmMt, pst, img); }
S16 SiMiLsiCntrlCfm(Pst *pst, U8 *img) { return call(SiMiLsiCntrlCfmMt, pst, img); }
S16 SiMiLsiErrInd(Pst *pst, U8 *img) { return call(SiMiLsiErrIndMt, pst, img); }
S16 SiMiLsiTrcInd(Pst *pst, U8 *img) { return call(SiMiLsiTrcIndMt, pst, img); }
S16 SiMiLsiAcntInd(Pst *pst, U8 *img) { return call(SiMiLsiAcntIndMt, pst, img); }
S16 SiMiLsiStaInd(Pst *pst, U8 *img) { return call(SiMiLsiStaIndMt, pst, img); }
// The selector check is repeated here since call() handles only the two-argument function type.
S16 SiMiLsiStsCfm(Pst *pst, Action action, U8 *img)
{
    if (pst->selector > 2)
        return badSelector(pst);
    return SiMiLsiStsCfmMt[pst->selector](pst, action, img);
}

// Builds a status indication image and sends it through the same selector path as the other
// indications, addressed with the configured siInit.lmPst. The result is ignored, so a failed
// alarm does not disturb the caller.
void siGenAlarm(U32 cirId, U16 event)
{
    // This is the switch that control subaction 3 sets in SiMiLsiCntrlReq. While it is off, alarms
    // are dropped without a trace.
    if (siInit.usta != 1)
        return;
    U8 img[SI_MNGMT_LEN];
    // Clearing first means the fields not filled below hold zero instead of stack contents.
    memset(img, 0, sizeof img);
    DateTime dt;
    memset(&dt, 0, sizeof dt);
    SGetDateTime(&dt);
    // The date is laid out octet by octet in this order, so the image does not depend on how
    // DateTime is arranged in memory.
    const U8 d[8] = {dt.month, dt.day, dt.year, dt.hour, dt.min, dt.sec, dt.tenths, dt.fill};
    memcpy(img + SI_USTA_DT, d, sizeof d);
    siImgSetU16(img, SI_USTA_EVNT, event);
    siImgSetU32(img, SI_USTA_CIRCUIT, cirId);
    SiMiLsiStaInd(&siInit.lmPst, img);
}
