// DNS resolver: the queries it builds, octet for octet, and the responses it decodes.
#include "ss7/cm_dns.h"

#include "ss_testrt.h"

#include <cstring>
#include <set>
#include <string>

using sstest::content;
using Bytes = std::vector<U8>;

namespace {

// ---- messages written out

struct W {
    // Octets in wire order. The helpers return *this, so a chain such as W().u16(1).b reads left
    // to right, and b is copied out before the temporary W dies at the end of the expression.
    Bytes b;
    // Keeps the low eight bits only, which lets u16 and u32 pass shifted values without masking:
    // u16(0x8180) appends 0x81, then 0x80.
    W &u8(U32 v)
    {
        b.push_back(static_cast<U8>(v));
        return *this;
    }
    W &u16(U32 v) { return u8(v >> 8).u8(v); }
    W &u32(U32 v) { return u16(v >> 16).u16(v); }
    // Puts the length octet before the characters. The size is not checked, and from 64 up the
    // length octet would run into the two bits that mark a pointer, so callers stay at 63 or less.
    W &label(const std::string &s)
    {
        u8(static_cast<U32>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    W &name(const std::string &dotted) // labels and the zero octet
    {
        size_t i = 0;
        // After the last label j is the size, so i ends one past it and the loop stops.
        // "abcd.efghijk" gives 4 abcd 7 efghijk 0, 14 octets, and an empty string gives just the
        // zero octet.
        while (i < dotted.size()) {
            size_t j = dotted.find('.', i);
            if (j == std::string::npos)
                j = dotted.size();
            label(dotted.substr(i, j - i));
            i = j + 1;
        }
        return u8(0);
    }
    // The two top bits mark a compression pointer and the other 14 hold an offset from the start
    // of the message. ptr(12) gives 0xC0 0x0C, the first octet after the header.
    W &ptr(U32 off) { return u16(0xC000 | off); }
    // Six 16-bit words make 12 octets, so the first question starts at offset 12. The offsets that
    // tests pass to ptr depend on this.
    W &hdr(U32 id, U32 flags, U32 qd, U32 an, U32 ns = 0, U32 ar = 0)
    {
        return u16(id).u16(flags).u16(qd).u16(an).u16(ns).u16(ar);
    }
    // Appends 16 octets: 2 for the name, 2 type, 2 class, 4 TTL, 2 data length and 4 address. A
    // test passes another cls to get a record that must be refused.
    W &a(U32 addr, U32 ttl = 300, U32 cls = 1) // an A record named by a pointer to the question
    {
        return ptr(12).u16(1).u16(cls).u32(ttl).u16(4).u32(addr);
    }
    W &raw(const Bytes &x)
    {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
};

// The one server the resolver is set up with. tx checks that queries go to this address, and
// respond uses it and kSrvPort as the source unless a test passes something else.
const U32 kSrvAddr = 0x7F000035;
const U16 kSrvPort = 5353;

// What rx was called with. The response is held by value, so a test can inspect it after the
// callback has returned.
struct Received {
    PTR usr;
    CmDnsResponse rsp;
};

class DnsTest : public sstest::SsTest {
protected:
    CmDnsCb cb = {};
    CmTptAddr srv = {};
    Mem mem = {0, 0, 0};
    CmDnsDbgInfo dbg = {};
    EntityId ent = {22, 1, 0, 0};

    // tx and rx are plain function pointers without access to the fixture, so what they record
    // lives in function-local statics. These outlive a single test, and SetUp has to clear them.
    static std::vector<Bytes> &sent()
    {
        static std::vector<Bytes> v;
        return v;
    }
    static std::vector<Received> &received()
    {
        static std::vector<Received> v;
        return v;
    }
    // Returns a reference so that a test can assign the result the next sends will give.
    static S16 &txResult()
    {
        static S16 r = ROK;
        return r;
    }
    // Copies the octets out before it frees the message. It frees on a failing result too, so the
    // resolver must not touch or free the message after the call, whatever comes back.
    static S16 tx(PTR, CmTptAddr *dst, Buffer *m)
    {
        EXPECT_EQ(dst->u.ipv4TptAddr.address, kSrvAddr);
        sent().push_back(content(m));
        SPutMsg(m);
        return txResult();
    }
    static S16 rx(PTR usr, CmDnsResponse *r)
    {
        received().push_back({usr, *r});
        return ROK;
    }

    // Leaves the resolver uninitialised, because tests choose their own number of ids and some
    // test the initialisation itself.
    void SetUp() override
    {
        SsTest::SetUp();
        sent().clear();
        received().clear();
        txResult() = ROK;
        srv.type = CM_TPTADDR_IPV4;
        srv.u.ipv4TptAddr.address = kSrvAddr;
        srv.u.ipv4TptAddr.port = kSrvPort;
    }
    // Also runs after tests that never initialised cb or have already released it, so
    // de-initialising an idle control block has to be harmless.
    void TearDown() override
    {
        cmDnsDeInitDnsCb(&cb);
        SsTest::TearDown();
    }
    // ids is the number of requests that can be outstanding together; they are numbered from 0, so
    // init(3) gives 0, 1 and 2. A failed ASSERT here leaves only this helper, and the test itself
    // carries on.
    void init(U16 ids = 4)
    {
        ASSERT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, ids), ROK);
    }

    static CmDnsQueryInfo query(const std::string &name, U16 type = CM_DNS_TYPE_A, U8 svc = 0,
                                U8 proto = 0)
    {
        CmDnsQueryInfo q = {};
        q.qNameLen = static_cast<U8>(name.size());
        // Copies at most 64 octets, while qNameLen keeps the size of the name as given, so an
        // overlong name cannot overrun the copy made here.
        memcpy(q.qName, name.data(), name.size() < 64 ? name.size() : 64);
        q.qType = type;
        q.qclass = CM_DNS_CLASS_IN;
        q.service = svc;
        q.protocol = proto;
        return q;
    }

    // sends a query and answers the wire id it went out with
    U16 ask(const std::string &name, U16 *reqId, U16 type = CM_DNS_TYPE_A, PTR usr = 0x1234)
    {
        // Service 5 and protocol 5 are the pair that an SRV query spells as _sip and _sctp.
        CmDnsQueryInfo q = query(name, type, 5, 5);
        EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, usr, reqId, &mem), ROK);
        // EXPECT does not stop the function, so the empty case must return before back() is called
        // on an empty vector.
        EXPECT_FALSE(sent().empty());
        if (sent().empty())
            return 0;
        // The wire id is the first two octets, high one first: 0x12 0x34 gives 0x1234. It differs
        // from *reqId, the small id that the user aborts with.
        return static_cast<U16>((sent().back()[0] << 8) | sent().back()[1]);
    }

