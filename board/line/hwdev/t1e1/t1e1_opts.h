// The trunk configuration options of the console set "t1e1" (t1e1_opts.cpp).
#pragma once
#include "rko/t1e1.h"

#ifdef __cplusplus
extern "C" {
#endif

#define T1E1_OPT_BIT 1u
#define T1E1_OPT_VALUE 2u
#define T1E1_OPT_ALL 3u

typedef struct T1E1_CFG_OPT {
    const char *optname;
    UINT16 optoffset;  /* byte offset in QzT1E1ConfigEx */
    UINT8 opttype;     /* T1E1_OPT_* */
    UINT32 optinfo;    /* bit mask or maximum value */
} T1E1_CFG_OPT;

/* which: the stored record */
#define T1E1_OPTS_E1 0u
#define T1E1_OPTS_T1 1u
#define T1E1_OPTS_J1 2u

const T1E1_CFG_OPT *t1e1_opt_table(UINT32 which);
QzT1E1ConfigEx *t1e1_stored_opts(UINT32 which);
/* Every stored record back to its mode's defaults (at the set's registration). */
void t1e1_opts_reset(void);
void t1e1_show_opts(const T1E1_CFG_OPT *table, const QzT1E1ConfigEx *rec);
/* e1opt, t1opt, j1opt */
void t1e1_opt_cmd(void *cmdline, UINT32 which);
void t1e1_cmds_register(void);

#ifdef __cplusplus
}
#endif
