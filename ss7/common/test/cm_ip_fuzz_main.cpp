// libFuzzer entry: the LIT and LSB unpackers, or (built with SS7_FUZZ_DNS) the DNS
// response decoder. The resolver's static buffers come from the C heap here.
#include "cm_ip_fuzz_cases.h"

#include "ss7/ssi.h"

#include <stdlib.h>

namespace {

int gHeld;

S16 getSBuf(Region, Pool, Data **p, Size size)
{
    *p = static_cast<Data *>(calloc(1, size));
    if (*p == nullptr)
        return RFAILED;
    gHeld++;
    return ROK;
}

S16 putSBuf(Region, Pool, Data *p, Size)
{
    free(p);
    gHeld--;
    return ROK;
}

const SsRtOps kOps = {nullptr, nullptr, nullptr, nullptr, nullptr, getSBuf, putSBuf};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SSetRtOps(&kOps);
    U32 before = ssDefPoolFree();
#ifdef SS7_FUZZ_DNS
    ss7ipfuzz::Outcome o = ss7ipfuzz::runDns(data, size);
#else
    ss7ipfuzz::Outcome o = ss7ipfuzz::runUnpackers(data, size);
#endif
    if (o.bad != 0 || ssDefPoolFree() != before || gHeld != 0)
        abort();
    return 0;
}