    // Builds a datagram from the octets and hands it to the resolver as if it had come from port
    // and addr. Tests pass these two only when the source has to be wrong.
    S16 respond(const Bytes &b, U16 port = kSrvPort, U32 addr = kSrvAddr)
    {
        CmTptAddr from = {};
        from.type = CM_TPTADDR_IPV4;
        from.u.ipv4TptAddr.address = addr;
        from.u.ipv4TptAddr.port = port;
        Buffer *m = make(b, 0);
        S16 r = cmDnsPrcDnsRsp(&cb, &from, m);
        SPutMsg(m); // the caller keeps the datagram
        return r;
    }

    // An empty string when nothing was logged, since back() on an empty vector is undefined.
    std::string lastLog() const { return rec.logged.empty() ? "" : rec.logged.back().desc; }
};

// The names come with a length, so the string is built from n octets and does not look for a
// terminator.
std::string text(const U8 *s, U8 n) { return std::string(reinterpret_cast<const char *>(s), n); }

// ---- set-up

TEST_F(DnsTest, InitRefusesMissingArgumentsAndAnswersRokdnaTheSecondTime)
{
    const char *inval = "cmDnsInitDnsCb(): Invalid Parameters passed\n";
    // Each call spoils one argument and leaves the others good, so the refusal can only come from
    // that one. The last two try id counts of 0 and 0xFFFF.
    EXPECT_EQ(cmDnsInitDnsCb(nullptr, &dbg, &srv, tx, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(lastLog(), inval);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, nullptr, &srv, tx, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, nullptr, tx, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, nullptr, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, nullptr, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, nullptr, 22, &ent, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, nullptr, 4), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, 0), RFAILED);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, 0xFFFF), RFAILED);
    // Nine refused calls, one log entry for each.
    EXPECT_EQ(rec.logged.size(), 9u);
    EXPECT_EQ(cb.state, CM_DNS_STATE_UNINIT);

    init(3);
    EXPECT_EQ(cb.state, CM_DNS_STATE_INIT);
    EXPECT_EQ(cb.nxtRequestId, 0);
    EXPECT_EQ(rec.sbufs, 2); // the list pointer and the list
    // A second call on a live control block must not allocate again: the single de-init below
    // brings the buffer count back to 0.
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, 3), ROKDNA);
    cmDnsDeInitDnsCb(&cb);
    EXPECT_EQ(cb.state, CM_DNS_STATE_UNINIT);
    EXPECT_EQ(rec.sbufs, 0);
    cmDnsDeInitDnsCb(nullptr);
    EXPECT_EQ(lastLog(), "cmDnsDeInitDnsCb(): Invalid Parameters passed\n");
}

