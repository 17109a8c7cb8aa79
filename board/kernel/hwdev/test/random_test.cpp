// The board's random source through the kernel's calls: successive words differ, the register
// counts what it gave, and rko_random fills odd lengths.
#include <set>

#include "../../qzspec/test/glue_fixture.h"
#include "plat/regmap/entropy.h"
#include "rko/random.h"

namespace {

class RandomTest : public glue::GlueTest {};

TEST_F(RandomTest, SuccessiveWordsDiffer)
{
    std::set<UINT32> seen;
    UINT32 before = plat_reg_read32(QZ_ADDR_ENTROPY + QZ_ENTROPY_COUNT);
    for (int i = 0; i < 200; i++)
        seen.insert(rko_random32());
    EXPECT_GE(seen.size(), 199u);  // two equal words of 200: one chance in 10^5
    EXPECT_EQ(plat_reg_read32(QZ_ADDR_ENTROPY + QZ_ENTROPY_COUNT) - before, 200u);
    EXPECT_EQ(plat_reg_read32(QZ_ADDR_ENTROPY + QZ_ENTROPY_STATUS), QZ_ENTROPY_READY);
}

TEST_F(RandomTest, FillsAnyLength)
{
    UINT8 a[7] = {0}, b[7] = {0};
    UINT8 guard[2] = {0xA5, 0xA5};
    rko_random(a, 7);
    rko_random(b, 7);
    EXPECT_NE(memcmp(a, b, 7), 0);
    rko_random(guard, 1);
    EXPECT_EQ(guard[1], 0xA5);
    rko_random(nullptr, 4);  // nothing
}

}  // namespace
