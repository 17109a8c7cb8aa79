/* The layer's error texts by error number, as the runtime's SError prints them: SpErrMsgs for
 * 19000-19457 (the same source as ISUP's table), MfErrMsgs for the codec's 9500-9574. */
#include "sp.h"

const char *const SpErrMsgs[SP_MAX_ERRS] = {
#define SP_ERR_TEXT(n, text) text,
#include "cmfam/sp_errtxt.inc"
#undef SP_ERR_TEXT
};

const char *const MfErrMsgs[SP_MAX_MFERRS] = {
#define MF_ERR_TEXT(n, text) text,
#include "mf_errtxt.inc"
#undef MF_ERR_TEXT
};