S16 noSBuf(Region, Pool, Data **, Size) { return RFAILED; }
int gSBufsLeft;
S16 someSBuf(Region r, Pool p, Data **d, Size s)
{
    // The test is made before the decrement: with gSBufsLeft at 1 the first call succeeds and the
    // second fails. Successful calls go through recGetSBuf so that rec.sbufs still counts them.
    if (gSBufsLeft-- <= 0)
        return RFAILED;
    return sstest::recGetSBuf(r, p, d, s);
}

TEST_F(DnsTest, InitGivesBackWhatItTookWhenMemoryRunsOut)
{
    // A copy of the working table with only the allocator replaced. The copy is changed again
    // below without another SSetRtOps, so the test relies on the runtime reading the table through
    // the pointer it was given.
    SsRtOps o = ops;
    o.getSBuf = noSBuf;
    SSetRtOps(&o);
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsInitDnsCb(): RequestIdLst Pointer Memory Alloc Failed \n");
    // One allocation is allowed, so the list pointer is obtained and the list itself fails. The
    // first block must then be given back, which the count of 0 below confirms.
    gSBufsLeft = 1;
    o.getSBuf = someSBuf;
    EXPECT_EQ(cmDnsInitDnsCb(&cb, &dbg, &srv, tx, rx, &mem, 22, &ent, 4), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsInitDnsCb(): RequestIdLst Memory Alloc Failed \n");
    EXPECT_EQ(rec.sbufs, 0);
    EXPECT_EQ(cb.state, CM_DNS_STATE_UNINIT);
    // o is a local, so the runtime must be pointed back at ops before the function returns and the
    // fixture releases the resolver.
    SSetRtOps(&ops);
}

// ---- queries

TEST_F(DnsTest, AQueryOfTwoLabels)
{
    init();
    U16 id;
    CmDnsQueryInfo q = query("abcd.efghijk");
    ASSERT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), ROK);
    // The first free slot is 0. This is the user's id and says nothing about the id in the
    // message.
    EXPECT_EQ(id, 0);
    ASSERT_EQ(sent().size(), 1u);
    const Bytes &s = sent()[0];
    ASSERT_GE(s.size(), 2u);
    // The first two octets are copied from the message itself because the wire id cannot be
    // foretold. The rest is fixed: flags 0x0100 ask for recursion, one question follows, and the
    // whole is 12 + 14 + 4 = 30 octets.
    Bytes want = W().u8(s[0]).u8(s[1]).u16(0x0100).u16(1).u16(0).u16(0).u16(0)
                     .u8(4).raw({'a', 'b', 'c', 'd'}).u8(7).raw({'e', 'f', 'g', 'h', 'i', 'j', 'k'})
                     .u8(0).u16(1).u16(1).b;
    EXPECT_EQ(s, want);
}

TEST_F(DnsTest, SrvQueryStartsWithServiceAndProtocolLabels)
{
    init();
    // The numbers on the left choose the two labels that the resolver must put before the name, so
    // the caller passes only "example.org".
    struct Row {
        U8 svc, proto;
        std::string first, second;
    } rows[] = {{5, 5, "_sip", "_sctp"}, {0, 1, "_http", "_tcp"}, {4, 4, "_h2250-annex-g", "_tcp"},
                {8, 0, "_pres", "_ip"}};
    for (const Row &r : rows) {
        sent().clear();
        U16 id;
        CmDnsQueryInfo q = query("example.org", CM_DNS_TYPE_SRV, r.svc, r.proto);
        ASSERT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), ROK);
        ASSERT_EQ(sent().size(), 1u);
        Bytes want = W().u8(sent()[0][0]).u8(sent()[0][1]).u16(0x0100).u16(1).u16(0).u16(0).u16(0)
                         .label(r.first).label(r.second).name("example.org").u16(33).u16(1).b;
        EXPECT_EQ(sent()[0], want) << r.first;
        // Frees the slot, so the number of rows is not tied to the four ids that init() provides.
        cmDnsAbortRslvReq(&cb, id);
    }
}

