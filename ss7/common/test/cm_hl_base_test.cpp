/*
 * Checks bucket initialisation, deletion from a hash list and the reset of a timer array. Records
 * are linked by hand into circular bucket rings, so deletion is tested without relying on the
 * insert function.
 */
#include "cmfam/cm_hl_base.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

struct Rec {
    U32 key;
    HshLstEnt ent;
};

// cp points into this object's own buckets, so a List must not be copied. The offset of ent is
// kept in a U8 and has to stay below 256.
struct List {
    LstEnt buckets[4];
    HshLstCp cp{buckets, 4, 0, 0, static_cast<U8>(offsetof(Rec, ent)), 0, 0};
    List() { cmHshLstInit(&cp); }

    /* links r at the tail of bucket b as an insertion would */
    void link(Rec &r, int b)
    {
        LstEnt *head = &buckets[b];
        r.ent.p.prev = head->prev;
        r.ent.p.next = head;
        head->prev->next = &r.ent.p;
        head->prev = &r.ent.p;
        cp.curCnt++;
    }
};

TEST(CmHlBase, InitEmptiesEveryBucket)
{
    List l;
    // Breaks one ring so that the second initialisation has something to repair.
    l.buckets[2].next = nullptr;
    EXPECT_EQ(cmHshLstInit(&l.cp), ROK);
    for (auto &b : l.buckets) {
        EXPECT_EQ(b.next, &b);
        EXPECT_EQ(b.prev, &b);
    }
}

TEST(CmHlBase, DeleteUnlinksAndCounts)
{
    List l;
    Rec a{}, b{}, c{};
    l.link(a, 1);
    l.link(b, 1);
    l.link(c, 1);
    ASSERT_EQ(l.cp.curCnt, 3);
    // Takes out the middle record first: its neighbours must then point at each other.
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&b)), ROK);
    EXPECT_EQ(b.ent.p.next, nullptr);
    EXPECT_EQ(b.ent.p.prev, nullptr);
    EXPECT_EQ(l.cp.curCnt, 2);
    EXPECT_EQ(a.ent.p.next, &c.ent.p);
    EXPECT_EQ(c.ent.p.prev, &a.ent.p);
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&a)), ROK);
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&c)), ROK);
    EXPECT_EQ(l.buckets[1].next, &l.buckets[1]);
    EXPECT_EQ(l.buckets[1].prev, &l.buckets[1]);
    EXPECT_EQ(l.cp.curCnt, 0);
}

TEST(CmHlBase, DeleteOfUnlistedRecordIsRokdna)
{
    // Null links mark a record as unlisted. Deletion clears them, which is how a second delete is
    // recognised and leaves the count alone.
    List l;
    Rec a{};
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&a)), ROKDNA);
    l.link(a, 0);
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&a)), ROK);
    EXPECT_EQ(cmHshLstDelete(&l.cp, reinterpret_cast<U8 *>(&a)), ROKDNA);
    EXPECT_EQ(l.cp.curCnt, 0);
}

TEST(CmHlBase, InitTimersFreesExactlyMax)
{
    CmTimer t[4];
    // The fourth timer lies beyond the max of 3 and must keep its 7.
    for (auto &x : t)
        x = CmTimer{7, 9, 11, &t[0]};
    cmInitTimers(t, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t[i].tmrEvnt, CMFAM_TMR_FREE);
        EXPECT_EQ(t[i].tqExpire, 0);
        EXPECT_EQ(t[i].cb, 0u);
        EXPECT_EQ(t[i].next, nullptr);
    }
    EXPECT_EQ(t[3].tmrEvnt, 7);
}

} // namespace
