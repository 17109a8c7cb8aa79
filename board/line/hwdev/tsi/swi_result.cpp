// The switching error record: the most recent error, and the first one since the record was
// last empty.
#include <string.h>

#include "rko/tsi.h"

extern "C" void swiLogResult(SWI_RESULTS *results, const char *funcname, UINT32 ccode,
                             UINT32 info0, UINT32 info1, UINT32 info2, UINT32 info3, UINT32 info4)
{
    if (results == nullptr || ccode == 0)
        return;
    SWI_RESULT &l = results->last;
    memset(&l, 0, sizeof l);
    if (funcname != nullptr)
        strncpy(l.func_name, funcname, sizeof l.func_name - 1);
    l.ccode = ccode;
    const UINT32 info[5] = {info0, info1, info2, info3, info4};
    memcpy(l.info, info, sizeof info);
    if (results->first.ccode == 0)
        results->first = l;
}
