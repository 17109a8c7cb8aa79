/*
 * Exercises the common library from the outside: a timing wheel, hash lists with their hash
 * functions, a linked list with a cursor, and small address and string helpers. The wheel tests
 * start, restart or remove timers through a CmTmrArg, then advance the clock one cmPrcTmr call at
 * a time and look at what the expiry callback recorded. That callback gets no pointer to the test,
 * so the wheel under test is reached through file-level pointers that must be set before the first
 * tick. The hash tests share one control block, which the fixture releases after each test.
 */
#include "ss7/cm_lib.h"

#include "ss_testrt.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- timing wheel

struct Fired {
    PTR cb;
    S16 evnt;
    // Taken from nxtEnt inside the callback. On this wheel the counter already equals the tick
    // being processed: a timer started at 0 with wait 1 is seen at tick 1.
    U32 tick;
};

// One wheel with four timer entries belonging to a single owner. With 8 bins, a wait of 8 or more
// needs further rounds: expiry ticks 2 and 10 both fall in bin 2, and only the stored expiry tells
// them apart.
struct Wheel {
    static constexpr U32 kBins = 8;
    CmTqCp cp = {0, kBins, nullptr};
    CmTqType tq[kBins] = {};
    CmTimer timers[4];
    std::vector<Fired> fired;

    Wheel() { cmInitTimers(timers, 4); }

    // Builds the argument block for start, stop and restart alike. A start finds a free entry
    // itself, while cmRmvCbTq and cmRstCbTq act on the entry numbered tNum. The closing 4 is the
    // size of timers and has to change with it.
    CmTmrArg arg(U32 wait, S16 evnt, U8 tNum = 0, PTR cb = 0x55)
    {
        return CmTmrArg{&cp, tq, timers, cb, wait, evnt, tNum, 4};
    }
};

// Set by WheelTest::SetUp for each test, because onExpiry receives just the cb value and the
// event.
Wheel *gWheel;
void onExpiry(PTR cb, S16 evnt) { gWheel->fired.push_back({cb, evnt, gWheel->cp.nxtEnt}); }

class WheelTest : public ::testing::Test {
protected:
    Wheel w;
    void SetUp() override { gWheel = &w; }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; i++)
            cmPrcTmr(&w.cp, w.tq, onExpiry);
    }
};

TEST_F(WheelTest, InitMarksIdle)
{
    for (const CmTimer &t : w.timers) {
        EXPECT_EQ(t.tmrEvnt, TMR_NONE);
        // The idle mark is all ones in 16 bits, so an event with that value could not be told from
        // an idle entry.
        EXPECT_EQ(static_cast<U16>(t.tmrEvnt), 0xFFFF);
    }
}

// A wait of 16 passes its bin 0 at tick 8 without firing and fires at tick 16. A wait of 0 behaves
// like 1, since the first bin processed is that of tick 1.
TEST_F(WheelTest, FiresAfterWaitAcrossRounds)
{
    struct Row {
        U32 wait;
        U32 firesAt;
    } rows[] = {{1, 1}, {3, 3}, {Wheel::kBins, Wheel::kBins}, {2 * Wheel::kBins, 2 * Wheel::kBins},
                {0, 1}};
    for (const Row &r : rows) {
        Wheel fresh;
        // Puts the clock back to 0 and empties the record, so that firesAt can be counted from the
        // start of each row. The copy is made while no timer is linked; a running wheel holds
        // pointers into its own timers array.
        w = fresh;
        CmTmrArg a = w.arg(r.wait, 7);
        cmPlcCbTq(&a);
        tick(static_cast<int>(r.firesAt - 1));
        EXPECT_TRUE(w.fired.empty()) << r.wait;
        tick();
        ASSERT_EQ(w.fired.size(), 1u) << r.wait;
        EXPECT_EQ(w.fired[0].cb, 0x55u);
        EXPECT_EQ(w.fired[0].evnt, 7);
        EXPECT_EQ(w.timers[0].tmrEvnt, TMR_NONE);
        // Over two more rounds of 8 bins, to show that a fired timer has left its bin and does not
        // come round again.
        tick(20);
        EXPECT_EQ(w.fired.size(), 1u);
    }
}

