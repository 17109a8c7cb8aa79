// The transparent UCCs of the spare bits: 5 to 8 start, another number is refused and costs
// nothing.
#include "kfixture.h"
#include "plat/dev.h"
#include "plat/regmap/ucceth.h"
#include "rko/m8568.h"
#include "rko/qe.h"
#include "rko/qe_tsa.h"

namespace {

// The test brings up the QE and then starts transparent UCCs by number. Numbers just outside 5 to
// 8 must fail with a log line, and the valid ones must leave their mode register enabled.
class UccTransTest : public kfx::KernelTest {};

TEST_F(UccTransTest, OnlyUccsFiveToEightStart)
{
    ASSERT_EQ(m8568_qe_init(), 0u) << kfx::log_dump();
    for (UINT32 bad : {4u, 9u}) {
        // The allocation mark is taken before the call, so memory claimed ahead of the number
        // check would show as a moved base.
        UINT32 base = qe_muram_alloc_base;
        EXPECT_EQ(uccTransparentActivate(bad), 1u);
        EXPECT_EQ(qe_muram_alloc_base, base);
        EXPECT_EQ(kfx::log_count("invalid transparent UCC number [" + std::to_string(bad) + "]",
                                 "uccTransparentActivate"),
                  1);
    }
    for (UINT32 ucc = 5; ucc <= 8; ucc++) {
        SCOPED_TRACE(ucc);
        EXPECT_EQ(uccTransparentActivate(ucc), 0u);
        UINT32 gumr = plat_reg_read32(mpcGetQE() + QE_UCC_OFF(ucc) + UCC_GUMR);
        EXPECT_EQ(gumr, 0x18806980u | UCC_GUMR_ENR);
        EXPECT_EQ(plat_reg_read16(mpcGetQE() + QE_UCC_OFF(ucc) + UCC_URFS), 32u);
    }
}

}  // namespace
