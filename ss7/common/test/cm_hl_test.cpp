/*
 * Exercises the hash list through its public calls: insertion and its refusals, search by key and
 * by position among duplicates, iteration, deletion and the counters, then the plain ring
 * underneath. Records carry their own links and key, and the list stores only pointers to them, so
 * they must outlive their time in the list. The helpers set up a list with or without duplicates
 * and a record with a given key.
 */
#include "cmfam/cm_fam.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

struct Rec {
    U8 key[4];
    HshLstEnt ent;
};

struct List {
    LstEnt buckets[8];
    HshLstCp cp;
    explicit List(U8 dup)
    {
        cp = HshLstCp{buckets, 8, 0, 0, static_cast<U8>(offsetof(Rec, ent)), dup, 0};
        cmHshLstInit(&cp);
    }
};

// Clearing the record first makes its links null, which insertion needs to take it as unlisted.
// ent.id points into the record itself, so a record must not be copied once keyed. Keys are at
// most 4 octets and are stored without a NUL.
void keyed(Rec &r, const char *k)
{
    memset(&r, 0, sizeof r);
    memcpy(r.key, k, strlen(k));
    r.ent.id = r.key;
    r.ent.len = static_cast<U16>(strlen(k));
}

U8 *m(Rec &r) { return reinterpret_cast<U8 *>(&r); }
const U8 *k(const char *s) { return reinterpret_cast<const U8 *>(s); }

TEST(CmHl, InsertAndSearch)
{
    List l(0);
    Rec a, b;
    keyed(a, "AB");
    keyed(b, "BA"); // same octet sum: same bucket, told apart by the octets
    EXPECT_EQ(cmHshLstInsert(&l.cp, m(a)), ROK);
    EXPECT_EQ(cmHshLstInsert(&l.cp, m(b)), ROK);
    EXPECT_EQ(cmHshLstSrch(&l.cp, 2, k("AB"), 0), m(a));
    EXPECT_EQ(cmHshLstSrch(&l.cp, 2, k("BA"), 0), m(b));
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("AB"), 0), nullptr); // other length never matches
    EXPECT_EQ(cmHshLstSrch(&l.cp, 0, k("AB"), 0), nullptr);
    EXPECT_EQ(l.cp.curCnt, 2);
}

TEST(CmHl, InsertRefusals)
{
    // Each row spoils at most one condition of an otherwise good insertion. "K1" is already
    // listed, so the count ends at 2 on success and stays at 1 on refusal.
    struct Case {
        const char *what;
        U8 dup;
        bool linked, zeroLen, noBuckets, equalKey;
        S16 want;
    } cases[] = {
        {"already linked", 0, true, false, false, false, RFAILED},
        {"key length 0", 0, false, true, false, false, ROKDNA},
        {"no buckets", 0, false, false, true, false, ROKDNA},
        {"duplicate refused", 0, false, false, false, true, ROKDNA},
        {"duplicate allowed", 1, false, false, false, true, ROK},
    };
    for (const Case &c : cases) {
        List l(c.dup);
        Rec first, r;
        keyed(first, "K1");
        ASSERT_EQ(cmHshLstInsert(&l.cp, m(first)), ROK);
        keyed(r, c.equalKey ? "K1" : "K2");
        if (c.linked)
            r.ent.p.next = r.ent.p.prev = &l.buckets[0];
        if (c.zeroLen)
            r.ent.len = 0;
        // Done only now because the first record needed working buckets.
        if (c.noBuckets)
            l.cp.size = 0;
        EXPECT_EQ(cmHshLstInsert(&l.cp, m(r)), c.want) << c.what;
        EXPECT_EQ(l.cp.curCnt, c.want == ROK ? 2 : 1) << c.what;
    }
}