// The owner has four entries, so the fifth start finds none free and is dropped. Events 1 to 4
// still fire, and event 5 is not seen.
TEST_F(WheelTest, FullArrayRefusesStart)
{
    for (S16 e = 1; e <= 5; e++) {
        CmTmrArg a = w.arg(2, e);
        cmPlcCbTq(&a);
    }
    tick(2);
    ASSERT_EQ(w.fired.size(), 4u); // many timers in one bin, in start order
    for (S16 i = 0; i < 4; i++)
        EXPECT_EQ(w.fired[static_cast<size_t>(i)].evnt, i + 1);
}

TEST_F(WheelTest, RemoveStopsTimer)
{
    CmTmrArg a = w.arg(3, 1);
    cmPlcCbTq(&a);
    a.tNum = 0;
    cmRmvCbTq(&a);
    EXPECT_EQ(w.timers[0].tmrEvnt, TMR_NONE);
    // Wait 3 from tick 0 put the timer in bin 3. The bin must be empty at once, not just skipped
    // when tick 3 arrives.
    EXPECT_EQ(w.tq[3].first, nullptr);
    tick(10);
    EXPECT_TRUE(w.fired.empty());
}

// A restart changes the expiry but leaves the timer linked in its old bin until that bin is
// processed. Here it starts in bin 2, is restarted at tick 1 with wait 4, is moved at tick 2 and
// fires at 1 + 4 = 5.
TEST_F(WheelTest, RestartMovesWhenItsBinIsProcessed)
{
    CmTmrArg a = w.arg(2, 1);
    cmPlcCbTq(&a);
    tick(); // tick 1
    a = w.arg(4, 1, 0);
    cmRstCbTq(&a); // now expires at 5
    tick();        // tick 2: its old bin, moved not fired
    EXPECT_TRUE(w.fired.empty());
    EXPECT_EQ(w.timers[0].entIdx, 5);
    tick(2);
    EXPECT_TRUE(w.fired.empty());
    tick();
    ASSERT_EQ(w.fired.size(), 1u);
    EXPECT_EQ(w.fired[0].tick, 5u);
}

// Handlers that stop or restart other timers while their bin is walked.
Wheel *gW2;
std::vector<S16> gSeen;
// On event 1 this removes entry 1, which the walk would visit next, and entry 3, which sits in the
// same bin for a later round. A walk that kept a plain pointer to the next timer would follow an
// unlinked entry here.
void stopOthers(PTR, S16 evnt)
{
    gSeen.push_back(evnt);
    if (evnt == 1) {
        CmTmrArg a = gW2->arg(0, 0, 1);
        cmRmvCbTq(&a); // the walk's next timer
        a.tNum = 3;
        cmRmvCbTq(&a); // a later round
    }
    if (evnt == 3) {
        CmTmrArg a = gW2->arg(3, 0, 2);
        a.wait = 3;
        cmRstCbTq(&a);
    }
}

// Events 1, 2 and 3 expire at tick 2 and event 4 at tick 10, all in bin 2. Event 1 removes the
// entries of events 2 and 4, so 1 and 3 are the ones seen.
TEST_F(WheelTest, RemovalDuringExpiry)
{
    gW2 = &w;
    gSeen.clear();
    S16 evs[4] = {1, 2, 3, 4};
    U32 waits[4] = {2, 2, 2, 2 + Wheel::kBins};
    for (int i = 0; i < 4; i++) {
        CmTmrArg a = w.arg(waits[i], evs[i]);
        cmPlcCbTq(&a);
    }
    for (int t = 0; t < 2; t++)
        cmPrcTmr(&w.cp, w.tq, stopOthers);
    EXPECT_EQ(gSeen, (std::vector<S16>{1, 3}));
    EXPECT_EQ(w.timers[1].tmrEvnt, TMR_NONE);
    EXPECT_EQ(w.timers[3].tmrEvnt, TMR_NONE);
    // timer 2 fired and went idle before its handler asked for a restart of itself
    for (int t = 0; t < 20; t++)
        cmPrcTmr(&w.cp, w.tq, stopOthers);
    // A restart acts on running timers and does not start an idle one. Otherwise event 3 would
    // show up a second time within these 20 ticks.
    EXPECT_EQ(gSeen, (std::vector<S16>{1, 3}));
}

