/*
 * Big-endian field access inside a layer-manager image (the ItMgmt and SbMgmt images that travel
 * between the host's layer manager and a layer as raw octets in the board's byte order). Reading
 * and writing through these keeps a native build correct on a little-endian host.
 */
#ifndef SS7_CM_IMG_H
#define SS7_CM_IMG_H

#include "ss7/gen.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline U16 cmImgGetU16(const U8 *img, U32 off)
{
    return (U16)((U16)(img[off] << 8) | img[off + 1]);
}

static inline U32 cmImgGetU32(const U8 *img, U32 off)
{
    return ((U32)img[off] << 24) | ((U32)img[off + 1] << 16) | ((U32)img[off + 2] << 8) |
           (U32)img[off + 3];
}

static inline void cmImgSetU16(U8 *img, U32 off, U16 val)
{
    img[off] = (U8)(val >> 8);
    img[off + 1] = (U8)val;
}

static inline void cmImgSetU32(U8 *img, U32 off, U32 val)
{
    img[off] = (U8)(val >> 24);
    img[off + 1] = (U8)(val >> 16);
    img[off + 2] = (U8)(val >> 8);
    img[off + 3] = (U8)val;
}

#ifdef __cplusplus
}

/* One description of an image's layout, by offset, walked either way: encoding writes each field
 * into the image, decoding reads it back, so what is written is what is read. A codec derives
 * its own walk from this one for its compound fields. */
struct CmImgWalk {
    U8 *img;
    bool enc;

    void u8(U32 off, U8 &v)
    {
        if (enc)
            img[off] = v;
        else
            v = img[off];
    }
    void u16(U32 off, U16 &v)
    {
        if (enc)
            cmImgSetU16(img, off, v);
        else
            v = cmImgGetU16(img, off);
    }
    void s16(U32 off, S16 &v)
    {
        U16 u = static_cast<U16>(v);
        u16(off, u);
        v = static_cast<S16>(u);
    }
    void u32(U32 off, U32 &v)
    {
        if (enc)
            cmImgSetU32(img, off, v);
        else
            v = cmImgGetU32(img, off);
    }
};
#endif

#endif /* SS7_CM_IMG_H */
