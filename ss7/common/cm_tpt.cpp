// Network-address packers: type and IPv4 address as two words; the unpacker reads exactly what
// the packer writes, so that a packed primitive with addresses reads back as it was sent.

#include "ss7/cm_tpt.h"

#include "cm_pk.h"

#include <string.h>

extern "C" {

S16 cmPkCmNetAddr(CmNetAddr *addr, Buffer *mBuf)
{
    if (addr == nullptr || addr->type == CM_NETADDR_IPV6)
        return RFAILED;
    CM_CHK(SPkU32(addr->u.ipv4NetAddr, mBuf));
    return SPkU32(addr->type, mBuf);
}

S16 cmUnpkCmNetAddr(CmNetAddr *addr, Buffer *mBuf)
{
    if (addr == nullptr)
        return RFAILED;
    U32 type;
    U32 v4;
    CM_CHK(SUnpkU32(&type, mBuf));
    CM_CHK(SUnpkU32(&v4, mBuf));
    if (type == CM_NETADDR_IPV6)
        return RFAILED;
    memset(addr, 0, sizeof *addr);
    addr->type = type;
    addr->u.ipv4NetAddr = v4;
    return ROK;
}

} // extern "C"