void restartSibling(PTR, S16 evnt)
{
    gSeen.push_back(evnt);
    if (evnt == 1) {
        CmTmrArg a = gW2->arg(6, 0, 1);
        cmRstCbTq(&a); // timer 1 waits in bin 4 for tick 4: moved then, fires at 2 + 6
    }
}

// Event 1 fires at tick 2 and restarts entry 1 with wait 6. Its old bin 4 comes up at tick 4 and
// moves it to bin 8 mod 8 = 0, so seven ticks show event 1 alone and the eighth brings event 2.
TEST_F(WheelTest, RestartFromHandler)
{
    gW2 = &w;
    gSeen.clear();
    CmTmrArg a = w.arg(2, 1);
    cmPlcCbTq(&a);
    a = w.arg(4, 2);
    cmPlcCbTq(&a);
    for (int t = 1; t <= 7; t++)
        cmPrcTmr(&w.cp, w.tq, restartSibling);
    EXPECT_EQ(gSeen, (std::vector<S16>{1}));
    cmPrcTmr(&w.cp, w.tq, restartSibling);
    EXPECT_EQ(gSeen, (std::vector<S16>{1, 2}));
}

TEST_F(WheelTest, BadArgumentsAreIgnored)
{
    cmPlcCbTq(nullptr);
    // Entry 9 lies past the four timers, so stop and restart must refuse it before they touch the
    // array.
    CmTmrArg a = w.arg(1, 1, 9);
    cmRmvCbTq(&a);
    cmRstCbTq(&a);
    // A wheel without bins: reducing a tick to a bin number would divide by zero, so both the
    // start and the tick have to return early.
    CmTqCp zero = {0, 0, nullptr};
    a.tqCp = &zero;
    cmPlcCbTq(&a);
    cmPrcTmr(&zero, w.tq, onExpiry);
    EXPECT_EQ(w.timers[0].tmrEvnt, TMR_NONE);
}

// ---- hash lists

struct Entry {
    U32 id;
    U8 key[8];
    U16 keyLen;
    // The link lives inside the entry. The list is given its offset at init and uses it to get
    // from an entry's address to its link, so an entry must stay in place while it is inserted.
    CmHashListEnt hle;
};

class HashTest : public sstest::SsTest {
protected:
    CmHashListCp cp;
    void TearDown() override
    {
        // Also runs after tests that have already called deinit themselves, so a second deinit has
        // to be harmless.
        cmHashListDeinit(&cp);
        SsTest::TearDown();
    }
    static PTR p(Entry &e) { return reinterpret_cast<PTR>(&e); }
};

TEST_F(HashTest, InitChoosesMaskOrModulo)
{
    // 64 is a power of two, giving mask 63 and 6 bits; 60 is not, so the list falls back to modulo
    // and marks the mask as unused.
    ASSERT_EQ(cmHashListInit(&cp, 64, offsetof(Entry, hle), FALSE, CM_HASH_KEYTYPE_STR, 0, 0), ROK);
    EXPECT_EQ(cp.binBitMask, 63);
    EXPECT_EQ(cp.nmbBinBits, 6);
    cmHashListDeinit(&cp);
    ASSERT_EQ(cmHashListInit(&cp, 60, offsetof(Entry, hle), FALSE, CM_HASH_KEYTYPE_STR, 0, 0), ROK);
    EXPECT_EQ(cp.binBitMask, CM_HASH_NOBITMASK);
    cmHashListDeinit(&cp);
    // The multiplicative hash takes its index from a run of bits in the product, which works just
    // for a power of two, so 60 bins are refused at init.
    EXPECT_EQ(cmHashListInit(&cp, 60, 0, FALSE, CM_HASH_KEYTYPE_MULT24, 0, 0), RFAILED);
    // Zero bins are accepted at init; it is the insert that fails, as there is no bin to put the
    // entry in.
    EXPECT_EQ(cmHashListInit(&cp, 0, 0, FALSE, CM_HASH_KEYTYPE_STR, 0, 0), ROK);
    Entry e = {1, {1}, 1, {}};
    EXPECT_EQ(cmHashListInsert(&cp, p(e), e.key, 1), RFAILED);
    EXPECT_EQ(cmHashListDeinit(&cp), ROK);
    EXPECT_EQ(cp.region, 255);
    EXPECT_EQ(cp.hashFunc, nullptr);
}

