// Placing a variant database image in board memory: the image is copied and each of its address
// words (relative to 0 in the image) is relocated for the address where the copy lies.
#pragma once
#include "ss7/gen.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An image as the builder writes it: big-endian words (their values here), the address words
 * among them relative to 0. */
typedef struct {
    const char *name;   /* the object's name: the variant's default name */
    const U32 *words;
    U32 nwords;
    const U32 *relocs;  /* octet positions of the address words */
    U32 nrelocs;
} SiDbImage;

/* The images the builder made, in variant-code order (si_dbimg.cpp). */
extern const SiDbImage siDbImages[];
extern const U32 siDbNmbImages;

/* Copies the image to `at` (inside board memory, 4 * nwords octets) and relocates it.
 * RFAILED, with nothing written, when `at` is not in board memory or a relocation position lies
 * outside the image. */
S16 siDbPlace(const SiDbImage *img, void *at);

/* What loading needs of the board: memory, the named-object directory, a report line. */
typedef struct {
    void *(*alloc)(U32 size);
    U32 (*create)(void *obj, const char *name); /* a named memory object (kind 2); 0 success */
    void (*report)(const char *name, const void *at, U32 len, U32 status);
    void (*release)(void *at); /* memory of an image that was not named (may be null) */
} SiDbLoadOps;

/* Places the images named in `names` (separated by blanks or commas; none: every image) and
 * creates their objects under the images' names. Each image, and each name that is no image, is
 * reported (status 0 created; RFAILED unknown name, no memory or not placed; else the directory's
 * status). Returns the number of objects created. */
U32 siDbLoad(const char *names, const SiDbLoadOps *ops);

#ifdef __cplusplus
}
#endif
