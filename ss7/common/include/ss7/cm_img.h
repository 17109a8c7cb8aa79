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
#endif

#endif /* SS7_CM_IMG_H */