TEST_F(HashTest, InitFailsWithoutMemory)
{
    // With no runtime operations set, the bins cannot be allocated. The operations are put back
    // before the test ends because the teardown still runs after it.
    SSetRtOps(nullptr);
    EXPECT_EQ(cmHashListInit(&cp, 8, 0, FALSE, CM_HASH_KEYTYPE_STR, 0, 0), RFAILED);
    SSetRtOps(&ops);
}

TEST_F(HashTest, DuplicateRefusedWith12)
{
    ASSERT_EQ(cmHashListInit(&cp, 16, offsetof(Entry, hle), FALSE, CM_HASH_KEYTYPE_ANY, 0, 0), ROK);
    Entry a = {1, {'a', 'b'}, 2, {}}, b = {2, {'a', 'b'}, 2, {}};
    EXPECT_EQ(cmHashListInsert(&cp, p(a), a.key, 2), ROK);
    EXPECT_EQ(cmHashListInsert(&cp, p(b), b.key, 2), ROKDUP);
    // An empty key and a null entry are errors, unlike the duplicate above, which has its own
    // return code. None of the three refused inserts may raise the entry count.
    EXPECT_EQ(cmHashListInsert(&cp, p(b), b.key, 0), RFAILED);
    EXPECT_EQ(cmHashListInsert(&cp, 0, b.key, 2), RFAILED);
    U16 n;
    cmHashListQuery(&cp, CM_HASH_QUERYTYPE_ENTRIES, &n);
    EXPECT_EQ(n, 1);
    PTR found = 0;
    EXPECT_EQ(cmHashListFind(&cp, b.key, 2, 0, &found), ROK);
    EXPECT_EQ(found, p(a));
    U8 other[2] = {'a', 'c'};
    EXPECT_EQ(cmHashListFind(&cp, other, 2, 0, &found), RFAILED);
    EXPECT_EQ(cmHashListFind(&cp, other, 1, 0, &found), RFAILED); // length must match
}

// With duplicates allowed, the fourth argument of find picks the nth entry with that key, in
// insertion order. Sequence numbers are positions and not fixed names: once e[1] is deleted, e[2]
// answers to 1.
TEST_F(HashTest, DuplicatesFoundBySequence)
{
    ASSERT_EQ(cmHashListInit(&cp, 4, offsetof(Entry, hle), TRUE, CM_HASH_KEYTYPE_DEF, 0, 0), ROK);
    Entry e[3] = {{1, {9}, 1, {}}, {2, {9}, 1, {}}, {3, {9}, 1, {}}};
    for (Entry &x : e)
        ASSERT_EQ(cmHashListInsert(&cp, p(x), x.key, 1), ROK);
    for (U16 s = 0; s < 3; s++) {
        PTR f = 0;
        EXPECT_EQ(cmHashListFind(&cp, e[0].key, 1, s, &f), ROK);
        EXPECT_EQ(f, p(e[s]));
    }
    PTR f;
    EXPECT_EQ(cmHashListFind(&cp, e[0].key, 1, 3, &f), RFAILED);
    cmHashListDelete(&cp, p(e[1]));
    EXPECT_EQ(cmHashListFind(&cp, e[0].key, 1, 1, &f), ROK);
    EXPECT_EQ(f, p(e[2]));
    U16 n;
    cmHashListQuery(&cp, CM_HASH_QUERYTYPE_ENTRIES, &n);
    EXPECT_EQ(n, 2);
    cmHashListDelete(&cp, p(e[1])); // no longer linked: nothing happens
    cmHashListQuery(&cp, CM_HASH_QUERYTYPE_ENTRIES, &n);
    EXPECT_EQ(n, 2);
}

