// The trunk layer's console view (see t1e1_cmdview.h).
#include "t1e1_cmdview.h"

#include "rko/rkoctx.h"

namespace t1e1cmd {

// Loads the T1/E1 context first, then the "$framer" context whose address it holds. On true, v->c
// is set and has at least one trunk, but v->t may still be null, so test it before use. v->t must
// be null on entry, because the no-trunks path calls close before assigning it.
bool open(View *v, bool quiet, int *why)
{
    RKOCTX *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    void *where = ctx != nullptr ? ctx->rkot1e1 : nullptr;
    cmdGetDone(ctx);
    v->caddr = where;
    v->c = where != nullptr ? static_cast<RKOT1E1 *>(cmdGetMem(where, sizeof(RKOT1E1))) : nullptr;
    if (v->c == nullptr) {
        if (why != nullptr)
            *why = 1;
        if (!quiet)
            cmdPrintf("No T1/E1 information available");
        return false;
    }
    if (v->c->framer_count == 0) {
        if (why != nullptr)
            *why = 2;
        if (!quiet)
            cmdPrintf("NO TRUNKS DEFINED");
        close(v);
        return false;
    }
    v->taddr = v->c->frtask;
    v->t = v->taddr != nullptr
               ? static_cast<FRTASK_CTX *>(cmdGetMem(v->taddr, sizeof(FRTASK_CTX)))
               : nullptr;
    return true;
}

// Nulling both pointers makes a second call harmless; the board addresses stay in the view.
void close(View *v)
{
    if (v->t != nullptr)
        cmdGetDone(v->t);
    if (v->c != nullptr)
        cmdGetDone(v->c);
    v->t = nullptr;
    v->c = nullptr;
}

// Trunk numbers start at 1 and framer[] at 0: with 4 trunks, 4 reads framer[3], while 0 and 5 are
// refused. The full range is not filtered, so it can include trunks whose mode is T1E1_MODE_NONE.
bool trunks(const View *v, CMDLINE *cl, UINT32 at, UINT32 *lo, UINT32 *hi, bool *all)
{
    UINT32 count = v->c->framer_count;
    if (all != nullptr)
        *all = true;
    *lo = 1;
    *hi = count;
    if (cl == nullptr || cl->tok_cnt <= at)
        return true;
    const CMD_TOKEN &tok = cl->curr[at];
    if (tok.type != CMD_TOK_NUMBER) {
        if (tok.name[0] == '*' && tok.name[1] == 0)
            return true;
        cmdPrintf("ERROR: %s is not a valid trunk number", tok.name);
        return false;
    }
    UINT32 n = tok.value;
    if (n == 0 || n > count) {
        cmdPrintf("ERROR: trunk number (%u) out of range [%u trunks currently defined]", n, count);
        return false;
    }
    if (v->c->framer[n - 1].mode == T1E1_MODE_NONE) {
        cmdPrintf("Trunk number %u has not been configured", n);
        return false;
    }
    if (all != nullptr)
        *all = false;
    *lo = *hi = n;
    return true;
}

}  // namespace t1e1cmd
