/*
 * SCTP layer-manager interface (LSB) in image form, as the LIT interface (lit.h): behind the
 * event octet one octet, a 16-bit word and the 568-octet SbMgmt image in the board's byte order.
 *
 * A request carries the whole image (572 octets with its event octet). Confirms and indications
 * go out 570 octets long: the last two octets of the image, the end of the trace data that no
 * other record reaches, are not carried. The host's layer manager reads that layout, so it is
 * kept; the confirm unpackers here read the same 566 octets and leave the last two at zero.
 *
 * The unpackers take the message in every case; a request shorter than the whole image is
 * refused (RFAILED).
 */
#ifndef SS7_LSB_H
#define SS7_LSB_H

#include "ss7/cm_img.h"
#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LSB_MGMT_LEN 568    /* SbMgmt image */
#define LSB_PREFIX_LEN 3    /* octet and word behind the event octet */
#define LSB_REQ_LEN 572     /* a request, event octet included */
#define LSB_CFM_LEN 570     /* a confirm or indication, event octet included */
#define LSB_CFM_IMG_LEN 566 /* image octets a confirm carries */

#define EVTLSBCFGREQ 1
#define EVTLSBCFGCFM 2
#define EVTLSBCNTRLREQ 3
#define EVTLSBCNTRLCFM 4
#define EVTLSBSTAREQ 5
#define EVTLSBSTACFM 6
#define EVTLSBSTSREQ 7
#define EVTLSBSTSCFM 8
#define EVTLSBSTAIND 9
#define EVTLSBTRCIND 10

#define LSB_OFF_ELMNT 12     /* hdr.elmId.elmnt, S16 */
#define LSB_OFF_TRCLEN 52    /* t.trc.len, U16 */
#define LSB_OFF_EVNTPARM 56  /* t.trc.evntParm, 512 octets, the image's last member */
#define LSB_OFF_STSACTION 58 /* t.sts.action, S16 */

#define LSB_TRC_DATA 512 /* octets of t.trc.evntParm */
#define LSB_TRC_SENT 511 /* trace length sent for one above LSB_TRC_DATA */

/* SLogError numbers of the packers that find no message. */
#define ELSBCFGCFM 12
#define ELSBCNTRLCFM 30
#define ELSBSTACFM 50
#define ELSBSTSCFM 78
#define ELSBSTAIND 101
#define ELSBTRCIND 112
#define ELSBREQ 440  /* + event: the request packers */
#define ELSBUNPK 460 /* + event: an image too short to unpack */

/* SCTP's management image, big-endian; read and write its fields with cmImgGet/cmImgSet. */
typedef struct sbMgmt {
    U8 img[LSB_MGMT_LEN];
} SbMgmt;

typedef S16 (*LsbCfgReq)(Pst *pst, SbMgmt *cfg);
typedef S16 (*LsbCntrlReq)(Pst *pst, SbMgmt *cntrl);
typedef S16 (*LsbStaReq)(Pst *pst, SbMgmt *sta);
typedef S16 (*LsbStsReq)(Pst *pst, Action action, SbMgmt *sts);
typedef S16 (*LsbMgmtCfm)(Pst *pst, SbMgmt *mgmt); /* every confirm and indication */

/* Board side. */
S16 cmUnpkLsbCfgReq(LsbCfgReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbCntrlReq(LsbCntrlReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbStaReq(LsbStaReq func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbStsReq(LsbStsReq func, Pst *pst, Buffer *mBuf);
S16 cmPkLsbCfgCfm(Pst *pst, SbMgmt *cfm);
S16 cmPkLsbCntrlCfm(Pst *pst, SbMgmt *cfm);
S16 cmPkLsbStaCfm(Pst *pst, SbMgmt *cfm);
S16 cmPkLsbStsCfm(Pst *pst, SbMgmt *cfm);
S16 cmPkLsbStaInd(Pst *pst, SbMgmt *usta);
S16 cmPkLsbTrcInd(Pst *pst, SbMgmt *trc);

/* Layer-manager side. */
S16 cmPkLsbCfgReq(Pst *pst, SbMgmt *cfg);
S16 cmPkLsbCntrlReq(Pst *pst, SbMgmt *cntrl);
S16 cmPkLsbStaReq(Pst *pst, SbMgmt *sta);
S16 cmPkLsbStsReq(Pst *pst, Action action, SbMgmt *sts); /* action goes into t.sts.action */
S16 cmUnpkLsbCfgCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbCntrlCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbStaCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbStsCfm(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbStaInd(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);
S16 cmUnpkLsbTrcInd(LsbMgmtCfm func, Pst *pst, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_LSB_H */
