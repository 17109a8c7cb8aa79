/*
 * MTP3's requests to MTP2 by the selector of the link's post, and MTP2's packed confirms and
 * indications read back. Selector 0 (and 1) packs with the one SDT codec (mtp_sdt) and posts:
 * the way between tasks in separate posts and to a mate board's MTP2. Selector 2 calls this
 * module's MTP2 directly through the table given at start-up; 3 only logs; others are refused.
 */
#ifndef MTP3_SN_SDT_H
#define MTP3_SN_SDT_H

#include "mtp2/sdt.h"

/* MTP2's request handlers (SdUiSdt*), the direct entries of selector 2. */
struct SnSdtDirect {
    S16 (*bndReq)(Pst *pst, SuId suId, SpId spId);
    S16 (*ubndReq)(Pst *pst, SpId spId, Reason reason);
    S16 (*conReq)(Pst *pst, SpId spId, U8 status);
    S16 (*discReq)(Pst *pst, SpId spId, Reason reason);
    S16 (*discRsp)(Pst *pst, SpId spId);
    S16 (*datReq)(Pst *pst, SpId spId, Buffer *mBuf);
    S16 (*flcReq)(Pst *pst, SpId spId, S16 action, U8 level);
    S16 (*flcRsp)(Pst *pst, SpId spId, S16 action, U8 level);
    S16 (*staReq)(Pst *pst, SpId spId, S16 action, U32 status);
    S16 (*staRsp)(Pst *pst, SpId spId, U32 status);
};

/*
 * Installs the dispatchers into snHooks (the SDT requests and the event procedure of MTP2's
 * packed primitives). `direct` may be null (no MTP2 in this module: selector 2 is refused); it
 * is kept, not copied.
 */
void snSdtInstall(const SnSdtDirect *direct);
/* MTP2's packed confirm or indication: unpacked and handed to its SnLiSdt* handler. Takes mBuf. */
S16 snSdtEvent(Pst *pst, Buffer *mBuf);
/* The requests, as installed (each takes mBuf where it has one). */
S16 snSdtBndReq(Pst *pst, SuId suId, SpId spId);
S16 snSdtUBndReq(Pst *pst, SpId spId, Reason reason);
S16 snSdtConReq(Pst *pst, SpId spId, U8 status);
S16 snSdtDiscReq(Pst *pst, SpId spId, Reason reason);
S16 snSdtDiscRsp(Pst *pst, SpId spId);
S16 snSdtDatReq(Pst *pst, SpId spId, Buffer *mBuf);
S16 snSdtFlcReq(Pst *pst, SpId spId, S16 action, U8 level);
S16 snSdtFlcRsp(Pst *pst, SpId spId, S16 action, U8 level);
S16 snSdtStaReq(Pst *pst, SpId spId, S16 action, U32 status);
S16 snSdtStaRsp(Pst *pst, SpId spId, U32 status);

#endif /* MTP3_SN_SDT_H */
