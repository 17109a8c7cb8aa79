/*
 * Exercises an intrusive doubly linked queue whose link pair sits at a caller-given byte offset
 * inside the record, along with its keyed insertion and search, list joining and owner-tagged
 * variants. Records come from zeroed local arrays, so a link pair that a test does not use must
 * still read null at the end. The shared check follows the chain from the head, holds the back
 * links, tail and count against it, and returns the ids for comparison. Table cases run once per
 * link pair, and the last test replays random operations against a std::deque.
 */
#include "gplq.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// A record that can sit on two queues at once; the pairs sit at different offsets, neither at
// the start, so an operation that ignores fb_offset corrupts the other pair or the payload.
struct Rec {
    // Lies at offset zero, so a queue function that wrote there instead of at the given offset
    // would alter it; the table test checks it afterwards.
    uint32_t id;
    GPLQLINKS a;
    // Kept as bytes, most significant first, so a search can also start at the second byte by
    // passing OFF_KEY + 1.
    uint8_t key[2];
    uint32_t owner;
    GPLQLINKS b;
};

// Byte offsets from the start of a record. A queue must get the same link offset in every call,
// because its chain runs through that one pair.
const uint32_t OFF_A = offsetof(Rec, a);
const uint32_t OFF_B = offsetof(Rec, b);
const uint32_t OFF_KEY = offsetof(Rec, key);
const uint32_t OFF_OWNER = offsetof(Rec, owner);

GPLQLINKS *links(Rec *r, uint32_t off)
{
    // The cast to unsigned char makes off count bytes rather than whole records.
    return reinterpret_cast<GPLQLINKS *>(reinterpret_cast<unsigned char *>(r) + off);
}

// Walks the queue both ways and checks that the two walks, the ends and lcount agree; returns
// the ids from the head.
std::vector<uint32_t> walk(const GPLQ &q, uint32_t off)
{
    std::vector<uint32_t> fwd;
    // Trails e by one record. It starts null because the head's blink must be null, and after the
    // loop it is the last record reached, which must be the tail.
    const Rec *prev = nullptr;
    for (Rec *e = static_cast<Rec *>(q.head); e != nullptr;
         e = static_cast<Rec *>(links(e, off)->flink)) {
        EXPECT_EQ(links(e, off)->blink, prev) << "blink of " << e->id;
        fwd.push_back(e->id);
        prev = e;
        // The largest queue built here holds 12 records, so a 65th step can only mean a loop;
        // without this exit the walk would never end.
        if (fwd.size() > 64) {
            ADD_FAILURE() << "cycle in forward chain";
            break;
        }
    }
    EXPECT_EQ(q.tail, prev);
    EXPECT_EQ(q.lcount, fwd.size());
    EXPECT_EQ(q.lcount == 0, q.head == nullptr);
    EXPECT_EQ(q.lcount == 0, q.tail == nullptr);
    return fwd;
}

bool links_zero(Rec *r, uint32_t off)
{
    // Both links must be null once a record is off the queue. The sole record of a queue has null
    // links too, so this does not prove that a record is absent.
    return links(r, off)->flink == nullptr && links(r, off)->blink == nullptr;
}

// Storing the high byte first makes a bytewise comparison follow numeric order: 0x0100 is stored
// as 01 00 and sorts after 0x0001, stored as 00 01.
void set_key(Rec *r, uint16_t k)
{
    r->key[0] = static_cast<uint8_t>(k >> 8);
    r->key[1] = static_cast<uint8_t>(k);
}

// Fresh state for one table case. The queue points into r, so a Ctx must be passed by reference: a
// copy's queue would still point at the first one's records.
struct Ctx {
    GPLQ q{};
    Rec r[6]{};
    uint32_t off = 0;
    void *got = nullptr;
    Rec *at(int i) { return &r[i]; }
};

// Both markers are negative, so neither can be mistaken for a record index from 0 to 5.
const int NOT_CHECKED = -2;
const int NONE = -1;

