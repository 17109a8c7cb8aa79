// Helpers of the packers' sources.
#pragma once

#include "ss7/ssi.h"

// Stops a packer or unpacker at the first failing buffer service, answering its status.
#define CM_CHK(expr)              \
    do {                          \
        S16 cmChkRet_ = (expr);   \
        if (cmChkRet_ != ROK)     \
            return cmChkRet_;     \
    } while (0)
