/* Entries of the layer whose procedures come with later parts of ISUP (service requests, status,
 * statistics and control, timer expiries, the resource check). Each is reached through its
 * entry already; until its procedure lands it logs and gives up what it was handed. */
#include "si.h"

namespace {
void notYet(ErrCode n, Reason r, const char *what) { SLogError(4, n, r, what); }
} // namespace

/* The raw message request: the stand-in logs it. */
namespace {
S16 served(Pst *pst, const char *what)
{
    notYet(1012, pst->event, what);
    return ROK;
}
} // namespace

S16 SiUiSitRawReq(Pst *pst, SpId, U32, U32, Bool, U32, U8, SiAllPdus *)
{
    return served(pst, "SiUiSitRawReq() not handled yet");
}
