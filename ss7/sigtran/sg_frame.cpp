// The sigtran module's frame: registration of SCTP (entity 22) and of the SCT user on entity
// 21 (the test user until M3UA takes it), the route upcall and the adapter's socket; the
// module's error texts.
#include "sg_frame.h"

#include "hi.h"
#include "it.h"
#include "sctu.h"
#include "sg_rand.h"

#include "rko/fmt.h"
#include "ss_rtint.h"

namespace sigtran {

namespace {

constexpr U32 kTaskType = 0x0101; // type 1, with the health monitor's heartbeat

U32 routeUpcall(RXTXD *fr) { return itIpRoute(fr); }

void failed(const char *fmt, S16 r)
{
    char line[64];
    rko_snformat(line, sizeof line, fmt, static_cast<unsigned>(r));
    SPrint(line);
}

} // namespace

void sgRegister(U32 board, const U8 randomKey[kRandomKeyLen])
{
    sgRandomKey(randomKey);
    SPrint("Initializing M3UA");
    Inst inst = static_cast<Inst>(board);
    SPrint("Registering SCTP\n");
    if (S16 r = SRegInit(kEntSctp, inst, sbActvInit); r != ROK)
        failed("Failed initializing SCTP [0x%x]", r);
    if (S16 r = SRegTsk(kEntSctp, inst, kTaskType, 0, sbActvTsk); r != ROK)
        failed("Failed registering SCTP [0x%x]", r);
    SPrint("Registering M3UA\n");
    if (S16 r = SRegInit(kEntM3ua, inst, sctuActvInit); r != ROK)
        failed("Failed initializing M3UA [0x%x]", r);
    if (S16 r = SRegIpRoute(routeUpcall); r != ROK)
        failed("Failed registering for route changes [0x%x]", r);
    if (S16 r = SRegTsk(kEntM3ua, inst, kTaskType, 0, sctuActvTsk); r != ROK)
        failed("Failed registering M3UA [0x%x]", r);
    sgSocketStart(ssRt.brd.taskName);
}

const char *sgErrorText(U32 errcode) { return errcode == 0 ? "M3UA Internal Error [%d]\n" : nullptr; }

} // namespace sigtran
