// Random octets into every unpacker family: no crash, no write past a record (the sanitizer
// build watches), no Buffer lost, and nothing shorter than a record taken as one.
#include "cm_fuzz_cases.h"

#include "ss_testrt.h"

#include <random>

namespace {

class UnpackFuzz : public sstest::SsTest {};

TEST_F(UnpackFuzz, RandomBuffers)
{
    std::mt19937 rng(20240611);
    int runs = 0;
    for (int i = 0; i < 4000; i++) {
        size_t n = (i % 10 == 0) ? rng() % 400 : rng() % 48;
        std::vector<uint8_t> data(n + 1);
        for (uint8_t &b : data)
            b = static_cast<uint8_t>(rng());
        // favour small lengths and presence octets, which steer the unpackers deepest
        if (n > 2 && i % 3 == 0) {
            data[1] = 1;
            data[2] = static_cast<uint8_t>(rng() % 40);
        }
        ss7fuzz::Outcome o = ss7fuzz::runAll(data.data(), data.size());
        ASSERT_EQ(o.bad, 0) << "input " << i;
        runs += o.runs;
    }
    EXPECT_GT(runs, 100000);
}

TEST_F(UnpackFuzz, EveryShortPrefixOfZeros)
{
    for (size_t n = 1; n < 40; n++) {
        std::vector<uint8_t> data(n, 0);
        EXPECT_EQ(ss7fuzz::runAll(data.data(), data.size()).bad, 0) << n;
    }
}

} // namespace
