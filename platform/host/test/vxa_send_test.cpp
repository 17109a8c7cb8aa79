// vxa's send path over a scripted driver: writes in flight together, one call's requests taken
// by the driver in the order given across "device busy" refusals, nothing lost or doubled.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "vxa/vxa.h"
#include "vxa_send.h"

namespace {

using vxa::detail::kAfterAll;
using vxa::detail::kDriverBusy;
using vxa::detail::SendCounts;
using vxa::detail::SendQueue;

// The driver: refuses the writes whose ordinals (from 1) are listed, takes the others in the
// order they are submitted; completions are answered when waited for.
struct Driver {
    std::mutex lock;
    std::set<unsigned> refuse;
    bool alwaysBusy = false;
    bool gone = false;
    unsigned submitted = 0, outstanding = 0, maxOutstanding = 0;
    std::map<uint32_t, uint32_t> status;
    std::vector<std::vector<uint8_t>> taken;

    static uint32_t Submit(void *self, const std::vector<uint8_t> &p)
    {
        auto *d = static_cast<Driver *>(self);
        std::lock_guard<std::mutex> g(d->lock);
        if (d->gone)
            return 0;
        uint32_t id = ++d->submitted;
        bool busy = d->alwaysBusy || d->refuse.count(id) != 0;
        d->status[id] = busy ? kDriverBusy : 0;
        if (!busy)
            d->taken.push_back(p);
        d->maxOutstanding = std::max(d->maxOutstanding, ++d->outstanding);
        return id;
    }
    static bool Wait(void *self, uint32_t id, uint32_t *st, int)
    {
        auto *d = static_cast<Driver *>(self);
        std::lock_guard<std::mutex> g(d->lock);
        d->outstanding--;
        *st = d->status.at(id);
        return true;
    }
};

// A request: its key and a sequence number.
std::vector<uint8_t> Req(uint32_t key, uint8_t seq)
{
    return {static_cast<uint8_t>(key), seq};
}

TEST(VxaSend, OneCallsRequestsKeepTheirOrderAcrossBusyRefusals)
{
    const struct {
        const char *name;
        std::set<unsigned> refuse;
    } cases[] = {
        {"none refused", {}},
        {"the first write", {1}},
        {"a run of refusals (the ring full)", {3, 4, 5, 6, 7, 8}},
        {"scattered", {2, 5, 9, 10, 14, 21, 22, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Driver d;
        d.refuse = c.refuse;
        SendCounts counts{};
        {
            SendQueue q({&d, Driver::Submit, Driver::Wait}, 4, 5000);
            // five calls of five requests each, put interleaved (call k's request n as k*10+n)
            for (uint8_t n = 0; n < 5; n++)
                for (uint32_t k = 1; k <= 5; k++)
                    ASSERT_EQ(q.Put(k, Req(k, static_cast<uint8_t>(k * 10 + n))), 0u);
            ASSERT_TRUE(q.Flush(5000));
            counts = q.Counts();
        }
        ASSERT_EQ(d.taken.size(), 25u); // nothing lost, nothing twice
        std::map<uint8_t, std::vector<uint8_t>> byKey;
        for (const auto &p : d.taken)
            byKey[p[0]].push_back(p[1]);
        for (uint8_t k = 1; k <= 5; k++)
            EXPECT_EQ(byKey[k], (std::vector<uint8_t>{static_cast<uint8_t>(k * 10), static_cast<uint8_t>(k * 10 + 1),
                                                      static_cast<uint8_t>(k * 10 + 2), static_cast<uint8_t>(k * 10 + 3),
                                                      static_cast<uint8_t>(k * 10 + 4)}))
                << "call " << int(k);
        EXPECT_EQ(counts.written, 25u);
        EXPECT_EQ(counts.busy, static_cast<uint32_t>(c.refuse.size()));
        EXPECT_EQ(counts.failed, 0u);
        EXPECT_GT(d.maxOutstanding, 1u); // pipelined
        EXPECT_LE(d.maxOutstanding, 4u); // within the window
    }
}

// A request with no call goes alone: after everything given before it, before everything after.
TEST(VxaSend, ARequestOfNoCallIsAfterAllBeforeItAndBeforeAllAfter)
{
    Driver d;
    d.refuse = {2, 6};
    {
        SendQueue q({&d, Driver::Submit, Driver::Wait}, 8, 5000);
        for (uint8_t i = 0; i < 6; i++)
            ASSERT_EQ(q.Put(i % 3, Req(i % 3, i)), 0u);
        ASSERT_EQ(q.Put(kAfterAll, Req(0xFF, 100)), 0u);
        for (uint8_t i = 0; i < 6; i++)
            ASSERT_EQ(q.Put(i % 3, Req(i % 3, static_cast<uint8_t>(200 + i))), 0u);
        ASSERT_TRUE(q.Flush(5000));
    }
    ASSERT_EQ(d.taken.size(), 13u);
    EXPECT_EQ(d.taken[6][1], 100);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_LT(d.taken[i][1], 100) << i;
        EXPECT_GE(d.taken[7 + i][1], 200) << i;
    }
}

// Refused until its time-out: given up and counted; a driver gone: the rest given up, no more taken.
TEST(VxaSend, WhatCannotBeWrittenIsGivenUpAndCounted)
{
    {
        Driver d;
        d.alwaysBusy = true;
        SendQueue q({&d, Driver::Submit, Driver::Wait}, 4, 60);
        ASSERT_EQ(q.Put(1, Req(1, 1)), 0u);
        ASSERT_EQ(q.Put(2, Req(2, 1)), 0u);
        ASSERT_TRUE(q.Flush(5000));
        SendCounts n = q.Counts();
        EXPECT_EQ(n.written, 0u);
        EXPECT_EQ(n.failed, 2u);
        EXPECT_GT(n.busy, 0u);
    }
    {
        Driver d;
        d.gone = true;
        SendQueue q({&d, Driver::Submit, Driver::Wait}, 4, 5000);
        ASSERT_EQ(q.Put(1, Req(1, 1)), 0u);
        ASSERT_TRUE(q.Flush(5000));
        EXPECT_EQ(q.Put(1, Req(1, 2)), VXA_E_CLOSED);
        EXPECT_EQ(q.Counts().failed, 1u);
        EXPECT_TRUE(d.taken.empty());
    }
}

// The order key of an ISUP request is its circuit; one that names none or a range has none.
TEST(VxaSend, IsupRequestsAreOrderedByTheirCircuit)
{
    // event, spId, suInstId, spInstId, [circuit selection flag], circuit
    auto req = [](uint8_t event, bool selFlag, uint32_t circuit) {
        std::vector<uint8_t> c = {event, 0, 1, 0, 0, 0, 7, 0, 0, 0, 9};
        if (selFlag)
            c.push_back(0);
        for (int s = 24; s >= 0; s -= 8)
            c.push_back(static_cast<uint8_t>(circuit >> s));
        c.push_back(0x55); // the body
        return c;
    };
    auto cut = [](std::vector<uint8_t> c, size_t n) {
        c.resize(n);
        return c;
    };
    const struct {
        const char *name;
        std::vector<uint8_t> content;
        uint32_t key;
    } cases[] = {
        {"connect request", req(12, true, 0x01020304), 0x01020304},
        {"raw request", req(44, true, 33), 33},
        {"connection status request", req(88, false, 5), 5},
        {"connect response", req(15, false, 5), 5},
        {"release request", req(92, false, 31), 31},
        {"release response", req(95, false, 31), 31},
        {"status request (circuit ranges)", req(120, false, 5), kAfterAll},
        {"an event of no call", req(4, false, 5), kAfterAll},
        {"cut before the circuit", cut(req(92, false, 5), 13), kAfterAll},
        {"empty", {}, kAfterAll},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vxa::detail::IsupOrderKey(c.content.data(), c.content.size()), c.key) << c.name;
}

} // namespace