struct EdgeCase {
    const char *name;
    std::function<void(Ctx &)> act;
    std::vector<uint32_t> order;
    // lpeak is the highest lcount reached and ltotal the number of insertions; removals lower only
    // lcount.
    uint32_t lcount, lpeak, ltotal;
    int returned; // index of the record the last removal must return, NONE for NULL
};

const EdgeCase kEdgeCases[] = {
    {"del_head on empty leaves all fields",
     [](Ctx &c) {
         // One record in and out first leaves lpeak and ltotal at 1, so the memcmp also catches an
         // empty removal that resets them.
         ins_tail(c.at(0), &c.q, c.off);
         del_head(&c.q, c.off);
         GPLQ before = c.q;
         c.got = del_head(&c.q, c.off);
         EXPECT_EQ(0, std::memcmp(&before, &c.q, sizeof before));
     },
     {}, 0, 1, 1, NONE},
    {"del_tail on empty leaves all fields",
     [](Ctx &c) {
         GPLQ before = c.q;
         c.got = del_tail(&c.q, c.off);
         EXPECT_EQ(0, std::memcmp(&before, &c.q, sizeof before));
     },
     {}, 0, 0, 0, NONE},
    {"only element out by del_head",
     [](Ctx &c) {
         ins_head(c.at(1), &c.q, c.off);
         c.got = del_head(&c.q, c.off);
     },
     {}, 0, 1, 1, 1},
    {"only element out by del_tail",
     [](Ctx &c) {
         ins_tail(c.at(1), &c.q, c.off);
         c.got = del_tail(&c.q, c.off);
     },
     {}, 0, 1, 1, 1},
    {"only element out by del_elem",
     [](Ctx &c) {
         ins_tail(c.at(1), &c.q, c.off);
         del_elem(c.at(1), &c.q, c.off);
     },
     {}, 0, 1, 1, NOT_CHECKED},
    {"three in, three out",
     [](Ctx &c) {
         for (int i = 0; i < 3; i++)
             ins_tail(c.at(i), &c.q, c.off);
         // From 0, 1, 2 the tail removal takes 2 and del_elem takes 0, which leaves 1 as the sole
         // record for del_head to return.
         del_tail(&c.q, c.off);
         del_elem(c.at(0), &c.q, c.off);
         c.got = del_head(&c.q, c.off);
     },
     {}, 0, 3, 3, 1},
    {"ins_before the head is ins_head",
     [](Ctx &c) {
         ins_tail(c.at(0), &c.q, c.off);
         ins_tail(c.at(1), &c.q, c.off);
         ins_before(c.at(2), &c.q, c.at(0), c.off);
     },
     {2, 0, 1}, 3, 3, 3, NOT_CHECKED},
    {"ins_after the tail is ins_tail",
     [](Ctx &c) {
         ins_tail(c.at(0), &c.q, c.off);
         ins_tail(c.at(1), &c.q, c.off);
         ins_after(c.at(2), &c.q, c.at(1), c.off);
     },
     {0, 1, 2}, 3, 3, 3, NOT_CHECKED},
    {"ins_before and ins_after in the middle",
     [](Ctx &c) {
         ins_tail(c.at(0), &c.q, c.off);
         ins_tail(c.at(1), &c.q, c.off);
         // From 0, 1 this gives 0, 2, 1; the next call then puts 3 directly behind 0, giving 0, 3,
         // 2, 1.
         ins_before(c.at(2), &c.q, c.at(1), c.off);
         ins_after(c.at(3), &c.q, c.at(0), c.off);
     },
     {0, 3, 2, 1}, 4, 4, 4, NOT_CHECKED},
    {"ins_head onto a queue, then from each end",
     [](Ctx &c) {
         ins_head(c.at(0), &c.q, c.off);
         ins_head(c.at(1), &c.q, c.off);
         // The chain is now 1, 0, 2, so del_tail must return 2; lpeak stays at 3 while lcount
         // falls to 2.
         ins_tail(c.at(2), &c.q, c.off);
         c.got = del_tail(&c.q, c.off);
     },
     {1, 0}, 2, 3, 3, 2},
    {"del_elem from the middle, head and tail",
     [](Ctx &c) {
         for (int i = 0; i < 5; i++)
             ins_tail(c.at(i), &c.q, c.off);
         // The three removals hit the middle, the head and the tail in turn: 0, 1, 3, 4, then 1,
         // 3, 4, then 1, 3.
         del_elem(c.at(2), &c.q, c.off);
         del_elem(c.at(0), &c.q, c.off);
         del_elem(c.at(4), &c.q, c.off);
     },
     {1, 3}, 2, 5, 5, NOT_CHECKED},
    {"removed element goes straight back in",
     [](Ctx &c) {
         ins_tail(c.at(0), &c.q, c.off);
         ins_tail(c.at(1), &c.q, c.off);
         ins_tail(c.at(2), &c.q, c.off);
         // lcount goes 3, 2, 3, so the peak stays 3, while the second insertion of record 1 raises
         // ltotal to 4.
         del_elem(c.at(1), &c.q, c.off);
         ins_head(c.at(1), &c.q, c.off);
     },
     {1, 0, 2}, 3, 3, 4, NOT_CHECKED},
};