TEST_F(DnsTest, BadQuestionsAreRefusedAndTakeNoId)
{
    init();
    // Each row breaks one rule. The long label has 64 octets where 63 is the limit, and the last
    // row claims a length of 65 for a short name, so the length alone must cause the refusal.
    struct Row {
        const char *why;
        CmDnsQueryInfo q;
    } rows[] = {
        {"type", query("a.b", 2)},
        {"class", [] { CmDnsQueryInfo q = query("a.b"); q.qclass = 3; return q; }()},
        {"service", query("a.b", CM_DNS_TYPE_SRV, 9, 0)},
        {"protocol", query("a.b", CM_DNS_TYPE_SRV, 0, 6)},
        {"empty label", query("a..b")},
        {"leading dot", query(".a")},
        {"long label", query(std::string(64, 'x'))},
        {"name too long", [] { CmDnsQueryInfo q = query("a.b"); q.qNameLen = 65; return q; }()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        rec.logged.clear();
        // A value that is neither a fresh id nor the "none" marker, which shows that a refused
        // call overwrites it.
        U16 id = 7;
        CmDnsQueryInfo q = r.q;
        EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), RFAILED);
        EXPECT_EQ(rec.logged.size(), 1u);
        EXPECT_EQ(id, CM_DNS_REQID_NONE);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(cb.nxtRequestId, 0);
    }
    // a trailing dot is the root, not an empty label
    U16 id;
    CmDnsQueryInfo q = query("a.b.");
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), ROK);
    ASSERT_EQ(sent().size(), 1u);
    // Skips the 12 header octets, which hold the varying wire id. The name must come out as 1 a 1
    // b 0, the same as without the trailing dot.
    EXPECT_EQ(Bytes(sent()[0].begin() + 12, sent()[0].end()), W().name("a.b").u16(1).u16(1).b);

    // An empty name is refused as a bad parameter. The calls after it each pass one null pointer
    // with the good q, so the null is the only reason to refuse.
    CmDnsQueryInfo empty = query("");
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &empty, 1, &id, &mem), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsGenRslvReq(): Invalid Parameters passed\n");
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, nullptr, &mem), RFAILED);
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, nullptr), RFAILED);
    EXPECT_EQ(cmDnsGenRslvReq(nullptr, 0, &q, 1, &id, &mem), RFAILED);
}

TEST_F(DnsTest, ThreeIdsRefuseAFourthUntilOneIsAborted)
{
    init(3);
    U16 ids[3];
    for (U16 &id : ids)
        ask("a.example", &id);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 2);
    rec.logged.clear();
    U16 id4 = 0;
    CmDnsQueryInfo q = query("a.example");
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id4, &mem), RFAILED);
    EXPECT_TRUE(rec.logged.empty()); // no free id is not an error worth a log entry
    EXPECT_EQ(sent().size(), 3u);
    // Frees the middle slot while 0 and 2 stay taken, so the next request has to find slot 1 and
    // not merely count on from the last id.
    cmDnsAbortRslvReq(&cb, 1);
    cmDnsAbortRslvReq(&cb, 1);   // not outstanding: ignored
    cmDnsAbortRslvReq(&cb, 300); // out of range: ignored
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id4, &mem), ROK);
    EXPECT_EQ(id4, 1);
    cmDnsAbortRslvReq(nullptr, 0);
    EXPECT_EQ(lastLog(), "cmDnsAbortRslvReq(): Invalid dnsCb pointer\n");
    CmDnsCb idle = {};
    cmDnsAbortRslvReq(&idle, 0);
    EXPECT_EQ(lastLog(), "cmDnsAbortRslvReq(): Invalid dnsCb state\n");
}

TEST_F(DnsTest, WireIdsAreNotPredictable)
{
    init(4);
    std::vector<U16> wire;
    // Aborting after each query keeps one slot in use, so any change in the wire id comes from how
    // it is generated and not from the request id.
    for (int i = 0; i < 400; i++) {
        U16 id;
        wire.push_back(ask("a.example", &id));
        EXPECT_EQ(id, 0); // the user's id is the freed slot again ...
        cmDnsAbortRslvReq(&cb, id);
    }
    // ... but the wire id is not: nearly all differ, and they do not count up
    std::set<U16> distinct(wire.begin(), wire.end());
    // 400 random 16-bit values hold about one repeated pair on average (79800 pairs over 65536
    // values), so a limit of 390 leaves room for chance.
    EXPECT_GT(distinct.size(), 390u);
    int steps = 0;
    // The cast to U16 lets a step from 0xFFFF to 0 count as 1, so a counter would be noticed
    // across the wrap as well.
    for (size_t i = 1; i < wire.size(); i++)
        steps += (U16(wire[i] - wire[i - 1]) == 1);
    EXPECT_LT(steps, 5);
    // another resolver (another key) gives other ids
    CmDnsCb other = {};
    ASSERT_EQ(cmDnsInitDnsCb(&other, &dbg, &srv, tx, rx, &mem, 22, &ent, 4), ROK);
    sent().clear();
    int same = 0;
    for (int i = 0; i < 50; i++) {
        U16 id;
        CmDnsQueryInfo q = query("a.example");
        ASSERT_EQ(cmDnsGenRslvReq(&other, 0, &q, 1, &id, &mem), ROK);
        // Compares the ids at the same position in both sequences. Two resolvers with the same key
        // and the same counting would agree at every position.
        same += (U16((sent().back()[0] << 8) | sent().back()[1]) == wire[i]);
        cmDnsAbortRslvReq(&other, id);
    }
    EXPECT_LT(same, 3);
    // TearDown releases only cb, so this second resolver must return its list here.
    cmDnsDeInitDnsCb(&other);
}