// The walk goes by bin number and, within a bin, by insertion order. Bins 1, 3 and 5 hold ids 1,
// then 3, then 0 and 2. A previous entry of 0 starts the walk, and each result is passed back in
// to get the next.
TEST_F(HashTest, GetNextWalksBinsInOrder)
{
    ASSERT_EQ(cmHashListInit(&cp, 8, offsetof(Entry, hle), FALSE, CM_HASH_KEYTYPE_DIRIDX, 0, 0), ROK);
    // direct index keys: bins 5, 1, 5, 3
    Entry e[4] = {{0, {0, 5}, 2, {}}, {1, {0, 1}, 2, {}}, {2, {0, 5}, 2, {}}, {3, {0, 3}, 2, {}}};
    e[2].key[0] = 0;
    e[2].key[1] = 5;
    // Entries 0 and 2 both have key {0, 5}. The list was set up to refuse duplicates, so without
    // this the third insert would return ROKDUP.
    cp.dupFlg = TRUE;
    for (Entry &x : e)
        ASSERT_EQ(cmHashListInsert(&cp, p(x), x.key, 2), ROK);
    std::vector<U32> ids;
    PTR prev = 0, cur;
    while (cmHashListGetNext(&cp, prev, &cur) == ROK) {
        ids.push_back(reinterpret_cast<Entry *>(cur)->id);
        prev = cur;
    }
    EXPECT_EQ(ids, (std::vector<U32>{1, 3, 0, 2}));
    EXPECT_EQ(cmHashListGetNext(&cp, prev, &cur), ROKDNA);
    // The two octets are read as the index 8, while the 8 bins run from 0 to 7. A direct index is
    // refused and not reduced modulo the bins.
    U8 big[2] = {0, 8};
    Entry out = {9, {0, 8}, 2, {}};
    EXPECT_EQ(cmHashListInsert(&cp, p(out), big, 2), RFAILED); // index past the bins
}

// The init values differ from one another so that a mixed-up query type shows: 32 bins, link
// offset 12, duplicates on. The offset is never followed, as nothing is inserted.
TEST_F(HashTest, QueryAnswersEachType)
{
    ASSERT_EQ(cmHashListInit(&cp, 32, 12, TRUE, CM_HASH_KEYTYPE_BCD8, 0, 0), ROK);
    struct Row {
        U8 type;
        U16 want;
    } rows[] = {{1, 32}, {2, 8}, {3, 0}, {4, 12}, {5, 1}, {6, CM_HASH_KEYTYPE_BCD8}};
    for (const Row &r : rows) {
        U16 v = 0;
        EXPECT_EQ(cmHashListQuery(&cp, r.type, &v), ROK);
        EXPECT_EQ(v, r.want) << int(r.type);
    }
    U16 v;
    EXPECT_EQ(cmHashListQuery(&cp, 7, &v), RFAILED);
    EXPECT_EQ(cmHashListQuery(&cp, 1, nullptr), RFAILED);
}

// Each hash function against values worked out from its definition.
struct HashCase {
    const char *name;
    U16 keyType;
    U16 bins;
    std::vector<U8> key;
    S16 result;
    // Compared just when result is ROK; the 0 in the refused rows is filler.
    U16 idx;
};

