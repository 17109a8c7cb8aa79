/*
 * The two connection matrices: a user's events by connection state, and received messages by
 * type, side and state. One action per cell; the states are idle, pending, data transfer, reset
 * toward side 0, toward side 1, toward both, and release pending.
 */
#include "sp_cl.h"
#include "sp_coact.h"

/* user event | idle | pending | data | reset 0 | reset 1 | reset both | release */
const SpConAct spUiConMt[10][7] = {
    /* request type 0 */ {spUiConReq0, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp},
    /* request type 1 */ {spUiConReq1, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp},
    /* request type 2 */ {spUiConReq2, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp},
    /* response       */ {spUiErrUp, spUiConRsp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp, spUiErrUp},
    /* data           */ {spUiErrUp, spUiErrUp, spUiDatTx, spUiDatRst, spUiDatRst, spUiDatRst, spUiErrUp},
    /* expedited data */ {spUiErrUp, spUiErrUp, spUiEDatTx, spUiEDatTx, spUiEDatTx, spUiEDatTx, spUiErrUp},
    /* (no request)   */ {spDiscard, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard},
    /* disconnect     */ {spDiscard, spUiDisCon, spUiDisDtx, spUiDisDtx, spUiDisDtx, spUiDisDtx, spUiDisRls},
    /* reset request  */ {spDiscard, spDiscard, spUiRstReq, spUiRstReq, spUiRstReq, spUiRstReq, spDiscard},
    /* reset response */ {spDiscard, spDiscard, spUiErrUp, spUiRstRsp, spUiRstRsp, spUiRstRsp, spDiscard},
};

/* message type, side | idle | pending | data | reset 0 | reset 1 | reset both | release */
const SpConAct spLiConMt[16][2][7] = {
    /* CR 1 */
    {{spLiCrRdyCg, spDiscard, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr},
     {spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr}},
    /* CC 2 */
    {{spLiErr, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard},
     {spLiErr, spLiCcConCd, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard}},
    /* CREF 3 */
    {{spLiErr, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard},
     {spLiErr, spLiCfConCd, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard}},
    /* RLSD 4 */
    {{spLiErr, spDiscard, spLiRlsDtx, spLiRlsDtx, spLiRlsDtx, spLiRlsDtx, spLiRcRls},
     {spLiErr, spLiErr2, spLiRlsDtx, spLiRlsDtx, spLiRlsDtx, spLiRlsDtx, spLiRcRls}},
    /* RLC 5 */
    {{spLiErr, spDiscard, spDiscard, spDiscard, spDiscard, spDiscard, spLiRcRls},
     {spLiErr, spLiErrCon, spDiscard, spDiscard, spDiscard, spDiscard, spLiRcRls}},
    /* DT1 6 */
    {{spLiErr, spDiscard, spLiDataTx, spLiSCMM, spLiSCMM, spLiSCMM, spLiErr},
     {spLiErr, spLiErrCon, spLiDataTx, spLiSCMM, spLiSCMM, spLiSCMM, spLiSCMM}},
    /* DT2 7 */
    {{spLiErr, spDiscard, spLiDataTx, spDiscard, spLiDataTx, spDiscard, spDiscard},
     {spLiErr, spLiErrCon, spLiDataTx, spLiDataTx, spDiscard, spDiscard, spDiscard}},
    /* AK 8 */
    {{spLiErr, spDiscard, spLiDataAck, spDiscard, spLiDataAck, spDiscard, spDiscard},
     {spLiErr, spLiErrCon, spLiDataAck, spLiDataAck, spDiscard, spDiscard, spDiscard}},
    /* UDT 9 */
    {{spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr},
     {spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr}},
    /* UDTS 10 */
    {{spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr},
     {spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr, spLiErr}},
    /* ED 11 */
    {{spLiErr, spDiscard, spLiEDatTx, spDiscard, spLiEDatTx, spDiscard, spDiscard},
     {spLiErr, spLiErrCon, spLiEDatTx, spDiscard, spLiEDatTx, spDiscard, spDiscard}},
    /* EA 12 */
    {{spLiErr, spDiscard, spLiEDatAck, spDiscard, spLiEDatAck, spDiscard, spDiscard},
     {spLiErr, spLiErrCon, spLiEDatAck, spLiEDatAck, spDiscard, spDiscard, spDiscard}},
    /* RSR 13 */
    {{spLiErr, spDiscard, spLiRrDtx, spLiRstCfm, spLiRrOpp, spLiRstCfm, spDiscard},
     {spLiErr, spLiErrCon, spLiRrDtx, spLiRrOpp, spLiRstCfm, spLiRstCfm, spDiscard}},
    /* RSC 14 */
    {{spLiErr, spLiErrCon, spLiIntRst, spLiRstCfm, spLiRrOpp, spLiRstCfm, spDiscard},
     {spLiErr, spLiErrCon, spLiIntRst, spLiRrOpp, spLiRstCfm, spLiRstCfm, spDiscard}},
    /* ERR 15 */
    {{spLiErr, spDiscard, spLiPduErr, spLiPduErr, spLiPduErr, spLiPduErr, spDiscard},
     {spLiErr, spLiErrCon, spLiPduErr, spLiPduErr, spLiPduErr, spLiPduErr, spDiscard}},
    /* IT 16 */
    {{spLiErr, spDiscard, spLiInactTst, spDiscard, spLiInactTst, spDiscard, spLiRlsCol},
     {spLiErr, spLiErrCon, spLiInactTst, spLiInactTst, spDiscard, spDiscard, spDiscard}},
};

void spUiConEvent(SpConCb *cb, U8 ev, Buffer *m)
{
    if (ev > 9 || cb->state > SP_CS_RLS) {
        SError(19335, ev);
        spDropMsg(&m);
        return;
    }
    spUiConMt[ev][cb->state](cb, m);
}

void spLiConEvent(SpConCb *cb, U8 type, Buffer *m)
{
    if (type < 1 || type > 16 || cb->side > 1 || cb->state > SP_CS_RLS) {
        SError(19334, type);
        spDropMsg(&m);
        return;
    }
    cb->msgType = type;
    spLiConMt[type - 1][cb->side][cb->state](cb, m);
}
