// Named objects: a directory in which any task finds a kernel or task object by type and name.
// It holds only the pointer and the name, never the object.
#pragma once
#include "gplq.h"
#include "rko/trap.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    NOBJ_RESOURCE = 0,
    NOBJ_VSOCK = 1,
    NOBJ_MEMORY = 2,
    NOBJ_POOL = 3,
    NOBJ_MUTEX = 4,
};
#define NOBJ_NUM_TYPES 5
#define NOBJ_NAME_LEN 32        /* up to 31 characters, NUL-padded */
#define NOBJ_BLOCK_ENTRIES 64   /* entries per "NAMES" region */

#define NOBJ_ID RKO_ID('!', 'N', 'O', 'B')
#define NOBJ_FREE_ID RKO_ID('@', 'N', 'O', 'B')
#define RKONOBJ_ID RKO_ID('!', 'N', 'O', 'C')

#define NOBJ_ERR_TYPE RKO_STATUS(0x09, 0x01)
#define NOBJ_ERR_NULL_OBJECT RKO_STATUS(0x09, 0x02)
#define NOBJ_ERR_NAME RKO_STATUS(0x09, 0x03)
#define NOBJ_ERR_NO_MEMORY RKO_STATUS(0x09, 0x04)
#define NOBJ_ERR_EXISTS RKO_STATUS(0x09, 0x05)
#define NOBJ_ERR_NOT_FOUND RKO_STATUS(0x09, 0x06)

typedef struct NOBJECT {
    UINT32 nobjid;               /* "!NOB" in use, "@NOB" free */
    GPLQLINKS links;
    void *object;
    char objname[NOBJ_NAME_LEN];
} NOBJECT;

typedef struct RKONOBJ {
    UINT32 nobjctxid;            /* "!NOC" */
    GPLQ objque[NOBJ_NUM_TYPES]; /* entries in ascending byte order of their names */
    GPLQ obj_free;
} RKONOBJ;

enum {
    NOBJ_FN_CREATE = 1,
    NOBJ_FN_FIND = 2,
    NOBJ_FN_DELETE = 3,
    NOBJ_FN_PDELETE = 4,
};

typedef struct NOBJ_CREATE_PKT {
    TRAP_PKT hdr;
    UINT32 objtype;
    void *object;
    const char *name;
} NOBJ_CREATE_PKT;

typedef struct NOBJ_FIND_PKT {
    TRAP_PKT hdr;
    UINT32 objtype;
    const char *name;
    void *object;                /* out */
} NOBJ_FIND_PKT;

typedef struct NOBJ_DELETE_PKT {
    TRAP_PKT hdr;
    UINT32 objtype;
    const char *name;
} NOBJ_DELETE_PKT;

typedef struct NOBJ_PDELETE_PKT {
    TRAP_PKT hdr;
    UINT32 objtype;
    void *object;
} NOBJ_PDELETE_PKT;

/* Boot step. */
UINT32 nobj_init(void);

UINT32 nobj_create(UINT32 objtype, void *object, const char *name);
/* The object, or NULL when not found or the arguments are refused. */
void *nobj_find(UINT32 objtype, const char *name);
UINT32 nobj_delete(UINT32 objtype, const char *name);
UINT32 nobj_pdelete(UINT32 objtype, void *object);

/* Console name of a type ("RESOURCE", ...). */
const char *nobj_type_name(UINT32 objtype);

#ifdef __cplusplus
}
#endif