// The parameter is the offset of the link pair under test, so the same table covers both pairs.
class EdgeCases : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EdgeCases, Table)
{
    const uint32_t off = GetParam();
    const uint32_t other = off == OFF_A ? OFF_B : OFF_A;
    for (const EdgeCase &tc : kEdgeCases) {
        SCOPED_TRACE(tc.name);
        Ctx c;
        c.off = off;
        for (uint32_t i = 0; i < 6; i++)
            c.r[i].id = i;
        tc.act(c);

        EXPECT_EQ(walk(c.q, off), tc.order);
        EXPECT_EQ(c.q.lcount, tc.lcount);
        EXPECT_EQ(c.q.lpeak, tc.lpeak);
        EXPECT_EQ(c.q.ltotal, tc.ltotal);
        if (tc.returned != NOT_CHECKED) {
            // NONE becomes null before at() is called, since at(-1) would point in front of the
            // array.
            EXPECT_EQ(c.got, tc.returned == NONE ? nullptr : c.at(tc.returned));
        }

        // A record missing from the final order must have null links in the tested pair. Queued or
        // not, a record must keep its other pair, its id and its owner word as they were.
        for (uint32_t i = 0; i < 6; i++) {
            bool queued = false;
            for (uint32_t id : tc.order)
                queued |= id == i;
            if (!queued) {
                EXPECT_TRUE(links_zero(c.at(i), off)) << "record " << i << " left linked";
            }
            EXPECT_TRUE(links_zero(c.at(i), other)) << "record " << i << " other pair written";
            EXPECT_EQ(c.r[i].id, i);
            EXPECT_EQ(c.r[i].owner, 0u);
        }
    }
}

// The lambda gives the two runs readable names in place of gtest's default index suffix.
INSTANTIATE_TEST_SUITE_P(LinkPairs, EdgeCases, ::testing::Values(OFF_A, OFF_B),
                         [](const auto &info) {
                             return std::string(info.param == OFF_A ? "PairA" : "PairB");
                         });

