// libFuzzer entry: the same unpacker families as the randomised unit test.
#include "cm_fuzz_cases.h"

#include "ss7/ssi.h"

#include <stdlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    U32 before = ssDefPoolFree();
    ss7fuzz::Outcome o = ss7fuzz::runAll(data, size);
    if (o.bad != 0 || ssDefPoolFree() != before)
        abort();
    return 0;
}