// Calls the function that init selected for the key type directly, without inserting entries. The
// last row ties in with the lookup2 table below: "abc" hashed with start value 0x12345678 gives
// 0x4648dcca, and its low 10 bits are index 202.
TEST_F(HashTest, HashFunctionVectors)
{
    const HashCase cases[] = {
        // 0x00000001 * 0x9E377A = 0x009E377A; 8 bins take bits 21..23 = 4
        {"mult24", 1, 8, {0, 0, 0, 1}, ROK, 4},
        // 0x00000003 * 0x9E377A = 0x01DAA66E; bits 20..23 of 16 bins = 0xD
        {"mult24 16", 1, 16, {0, 0, 0, 3}, ROK, 0xD},
        {"mult24 short", 1, 8, {0, 1}, RFAILED, 0},
        {"diridx", 2, 16, {0, 9}, ROK, 9},
        {"diridx past bins", 2, 16, {0, 16}, RFAILED, 0},
        // "ab": 97 * 31 + 98 = 3105; mod 60 = 45
        {"string mod", 3, 60, {'a', 'b'}, ROK, 45},
        {"string mask", 3, 64, {'a', 'b'}, ROK, 3105 & 63},
        {"u32mod", 4, 60, {0, 0, 1, 0}, ROK, 256 % 60},
        {"u32mod short", 4, 60, {1, 0, 0}, RFAILED, 0},
        {"conid 1", 5, 10, {37}, ROK, 7},
        {"conid 2", 5, 1000, {1, 2}, ROK, 258},
        {"conid 4", 5, 1000, {0, 1, 0, 0}, ROK, 65536 % 1000},
        {"conid 3", 5, 1000, {0, 1, 0}, RFAILED, 0},
        // 0x01020304 + 0x05060708 = 0x0608 0A0C
        {"bcd8", 6, 256, {1, 2, 3, 4, 5, 6, 7, 8}, ROK, 0x0C},
        {"bcd8 short", 6, 256, {1, 2, 3, 4}, RFAILED, 0},
        {"default", 0, 7, {1, 2, 3, 250}, ROK, 256 % 7},
        {"any", 7, 1024, {'a', 'b', 'c'}, ROK, 0x4648dcca & 1023},
    };
    for (const HashCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(cmHashListInit(&cp, c.bins, 0, FALSE, c.keyType, 0, 0), ROK);
        std::vector<U8> k = c.key;
        // No bin count here reaches 0xFFFF, so a function that returns ROK without writing an
        // index fails the comparison.
        U16 idx = 0xFFFF;
        EXPECT_EQ(cp.hashFunc(&cp, k.data(), static_cast<U16>(k.size()), &idx), c.result);
        if (c.result == ROK) {
            EXPECT_EQ(idx, c.idx);
        }
        cmHashListDeinit(&cp);
    }
}

// lookup2 against values worked out from its published definition (a and b start at the golden
// ratio, words least significant octet first, the 96-bit mix, the length added into c).
TEST(Lookup2, ReferenceValues)
{
    // The lengths are picked around lookup2's 12-octet blocks: 12 is one block with an empty tail,
    // 23 is one block with the longest tail of 11, and the 30 characters of the sentence are two
    // blocks and a tail of 6.
    std::vector<U8> ramp12, ramp23, down40;
    for (int i = 0; i < 12; i++)
        ramp12.push_back(static_cast<U8>(i));
    for (int i = 0; i < 23; i++)
        ramp23.push_back(static_cast<U8>(i));
    for (int i = 255; i > 215; i--)
        down40.push_back(static_cast<U8>(i));
    const std::string four = "Four score and seven years ago";
    std::vector<U8> fourv(four.begin(), four.end());
    struct Row {
        std::vector<U8> key;
        U32 init;
        U32 want;
    } rows[] = {
        {{}, 0, 0xbd49d10d},          {{}, 0x12345678, 0x3df641a9},
        {{'a'}, 0x12345678, 0xdf462a3e}, {{'a', 'b', 'c'}, 0x12345678, 0x4648dcca},
        {fourv, 0, 0x50f2424b},       {fourv, 1, 0x89deae7e},
        {fourv, 0x12345678, 0x6747fd70}, {ramp12, 0x12345678, 0xefe02a06},
        {ramp23, 0x12345678, 0x66db9d7f},
    };
    for (const Row &r : rows)
        EXPECT_EQ(cmHashLookup2(r.key.data(), static_cast<U32>(r.key.size()), r.init), r.want);
    EXPECT_NE(cmHashLookup2(down40.data(), 40, 0x12345678), 0u);
}

// ---- linked lists

