// The constant SCCP message database: every message's parameters in order, their tokens and the
// three callbacks that select the message and pick up the local references.
#include "sp_pdus.h"

namespace spmf {

namespace {

// Per-variant flag arrays (no variant, ITU-T, ANSI); token flags are one word.
const U32 mfOpFlgs[3] = {0, 0, 0};
// Goes with the messages whose parameter list has no meEndOp, that is, no optional part; mfOpFlgs
// goes with those that end in meEndOp.
const U32 mfNoOpFlgs[3] = {0x10, 0x10, 0x10};
const U32 meMandFlgs[3] = {0x8, 0x8, 0x8};
const U32 meZeroFlgs[3] = {0, 0, 0};
const U32 teMndFlgs = 0x400;
// 0x4000 marks the token that closes its octet, not the end of the element: teFirstSeg carries it
// although teXUdRef follows. 0x400 marks a mandatory token, and 0x4400 is both.
const U32 teLstFlgs = 0x4000;
const U32 teMndLstFlgs = 0x4400;
const U32 teZeroFlgs = 0;

// The first number counts the values in the braces, so the two must change together.
const TknEnum teErrCausEnums0 = {5, {0, 1, 2, 3, 4}};
const TknEnum teMsgTypeEnums0 = {18, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
const TknEnum teProtClassEnums0 = {4, {0, 1, 2, 3}};
const TknEnum teRefCausEnums0 = {16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
const TknEnum teRelCausEnums0 = {17, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
const TknEnum teResCausEnums0 = {13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
// The option is the upper half of the protocol class octet, so value 8 with class 1 gives 0x81.
const TknEnum teRetOptEnums0 = {2, {0, 8}};

// Builds the per-variant array by pasting "s" and "s0" to the name: no enumeration without a
// variant, and the same one for ITU-T and ANSI.
#define ENUMS(n) const TknEnum *const n##s[3] = {nullptr, &n##s0, &n##s0}
ENUMS(teErrCausEnum);
ENUMS(teMsgTypeEnum);
ENUMS(teProtClassEnum);
ENUMS(teRefCausEnum);
ENUMS(teRelCausEnum);
ENUMS(teResCausEnum);
ENUMS(teRetOptEnum);
#undef ENUMS

// kind, minLen, maxLen, mask, minVal, maxVal, offset, flags, callback, enumerations
const TknElmtDef teCredit = {3, 8, 8, 0, 0, 255, 0, &teLstFlgs, nullptr, nullptr};
// Same octet as teCredit but mandatory, for the messages where credit is a fixed parameter.
// Lengths of kinds 3 and 4 are in bits, while the 3 of a local reference is in octets.
const TknElmtDef teCredit1 = {3, 8, 8, 0, 0, 255, 0, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teData = {13, 2, 255, 0, 0, 255, 0, &teMndFlgs, nullptr, nullptr};
const TknElmtDef teData1 = {13, 1, 128, 0, 0, 255, 0, &teZeroFlgs, nullptr, nullptr};
const TknElmtDef teData2 = {13, 2, 33, 0, 0, 255, 0, &teMndFlgs, nullptr, nullptr};
// The callback records the reference in the message control while the token is handled, so the
// connection can be found without going through the decoded message.
const TknElmtDef teDstLclRef = {1, 3, 3, 0, 0, 0xFFFFFF, 0, &teMndFlgs, spSetDstLclRef, nullptr};
const TknElmtDef teEndOp = {3, 8, 8, 0, 0, 0, 0, &teLstFlgs, nullptr, nullptr};
const TknElmtDef teErrCause = {4, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, teErrCausEnums};
const TknElmtDef teFirstSeg = {3, 1, 1, 0x1, 0, 1, 7, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teHopCntr = {3, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teInSeq = {3, 1, 1, 0x1, 0, 1, 6, &teMndFlgs, nullptr, nullptr};
const TknElmtDef teMoreData = {3, 1, 1, 0x1, 0, 1, 0, &teMndFlgs, nullptr, nullptr};
// The callback, not the 0 to 0 range, decides which codes are known: it searches cpAllPduDefs.
const TknElmtDef teMsgType = {4, 8, 8, 0, 0, 0, 0, &teMndLstFlgs, spChkMsgType, teMsgTypeEnums};
const TknElmtDef teProtClass = {4, 4, 4, 0xf, 0, 15, 0, &teMndFlgs, nullptr, teProtClassEnums};
// Unlike teProtClass it closes its octet, because no return option shares it in the connection
// messages.
const TknElmtDef teProtClass1 = {4, 4, 4, 0xf, 0, 15, 0, &teMndLstFlgs, nullptr, teProtClassEnums};
const TknElmtDef teRecSeqNum = {3, 7, 7, 0x7f, 0, 127, 1, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teRefCause = {4, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, teRefCausEnums};
const TknElmtDef teRelCause = {4, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, teRelCausEnums};
const TknElmtDef teRemainSeg = {3, 4, 4, 0xf, 0, 15, 0, &teMndFlgs, nullptr, nullptr};
const TknElmtDef teResCause = {4, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, teResCausEnums};
const TknElmtDef teRetCause = {3, 8, 8, 0xff, 0, 255, 0, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teRetOpt = {4, 4, 4, 0xf, 0, 15, 4, &teMndLstFlgs, nullptr, teRetOptEnums};
const TknElmtDef teSegReas = {3, 1, 1, 0x1, 0, 1, 0, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teSenSeqNum = {3, 7, 7, 0x7f, 0, 127, 1, &teMndLstFlgs, nullptr, nullptr};
const TknElmtDef teSpAddr = {10, 1, 132, 0, 0, 0, 0, &teMndFlgs, nullptr, nullptr};
const TknElmtDef teSrcLclRef = {1, 3, 3, 0, 0, 0xFFFFFF, 0, &teMndFlgs, spSetSrcLclRef, nullptr};
const TknElmtDef teXUdRef = {12, 3, 3, 0xffffff, 0, 0xFFFFFF, 0, &teMndLstFlgs, nullptr, nullptr};

// Appends the null that ends each token list; the lists carry no count.
#define TKNS(n, ...) const TknElmtDef *const n##Tkns[] = {__VA_ARGS__, nullptr}
TKNS(meEndOp, &teEndOp);
TKNS(meDstLclRef, &teDstLclRef);
TKNS(meSrcLclRef, &teSrcLclRef);
TKNS(meSpAddr, &teSpAddr);
TKNS(meProtClass, &teProtClass, &teRetOpt);
TKNS(meProtClass1, &teProtClass1);
TKNS(meSegReas, &teSegReas);
TKNS(meRecSeqNum, &teRecSeqNum);
// Two octets: the send number in bits 1 to 7 of the first, then the more-data bit and the receive
// number in the second. Send number 5 gives 0x0A; more data with receive number 3 gives 0x07.
TKNS(meSeqSeg, &teSenSeqNum, &teMoreData, &teRecSeqNum);
TKNS(meCredit, &teCredit);
TKNS(meCredit1, &teCredit1);
TKNS(meRelCause, &teRelCause);
TKNS(meRetCause, &teRetCause);
TKNS(meResCause, &teResCause);
TKNS(meErrCause, &teErrCause);
TKNS(meRefCause, &teRefCause);
TKNS(meData, &teData);
TKNS(meData1, &teData1);
TKNS(meData2, &teData2);
// The first three tokens share one octet and the reference fills the next three, hence the fixed
// length 4. A first segment, in sequence, with 2 remaining is 0x80 + 0x40 + 2 = 0xC2.
TKNS(meSegment, &teRemainSeg, &teInSeq, &teFirstSeg, &teXUdRef);
TKNS(meHopCntr, &teHopCntr);
TKNS(mePduHdr, &teMsgType);
#undef TKNS

// kind, id, idx, minLen, maxLen, flags, tokens
const MsgElmtDef meEndOp = {4, 0, 1, 1, 1, meZeroFlgs, meEndOpTkns};
// In these definitions idx is id + 1, which leaves index 0 for the header element mePduHdr with
// its id 255.
const MsgElmtDef meDstLclRef = {4, 1, 2, 3, 3, meMandFlgs, meDstLclRefTkns};
const MsgElmtDef meSrcLclRef = {4, 2, 3, 3, 3, meMandFlgs, meSrcLclRefTkns};
const MsgElmtDef meCdPtyAddr = {6, 3, 4, 0, 255, meMandFlgs, meSpAddrTkns};
// The same parameter needs one definition for each way it is sent: kind 4 is fixed length, kind 6
// mandatory variable and kind 3 optional. The id and idx stay the same across the definitions.
const MsgElmtDef meCdPtyAddr1 = {3, 3, 4, 0, 255, meZeroFlgs, meSpAddrTkns};
const MsgElmtDef meCgPtyAddr = {6, 4, 5, 0, 255, meZeroFlgs, meSpAddrTkns};
const MsgElmtDef meCgPtyAddr1 = {3, 4, 5, 0, 255, meZeroFlgs, meSpAddrTkns};
const MsgElmtDef meProtClass = {4, 5, 6, 1, 1, meMandFlgs, meProtClassTkns};
const MsgElmtDef meProtClass1 = {4, 5, 6, 1, 1, meMandFlgs, meProtClass1Tkns};
const MsgElmtDef meSegReas = {4, 6, 7, 1, 1, meMandFlgs, meSegReasTkns};
const MsgElmtDef meRecSeqNum = {4, 7, 8, 1, 1, meMandFlgs, meRecSeqNumTkns};
const MsgElmtDef meSeqSeg = {4, 8, 9, 2, 2, meMandFlgs, meSeqSegTkns};
const MsgElmtDef meCredit = {3, 9, 10, 0, 1, meZeroFlgs, meCreditTkns};
const MsgElmtDef meCredit1 = {4, 9, 10, 1, 1, meMandFlgs, meCredit1Tkns};
const MsgElmtDef meRelCause = {4, 10, 11, 1, 1, meMandFlgs, meRelCauseTkns};
const MsgElmtDef meRetCause = {4, 11, 12, 1, 1, meMandFlgs, meRetCauseTkns};
const MsgElmtDef meResCause = {4, 12, 13, 1, 1, meMandFlgs, meResCauseTkns};
const MsgElmtDef meErrCause = {4, 13, 14, 1, 1, meMandFlgs, meErrCauseTkns};
const MsgElmtDef meRefCause = {4, 14, 15, 1, 1, meMandFlgs, meRefCauseTkns};
const MsgElmtDef meData = {6, 15, 16, 0, 255, meMandFlgs, meDataTkns};
const MsgElmtDef meData1 = {3, 15, 16, 0, 128, meZeroFlgs, meData1Tkns};
// Expedited data only, with its limit of 33, against 255 for the data forms and 128 for data
// carried as an optional parameter.
const MsgElmtDef meData2 = {6, 15, 16, 0, 33, meMandFlgs, meData2Tkns};
const MsgElmtDef meData3 = {6, 15, 16, 0, 255, meMandFlgs, meDataTkns};
const MsgElmtDef meSegment = {3, 16, 17, 4, 4, meZeroFlgs, meSegmentTkns};
const MsgElmtDef meHopCntr = {4, 17, 18, 1, 1, meMandFlgs, meHopCntrTkns};
const MsgElmtDef meHopCntr1 = {3, 17, 18, 1, 1, meZeroFlgs, meHopCntrTkns};
const MsgElmtDef mePduHdr = {4, 255, 0, 1, 1, meMandFlgs, mePduHdrTkns};

#define MSG(n, ...) const MsgElmtDef *const n[] = {__VA_ARGS__, nullptr}
// The order follows the layout of an SCCP message: fixed parameters, then variable ones, then
// optional ones closed by meEndOp.
MSG(conReqMsgDef, &meSrcLclRef, &meProtClass1, &meCdPtyAddr, &meCredit, &meCgPtyAddr1, &meData1,
    &meHopCntr1, &meEndOp);
MSG(conCfmMsgDef, &meDstLclRef, &meSrcLclRef, &meProtClass1, &meCredit, &meCdPtyAddr1, &meData1,
    &meEndOp);
MSG(conRefMsgDef, &meDstLclRef, &meRefCause, &meCdPtyAddr1, &meData1, &meEndOp);
MSG(relsdMsgDef, &meDstLclRef, &meSrcLclRef, &meRelCause, &meData1, &meEndOp);
MSG(relCmpMsgDef, &meDstLclRef, &meSrcLclRef);
MSG(data1MsgDef, &meDstLclRef, &meSegReas, &meData3);
MSG(data2MsgDef, &meDstLclRef, &meSeqSeg, &meData3);
MSG(dataAckMsgDef, &meDstLclRef, &meRecSeqNum, &meCredit1);
MSG(unitDataMsgDef, &meProtClass, &meCdPtyAddr, &meCgPtyAddr, &meData);
MSG(unitDataSrvMsgDef, &meRetCause, &meCdPtyAddr, &meCgPtyAddr, &meData);
MSG(expDataAckMsgDef, &meDstLclRef);
MSG(expDataMsgDef, &meDstLclRef, &meData2);
MSG(resReqMsgDef, &meDstLclRef, &meSrcLclRef, &meResCause);
MSG(resCfmMsgDef, &meDstLclRef, &meSrcLclRef);
MSG(proDtUErrMsfDef, &meDstLclRef, &meErrCause);
// Sequence numbers and credit are mandatory here, so the test for a class 2 connection carries
// them as well.
MSG(inactTstMsgDef, &meDstLclRef, &meSrcLclRef, &meProtClass1, &meSeqSeg, &meCredit1);
// The hop counter is a fixed parameter here, while in the connection request it is the optional
// meHopCntr1.
MSG(xunitDataMsgDef, &meProtClass, &meHopCntr, &meCdPtyAddr, &meCgPtyAddr, &meData, &meSegment,
    &meEndOp);
MSG(xunitDataSrvMsgDef, &meRetCause, &meHopCntr, &meCdPtyAddr, &meCgPtyAddr, &meData,
    &meSegment, &meEndOp);
#undef MSG

} // namespace

// Kept apart from the bodies because the type octet must be read first: its callback then selects
// the body's list.
const MsgElmtDef *const pduHdrMsgDef[2] = {&mePduHdr, nullptr};

// Row order, not the code, is the table index; ED and EA sit in rows 11 and 10.
const MsgDef cpAllPduDefs[19] = {
    {1, 0, mfOpFlgs, conReqMsgDef},
    {2, 1, mfOpFlgs, conCfmMsgDef},
    {3, 2, mfOpFlgs, conRefMsgDef},
    {4, 3, mfOpFlgs, relsdMsgDef},
    {5, 4, mfNoOpFlgs, relCmpMsgDef},
    {6, 5, mfNoOpFlgs, data1MsgDef},
    {7, 6, mfNoOpFlgs, data2MsgDef},
    {8, 7, mfNoOpFlgs, dataAckMsgDef},
    {9, 8, mfNoOpFlgs, unitDataMsgDef},
    {10, 9, mfNoOpFlgs, unitDataSrvMsgDef},
    {12, 11, mfNoOpFlgs, expDataAckMsgDef},
    {11, 10, mfNoOpFlgs, expDataMsgDef},
    {13, 12, mfNoOpFlgs, resReqMsgDef},
    {14, 13, mfNoOpFlgs, resCfmMsgDef},
    {15, 14, mfNoOpFlgs, proDtUErrMsfDef},
    {16, 15, mfNoOpFlgs, inactTstMsgDef},
    {17, 17, mfOpFlgs, xunitDataMsgDef},
    {18, 18, mfOpFlgs, xunitDataSrvMsgDef},
    {0, 0, nullptr, nullptr},
};

// Finds the row by its code and points the message control at that row's parameter list. Code 17
// is found in row 16 and gives msgIdx 17, so row and index are not interchangeable. Code 19 runs
// into the closing row with its null list and returns MFUNKMSG, with the message control
// unchanged.
S16 spChkMsgType(MfMsgCtl *m, U32 *val)
{
    for (U32 row = 0; cpAllPduDefs[row].melp; row++) {
        const MsgDef &d = cpAllPduDefs[row];
        if (d.id != *val)
            continue;
        // The limit is compared with the row, not the code: a profile with a smaller numPdus would
        // cut off the last rows of the table. A message without a profile is refused too.
        if (!m->cfgp || row >= m->cfgp->numPdus)
            break;
        m->msgType = d.id;
        m->msgIdx = d.idx;
        m->mdbp = &d;
        m->smelp1 = d.melp;
        return MFROK;
    }
    return MFUNKMSG;
}

// With dir 1 the value is left unrecorded, yet the result is still MFROK. The presence flag is
// only ever set here, so it has to be cleared before a new message is handled.
S16 spSetDstLclRef(MfMsgCtl *m, U32 *val)
{
    if (m->dir != 1) {
        m->sccpInfo.dlrPres = 1;
        m->sccpInfo.dstLclRef = *val;
    }
    return MFROK;
}

S16 spSetSrcLclRef(MfMsgCtl *m, U32 *val)
{
    if (m->dir != 1) {
        m->sccpInfo.slrPres = 1;
        m->sccpInfo.srcLclRef = *val;
    }
    return MFROK;
}

void mfFillProf(MfCfgProf *prof)
{
    // The 18 real rows, without the closing one. A new message needs a new row, a larger array and
    // a higher number here, or spChkMsgType will refuse it.
    prof->numPdus = 18;
    prof->numSdus = 0;
    // The profile points at the constant table itself, so there is nothing to free.
    prof->pduDefs = cpAllPduDefs;
    prof->sduDefs = nullptr;
    prof->maxRepElmt = 0;
    prof->flags = 0x12;
}

} // namespace spmf