U32 gRand = 1;
// A repeatable generator: from the seed 1 the first value is 1103515245 + 12345 = 1103527590.
// Unsigned arithmetic wraps without error, and the state carries over from call to call.
U32 lcg(PTR) { return gRand = gRand * 1103515245u + 12345u; }

TEST_F(DnsTest, OutstandingRequestsNeverShareAWireIdAndARandomSourceIsMixedIn)
{
    init(64);
    ASSERT_EQ(cmDnsSetRandFunc(&cb, lcg, 0), ROK);
    std::set<U16> wire;
    // Nothing is aborted, so all 64 requests are outstanding together. Purely random ids would
    // collide in about 3 of 100 runs (2016 pairs over 65536 values), so the resolver has to check
    // for ids already in use.
    for (int i = 0; i < 64; i++) {
        U16 id;
        wire.insert(ask("b.example", &id));
    }
    EXPECT_EQ(wire.size(), 64u);
    // The random source can only be set after initialisation; a zeroed control block is refused.
    CmDnsCb idle = {};
    EXPECT_EQ(cmDnsSetRandFunc(&idle, lcg, 0), RFAILED);
}

TEST_F(DnsTest, AFailedSendIsAFailureAndTakesNoId)
{
    init(2);
    txResult() = RFAILED;
    U16 id = 0;
    CmDnsQueryInfo q = query("a.example");
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), RFAILED);
    // The slot was needed to build the query, yet the caller must not see an id it could later
    // abort.
    EXPECT_EQ(id, CM_DNS_REQID_NONE);
    EXPECT_EQ(lastLog(), "cmDnsGenRslvReq(): Failed to Send Query \n");
    EXPECT_EQ(sent().size(), 1u); // the send function had it, and freed it
    EXPECT_EQ(cb.nxtRequestId, 0);
    // an answer to the unsent query is not taken
    Bytes wireId = {sent()[0][0], sent()[0][1]};
    // A bare header with the right id from the right server. It must fail on the id, which shows
    // that the failed send has also withdrawn the wire id.
    EXPECT_EQ(respond(W().hdr(U32(wireId[0] << 8 | wireId[1]), 0x8180, 0, 0).b), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsPrcDnsRsp(): Invalid Request ID \n");
    txResult() = ROK;
    EXPECT_EQ(cmDnsGenRslvReq(&cb, 0, &q, 1, &id, &mem), ROK);
    EXPECT_EQ(id, 0);
}

// ---- responses