// A record fresh from memory that was not zeroed: its links are taken as unlisted.
TEST(CmHl, FreshInsertIgnoresStaleLinks)
{
    List l(0);
    Rec r;
    keyed(r, "K1");
    // Non-null links look like a listed record to cmHshLstInsert, though r is in no bucket. The
    // fresh variant overwrites them, so it suits only records known to be unlisted.
    r.ent.p.next = r.ent.p.prev = &l.buckets[3];
    EXPECT_EQ(cmHshLstInsert(&l.cp, m(r)), RFAILED);
    EXPECT_EQ(cmHshLstInsertFresh(&l.cp, m(r)), ROK);
    EXPECT_EQ(cmHshLstSrch(&l.cp, 2, k("K1"), 0), m(r));
    EXPECT_EQ(l.cp.curCnt, 1);
    Rec twin;
    keyed(twin, "K1");
    EXPECT_EQ(cmHshLstInsertFresh(&l.cp, m(twin)), ROKDNA); // the family's refusals still hold
    EXPECT_EQ(l.cp.curCnt, 1);
}

TEST(CmHl, DuplicatesKeepInsertionOrder)
{
    List l(1);
    Rec a, b, c;
    keyed(a, "X");
    keyed(b, "X");
    keyed(c, "X");
    for (Rec *r : {&a, &b, &c})
        ASSERT_EQ(cmHshLstInsert(&l.cp, m(*r)), ROK);
    // The last argument picks among equal keys, counting from 0 in order of insertion; one past
    // the last gives null.
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("X"), 0), m(a));
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("X"), 1), m(b));
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("X"), 2), m(c));
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("X"), 3), nullptr);
    // the iteration gives the same order and then null
    EXPECT_EQ(cmHshLstFrst(&l.cp, 1, k("X")), m(a));
    // cmHshLstNxt is given no list: it carries on from the last cmHshLstFrst, which must therefore
    // come first.
    EXPECT_EQ(cmHshLstNxt(1, k("X")), m(b));
    EXPECT_EQ(cmHshLstNxt(1, k("X")), m(c));
    EXPECT_EQ(cmHshLstNxt(1, k("X")), nullptr);
    EXPECT_EQ(cmHshLstFrst(&l.cp, 1, k("Y")), nullptr);
    EXPECT_EQ(cmHshLstFrst(&l.cp, 0, k("X")), nullptr);
}

TEST(CmHl, CurMaxOutlivesDeletions)
{
    List l(0);
    Rec r[3];
    const char *keys[] = {"a", "b", "c"};
    for (int i = 0; i < 3; i++) {
        keyed(r[i], keys[i]);
        ASSERT_EQ(cmHshLstInsert(&l.cp, m(r[i])), ROK);
    }
    // curCnt follows the deletion down to 2, while curMax keeps the peak of 3. The repeated delete
    // must change neither.
    EXPECT_EQ(cmHshLstDelete(&l.cp, m(r[1])), ROK);
    EXPECT_EQ(cmHshLstDelete(&l.cp, m(r[1])), ROKDNA);
    EXPECT_EQ(l.cp.curCnt, 2);
    EXPECT_EQ(l.cp.curMax, 3);
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("b"), 0), nullptr);
    // a deleted record may be listed again
    EXPECT_EQ(cmHshLstInsert(&l.cp, m(r[1])), ROK);
    EXPECT_EQ(cmHshLstSrch(&l.cp, 1, k("b"), 0), m(r[1]));
}

TEST(CmHl, PlainListLinks)
{
    // A head that points at itself is an empty ring. cmLstInsert places its second argument right
    // behind the first, giving head, a, b and back to head.
    LstEnt head{&head, &head}, a{}, b{};
    cmLstInsert(&head, &a);
    cmLstInsert(&a, &b);
    EXPECT_EQ(head.next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &head);
    EXPECT_EQ(head.prev, &b);
    cmLstDelete(&a);
    EXPECT_EQ(head.next, &b);
    EXPECT_EQ(b.prev, &head);
}

} // namespace
