/*
 * A layer-manager image's layout described once and walked in either direction: with `get`
 * the image's big-endian octets are read into the fields, else the fields are written into the
 * image. A layer's walker derives from this one for its own compound fields; the header and
 * the Pst are the same in every layer's image.
 */
#ifndef SS7_CM_IMGWALK_H
#define SS7_CM_IMGWALK_H

#ifndef __cplusplus
#error "cm_imgwalk.h is C++"
#endif

#include "ss7/cm_gen.h"
#include "ss7/cm_img.h"

#include <string.h>

struct CmImgWalk {
    U8 *img;
    bool get;

    void u8(U32 off, U8 &v)
    {
        if (get)
            v = img[off];
        else
            img[off] = v;
    }
    void u16(U32 off, U16 &v)
    {
        if (get)
            v = cmImgGetU16(img, off);
        else
            cmImgSetU16(img, off, v);
    }
    void s16(U32 off, S16 &v)
    {
        U16 u = static_cast<U16>(v);
        u16(off, u);
        v = static_cast<S16>(u);
    }
    void u32(U32 off, U32 &v)
    {
        if (get)
            v = cmImgGetU32(img, off);
        else
            cmImgSetU32(img, off, v);
    }
    void raw(U32 off, void *v, U32 n)
    {
        if (get)
            memcpy(v, img + off, n);
        else
            memcpy(img + off, v, n);
    }
    void pst(U32 off, Pst &p)
    {
        u16(off, p.dstProcId);
        u16(off + 2, p.srcProcId);
        u8(off + 4, p.dstEnt);
        u8(off + 5, p.dstInst);
        u8(off + 6, p.srcEnt);
        u8(off + 7, p.srcInst);
        u8(off + 8, p.prior);
        u8(off + 9, p.route);
        u8(off + 10, p.event);
        u8(off + 11, p.region);
        u8(off + 12, p.pool);
        u8(off + 13, p.selector);
        u16(off + 14, p.bufLen);
    }
    /* The image's header, its first 20 octets (the record follows it). */
    void header(Header &h)
    {
        u16(0, h.msgLen);
        u8(2, h.msgType);
        u8(3, h.version);
        u16(4, h.seqNmb);
        u16(6, h.align1);
        u8(8, h.entId.ent);
        u8(9, h.entId.inst);
        s16(12, h.elmId.elmnt);
        s16(14, h.elmId.elmntInst1);
        s16(16, h.elmId.elmntInst2);
        s16(18, h.elmId.elmntInst3);
    }
};

#endif /* SS7_CM_IMGWALK_H */