TEST_F(DnsTest, AResponseWithCompressedNamesAndTwoAnswers)
{
    init();
    U16 id;
    // 0xBEEF is the user's own value; it has to come back unchanged with the response.
    U16 wire = ask("abcd.efghijk", &id, CM_DNS_TYPE_A, 0xBEEF);
    // RD and RA set, one authority and one additional record that are not decoded
    Bytes rsp = W().hdr(wire, 0x8180, 1, 2, 1, 1).name("abcd.efghijk").u16(1).u16(1)
                    .a(0x0A000001, 60).a(0x0A000002, 0x01020304)
                    .ptr(12).u16(2).u16(1).u32(1).u16(2).ptr(17) // NS: not read
                    .b;
    // The question takes octets 12 to 29, the answers start at 30 and 46, and the NS record at 62.
    // Its pointer to 17 is 12 + 1 + 4, the label "efghijk". Flags 0x8180 are QR, RD and RA.
    ASSERT_EQ(respond(rsp), ROK);
    ASSERT_EQ(received().size(), 1u);
    const Received &r = received()[0];
    EXPECT_EQ(r.usr, PTR(0xBEEF));
    const CmDnsCtrlMsgHdr &h = r.rsp.header;
    // The user's id, not the one on the wire: the resolver maps it back before it calls rx.
    EXPECT_EQ(h.requestId, id);
    EXPECT_EQ(h.msgType, 1);
    EXPECT_EQ(h.opCode, 0);
    EXPECT_EQ(h.isAuth, 0);
    EXPECT_EQ(h.isTrunc, 0);
    EXPECT_EQ(h.qryRecursive, 1);
    EXPECT_EQ(h.recurAvl, 1);
    EXPECT_EQ(h.responseCode, 0);
    EXPECT_EQ(h.qdCount, 1);
    EXPECT_EQ(h.anCount, 2);
    // The counts describe what was decoded and not what the message announced, so one authority
    // and one additional record are reported as 0.
    EXPECT_EQ(h.nsCount, 0);
    EXPECT_EQ(h.arCount, 0);
    EXPECT_EQ(text(r.rsp.queryInfo.qName, r.rsp.queryInfo.qNameLen), "abcd.efghijk");
    EXPECT_EQ(r.rsp.queryInfo.qType, 1);
    EXPECT_EQ(r.rsp.queryInfo.qclass, 1);
    const CmDns1035RR &a0 = r.rsp.ans[0].rsrcRcrd;
    const CmDns1035RR &a1 = r.rsp.ans[1].rsrcRcrd;
    EXPECT_EQ(text(a0.name, a0.nameLen), "abcd.efghijk");
    EXPECT_EQ(a0.type, 1);
    EXPECT_EQ(a0.qclass, 1);
    EXPECT_EQ(a0.ttl, 60u);
    EXPECT_EQ(a0.rdata, 0x0A000001u);
    EXPECT_EQ(a1.rdata, 0x0A000002u);
    // Four different octets, so a swap in the byte order would show.
    EXPECT_EQ(a1.ttl, 0x01020304u);
    EXPECT_EQ(rec.sbufs, 2); // only the list: the flat copy went back

    // the request stays outstanding: a second copy is delivered too, until it is aborted
    EXPECT_EQ(respond(rsp), ROK);
    EXPECT_EQ(received().size(), 2u);
    cmDnsAbortRslvReq(&cb, id);
    EXPECT_EQ(respond(rsp), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsPrcDnsRsp(): Invalid Request ID \n");
}

TEST_F(DnsTest, TwelveAnswersHandOverTheFirstTen)
{
    init();
    U16 id;
    U16 wire = ask("many.example", &id);
    W w;
    w.hdr(wire, 0x8180, 1, 12).name("many.example").u16(1).u16(1);
    for (U32 i = 0; i < 12; i++)
        w.a(0x0A000000 + i);
    ASSERT_EQ(respond(w.b), ROK);
    ASSERT_EQ(received().size(), 1u);
    // The count is lowered to the answers actually handed over, so a user who loops up to anCount
    // stays inside the array.
    EXPECT_EQ(received()[0].rsp.header.anCount, 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(received()[0].rsp.ans[i].rsrcRcrd.rdata, 0x0A000000u + i);
    }
}

TEST_F(DnsTest, SrvAnswersPassOverACname)
{
    init();
    U16 id;
    U16 wire = ask("example.org", &id, CM_DNS_TYPE_SRV);
    // question at 12: _sip._sctp.example.org; "example.org" starts at 12 + 5 + 6 = 23
    W w;
    // Flags 0x8580 add the authoritative bit, 0x0400, to QR, RD and RA.
    w.hdr(wire, 0x8580, 1, 3).label("_sip").label("_sctp").name("example.org").u16(33).u16(1);
    // Data length 5 is the label "sg" with its length octet, 3, and a pointer, 2.
    w.ptr(12).u16(5).u16(1).u32(30).u16(5).label("sg").ptr(23);            // CNAME sg.example.org
    // Data length 12 is 6 for priority, weight and port, 4 for the label and 2 for the pointer. In
    // the next record it is 6 + 13 = 19, as its target is written out in full.
    w.ptr(12).u16(33).u16(1).u32(600).u16(12).u16(10).u16(60).u16(2905)    // SRV 10 60 2905
        .label("sg1").ptr(23);
    w.ptr(12).u16(33).u16(1).u32(600).u16(19).u16(20).u16(40).u16(2906)    // SRV 20 40 2906
        .name("sg2.example");
    ASSERT_EQ(respond(w.b), ROK);
    ASSERT_EQ(received().size(), 1u);
    const CmDnsResponse &r = received()[0].rsp;
    EXPECT_EQ(r.header.isAuth, 1);
    // Three answers came in, but the CNAME takes no place: the SRV records fill indexes 0 and 1
    // and the count matches them.
    EXPECT_EQ(r.header.anCount, 2);
    EXPECT_EQ(r.queryInfo.service, 5);
    EXPECT_EQ(r.queryInfo.protocol, 5);
    // The two leading labels have been turned into the numbers above and cut from the question's
    // name, whereas the owner name of an answer keeps them.
    EXPECT_EQ(text(r.queryInfo.qName, r.queryInfo.qNameLen), "example.org");
    EXPECT_EQ(r.queryInfo.qType, 33);
    const CmDns2782RR &s0 = r.ans[0].srvRcrd;
    const CmDns2782RR &s1 = r.ans[1].srvRcrd;
    EXPECT_EQ(text(s0.name, s0.nameLen), "_sip._sctp.example.org");
    EXPECT_EQ(s0.ttl, 600u);
    EXPECT_EQ(s0.qclass, 1);
    EXPECT_EQ(s0.priority, 10);
    EXPECT_EQ(s0.weight, 60);
    EXPECT_EQ(s0.port, 2905);
    EXPECT_EQ(text(s0.target, s0.targetLen), "sg1.example.org");
    EXPECT_EQ(s0.service, 5);
    EXPECT_EQ(s0.protocol, 5);
    EXPECT_EQ(s1.priority, 20);
    EXPECT_EQ(s1.port, 2906);
    EXPECT_EQ(text(s1.target, s1.targetLen), "sg2.example");
}

TEST_F(DnsTest, LabelThenPointerToTwoLabelsIsFifteenOctets)
{
    init();
    U16 id;
    U16 wire = ask("abcdefg.xyz", &id);
    // the question's name (7 and 3) at 12; the answer's name: "www" and a pointer to it
    Bytes rsp = W().hdr(wire, 0x8180, 1, 1).name("abcdefg.xyz").u16(1).u16(1)
                    .label("www").ptr(12).u16(1).u16(1).u32(5).u16(4).u32(0x01020304).b;
    ASSERT_EQ(respond(rsp), ROK);
    ASSERT_EQ(received().size(), 1u);
    const CmDns1035RR &a = received()[0].rsp.ans[0].rsrcRcrd;
    // The length counts the dots but neither the length octets nor the final zero: 3 + 1 + 7 + 1 +
    // 3 = 15.
    EXPECT_EQ(a.nameLen, 15);
    EXPECT_EQ(text(a.name, a.nameLen), "www.abcdefg.xyz");
    EXPECT_EQ(a.rdata, 0x01020304u);
}

TEST_F(DnsTest, TruncationIsReportedAndACutMessageRefused)
{
    init();
    U16 id;
    U16 wire = ask("t.example", &id);
    // 43 octets: header 12, question 11 + 4, answer 16. Flags 0x8380 include the truncation bit,
    // 0x0200.
    Bytes whole = W().hdr(wire, 0x8380, 1, 1).name("t.example").u16(1).u16(1).a(0x0A0A0A0A).b;
    ASSERT_EQ(respond(whole), ROK); // TC set, everything there: handed over as it is
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].rsp.header.isTrunc, 1);
    EXPECT_EQ(received()[0].rsp.header.anCount, 1);
    // every shorter cut of it is refused at the part it cuts
    for (size_t n = 1; n < whole.size(); n++) {
        SCOPED_TRACE(n);
        received().clear();
        EXPECT_EQ(respond(Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), RFAILED);
        EXPECT_TRUE(received().empty());
        std::string want = n < 12 ? "cmDnsPrcDnsRsp(): Failed to Decode Header \n"
                           : n < 12 + 11 + 4 ? "cmDnsPrcDnsRsp(): Failed to Decode Query \n"
                                             : "cmDnsPrcDnsRsp(): Failed to Decode Answer \n";
        EXPECT_EQ(lastLog(), want);
    }
}

