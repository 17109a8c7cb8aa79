// callmgr over a scripted mgmtbase and hlk: every export's request in golden bytes, its record
// decoded by the ISUP layer's own image reader; read-backs made by the layer's encoder; the
// transport's failure codes, board 0 in host order, late and short answers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hlk/hlk.h"
#include "hlk_double.h"
#include "mgmt/callmgr.h"
#include "si_img.h"

namespace {

using hlkdouble::Bytes;
using hlkdouble::S;
using hlkdouble::Wait;

// The image starts at octet 16, after the 12-octet prefix, the code and three zeros; its header
// takes 20 octets, which puts the record at 36.
constexpr size_t kImg = 16, kRec = 36;

// Characters that are not hex digits are skipped, so the golden strings can be spaced by field:
// "3300 1401" gives 33 00 14 01. An odd last digit is dropped without an error.
Bytes Hex(const std::string &h)
{
    Bytes b;
    std::string digits;
    for (char c : h)
        if (isxdigit((unsigned char)c))
            digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back((uint8_t)std::stoul(digits.substr(i, 2), nullptr, 16));
    return b;
}

// A request of board 1 from host channel 51 as it must go out: the prefix, the header, the
// record's first bytes, zeros after.
Bytes Golden(uint8_t code, const std::string &header, const std::string &record)
{
    // Channel 51 is 33 00 and board 1's channel 20 is 14 01. The length 60 01 has its low octet
    // first, 0x0160 = 352, while the end index 01 54 has its high octet first, 0x0154 = 340; 12 +
    // 340 makes the 352.
    Bytes g = Hex("3300 1401 6001 0000  0000 0154") ;
    g.push_back(code);
    g.insert(g.end(), 3, 0);
    Bytes h = Hex(header), r = Hex(record);
    // A header typed one octet short would shift the record and make every later octet differ;
    // this names the real cause.
    EXPECT_EQ(h.size(), 20u);
    g.insert(g.end(), h.begin(), h.end());
    g.insert(g.end(), r.begin(), r.end());
    // The zero padding makes the comparison cover the whole request: its length, and that nothing
    // stray follows the record.
    g.resize(ISUP_MGMT_REQ_LEN, 0);
    return g;
}

// The board's answer to a request: its image back with the confirmation code, the record at
// SI_REC_OFF replaced by `record` when given.
Wait Confirm(const Bytes &request, const Bytes &record = {}, uint8_t code = 0)
{
    Wait w;
    w.packet = request;
    // Code 0 stands for the normal confirmation, one above the request: 60 gives 61, 76 gives 77.
    // Octet 12 is the code's place just after the prefix.
    w.packet[12] = code != 0 ? code : (uint8_t)(request[12] + 1);
    // The packet does not grow here, so a record must fit between octet 36 and the end of the
    // request. An empty one leaves the request's own record octets in the answer.
    std::copy(record.begin(), record.end(), w.packet.begin() + kRec);
    return w;
}

void AnswerAll()
{
    // The lambda captures nothing, so it can stay in the double after this function returns. It
    // echoes the request, which is enough where a test looks only at what was sent.
    S().answer = [](const Bytes &r) { return std::vector<Wait>{Confirm(r)}; };
}

// The fixture gives each test board 1 open from host channel 51 and an answering double, with the
// other boards closed.
class Callmgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The open boards belong to callmgr, not to the double, so a reset alone would leave them
        // open from the test before. All 33 are closed, with results ignored since most were not
        // open, and the second reset clears what the closing left in the double.
        hlkdouble::Reset();
        for (uint32_t b = 0; b <= 32; b++)
            isupTermMgmtAPI(b);
        hlkdouble::Reset();
        ASSERT_EQ(isupInitMgmtAPI(1, 51), 0u);
        AnswerAll();
    }
    // The reference points into the double's list: a send must have happened first, and a later
    // send or a clear can invalidate it. That is why the tests assert the call's result before
    // using it.
    const Bytes &Sent() { return S().sent.back(); }
};

// Numbers go high octet first: traceFlags 0x1201 is 00001201, and the 0x123456 given to the
// initialiser is 00123456. The clli is its length 02, three zeros, then the text padded with
// zeros.
const char *const kGenRec =
    "0001 0001 0020 0010  00000060 00000010  00123456  00 00  0003 0002 000a"
    "0258 0190 0384 02bc 04b0 03e8  0014 0019 000a 000f 0005 0008"
    "02 000000 4142 000000000000000000000000000000000000" // clli "AB"
    "0100000c 0100003c 0100000c 0100003c 0100000c 0100003c 0100000a 01000005 01000005"
    "0000 0000 2f 000000 00000000 0000 0000" // sm: dstEnt 47
    "00001201 000007d0  00 00 00 00 00 00 01 00 00 00 00 00";

