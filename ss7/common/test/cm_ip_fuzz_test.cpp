// Random octets into the LIT and LSB unpackers and the DNS response decoder: no crash, no
// write past a record (the sanitizer build watches), no Buffer or static buffer lost, nothing
// shorter than a record taken as one, nothing handed on out of its bounds.
#include "cm_ip_fuzz_cases.h"

#include "ss_testrt.h"

#include <random>

namespace {

class IpUnpackFuzz : public sstest::SsTest {};

TEST_F(IpUnpackFuzz, RandomBuffersThroughTheUnpackers)
{
    std::mt19937 rng(20240612);
    int runs = 0, accepted = 0;
    // 12000 inputs: the LIT and LSB unpackers alone have to reach the counts below
    for (int i = 0; i < 12000; i++) {
        size_t n = (i % 10 == 0) ? 560 + rng() % 1000 : rng() % 64;
        std::vector<uint8_t> data(n + 1);
        for (uint8_t &b : data)
            b = static_cast<uint8_t>(rng());
        // small address counts and known record types steer the unpackers deepest
        if (n > 16 && i % 3 == 0) {
            for (size_t k = 1; k + 4 < data.size(); k += 1 + rng() % 12)
                data[k] = static_cast<uint8_t>(rng() % 10);
        }
        ss7ipfuzz::Outcome o = ss7ipfuzz::runUnpackers(data.data(), data.size());
        ASSERT_EQ(o.bad, 0) << "input " << i;
        runs += o.runs;
        accepted += o.accepted;
    }
    EXPECT_GT(runs, 100000);
    EXPECT_GT(accepted, 10000); // the inputs reach the handlers, not just the first field
}

// A plausible response: header, a question, and records built from random parts (labels,
// pointers, types 1, 5 and 33), then mangled a little.
std::vector<uint8_t> dnsLike(std::mt19937 &rng)
{
    std::vector<uint8_t> b = {static_cast<uint8_t>(rng() % 8), 0, 0, 0x81, 0x80, 0, 1, 0,
                              static_cast<uint8_t>(rng() % 14), 0, 0, 0, 0};
    auto name = [&](bool question) {
        if (question && rng() % 2) {
            for (const char *l : {"\4_sip", "\5_sctp"})
                b.insert(b.end(), l, l + 1 + l[0]);
        }
        int labels = static_cast<int>(rng() % 4);
        for (int l = 0; l < labels; l++) {
            int len = static_cast<int>(rng() % 12);
            b.push_back(static_cast<uint8_t>(len));
            for (int k = 0; k < len; k++)
                b.push_back(static_cast<uint8_t>('a' + rng() % 26));
        }
        if (!question && rng() % 2) {
            b.push_back(0xC0); // mostly to the question, sometimes anywhere
            b.push_back(static_cast<uint8_t>(rng() % 4 ? 12 : rng() % (b.size() + 4)));
        } else {
            b.push_back(0);
        }
    };
    name(true);
    b.push_back(0);
    b.push_back(rng() % 2 ? 33 : 1);
    b.push_back(0);
    b.push_back(1);
    int recs = static_cast<int>(rng() % 14);
    for (int r = 0; r < recs; r++) {
        name(false);
        static const uint8_t types[] = {1, 5, 33, 2};
        uint8_t t = types[rng() % 4];
        size_t rdAt = b.size() + 8;
        for (uint8_t x : {uint8_t(0), t, uint8_t(0), uint8_t(rng() % 40 ? 1 : 3), uint8_t(0), uint8_t(0),
                          uint8_t(1), uint8_t(0), uint8_t(0), uint8_t(0)})
            b.push_back(x);
        size_t start = b.size();
        if (t == 1) {
            for (int k = 0; k < 4; k++)
                b.push_back(static_cast<uint8_t>(rng()));
        } else {
            if (t == 33)
                for (int k = 0; k < 6; k++)
                    b.push_back(static_cast<uint8_t>(rng()));
            name(false);
        }
        size_t rd = b.size() - start;
        if (rng() % 30 == 0)
            rd = rng() % 40;
        b[rdAt] = static_cast<uint8_t>(rd >> 8);
        b[rdAt + 1] = static_cast<uint8_t>(rd);
    }
    if (rng() % 8 != 0)
        b[8] = static_cast<uint8_t>(recs);
    int flips = static_cast<int>(rng() % 3);
    for (int f = 0; f < flips && b.size() > 1; f++)
        b[1 + rng() % (b.size() - 1)] = static_cast<uint8_t>(rng());
    if (rng() % 4 == 0)
        b.resize(1 + rng() % b.size());
    return b;
}

TEST_F(IpUnpackFuzz, RandomResponsesThroughTheDnsDecoder)
{
    std::mt19937 rng(20240613);
    int runs = 0, accepted = 0;
    for (int i = 0; i < 6000; i++) {
        std::vector<uint8_t> data;
        if (i % 2 == 0) {
            data = dnsLike(rng);
        } else {
            data.resize(1 + rng() % 600);
            for (uint8_t &b : data)
                b = static_cast<uint8_t>(rng());
        }
        ss7ipfuzz::Outcome o = ss7ipfuzz::runDns(data.data(), data.size());
        ASSERT_EQ(o.bad, 0) << "input " << i;
        runs += o.runs;
        accepted += o.accepted;
    }
    EXPECT_GT(runs, 5000);
    EXPECT_GT(accepted, 300); // responses decoded and handed over, answers and all
}

TEST_F(IpUnpackFuzz, EveryShortPrefixOfZeros)
{
    for (size_t n = 1; n < 40; n++) {
        std::vector<uint8_t> data(n, 0);
        EXPECT_EQ(ss7ipfuzz::runUnpackers(data.data(), data.size()).bad, 0) << n;
        EXPECT_EQ(ss7ipfuzz::runDns(data.data(), data.size()).bad, 0) << n;
    }
}

} // namespace
