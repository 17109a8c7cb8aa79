// Option parser for command functions and task modules: one option per call from an argument
// text such as "-v -p 4". Kept apart from rko/cmd.h because its name is also the C library's.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OPTCTX_ARGS 256

/* The parse's context: a copy of the argument text and the reading position. */
typedef struct OPTCTX {
    char nargv[OPTCTX_ARGS];
    int argsCnt;
} OPTCTX;

/* Answers the next option character, or -1 at the end (the context is then freed and *handle
 * reset to 0). *handle must be 0 before the first call. An option with an argument stores the
 * argument's board address in *val (getopt_arg turns it back into text); otherwise *val is 0.
 * Code that also sees the C library's declaration (host tests) defines RKO_CMDOPT_NO_GETOPT and
 * calls cmd_getopt, the same function. */
#ifndef RKO_CMDOPT_NO_GETOPT
int getopt(char *args, const char *ostr, UINT32 *val, UINT32 *handle);
#endif
int cmd_getopt(char *args, const char *ostr, UINT32 *val, UINT32 *handle);
/* The argument text of an option from its *val. */
char *getopt_arg(UINT32 val);

#ifdef __cplusplus
}
#endif
