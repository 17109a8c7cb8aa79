/*
 * M3UA layer-manager interface (LIT) between the host's layer manager and the board's M3UA, in
 * image form: behind the event octet one octet, a 16-bit flags word and the 1468-octet ItMgmt
 * image, which travels octet for octet in the board's byte order (big-endian). A message is 1472
 * octets with its event octet.
 *
 * Requests (host to board) are unpacked into a call of M3UA's handler; confirms and indications
 * (board to host) are packed and posted. The library also carries the other side of each
 * primitive in the same image form (request packers, confirm unpackers), so that every pair
 * reads back what it wrote; a field-by-field form would not match what the peer sees.
 *
 * The unpackers take the message in every case: they free it before calling the handler, and on
 * any failure. A request shorter than the whole image is refused (RFAILED) rather than completed
 * with whatever stood behind its end.
 */
#ifndef SS7_LIT_H
#define SS7_LIT_H

#include "ss7/cm_img.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LIT_MGMT_LEN 1468 /* ItMgmt image */
#define LIT_PREFIX_LEN 3  /* octet and flags word behind the event octet */
#define LIT_MSG_LEN 1472  /* event octet, prefix and image */

#define EVTLITCFGREQ 1
#define EVTLITCFGCFM 2
#define EVTLITSTAREQ 3
#define EVTLITSTACFM 4
#define EVTLITSTAIND 5
#define EVTLITSTSREQ 6
#define EVTLITSTSCFM 7
#define EVTLITTRCIND 8
#define EVTLITCNTRLREQ 9
#define EVTLITCNTRLCFM 10

/* Fields of the image that the packers look at (offsets in the image). */
#define LIT_OFF_ELMNT 12       /* hdr.elmId.elmnt, U16 */
#define LIT_OFF_ELMNTINST3 18  /* hdr.elmId.elmntInst3, U16 */
#define LIT_OFF_TRCLEN 52      /* t.trc.len, U16 */
#define LIT_OFF_STSACTION 56   /* t.sts.action, S16 */
#define LIT_OFF_PSPOPTIONS 248 /* t.cfg.s.pspCfg.options, U32 */

#define STITPSP 8              /* PSP element */
#define LIT_FLG_PSPOPTS 0x0001 /* request flag: the PSP configuration's options are filled */
#define LIT_TRC_DATA 200       /* octets of t.trc.evntParm */
#define LIT_TRC_SENT 199       /* trace length sent for one above LIT_TRC_DATA */

/* SLogError numbers of the packers that find no message. */
#define ELITCFGCFM 220
#define ELITSTACFM 145
#define ELITSTAIND 220
#define ELITSTSCFM 193
#define ELITTRCIND 327
#define ELITCNTRLCFM 225
#define ELITREQ 400 /* + event: the request packers */
#define ELITUNPK 420 /* + event: an image too short to unpack */

/* M3UA's management image, big-endian; read and write its fields with cmImgGet/cmImgSet. */
typedef struct itMgmt {
    U8 img[LIT_MGMT_LEN];
} ItMgmt;

typedef S16 (*LitCfgReq)(Pst *pst, ItMgmt *cfg);
typedef S16 (*LitStaReq)(Pst *pst, ItMgmt *sta);
typedef S16 (*LitStsReq)(Pst *pst, Action action, ItMgmt *sts);
typedef S16 (*LitCntrlReq)(Pst *pst, ItMgmt *cntrl);
typedef S16 (*LitMgmtCfm)(Pst *pst, ItMgmt *mgmt); /* every confirm and indication */

/* Board side. */
S16 cmUnpkLitCfgReq(LitCfgReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitStaReq(LitStaReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitStsReq(LitStsReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitCntrlReq(LitCntrlReq func, Pst *pst, Buffer *mBuf);
S16 cmPkLitCfgCfm(Pst *pst, ItMgmt *cfm);
S16 cmPkLitStaCfm(Pst *pst, ItMgmt *cfm);
S16 cmPkLitStaInd(Pst *pst, ItMgmt *usta);
S16 cmPkLitStsCfm(Pst *pst, ItMgmt *cfm);
S16 cmPkLitTrcInd(Pst *pst, ItMgmt *trc);
S16 cmPkLitCntrlCfm(Pst *pst, ItMgmt *cfm);

/* Layer-manager side. The request packers set flag LIT_FLG_PSPOPTS: the image is whole. */
S16 cmPkLitCfgReq(Pst *pst, ItMgmt *cfg);
S16 cmPkLitStaReq(Pst *pst, ItMgmt *sta);
S16 cmPkLitStsReq(Pst *pst, Action action, ItMgmt *sts); /* action goes into t.sts.action */
S16 cmPkLitCntrlReq(Pst *pst, ItMgmt *cntrl);
S16 cmUnpkLitCfgCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitStaCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitStaInd(LitMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitStsCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitTrcInd(LitMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLitCntrlCfm(LitMgmtCfm func, Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_LIT_H */