TEST_F(DnsTest, RefusedResponses)
{
    init();
    U16 id;
    U16 wire = ask("r.example", &id);
    // A good question of 15 octets shared by the rows, so the first answer starts at 12 + 15 = 27.
    // The "pointer loop" row relies on this: its pointer to 27 points at itself.
    W q;
    q.name("r.example").u16(1).u16(1);
    // Each row names the fault, the source and the log text expected. A wrong address gives the
    // same text as a wrong port. The overlong owner name is 63 + 1 + 1 = 65 characters.
    struct Row {
        const char *why;
        Bytes msg;
        U16 port;
        U32 addr;
        const char *log;
    } rows[] = {
        {"other port", W().hdr(wire, 0x8180, 1, 0).raw(q.b).b, 53, kSrvAddr,
         "cmDnsPrcDnsRsp(): Incorrect Port \n"},
        {"other address", W().hdr(wire, 0x8180, 1, 0).raw(q.b).b, kSrvPort, kSrvAddr + 1,
         "cmDnsPrcDnsRsp(): Incorrect Port \n"},
        {"wrong id", W().hdr(U16(wire + 1), 0x8180, 1, 0).raw(q.b).b, kSrvPort, kSrvAddr,
         "cmDnsPrcDnsRsp(): Invalid Request ID \n"},
        {"QR clear", W().hdr(wire, 0x0100, 1, 0).raw(q.b).b, kSrvPort, kSrvAddr,
         "cmDnsPrcDnsRsp(): Failed to Decode Header \n"},
        {"wrong class", W().hdr(wire, 0x8180, 1, 1).raw(q.b).a(0x01010101, 5, 3).b, kSrvPort,
         kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"A with 5 octets", W().hdr(wire, 0x8180, 1, 1).raw(q.b).ptr(12).u16(1).u16(1).u32(1)
                                .u16(5).u32(1).u8(0).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"data past the end", W().hdr(wire, 0x8180, 1, 1).raw(q.b).ptr(12).u16(1).u16(1).u32(1)
                                  .u16(40).u32(1).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"pointer loop", W().hdr(wire, 0x8180, 1, 1).raw(q.b).ptr(27).u16(1).b, kSrvPort,
         kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"pointer past the end", W().hdr(wire, 0x8180, 1, 1).raw(q.b).ptr(0x3FFF).b, kSrvPort,
         kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"label type 01", W().hdr(wire, 0x8180, 1, 1).raw(q.b).u8(0x41).b, kSrvPort, kSrvAddr,
         "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"owner name of 65", W().hdr(wire, 0x8180, 1, 1).raw(q.b).label(std::string(63, 'n'))
                                 .name("a").u16(1).u16(1).u32(1).u16(4).u32(1).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"unknown service", W().hdr(wire, 0x8180, 1, 0).label("_foo").label("_tcp").name("x")
                                .u16(33).u16(1).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Query \n"},
        {"answers without a question", W().hdr(wire, 0x8180, 0, 1).name("x").u16(1).u16(1).u32(1)
                                           .u16(4).u32(1).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
        {"answers to an MX question", W().hdr(wire, 0x8180, 1, 1).name("x").u16(15).u16(1)
                                          .a(1).b,
         kSrvPort, kSrvAddr, "cmDnsPrcDnsRsp(): Failed to Decode Answer \n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(respond(r.msg, r.port, r.addr), RFAILED);
        EXPECT_TRUE(received().empty());
        EXPECT_EQ(lastLog(), r.log);
        // Only the two blocks of the id list remain, so each refusal has returned whatever it
        // allocated while decoding.
        EXPECT_EQ(rec.sbufs, 2);
    }
    // and the request is still there for the real answer
    EXPECT_EQ(respond(W().hdr(wire, 0x8180, 1, 0).raw(q.b).b), ROK);
    EXPECT_EQ(received().size(), 1u);
    // A response without answers is still delivered, with a count of 0, so the user learns that
    // the server replied.
    EXPECT_EQ(received()[0].rsp.header.anCount, 0);

    CmTptAddr from = srv;
    EXPECT_EQ(cmDnsPrcDnsRsp(&cb, &from, nullptr), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsPrcDnsRsp(): Invalid Parameters passed\n");
    // A message with no content gets its own log text, unlike the null pointer above. The refusal
    // leaves it with the caller, so it is freed here.
    Buffer *empty = make({});
    EXPECT_EQ(cmDnsPrcDnsRsp(&cb, &from, empty), RFAILED);
    EXPECT_EQ(lastLog(), "cmDnsPrcDnsRsp(): Invalid Message Length \n");
    SPutMsg(empty);
}

TEST_F(DnsTest, ExtraQuestionsArePassedOver)
{
    init();
    U16 id;
    U16 wire = ask("q.example", &id);
    // The header announces two questions. The decoder must step over the second to find the
    // answer, while the answer is still matched with the first.
    Bytes rsp = W().hdr(wire, 0x8180, 2, 1).name("q.example").u16(1).u16(1)
                    .name("other.example").u16(1).u16(1).a(0x0B0B0B0B).b;
    ASSERT_EQ(respond(rsp), ROK);
    ASSERT_EQ(received().size(), 1u);
    EXPECT_EQ(received()[0].rsp.ans[0].rsrcRcrd.rdata, 0x0B0B0B0Bu);
}

} // namespace