// The last twelve groups are the timers, each an enable octet, a zero and a 16-bit value: 0100000f
// is enabled with 15, 0100012c enabled with 300, 00000000 disabled. Index 11, 010000f0, is 240,
// the long default that UserSapDefaultsByVariant checks for other variants.
const char *const kSapRec =
    "0008 0000  4954553937" "00000000000000000000000000000000000000000000000000000000000000" // ITU97
    "000000000000000000000000000000000000000000000000" // wcMask
    "00 00 00 00  00 000000 0000000000000000000000000000000000000000 "
    "00 00 00 14 00 00 00 01"
    "0100000f 00000000 0100012c 0100001e 01000019 0100000c 010000b4 0100000f 0100012c"
    "00000000 0100000f 010000f0 010000f0 0100000f 00000000 01000004 0100000a";

// The third octet after the database, 01, is dstInst. NSapRecord leaves 33 there, and the export
// puts the board's number in its place before sending.
const char *const kNSapRec =
    "0008 0000  4954553937" "00000000000000000000000000000000000000000000000000000000000000"
    "02 15 01 00  0000 0000  00 20 00 00  00000000";

// The eight timers close the record. Indexes 1 and 3 hold 15 and indexes 2 and 4 hold 300, as
// CirRecord sets them; the others are the initialiser's.
const char *const kCirRec =
    "0000000a 00000064 0008 0000 00000000 00002002"
    "00 02 00 00 00 00 02 00"
    "000000000000000000000000000000000000000000000000"
    "000000000000000000000000000000000000000000000000"
    "00000000 0100000f 0100012c 0100000f 0100012c 0100001e 01000002 0100001e";

// After the length and digits "123" come loadShar 01 and nmbDpc 0002, then the destinations of
// eight octets each, which begin 28 octets into the record.
const char *const kRoutRec =
    "03 000000 313233 0000000000000000000000000000000000 01 00 0002"
    "00001001 00 02 0000  00002002 00 05 0000";

// The initialiser has to run first, because it fills the record and would overwrite the fields set
// below. The same order holds in the other builders.
SiGenCfg GenRecord()
{
    SiGenCfg c;
    isupInitGenCfg(&c, 0x123456);
    c.clli.length = 2;
    c.clli.strg[0] = 'A';
    c.clli.strg[1] = 'B';
    c.traceFlags = 0x1201;
    return c;
}

SiSAPCfg SapRecord()
{
    SiSAPCfg c;
    isupInitUSapCfg(&c, 8);
    // Only the name and its closing zero are written, so the zeros that follow it in the golden
    // record depend on what the initialiser left in the array.
    strcpy(c.database, "ITU97");
    return c;
}

SiNSAPCfg NSapRecord()
{
    SiNSAPCfg c;
    isupInitNSapCfg(&c, 8);
    strcpy(c.database, "ITU97");
    return c;
}

SiCirCfg CirRecord()
{
    SiCirCfg c;
    isupInitCircCfg(&c, 0x2002);
    c.cirId = 10;
    c.cic = 100;
    c.swtch = 8;
    c.cirType = 2;
    c.ssf = 2;
    // Only the values change here; the enable octets of 01 seen in kCirRec come from the
    // initialiser.
    for (int i : {1, 3})
        c.cirTmr[i].val = 15;
    for (int i : {2, 4})
        c.cirTmr[i].val = 300;
    return c;
}

SiRoutCfg RoutRecord()
{
    SiRoutCfg c;
    isupInitRouteCfg(&c);
    c.addr.length = 3;
    memcpy(c.addr.strg, "123", 3);
    c.loadShar = 1;
    c.nmbDpc = 2;
    c.dst[0] = {0x1001, 0, 2, 0};
    c.dst[1] = {0x2002, 0, 5, 0};
    return c;
}

