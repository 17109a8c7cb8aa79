// The port registry.
#include <gtest/gtest.h>

#include "rko/tsa.h"

TEST(TsaPort, SpeedCannotChange)
{
    EXPECT_EQ(tsaSetSpeed(1, TSA_SPEED_64K), 0x0E00000Fu);
}
