// What the trunk layer's console sets share: the T1/E1 and "$framer" contexts as the console
// reads them (live or from a snapshot), and the trunk parameter.
#pragma once
#include "rko/cmd.h"
#include "rko/framer.h"

namespace t1e1cmd {

struct View {
    RKOT1E1 *c = nullptr;      // console copy of the T1/E1 context
    void *caddr = nullptr;     // its board address
    FRTASK_CTX *t = nullptr;   // console copy of the "$framer" context, or null
    void *taddr = nullptr;
};

// Reads the contexts; false after printing why there is nothing to show (quiet: nothing
// printed, `why` 1 without a context, 2 without trunks).
bool open(View *v, bool quiet = false, int *why = nullptr);
void close(View *v);
// The trunk parameter at token `at` of the command (missing or "*": every trunk): the range
// lo..hi and whether it was all of them; false after printing the error.
bool trunks(const View *v, CMDLINE *cl, UINT32 at, UINT32 *lo, UINT32 *hi, bool *all = nullptr);

}  // namespace t1e1cmd

extern "C" void quadfalc_cmds_register(void);