TEST(LList, CursorOperations)
{
    CmLListCp l;
    cmLListInit(&l);
    CmLList n[5];
    for (int i = 0; i < 5; i++)
        n[i].node = static_cast<PTR>(i);
    // Follows the next links from first, so it also shows that the links agree with the order
    // expected, apart from what count says.
    auto order = [&]() {
        std::vector<PTR> v;
        for (CmLList *x = l.first; x != nullptr; x = x->next)
            v.push_back(x->node);
        return v;
    };
    cmLListInsCrnt(&l, &n[2]); // empty list: first, last, crnt
    EXPECT_EQ(l.first, &n[2]);
    EXPECT_EQ(l.last, &n[2]);
    cmLListInsCrnt(&l, &n[0]); // before crnt, becomes first
    EXPECT_EQ(l.first, &n[0]);
    EXPECT_EQ(l.crnt, &n[0]);
    cmLListInsAfterCrnt(&l, &n[1]);
    cmLListAdd2Tail(&l, &n[4]);
    EXPECT_EQ(l.crnt, &n[4]);
    cmLListInsCrnt(&l, &n[3]);
    EXPECT_EQ(order(), (std::vector<PTR>{0, 1, 2, 3, 4}));
    EXPECT_EQ(l.count, 5u);
    EXPECT_EQ(cmLListDelFrm(&l, &n[4]), &n[4]);
    EXPECT_EQ(l.last, &n[3]);
    // Removing a node clears the cursor, and the node's own next link is cleared too. Code that
    // deletes while walking by crnt has to save its place first.
    EXPECT_EQ(l.crnt, nullptr);
    EXPECT_EQ(n[4].next, nullptr);
    EXPECT_EQ(cmLListDelFrm(&l, &n[0]), &n[0]);
    EXPECT_EQ(l.first, &n[1]);
    EXPECT_EQ(cmLListDelFrm(&l, &n[0]), nullptr); // not on the list any more
    cmLListInsCrnt(&l, &n[0]);                   // cursor cleared: goes to the tail
    EXPECT_EQ(order(), (std::vector<PTR>{1, 2, 3, 0}));
    // Takes each node from the front in turn; the last removal must reset both ends, not just
    // first.
    for (CmLList *x : {&n[1], &n[2], &n[3], &n[0]})
        EXPECT_EQ(cmLListDelFrm(&l, x), x);
    EXPECT_EQ(l.first, nullptr);
    EXPECT_EQ(l.last, nullptr);
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(cmLListDelFrm(&l, &n[0]), nullptr);
    EXPECT_EQ(cmLListDelFrm(nullptr, &n[0]), nullptr);
    cmLListAdd2Tail(nullptr, &n[0]);
}

// ---- helpers

TEST(CmUtil, InetText)
{
    struct Row {
        const char *text;
        U32 addr;
    } rows[] = {{"10.1.2.3", 0x0A010203}, {"10.1.2", 0}, {"255.255.255.255", 0xFFFFFFFF},
                {"1.2.3.x", 0},            {"", 0},     {"0.0.0.0", 0}};
    for (const Row &r : rows)
        EXPECT_EQ(cmInetAtoN(r.text), r.addr) << r.text;
    // The parts are added up as they come: 0x01020300 + 256 = 0x01020400, so the excess carries
    // into the third octet.
    EXPECT_EQ(cmInetAtoN("1.2.3.256"), 0x01020400u); // no range checks
    char buf[16];
    cmInetNtoA(0x0A010203, buf);
    EXPECT_STREQ(buf, "10.1.2.3");
    cmInetNtoA(0xFFFF0064, buf);
    EXPECT_STREQ(buf, "255.255.0.100");
}

TEST(CmUtil, StringsAndMemory)
{
    // The strings differ just in their third octet, so comparing two octets gives 0 while
    // comparing three does not.
    const U8 a[] = "abc", b[] = "abd";
    EXPECT_EQ(cmStrlen(a), 3);
    EXPECT_LT(cmStrcmp(a, b), 0);
    EXPECT_EQ(cmStrncmp(a, b, 2), 0);
    EXPECT_GT(cmMemcmp(b, a, 3), 0);
    U8 m[4];
    cmMemset(m, 7, 4);
    EXPECT_EQ(m[3], 7);
    cmMemcpy(m, a, 3);
    EXPECT_EQ(m[2], 'c');
}

} // namespace
