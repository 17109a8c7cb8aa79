// The transparent UCCs 5 to 8: the spare bits of 56 and 48 kbit/s time slots are routed to them
// (channel selects 1..4), so they run as plain transparent receivers and transmitters whose
// data nobody reads.
#include "plat/dev.h"
#include "plat/regmap/qe_mcc.h"
#include "rko/m8568.h"
#include "rko/qe_tsa.h"

extern "C" void hwTsaInitialized(void)
{
    UINT32 qe = mpcGetQE();
    for (UINT32 n = 5; n <= 8; n++)
        plat_reg_write32(qe + QE_UCC_GUMR(n),
                         QE_UCC_GUMR_TRANSPARENT | QE_UCC_GUMR_ENT | QE_UCC_GUMR_ENR);
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
