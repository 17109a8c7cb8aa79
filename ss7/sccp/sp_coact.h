/*
 * The action functions of the two connection matrices (sp_conmt.cpp). Each takes the block and
 * the buffer of the event (user data, or null) and owns the buffer.
 */
#ifndef SP_COACT_H
#define SP_COACT_H

#include "sp_co.h"

/* user events */
void spUiConReq0(SpConCb *cb, Buffer *m);
void spUiConReq1(SpConCb *cb, Buffer *m);
void spUiConReq2(SpConCb *cb, Buffer *m);
void spUiConRsp(SpConCb *cb, Buffer *m);
void spUiDatTx(SpConCb *cb, Buffer *m);
void spUiDatRst(SpConCb *cb, Buffer *m);
void spUiEDatTx(SpConCb *cb, Buffer *m);
void spUiDisCon(SpConCb *cb, Buffer *m);
void spUiDisDtx(SpConCb *cb, Buffer *m);
void spUiDisRls(SpConCb *cb, Buffer *m);
void spUiRstReq(SpConCb *cb, Buffer *m);
void spUiRstRsp(SpConCb *cb, Buffer *m);
void spUiErrUp(SpConCb *cb, Buffer *m);
void spDiscard(SpConCb *cb, Buffer *m);

/* received messages */
void spLiCrRdyCg(SpConCb *cb, Buffer *m);
void spLiCcConCd(SpConCb *cb, Buffer *m);
void spLiCfConCd(SpConCb *cb, Buffer *m);
void spLiErr2(SpConCb *cb, Buffer *m);
void spLiErrCon(SpConCb *cb, Buffer *m);
void spLiRlsDtx(SpConCb *cb, Buffer *m);
void spLiRcRls(SpConCb *cb, Buffer *m);
void spLiRlsCol(SpConCb *cb, Buffer *m);
void spLiDataTx(SpConCb *cb, Buffer *m);
void spLiSCMM(SpConCb *cb, Buffer *m);
void spLiDataAck(SpConCb *cb, Buffer *m);
void spLiEDatTx(SpConCb *cb, Buffer *m);
void spLiEDatAck(SpConCb *cb, Buffer *m);
void spLiRrDtx(SpConCb *cb, Buffer *m);
void spLiRstCfm(SpConCb *cb, Buffer *m);
void spLiRrOpp(SpConCb *cb, Buffer *m);
void spLiIntRst(SpConCb *cb, Buffer *m);
void spLiPduErr(SpConCb *cb, Buffer *m);
void spLiInactTst(SpConCb *cb, Buffer *m);
void spLiErr(SpConCb *cb, Buffer *m);

#endif /* SP_COACT_H */