TEST(Gplq, OneRecordOnTwoQueues)
{
    Rec r[4]{};
    GPLQ qa{}, qb{};
    for (uint32_t i = 0; i < 4; i++) {
        r[i].id = i;
        // Inserting at opposite ends makes the two chains mirror images, 0, 1, 2, 3 on qa and 3,
        // 2, 1, 0 on qb, so following the wrong pair shows up as a wrong order.
        ins_tail(&r[i], &qa, OFF_A);
        ins_head(&r[i], &qb, OFF_B);
    }
    del_elem(&r[1], &qa, OFF_A);
    EXPECT_EQ(del_tail(&qa, OFF_A), &r[3]);
    EXPECT_EQ(walk(qa, OFF_A), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(walk(qb, OFF_B), (std::vector<uint32_t>{3, 2, 1, 0}));
    // r[3] has already left qa, so taking it off qb must work through pair b alone and leave qa at
    // 0, 2.
    EXPECT_EQ(del_head(&qb, OFF_B), &r[3]);
    EXPECT_EQ(walk(qa, OFF_A), (std::vector<uint32_t>{0, 2}));
}

// The counters follow every kind of insertion and are untouched by removals; the peak compares
// unsigned, so a peak above 2^31 is never lowered by a small count.
TEST(Gplq, Counters)
{
    Rec r[5]{};
    GPLQ q{};
    ins_tail(&r[0], &q, OFF_A);
    ins_head(&r[1], &q, OFF_A);
    // The chain becomes 1, 2, 0 and the peak 3. Two head removals leave only 0, so the next two
    // insertions bring the count back to 3 without raising the peak, and ltotal ends at 5.
    ins_after(&r[2], &q, &r[1], OFF_A);
    del_head(&q, OFF_A);
    del_head(&q, OFF_A);
    ins_before(&r[3], &q, &r[0], OFF_A);
    // The records already queued still have zero keys, so key 9 is larger than theirs and meets no
    // duplicate.
    set_key(&r[4], 9);
    EXPECT_EQ(ins_key(&r[4], &q, OFF_A, OFF_KEY, 2), nullptr);
    EXPECT_EQ(q.lcount, 3u);
    EXPECT_EQ(q.lpeak, 3u);
    EXPECT_EQ(q.ltotal, 5u);

    GPLQ big{};
    big.lpeak = 0x80000000u;
    big.ltotal = 0xFFFFFFFFu;
    // r[0] is still linked on q through pair a, so this second queue has to use pair b. The
    // insertion wraps ltotal from 0xFFFFFFFF to 0; a signed comparison would take the peak for a
    // negative number and replace it with 1.
    ins_tail(&r[0], &big, OFF_B);
    EXPECT_EQ(big.lpeak, 0x80000000u);
    EXPECT_EQ(big.ltotal, 0u);
    EXPECT_EQ(big.lcount, 1u);
}

std::vector<uint16_t> keys(const GPLQ &q, uint32_t off)
{
    std::vector<uint16_t> out;
    // Run for its chain checks only; the ids it returns are not needed here.
    walk(q, off);
    for (Rec *e = static_cast<Rec *>(q.head); e; e = static_cast<Rec *>(links(e, off)->flink))
        out.push_back(static_cast<uint16_t>(e->key[0] << 8 | e->key[1]));
    return out;
}

TEST(Gplq, InsKeyKeepsAscendingUniqueBytewise)
{
    Rec r[8]{};
    GPLQ q{};
    // Keys are stored big-endian, so byte order and numeric order agree on both builds.
    const uint16_t ks[] = {0x0100, 0x0001, 0x8000, 0x007F, 0x0080, 0x0100, 0x0050, 0xFFFF};
    // ins_key returns null when it links the record, or the record already holding that key when
    // it refuses.
    void *held[8];
    for (int i = 0; i < 8; i++) {
        set_key(&r[i], ks[i]);
        held[i] = ins_key(&r[i], &q, OFF_B, OFF_KEY, 2);
    }
    EXPECT_EQ(keys(q, OFF_B),
              (std::vector<uint16_t>{0x0001, 0x0050, 0x007F, 0x0080, 0x0100, 0x8000, 0xFFFF}));
    // Only the sixth insertion repeats a key, 0x0100 from r[0], so it alone returns a record. r[5]
    // must stay unlinked and the counters must stop at 7, not 8.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(held[i], i == 5 ? &r[0] : nullptr) << i;
    EXPECT_TRUE(links_zero(&r[5], OFF_B));
    EXPECT_EQ(q.lcount, 7u);
    EXPECT_EQ(q.ltotal, 7u);
    EXPECT_EQ(q.tail, &r[7]); // all smaller: taken at the tail
}

TEST(Gplq, InsKeyFirstTwoEdgeCases)
{
    Rec r[2]{};
    GPLQ q{};
    set_key(&r[0], 0x0100);
    set_key(&r[1], 0x0001);
    EXPECT_EQ(ins_key(&r[0], &q, OFF_A, OFF_KEY, 2), nullptr);
    // The second key is the smaller, so it must become the new head. Comparing the stored bytes as
    // little-endian numbers would reverse the two, 0x0100 reading as 1 and 0x0001 as 256.
    EXPECT_EQ(ins_key(&r[1], &q, OFF_A, OFF_KEY, 2), nullptr);
    EXPECT_EQ(keys(q, OFF_A), (std::vector<uint16_t>{0x0001, 0x0100}));
    EXPECT_EQ(q.head, &r[1]);
}

TEST(Gplq, ZeroLengthKeys)
{
    Rec r[3]{};
    GPLQ q{};
    uint8_t any = 0x55;
    // A zero-length key matches whatever it is compared with, but an empty queue has no record to
    // return, so the answer is still null.
    EXPECT_EQ(find_key(&any, &q, OFF_A, OFF_KEY, 0), nullptr);
    EXPECT_EQ(ins_key(&r[0], &q, OFF_A, OFF_KEY, 0), nullptr);
    // With no bytes to differ, r[0] counts as a duplicate and r[1] is refused; the next record
    // therefore goes in by ins_tail, which compares no keys.
    EXPECT_EQ(ins_key(&r[1], &q, OFF_A, OFF_KEY, 0), &r[0]);
    ins_tail(&r[2], &q, OFF_A);
    EXPECT_EQ(find_key(&any, &q, OFF_A, OFF_KEY, 0), &r[0]);
    EXPECT_EQ(q.lcount, 2u);
    EXPECT_EQ(q.ltotal, 2u);
}

TEST(Gplq, FindKeyFirstMatchFromHead)
{
    Rec r[4]{};
    GPLQ q{};
    const uint16_t ks[] = {0x1234, 0x12FF, 0x1234, 0x00FF};
    for (int i = 0; i < 4; i++) {
        set_key(&r[i], ks[i]);
        ins_tail(&r[i], &q, OFF_A); // plain insertion: duplicates allowed
    }
    const uint8_t k1234[] = {0x12, 0x34};
    const uint8_t kFF[] = {0xFF};
    // Shares its first byte with three of the queued keys, so a search that stopped comparing
    // early would report a match.
    const uint8_t kMiss[] = {0x12, 0x35};
    EXPECT_EQ(find_key(k1234, &q, OFF_A, OFF_KEY, 2), &r[0]);
    // Compares only the second key byte. r[1] and r[3] both hold FF there, and the one nearer the
    // head must win.
    EXPECT_EQ(find_key(kFF, &q, OFF_A, OFF_KEY + 1, 1), &r[1]);
    EXPECT_EQ(find_key(kMiss, &q, OFF_A, OFF_KEY, 2), nullptr);
    del_head(&q, OFF_A);
    EXPECT_EQ(find_key(k1234, &q, OFF_A, OFF_KEY, 2), &r[2]);
}

// A queue of n records with consecutive ids, for joining. n must not exceed 8, and a Batch must
// not be copied, because q points into its own r.
struct Batch {
    Rec r[8]{};
    GPLQ q{};
    Batch(uint32_t base, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            r[i].id = base + i;
            ins_tail(&r[i], &q, OFF_B);
        }
    }
};