// This compares raw memory, padding included, so a reader or an initialiser that leaves gaps unset
// can fail the test even when the fields agree.
template <typename T> bool Same(const T &a, const T &b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

// Every export that sends a record: its bytes, and the board's reader gives the record back.
TEST_F(Callmgr, ConfigurationRequestsInGoldenBytes)
{
    // In the headers, octet 2 is the message type (1 here), octets 8 and 9 are entity 20 and the
    // board, and octets 12 and 13 are the element. The record is compared after the call, so the
    // test also fails if the export leaves the caller's fields in network order.
    SiGenCfg gen = GenRecord();
    ASSERT_EQ(isupGenCfg(1, &gen), 0u);
    EXPECT_EQ(Sent(), Golden(60, "0000 0100 0000 0000 1401 0000 0001 0000 0000 0000", kGenRec));
    SiGenCfg genBack;
    siGetGenCfg(Sent().data() + kRec, &genBack);
    EXPECT_TRUE(Same(genBack, gen));

    SiSAPCfg sap = SapRecord();
    ASSERT_EQ(isupUSapCfg(1, &sap, 0), 0u);
    EXPECT_EQ(Sent(), Golden(60, "0000 0100 0000 0000 1401 0000 0022 0000 0000 0000", kSapRec));
    SiSAPCfg sapBack;
    siGetSAPCfg(Sent().data() + kRec, &sapBack);
    EXPECT_TRUE(Same(sapBack, sap));

    SiNSAPCfg nsap = NSapRecord();
    ASSERT_EQ(isupNSapCfg(1, &nsap, 0), 0u);
    EXPECT_EQ(Sent(), Golden(60, "0000 0100 0000 0000 1401 0000 0003 0000 0000 0000", kNSapRec));
    SiNSAPCfg nsapBack;
    siGetNSAPCfg(Sent().data() + kRec, &nsapBack);
    // This holds only because the export writes the replaced dstInst back into the caller's
    // record; with 33 still there the two would differ.
    EXPECT_TRUE(Same(nsapBack, nsap));
    EXPECT_EQ(nsap.dstInst, 1u); // 33: the board's own instance

    SiCirCfg cir = CirRecord();
    ASSERT_EQ(isupCircCfg(1, &cir), 0u);
    EXPECT_EQ(Sent(), Golden(60, "0000 0100 0000 0000 1401 0000 0023 0000 0000 0000", kCirRec));
    SiCirCfg cirBack;
    siGetCirCfg(Sent().data() + kRec, &cirBack);
    EXPECT_TRUE(Same(cirBack, cir));

    SiRoutCfg rout = RoutRecord();
    ASSERT_EQ(isupRouteCfg(1, &rout), 0u);
    EXPECT_EQ(Sent(), Golden(60, "0000 0100 0000 0000 1401 0000 000a 0000 0000 0000", kRoutRec));
    SiRoutCfg routBack;
    siGetRoutCfg(Sent().data() + kRec, &routBack);
    EXPECT_TRUE(Same(routBack, rout));
}

// Control, statistics and status requests: header and control member.
TEST_F(Callmgr, ControlStatisticsAndStatusInGoldenBytes)
{
    // These only receive replies; their contents are checked in a later test. A circuit number is
    // split over two header fields for statistics and status, so 0x12345 travels as 0001 2345,
    // while control and read-back requests carry it whole in the record. The plain statistics
    // calls send the same octets as the Ex calls with 1; an Ex call with 0 sets the header's last
    // field to 1.
    SiNSapStats ns{};
    SiCirStats cs{};
    SiCirStatus st{};
    struct Case {
        const char *name;
        std::function<uint32_t()> call;
        uint8_t code;
        const char *header, *record;
    } cases[] = {
        {"reset", [] { return isupResetCircuit(1, 0x10203); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0000 0000", "0000000000000000 04 01 0000 00010203"},
        {"validate", [] { return isupValidateCircuit(1, 7); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0000 0000", "0000000000000000 0d 01 0000 00000007"},
        {"block", [] { return isupBlockCircuit(1, 7); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0001 0000", "0000000000000000 02 01 0000 00000007"},
        {"unblock", [] { return isupUnblockCircuit(1, 7); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0001 0000", "0000000000000000 01 01 0000 00000007"},
        {"delete", [] { return isupDeleteCircuit(1, 7); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0000 0000", "0000000000000000 07 01 0000 00000007"},
        {"quiet reset", [] { return isupQuietReset(1); }, 76,
         "0000 0200 0000 0000 1401 0000 0023 0000 0000 0000", "0000000000000000 10 03 0000 00000000"},
        {"billing on", [] { return isupBillingControl(1, 5); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 01 02"},
        {"billing off", [] { return isupBillingControl(1, 0); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 02 02"},
        {"status on", [] { return isupStatusControl(1, 1); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 01 03"},
        {"status off", [] { return isupStatusControl(1, 0); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 02 03"},
        {"trace", [] { return isupTraceControl(1, 1, 0x80001234); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 01 04 0000 80001234"},
        {"trace off", [] { return isupTraceControl(1, 0, 0); }, 76,
         "0000 0200 0000 0000 1401 0000 0001 0000 0000 0000", "0000000000000000 02 04"},
        {"nsap stats", [&] { return isupNSapStats(1, 2, &ns); }, 68,
         "0000 0300 0000 0000 1401 0000 0003 0002 0000 0000", ""},
        {"nsap stats kept", [&] { return isupNSapStatsEx(1, 2, &ns, 0); }, 68,
         "0000 0300 0000 0000 1401 0000 0003 0002 0000 0001", ""},
        {"nsap stats zeroed", [&] { return isupNSapStatsEx(1, 2, &ns, 1); }, 68,
         "0000 0300 0000 0000 1401 0000 0003 0002 0000 0000", ""},
        {"circuit stats", [&] { return isupCircuitStats(1, 0x12345, &cs); }, 68,
         "0000 0300 0000 0000 1401 0000 0023 0001 2345 0000", ""},
        {"circuit stats kept", [&] { return isupCircuitStatsEx(1, 0x12345, &cs, 0); }, 68,
         "0000 0300 0000 0000 1401 0000 0023 0001 2345 0001", ""},
        {"circuit status", [&] { return isupCircuitStatus(1, 0x70008, &st); }, 64,
         "0000 0400 0000 0000 1401 0000 0023 0007 0008 0000", ""},
        {"get general", [] { SiGenCfg c; return isupGetGenCfg(1, &c); }, 60,
         "0000 0100 0000 0000 1401 0000 0001 0000 0000 0001", ""},
        {"get user SAP", [] { SiSAPCfg c; return isupGetUSapCfg(1, &c, 3); }, 60,
         "0000 0100 0000 0000 1401 0000 0022 0003 0000 0001", ""},
        {"get NSAP", [] { SiNSAPCfg c; return isupGetNSapCfg(1, &c, 4); }, 60,
         "0000 0100 0000 0000 1401 0000 0003 0004 0000 0001", ""},
        {"get circuit", [] { SiCirCfg c; return isupGetCircCfg(1, &c, 0x1234567); }, 60,
         "0000 0100 0000 0000 1401 0000 0023 0000 0000 0001", "01234567"},
        {"get route", [] { SiRoutCfg c; return isupGetRouteCfg(1, &c); }, 60,
         "0000 0100 0000 0000 1401 0000 000a 0000 0000 0001", ""},
    };
    // In the control rows the record is eight zeros, an action, a second selector, two zeros and a
    // parameter. Billing with 5 sends action 01 just as status does with 1, and 0 sends 02. Block
    // and unblock differ from the other circuit controls by a 1 in the header's second instance
    // field.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first lets the count below prove that each call sends exactly one request.
        S().sent.clear();
        ASSERT_EQ(c.call(), 0u);
        ASSERT_EQ(S().sent.size(), 1u);
        EXPECT_EQ(Sent(), Golden(c.code, c.header, c.record));
    }
}

// Read-backs: the board's encoder makes the reply's record; the caller gets the record back.
TEST_F(Callmgr, ReadBacksDecodeTheBoardsEncoding)
{
    SiGenCfg gen = GenRecord();
    SiSAPCfg sap = SapRecord();
    SiNSAPCfg nsap = NSapRecord();
    // A board would hold its own number here, since isupNSapCfg replaces 33 before it sends.
    nsap.dstInst = 1;
    SiCirCfg cir = CirRecord();
    SiRoutCfg rout = RoutRecord();
    // One buffer serves all five replies. It is zeroed before each encoding so that a short record
    // carries no remains of a longer one.
    Bytes rec(SI_MNGMT_LEN - SI_REC_OFF);
    // The encoder runs at once, and the stored answer refers only to rec, which lives to the end
    // of the test. The code 61 is the confirmation of request 60.
    auto replyWith = [&](std::function<void(uint8_t *)> put) {
        std::fill(rec.begin(), rec.end(), 0);
        put(rec.data());
        S().answer = [&](const Bytes &r) { return std::vector<Wait>{Confirm(r, rec, 61)}; };
    };
    replyWith([&](uint8_t *p) { siPutGenCfg(&gen, p); });
    // The targets are left uninitialised, so the comparison passes only if the read-back fills the
    // whole record.
    SiGenCfg g;
    ASSERT_EQ(isupGetGenCfg(1, &g), 0u);
    EXPECT_TRUE(Same(g, gen));
    replyWith([&](uint8_t *p) { siPutSAPCfg(&sap, p); });
    SiSAPCfg s;
    ASSERT_EQ(isupGetUSapCfg(1, &s, 0), 0u);
    EXPECT_TRUE(Same(s, sap));
    replyWith([&](uint8_t *p) { siPutNSAPCfg(&nsap, p); });
    SiNSAPCfg n;
    ASSERT_EQ(isupGetNSapCfg(1, &n, 0), 0u);
    EXPECT_TRUE(Same(n, nsap));
    replyWith([&](uint8_t *p) { siPutCirCfg(&cir, p); });
    SiCirCfg c;
    ASSERT_EQ(isupGetCircCfg(1, &c, 10), 0u);
    EXPECT_TRUE(Same(c, cir));
    replyWith([&](uint8_t *p) { siPutRoutCfg(&rout, p); });
    SiRoutCfg r;
    ASSERT_EQ(isupGetRouteCfg(1, &r), 0u);
    EXPECT_TRUE(Same(r, rout));
}

// Statistics and status replies as the board writes them; the NSAP counters the board does not
// keep stay as the caller had them.
TEST_F(Callmgr, StatisticsAndStatusIntoTheCallersRecords)
{
    Bytes rec(SI_MNGMT_LEN - SI_REC_OFF, 0);
    // The first eight octets are the date and the next eight the duration, whose first octet gives
    // days = 1 and fifth tenths = 5.
    const uint8_t dt[16] = {12, 18, 126, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 0, 0, 0};
    memcpy(rec.data(), dt, 16);
    // Each counter gets its own value, so a shifted or swapped copy shows: counter 33 lies at 16 +
    // 132 = 148 and holds 1033.
    for (unsigned i = 0; i < 75; i++)
        siImgSetU32(rec.data(), 16 + 4 * i, 1000 + i);
    S().answer = [&](const Bytes &r) { return std::vector<Wait>{Confirm(r, rec)}; };
    SiNSapStats ns;
    // 7 is outside the reply's range of 1000 to 1074, so it marks a counter that was not written.
    for (unsigned i = 0; i < 75; i++)
        ns.cnt[i] = 7;
    ASSERT_EQ(isupNSapStats(1, 0, &ns), 0u);
    EXPECT_EQ(memcmp(&ns.dt, dt, 8), 0);
    EXPECT_EQ(ns.dura.days, 1u);
    EXPECT_EQ(ns.dura.tenths, 5u);
    // The reply does carry values at these nine places, 1033 for the first; the test demands that
    // they be ignored rather than copied or zeroed.
    const unsigned notCopied[] = {33, 34, 35, 36, 70, 71, 72, 73, 74};
    for (unsigned i = 0; i < 75; i++) {
        bool kept = std::find(std::begin(notCopied), std::end(notCopied), i) != std::end(notCopied);
        EXPECT_EQ(ns.cnt[i], kept ? 7u : 1000 + i) << "counter " << i;
    }
    // The same reply serves the circuit: its 34 counters also start at offset 16.
    SiCirStats cs;
    ASSERT_EQ(isupCircuitStats(1, 5, &cs), 0u);
    for (unsigned i = 0; i < 34; i++)
        EXPECT_EQ(cs.cnt[i], 1000 + i);
    // A status reply has its two states where the statistics reply has the duration. The stored
    // answer reads rec by reference, so these changes reach the next call without a new script.
    rec[8] = 9;  // transState
    rec[9] = 3;  // callState
    SiCirStatus st;
    ASSERT_EQ(isupCircuitStatus(1, 5, &st), 0u);
    EXPECT_EQ(st.transState, 9u);
    EXPECT_EQ(st.callState, 3u);
    EXPECT_EQ(memcmp(&st.dt, dt, 8), 0);
}

// The variants fall into two groups: 2, 3 and 12 get 12, 60, 60 and 20, while 1, 7 and 10 get 15,
// 300, 300 and 240. The timers are reached by index, 0, 2, 8 and 11, and index 1 is disabled for
// all six.
TEST_F(Callmgr, UserSapDefaultsByVariant)
{
    struct Case {
        int16_t swtch;
        U16 t1, t5, t17, tCCR;
    } cases[] = {{2, 12, 60, 60, 20}, {3, 12, 60, 60, 20}, {7, 15, 300, 300, 240},
                 {1, 15, 300, 300, 240}, {10, 15, 300, 300, 240}, {12, 12, 60, 60, 20}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.swtch);
        SiSAPCfg s;
        isupInitUSapCfg(&s, c.swtch);
        EXPECT_EQ(s.tmr[0].val, c.t1);
        EXPECT_EQ(s.tmr[2].val, c.t5);
        EXPECT_EQ(s.tmr[8].val, c.t17);
        EXPECT_EQ(s.tmr[11].val, c.tCCR);
        EXPECT_EQ(s.tmr[1].enb, 0u);
    }
    // Variant 12 shares its timers with 3 but not this number, so the two defaults cannot be
    // derived from one grouping.
    SiNSAPCfg n;
    isupInitNSapCfg(&n, 12);
    EXPECT_EQ(n.numResInd, 32u);
    isupInitNSapCfg(&n, 3);
    EXPECT_EQ(n.numResInd, 24u);
}

TEST_F(Callmgr, NSapInstanceAboveTheBoardsBecomesTheBoard)
{
    ASSERT_EQ(isupInitMgmtAPI(4, 51), 0u);
    SiNSAPCfg n = NSapRecord();
    // The initialiser's 33 lies above the highest board, 32, and is what triggers the replacement.
    ASSERT_EQ(n.dstInst, 33u);
    ASSERT_EQ(isupNSapCfg(4, &n, 0), 0u);
    // The record's dstInst is at 42: switch and padding take 4 octets, the database 36, and two
    // single octets come before it.
    EXPECT_EQ(Sent()[kRec + 42], 4u);
    // The board's number stays in the caller's record, so the same record sent later to another
    // board would carry 4 as a chosen instance.
    EXPECT_EQ(n.dstInst, 4u);
    n.dstInst = 20; // a chosen instance stays
    ASSERT_EQ(isupNSapCfg(4, &n, 0), 0u);
    EXPECT_EQ(Sent()[kRec + 42], 20u);
}

TEST_F(Callmgr, RouteConvertsOnlyItsDestinations)
{
    SiRoutCfg r = RoutRecord();
    r.dst[2].dpc = 0x11223344; // beyond nmbDpc: travels as it lies
    ASSERT_EQ(isupRouteCfg(1, &r), 0u);
    // Destinations lie 8 octets apart, so d, d + 8 and d + 16 are the first, the second and the
    // one beyond the count.
    const uint8_t *d = Sent().data() + kRec + 28;
    EXPECT_EQ(Bytes(d, d + 4), Hex("00001001"));
    EXPECT_EQ(Bytes(d + 8, d + 12), Hex("00002002"));
    // Read back in host order, the value is unchanged, which shows that no conversion touched this
    // entry.
    uint32_t raw;
    memcpy(&raw, d + 16, 4);
    EXPECT_EQ(raw, 0x11223344u);
}

// Board 0: the image and the end index in host order, the answer read so.
TEST_F(Callmgr, BoardZeroInHostOrder)
{
    ASSERT_EQ(isupInitMgmtAPI(0, 51), 0u);
    SiCirCfg c = CirRecord();
    ASSERT_EQ(isupCircCfg(0, &c), 0u);
    // The reference is used only up to the next request, which may move the double's list.
    const Bytes &s = Sent();
    uint16_t w;
    memcpy(&w, s.data() + 10, 2);
    EXPECT_EQ(w, SI_ANS_END);
    memcpy(&w, s.data() + kImg + SI_HDR_ELMNT, 2);
    EXPECT_EQ(w, STICIR);
    EXPECT_EQ(s[kImg + SI_HDR_INST], 0u);
    // No encoding takes place for board 0: the record goes out as the structure lies in memory.
    EXPECT_EQ(memcmp(s.data() + kRec, &c, sizeof c), 0);
    memcpy(&w, s.data() + 2, 2);
    EXPECT_EQ(w, 20u); // board 0, channel 20

    Bytes rec(sizeof c);
    memcpy(rec.data(), &c, sizeof c);
    S().answer = [&](const Bytes &r) { return std::vector<Wait>{Confirm(r, rec)}; };
    SiCirCfg back;
    ASSERT_EQ(isupGetCircCfg(0, &back, 10), 0u);
    EXPECT_TRUE(Same(back, c));
    SiCirStats cs;
    Bytes sts(200, 0);
    // The four octets all differ, so a wrongly swapped counter would read 0x04030201 and fail.
    uint32_t v = 0x01020304;
    memcpy(sts.data() + 16, &v, 4);
    S().answer = [&](const Bytes &r) { return std::vector<Wait>{Confirm(r, sts)}; };
    ASSERT_EQ(isupCircuitStats(0, 1, &cs), 0u);
    EXPECT_EQ(cs.cnt[0], 0x01020304u);
}

// The transport's outcomes, each without touching the caller's record.
TEST_F(Callmgr, FailureCodes)
{
    struct Case {
        const char *name;
        std::function<void()> script;
        uint32_t want;
    } cases[] = {
        {"send refused", [] { S().sendResult = HLK_ERROR; S().sendError = HLK_E_CLOSED; },
         ISUP_MGMT_NO_ANSWER},
        {"time-out", [] { S().answer = nullptr; }, ISUP_MGMT_NO_ANSWER},
        {"wait error", [] { S().answer = [](const Bytes &) {
             // The transport's own error is handed to the caller as it is, unlike a refused send,
             // which becomes ISUP_MGMT_NO_ANSWER even though its error is the same.
             return std::vector<Wait>{{HLK_ERROR, {}, HLK_E_CLOSED}}; }; },
         HLK_E_CLOSED},
        {"other wait result", [] { S().answer = [](const Bytes &) {
             return std::vector<Wait>{{5, {}, 0x77}}; }; },
         0x77u},
        {"zero length", [] { S().answer = [](const Bytes &) {
             // A wait that succeeds with nothing in it counts as no answer, not as success.
             return std::vector<Wait>{{0, {}, 0}}; }; },
         ISUP_MGMT_NO_ANSWER},
        {"short answer", [] { S().answer = [](const Bytes &r) {
             // 351 is one octet less than the 352 a full answer has, so this checks the length
             // limit exactly.
             Wait w = Confirm(r);
             w.packet.resize(351);
             return std::vector<Wait>{w}; }; },
         ISUP_MGMT_NO_ANSWER},
        {"refused", [] { S().answer = [](const Bytes &r) {
             return std::vector<Wait>{Confirm(r, {}, 255)}; }; },
         ISUP_MGMT_REFUSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case leaves its script in the double, so the working answer and send result are
        // restored before the next one is applied.
        AnswerAll();
        S().sendResult = 0;
        c.script();
        SiGenCfg g;
        // The pattern reveals any write to the record, including one that merely zeroes it before
        // the request fails.
        memset(&g, 0x5A, sizeof g);
        SiGenCfg before = g;
        EXPECT_EQ(isupGetGenCfg(1, &g), c.want);
        EXPECT_TRUE(Same(g, before));
    }
    EXPECT_EQ(S().capacities.back(), 1996u);
}

// A refused request: 4104, the answer copied back over the request all the same.
TEST_F(Callmgr, RefusalCopiesTheAnswerBack)
{
    // The request is built by hand, and the call names no board: the instance in the image's
    // header is the only place that says 1. The code is passed separately and goes to octet 12.
    uint8_t req[ISUP_MGMT_REQ_LEN] = {};
    req[kImg + SI_HDR_MSGTYPE] = 1;
    req[kImg + SI_HDR_ENT] = 20;
    req[kImg + SI_HDR_INST] = 1;
    S().answer = [](const Bytes &r) {
        // The request has zero at this octet, so 0xEE can appear in the caller's buffer only if
        // the refused answer was copied back.
        Wait w = Confirm(r, {}, 255);
        w.packet[kRec] = 0xEE;
        return std::vector<Wait>{w};
    };
    EXPECT_EQ(isupSendMgmtReq(req, 60), ISUP_MGMT_REFUSED);
    EXPECT_EQ(req[12], 255u);
    EXPECT_EQ(req[kRec], 0xEEu);
}

TEST_F(Callmgr, BoardsAndOpening)
{
    SiGenCfg g = GenRecord();
    // never opened, and closed: refused without a send
    EXPECT_EQ(isupGenCfg(2, &g), ISUP_MGMT_NOT_OPEN);
    EXPECT_EQ(isupTermMgmtAPI(1), 0u);
    // The channel given when the board was opened is the one handed back at closing.
    EXPECT_EQ(S().lastTermChannel, 51u);
    EXPECT_EQ(isupGenCfg(1, &g), ISUP_MGMT_NOT_OPEN);
    EXPECT_EQ(isupTermMgmtAPI(1), ISUP_MGMT_NOT_OPEN);
    EXPECT_TRUE(S().sent.empty());
    // out of range
    EXPECT_EQ(isupInitMgmtAPI(33, 51), ISUP_MGMT_BAD_BOARD);
    EXPECT_EQ(isupGenCfg(33, &g), ISUP_MGMT_BAD_BOARD);
    // mgmtbase failing, or giving the closed handle: the entry stays closed
    S().initResult = HLK_E_NOBOARD;
    EXPECT_EQ(isupInitMgmtAPI(1, 51), ISUP_MGMT_NO_ANSWER);
    EXPECT_EQ(isupGenCfg(1, &g), ISUP_MGMT_NOT_OPEN);
    S().initResult = 0;
    // Here mgmtbase reports success, but 0xFFFF is the closed handle and must not be stored as an
    // open one.
    S().initHandle = 0xFFFF;
    EXPECT_EQ(isupInitMgmtAPI(1, 51), ISUP_MGMT_NO_ANSWER);
    EXPECT_EQ(isupGenCfg(1, &g), ISUP_MGMT_NOT_OPEN);
    // an open board opened again asks mgmtbase again
    S().initHandle = 9;
    // Both openings must reach mgmtbase even though the second finds the board open. The channel
    // of the last opening is then used, as the request's first octet, 53, shows.
    int calls = S().initCalls;
    EXPECT_EQ(isupInitMgmtAPI(1, 52), 0u);
    EXPECT_EQ(isupInitMgmtAPI(1, 53), 0u);
    EXPECT_EQ(S().initCalls, calls + 2);
    EXPECT_EQ(isupGenCfg(1, &g), 0u);
    EXPECT_EQ(Sent()[0], 53u);
    // the first argument's low byte is the board
    EXPECT_EQ(isupGenCfg(0x101, &g), 0u);
    // Only the two accepted configurations were sent. The low octet of 0x101 is 1, so the second
    // also went to board 1.
    EXPECT_TRUE(S().sent.size() == 2u);
}

// A late answer to an earlier request waits on the handle: dropped before the send. Then what is
// not this request's answer is dropped until it comes.
TEST_F(Callmgr, LateAndForeignAnswersAreDropped)
{
    SiGenCfg gen = GenRecord();
    Bytes rec(SI_MNGMT_LEN - SI_REC_OFF, 0);
    siPutGenCfg(&gen, rec.data());
    Wait stale;
    // This answer has the code, element and instances of the one awaited below, so matching cannot
    // tell them apart. Only emptying the handle before the send keeps its zero record from being
    // returned in place of gen.
    stale.packet = Golden(61, "0000 0100 0000 0000 1401 0000 0001 0000 0000 0001", "");
    S().waiting.push_back(stale); // the earlier request's answer, after its time-out
    S().answer = [&](const Bytes &r) {
        // Each of the three differs from the right answer in one respect: the element, the first
        // instance, or the code, 65 for 61. The + 1 selects the low octet of a 16-bit field sent
        // high octet first.
        Wait otherElement = Confirm(r, {}, 61);
        otherElement.packet[kImg + SI_HDR_ELMNT + 1] = STNSAP;
        Wait otherInstance = Confirm(r, {}, 61);
        otherInstance.packet[kImg + SI_HDR_ELMNTINST1 + 1] = 1;
        Wait otherCode = Confirm(r, {}, 65);
        // The right answer comes last, so the call has to drop all three others and keep waiting.
        // They carry zero records, so accepting one would fail the comparison.
        return std::vector<Wait>{otherElement, otherInstance, otherCode, Confirm(r, rec, 61)};
    };
    SiGenCfg back;
    ASSERT_EQ(isupGetGenCfg(1, &back), 0u);
    EXPECT_TRUE(Same(back, gen));
    EXPECT_TRUE(S().waiting.empty());
    // the stale answer was taken before the send, without waiting
    EXPECT_EQ(S().sent.size(), 1u);
}

} // namespace
