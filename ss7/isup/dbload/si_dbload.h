// Placing a variant database image in board memory: the image is copied and each of its address
// words (relative to 0 in the image) is relocated for the address where the copy lies.
#pragma once
#include "ss7/gen.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char *name;   /* the object's name: the variant's default name */
    const U8 *bytes;
    U32 len;
    const U32 *relocs;  /* octet positions of the address words */
    U32 nrelocs;
} SiDbImage;

/* The images the builder made, in variant-code order (si_dbimg.cpp). */
extern const SiDbImage siDbImages[];
extern const U32 siDbNmbImages;

/* Copies the image to `at` (inside board memory, at least img->len octets) and relocates it.
 * RFAILED, with nothing written, when `at` is not in board memory or a relocation position lies
 * outside the image. */
S16 siDbPlace(const SiDbImage *img, void *at);

#ifdef __cplusplus
}
#endif