TEST(Gplq, AppendLists)
{
    // Onto an empty queue: a copy of all five fields.
    Batch add(10, 3);
    // Makes the count 2 while peak and total stay 3, so a join that rebuilt the counters from the
    // chain would differ from a plain copy.
    del_head(&add.q, OFF_B);
    GPLQ empty{};
    append_lists(&add.q, &empty, OFF_B);
    EXPECT_EQ(0, std::memcmp(&empty, &add.q, sizeof empty));

    // 5 + 3: counts add, the peak is the larger peak, not the joined count.
    Batch dst(0, 5), more(5, 3);
    GPLQ more_before = more.q;
    // The joined chain runs on into the records of more, so more has to live as long as dst is
    // walked. Its own GPLQ must come through unchanged.
    append_lists(&more.q, &dst.q, OFF_B);
    EXPECT_EQ(walk(dst.q, OFF_B), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(dst.q.lcount, 8u);
    EXPECT_EQ(dst.q.lpeak, 5u);
    EXPECT_EQ(dst.q.ltotal, 8u);
    EXPECT_EQ(0, std::memcmp(&more_before, &more.q, sizeof more_before));

    // A larger peak on the appended side wins.
    Batch small(0, 2), tall(2, 7);
    // Leaves ids 2, 3, 4 on tall with peak 7 and total 7. Joined to small that gives 5 records,
    // peak 7 from the larger side and total 2 + 7 = 9.
    for (int i = 0; i < 4; i++)
        del_tail(&tall.q, OFF_B);
    append_lists(&tall.q, &small.q, OFF_B);
    EXPECT_EQ(walk(small.q, OFF_B), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(small.q.lpeak, 7u);
    EXPECT_EQ(small.q.ltotal, 9u);

    // Nothing to append: nothing changes.
    GPLQ none{};
    GPLQ before = dst.q;
    append_lists(&none, &dst.q, OFF_B);
    EXPECT_EQ(0, std::memcmp(&before, &dst.q, sizeof before));
}

TEST(GplqOwn, InitTruncatesAndLeavesQueue)
{
    GPLQOWN o;
    // A nonzero fill makes an untouched queue recognisable and leaves no zero byte that could pass
    // for a name terminator.
    std::memset(&o, 0xA5, sizeof o);
    GPLQ queue_before = o.queue;
    // The name has 36 characters; the first 31 are kept and a terminator follows, which drops the
    // last five.
    gplq_init_own(&o, "0123456789abcdefghijklmnopqrstuvwxyz", 0x21747864u, OFF_A, OFF_OWNER);
    EXPECT_STREQ(o.name, "0123456789abcdefghijklmnopqrstu");
    EXPECT_EQ(std::strlen(o.name), 31u);
    EXPECT_EQ(o.matchid, 0x21747864u);
    EXPECT_EQ(o.offsetlinks, OFF_A);
    EXPECT_EQ(o.offsetowner, OFF_OWNER);
    EXPECT_EQ(0, std::memcmp(&queue_before, &o.queue, sizeof queue_before));

    GPLQOWN s{};
    gplq_init_own(&s, "!txd", 1, OFF_B, 0);
    EXPECT_STREQ(s.name, "!txd");
    // Exactly 31 characters must fit whole, and must fully replace the shorter name set before.
    gplq_init_own(&s, "0123456789abcdefghijklmnopqrstu", 1, OFF_B, 0);
    EXPECT_STREQ(s.name, "0123456789abcdefghijklmnopqrstu");
}

// The same script on a plain queue and on owned queues with varying owner ids must give the
// same returns, chains and counters, and never touch the owner word.
TEST(GplqOwn, MatchesPlainWhateverOwner)
{
    // Each run has its own record array, so returned pointers would differ between runs; rets
    // stores positions in the array instead.
    struct Side {
        Rec r[6]{};
        GPLQ plain{};
        GPLQOWN own{};
        std::vector<long> rets; // 1-based record index, 0 for NULL
    };
    auto script = [](Side &s, bool owned, uint32_t owner) {
        auto R = [&](int i) { return &s.r[i]; };
        auto rel = [&](void *p) -> long { return p ? static_cast<Rec *>(p) - s.r + 1 : 0; };
        const uint16_t ks[] = {0x30, 0x10, 0x20, 0x10, 0x40, 0x05};
        for (int i = 0; i < 6; i++) {
            s.r[i].id = static_cast<uint32_t>(i);
            // None of the owner arguments used below equals these words, so a queue function that
            // stored its argument here would be noticed.
            s.r[i].owner = 0xC0FFEE00u + static_cast<uint32_t>(i);
            set_key(&s.r[i], ks[i]);
        }
        if (owned) {
            ins_tail_own(R(0), &s.own, owner);
            ins_head_own(R(1), &s.own, owner + 1);
            ins_after_own(R(2), &s.own, R(1), owner + 2);
            // The chain is now 1, 2, 3, 0. The insertions pass owner to owner + 3 while the calls
            // after them pass plain owner, so the results must not depend on a match.
            ins_before_own(R(3), &s.own, R(0), owner + 3);
            s.rets.push_back(rel(find_key_own(s.r[2].key, &s.own, owner, OFF_KEY, 2)));
            s.rets.push_back(rel(del_tail_own(&s.own, owner)));
            del_elem_own(R(2), &s.own, owner);
            s.rets.push_back(rel(del_head_own(&s.own, owner)));
            s.rets.push_back(rel(del_head_own(&s.own, owner)));
            // The queue is empty by this point, so this call adds a 0 to rets.
            s.rets.push_back(rel(del_head_own(&s.own, owner)));
            s.rets.push_back(rel(ins_key_own(R(4), &s.own, owner, OFF_KEY, 2)));
            s.rets.push_back(rel(ins_key_own(R(5), &s.own, owner, OFF_KEY, 2)));
            s.rets.push_back(rel(ins_key_own(R(1), &s.own, owner, OFF_KEY, 2)));
            // r[3] has the same key, 0x10, as r[1], so it is refused and r[1] is returned,
            // recorded as 2.
            s.rets.push_back(rel(ins_key_own(R(3), &s.own, owner, OFF_KEY, 2)));
            // Has no counterpart in the plain branch. The later comparison shows that it leaves
            // r[4] linked and the counters unchanged.
            gplq_no_own(R(4), &s.own, owner);
        } else {
            ins_tail(R(0), &s.plain, OFF_B);
            ins_head(R(1), &s.plain, OFF_B);
            ins_after(R(2), &s.plain, R(1), OFF_B);
            ins_before(R(3), &s.plain, R(0), OFF_B);
            s.rets.push_back(rel(find_key(s.r[2].key, &s.plain, OFF_B, OFF_KEY, 2)));
            s.rets.push_back(rel(del_tail(&s.plain, OFF_B)));
            del_elem(R(2), &s.plain, OFF_B);
            s.rets.push_back(rel(del_head(&s.plain, OFF_B)));
            s.rets.push_back(rel(del_head(&s.plain, OFF_B)));
            s.rets.push_back(rel(del_head(&s.plain, OFF_B)));
            s.rets.push_back(rel(ins_key(R(4), &s.plain, OFF_B, OFF_KEY, 2)));
            s.rets.push_back(rel(ins_key(R(5), &s.plain, OFF_B, OFF_KEY, 2)));
            s.rets.push_back(rel(ins_key(R(1), &s.plain, OFF_B, OFF_KEY, 2)));
            s.rets.push_back(rel(ins_key(R(3), &s.plain, OFF_B, OFF_KEY, 2)));
        }
    };

    Side plain;
    script(plain, false, 0);
    EXPECT_EQ(walk(plain.plain, OFF_B), (std::vector<uint32_t>{5, 1, 4}));

    // For the largest id, owner + 1 wraps to 0, which brings the wraparound into the script as
    // well.
    for (uint32_t owner : {0u, 20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(owner);
        Side s;
        gplq_init_own(&s.own, "frames", 0x21747864u, OFF_B, OFF_OWNER);
        GPLQOWN head_before = s.own;
        script(s, true, owner);
        EXPECT_EQ(s.rets, plain.rets);
        EXPECT_EQ(walk(s.own.queue, OFF_B), walk(plain.plain, OFF_B));
        EXPECT_EQ(s.own.queue.lcount, plain.plain.lcount);
        EXPECT_EQ(s.own.queue.lpeak, plain.plain.lpeak);
        EXPECT_EQ(s.own.queue.ltotal, plain.plain.ltotal);
        EXPECT_EQ(0, std::memcmp(s.own.name, head_before.name, sizeof s.own.name));
        EXPECT_EQ(s.own.matchid, head_before.matchid);
        for (uint32_t i = 0; i < 6; i++) {
            EXPECT_EQ(s.r[i].owner, 0xC0FFEE00u + i);
            EXPECT_TRUE(links_zero(&s.r[i], OFF_A));
        }
    }
}

// Random operations against a simple model, checking the whole chain after every step.
TEST(Gplq, RandomAgainstModel)
{
    const int N = 12;
    Rec r[N]{};
    GPLQ q{};
    std::deque<uint32_t> model;
    std::vector<bool> on(N, false);
    uint32_t peak = 0, total = 0;
    // The fixed seed makes each run repeat the same sequence, so a reported step number can be
    // reproduced.
    std::mt19937 rng(1120);

    // Picks a random record that is on the queue, or off it, as asked; -1 means there is none, and
    // the cases below must then skip the operation.
    auto pick = [&](bool want_on) -> int {
        std::vector<int> c;
        for (int i = 0; i < N; i++)
            if (on[i] == want_on)
                c.push_back(i);
        return c.empty() ? -1 : c[rng() % c.size()];
    };
    // Must run after the model has grown, because the peak is taken from the model's new size.
    auto inserted = [&] {
        total++;
        if (model.size() > peak)
            peak = static_cast<uint32_t>(model.size());
    };
    for (int i = 0; i < N; i++)
        r[i].id = static_cast<uint32_t>(i);

    for (int step = 0; step < 4000; step++) {
        int op = static_cast<int>(rng() % 7);
        // Insertions take a record that is off the queue, since linking one twice would break the
        // chain; positions and removals take one that is on it.
        int e = pick(false), ref = pick(true);
        auto pos = [&](int id) {
            for (size_t i = 0; i < model.size(); i++)
                if (model[i] == static_cast<uint32_t>(id))
                    return model.begin() + static_cast<std::ptrdiff_t>(i);
            return model.end();
        };
        switch (op) {
        case 0:
            // This leaves only the switch, so the checks after it still run on a skipped step.
            if (e < 0) break;
            ins_head(&r[e], &q, OFF_B), model.push_front(e), on[e] = true, inserted();
            break;
        case 1:
            if (e < 0) break;
            ins_tail(&r[e], &q, OFF_B), model.push_back(e), on[e] = true, inserted();
            break;
        case 2:
            if (e < 0 || ref < 0) break;
            ins_before(&r[e], &q, &r[ref], OFF_B);
            model.insert(pos(ref), e), on[e] = true, inserted();
            break;
        case 3:
            if (e < 0 || ref < 0) break;
            ins_after(&r[e], &q, &r[ref], OFF_B);
            // The + 1 is valid because ref is known to be queued, so pos never returns end() here.
            model.insert(pos(ref) + 1, e), on[e] = true, inserted();
            break;
        case 4: {
            void *got = del_head(&q, OFF_B);
            ASSERT_EQ(got, model.empty() ? nullptr : &r[model.front()]);
            // The flag has to be cleared before the pop, while front() still names the removed
            // record.
            if (got) on[model.front()] = false, model.pop_front();
            break;
        }
        case 5: {
            void *got = del_tail(&q, OFF_B);
            ASSERT_EQ(got, model.empty() ? nullptr : &r[model.back()]);
            if (got) on[model.back()] = false, model.pop_back();
            break;
        }
        case 6:
            if (ref < 0) break;
            del_elem(&r[ref], &q, OFF_B);
            model.erase(pos(ref)), on[ref] = false;
            break;
        }
        std::vector<uint32_t> got = walk(q, OFF_B);
        ASSERT_EQ(got, std::vector<uint32_t>(model.begin(), model.end())) << "step " << step;
        ASSERT_EQ(q.lpeak, peak);
        ASSERT_EQ(q.ltotal, total);
        // Checked after each step, so stale links are caught at the operation that left them, not
        // when the record is next used.
        for (int i = 0; i < N; i++) {
            if (!on[i]) {
                ASSERT_TRUE(links_zero(&r[i], OFF_B)) << "step " << step;
            }
            ASSERT_TRUE(links_zero(&r[i], OFF_A));
        }
    }
}

} // namespace
