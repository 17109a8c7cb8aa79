// The codec's messages as a capture (link type 139, the board's own writer), read back by
// tshark under each standard it knows: every field it shows for a vector equals the vector's,
// and nothing is malformed or flagged. The Japanese priority goes into the length indicator as
// on the line. Where tshark reads a national form otherwise, the row records tshark's reading.

#include "mtp3/sn_codec.h"
#include "plat/pcap_mtp2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Fields = std::multimap<std::string, std::string>;

// One row is one message: l, si, pri, sls, code and u go into snCodePdu, and want lists the field
// names and shown values that tshark must report for it. The values are compared as text, so 0x85
// cut to seven bits is written "5".
struct Vec {
    const char *name;
    SnCodecLnk l;
    U8 si, pri, sls, code;
    AllPdus u;
    std::vector<std::pair<std::string, std::string>> want;
    bool differs = false; // tshark reads this national form otherwise: its reading recorded
};

const SnCodecLnk kItu14{SN_LT_ITU, SN_DPC14, 0, 0};
const SnCodecLnk kItu24{SN_LT_ITU, SN_DPC24, 0, 0};
const SnCodecLnk kAnsi24{SN_LT_ANSI, SN_DPC24, 1, 0};
const SnCodecLnk kJapan{SN_LT_JAPAN, SN_DPC16, 1, 0};

// The first value is the SLC and the second the FSN, so {5, 0x7B} means SLC 5 and FSN 123. Padding
// to four keeps the indexing valid when a row gives fewer.
AllPdus body(std::initializer_list<U32> v)
{
    AllPdus u{};
    std::vector<U32> a(v);
    a.resize(4);
    // the fields the rows below use, by union member
    u.chngOvr.slc = static_cast<U8>(a[0]);
    u.chngOvr.fsn = a[1];
    return u;
}
// One destination only. The second argument fills pri, which the TFC rows expect back as the
// congestion status.
AllPdus xfer(Dpc d, U8 st = 0)
{
    AllPdus u{};
    u.xfer.count = 1;
    u.xfer.dest[0] = d;
    u.xfer.pri = st;
    return u;
}
AllPdus cb(U8 slc, U8 cbc)
{
    AllPdus u{};
    u.chngBck = {slc, cbc};
    return u;
}
AllPdus dlc(U8 slc, U16 sldi)
{
    AllPdus u{};
    u.dtaLnkCon = {slc, sldi};
    return u;
}
// The octet carries two halves: 0x25 is user 5 in the low four bits and cause 2 in the high four.
AllPdus upu(Dpc d, U8 oct)
{
    AllPdus u{};
    u.usrPartUnavl.dest = d;
    u.usrPartUnavl.si = oct;
    return u;
}
AllPdus slt(U8 slc)
{
    AllPdus u{};
    u.sigLnkTst.slc = slc;
    u.sigLnkTst.len = 2;
    u.sigLnkTst.tst[0] = 0x11;
    u.sigLnkTst.tst[1] = 0x22;
    return u;
}
// Unlike slt() no SLC is set. The octets 0x11 0x77 come back from tshark as one number, low octet
// first: 0x7711.
AllPdus srt()
{
    AllPdus u{};
    u.sigLnkTst.len = 2;
    u.sigLnkTst.tst[0] = 0x11;
    u.sigLnkTst.tst[1] = 0x77;
    return u;
}
AllPdus slcOnly(U8 slc)
{
    AllPdus u{};
    u.inhibit.slc = slc;
    return u;
}

// These are also the values run() expects back in decimal; 0x3FA5, for instance, appears as 16293
// both in the label and in the transfer rows.
const Dpc kOpc14 = 0x0123, kDpc14 = 0x3FA5, kOpc24 = 0x040506, kDpc24 = 0x010203;

std::vector<Vec> itu()
{
    // A COO has a seven-bit FSN, so 0x85 must come back as 5, while the XCO carries 24 bits and
    // returns 0x123456 whole, as 1193046. ECO, LIN and TRA have no body, so their rows check the
    // heading codes.
    return {
        {"coo", kItu14, 0, 0, 10, SN_COO, body({0, 0x85}), {{"mtp3mg.fsn", "5"}}},
        {"xco", kItu14, 0, 0, 10, SN_XCO, body({0, 0x123456}), {{"mtp3mg.fsn", "1193046"}}},
        {"cbd", kItu14, 0, 0, 10, SN_CBD, cb(0, 0xA5), {{"mtp3mg.cbc", "165"}}},
        {"eco", kItu14, 0, 0, 10, SN_ECO, {}, {{"mtp3mg.h1", "0x01"}, {"mtp3mg.h0", "0x02"}}},
        {"tfc", kItu14, 0, 0, 10, SN_TFC, xfer(0x0155, 2),
         {{"mtp3mg.apc", "341"}, {"mtp3mg.status", "2"}}},
        {"tfp", kItu14, 0, 0, 10, SN_TFP, xfer(kDpc14), {{"mtp3mg.apc", "16293"}}},
        {"tfa", kItu14, 0, 0, 10, SN_TFA, xfer(kDpc14), {{"mtp3mg.apc", "16293"}}},
        {"rst", kItu14, 0, 0, 10, SN_RST, xfer(kDpc14), {{"mtp3mg.apc", "16293"}}},
        {"lin", kItu14, 0, 0, 10, SN_LIN, {}, {{"mtp3mg.h1", "0x01"}, {"mtp3mg.h0", "0x06"}}},
        {"tra", kItu14, 0, 0, 10, SN_TRA, {}, {{"mtp3mg.h1", "0x01"}, {"mtp3mg.h0", "0x07"}}},
        {"dlc", kItu14, 0, 0, 10, SN_DLC, dlc(0, 0xABC), {{"mtp3mg.link", "2748"}}},
        {"upu", kItu14, 0, 0, 10, SN_UPU, upu(kDpc14, 0x25),
         {{"mtp3mg.apc", "16293"}, {"mtp3mg.user", "0x05"}, {"mtp3mg.cause", "0x02"}}},
        {"sltm", kItu14, 1, 0, 10, SN_SLTM, slt(0),
         {{"mtp3mg.test.length", "2"}, {"mtp3mg.test_pattern", "11:22"}}},
    };
}

std::vector<Vec> chinese()
{
    return {
        {"tfp 24", kItu24, 0, 0, 5, SN_TFP, xfer(kDpc24), {{"mtp3.sls", "5"}}},
        // a TUP label carries 8 SLS bits; tshark reads four
        {"tup label", kItu24, 4, 0, 0xA7, 0, {}, {{"mtp3.sls", "7"}}},
        {"upu 24", kItu24, 0, 0, 5, SN_UPU, upu(kDpc24, 0x05), {{"mtp3mg.user", "0x05"}}},
    };
}

std::vector<Vec> ansi()
{
    // Here the SLC travels in the message body, so rows give it a value different from the SLS of
    // 31, and a mix-up of the two would show. 0x010203 is displayed by network, cluster and member
    // as 1-2-3.
    return {
        {"coo", kAnsi24, 0, 1, 31, SN_COO, body({5, 0x7B}),
         {{"mtp3mg.slc", "5"}, {"mtp3mg.fsn", "123"}, {"mtp3.priority", "1"}}},
        {"cba", kAnsi24, 0, 0, 31, SN_CBA, cb(3, 0xA5), {{"mtp3mg.slc", "3"}, {"mtp3mg.cbc", "165"}}},
        {"tfc", kAnsi24, 0, 0, 31, SN_TFC, xfer(kDpc24, 3),
         {{"mtp3mg.ansi_apc", "1-2-3"}, {"mtp3mg.status", "3"}}},
        {"dlc", kAnsi24, 0, 0, 31, SN_DLC, dlc(2, 0xABC),
         {{"mtp3mg.slc", "2"}, {"mtp3mg.link", "2748"}}},
        {"lia", kAnsi24, 0, 0, 31, SN_LIA, slcOnly(4), {{"mtp3mg.slc", "4"}}},
        {"sltm", kAnsi24, 1, 0, 31, SN_SLTM, slt(4),
         {{"mtp3mg.slc", "4"}, {"mtp3mg.test_pattern", "11:22"}, {"mtp3.service_indicator", "0x02"}}},
    };
}

std::vector<Vec> japan()
{
    // The first row has priority 2 so that the bits moved into the length indicator are not all
    // zero. In the TFC row the spare octet tshark reports, 0xef, is the low octet of destination
    // 0xBEEF, which is sent first.
    return {
        {"coo 0x85", kJapan, 0, 2, 3, SN_COO, body({0, 0x85}), {{"mtp3mg.fsn", "5"}}},
        {"tfp counted", kJapan, 0, 0, 3, SN_TFP, xfer(0xBEEF),
         {{"mtp3mg.japan_count", "1"}, {"mtp3mg.japan_apc", "48879"}}},
        {"srt", kJapan, 1, 0, 3, SN_SRT, srt(), {{"mtp3mg.test.pattern", "0x7711"}}},
        // TFC goes as destination and status; tshark takes a spare octet first
        {"tfc", kJapan, 0, 0, 3, SN_TFC, xfer(0xBEEF, 1), {{"mtp3mg.japan_spare", "0xef"}}, true},
        // tshark knows no Japanese UPU
        {"upu", kJapan, 0, 0, 3, SN_UPU, upu(0xBEEF, 0x05), {{"mtp3mg.unknown_message", ""}}, true},
    };
}

// The PDML fields of each packet.
std::vector<Fields> decode(const std::string &file, const std::string &standard)
{
    // Error output is merged into the pipe; whatever comes before the first packet is ignored
    // below because out is still empty.
    std::string cmd = "tshark -r " + file + " -o mtp3.standard:" + standard + " -T pdml 2>&1";
    std::vector<Fields> out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    // The first group is the field's name, the second its show value. The showname attribute
    // cannot match, since the pattern wants an equals sign directly after show.
    std::regex field(R"re(<field name="([^"]*)"[^>]*show="([^"]*)")re");
    char line[4096];
    while (fgets(line, sizeof line, p) != nullptr) {
        std::string s(line);
        // Each packet element opens a new entry, and the fields that follow go to the latest one,
        // which keeps the results in capture order.
        if (s.find("<packet>") != std::string::npos)
            out.emplace_back();
        std::smatch m;
        if (!out.empty() && std::regex_search(s, m, field))
            out.back().emplace(m[1], m[2]);
    }
    pclose(p);
    return out;
}

// A name can occur several times in one packet, so one occurrence with the wanted value is enough.
bool has(const Fields &f, const std::string &name, const std::string &show)
{
    auto r = f.equal_range(name);
    for (auto it = r.first; it != r.second; ++it)
        if (it->second == show)
            return true;
    return false;
}

// Encodes all rows into one capture, has tshark read it once, then compares packet i with row i.
// The order of writing is therefore what links a result to its row.
void run(const std::string &standard, const std::vector<Vec> &vecs)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a string literal.
    char dir[] = "/tmp/sn_tshark_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    PLAT_PCAP *cap = plat_pcap_open(dir, "mtp3");
    ASSERT_NE(cap, nullptr);
    std::vector<std::pair<Dpc, Dpc>> addrs;
    for (const Vec &v : vecs) {
        bool wide = v.l.dpcLen == SN_DPC24;
        // The addresses follow from the variant, 16-bit for Japan, otherwise by the width of
        // dpcLen, and are kept in addrs for the comparison after decoding.
        Dpc opc = SN_ISJAPAN(v.l.lnkType) ? 0x1234 : wide ? kOpc24 : kOpc14;
        Dpc dpc = SN_ISJAPAN(v.l.lnkType) ? 0xBEEF : wide ? kDpc24 : kDpc14;
        addrs.push_back({opc, dpc});
        U8 o[SN_PDU_MAX];
        U16 n = 0;
        ASSERT_EQ(snCodePdu(&v.l, opc, dpc, v.si, 2, v.pri, v.sls, v.code, &v.u, o, &n), ROK)
            << v.name;
        // MTP2 header, then the message; a Japanese priority octet becomes LI bits 6-7
        std::vector<uint8_t> unit = {0x80, 0x80, 0};
        const U8 *msg = o;
        U16 len = n;
        U8 li_pri = 0;
        if (SN_ISJAPAN(v.l.lnkType)) {
            // The encoder puts the Japanese priority in the top two bits of a leading octet.
            // Priority 2 is 0x80 there; the octet itself is left out of the message and of its
            // length.
            li_pri = o[0] & 0xC0;
            msg = o + 1;
            len = static_cast<U16>(n - 1);
        }
        // The length indicator has six bits, so 63 stands for any longer message. The two bits
        // above are free for the Japanese priority: length 10 with priority 2 gives 0x8A.
        unit[2] = static_cast<uint8_t>((len < 63 ? len : 63) | li_pri);
        unit.insert(unit.end(), msg, msg + len);
        plat_pcap_unit(cap, 1, 1, unit.data(), unit.size());
    }
    std::string file = plat_pcap_path(cap);
    // The path is fetched while the capture is still open, and the capture is closed before tshark
    // reads the file.
    plat_pcap_close(cap);
    std::vector<Fields> pk = decode(file, standard);
    // A failed popen gives an empty list and stops here; equal sizes also make the index into pk
    // valid below.
    ASSERT_EQ(pk.size(), vecs.size());
    for (size_t i = 0; i < vecs.size(); i++) {
        const Vec &v = vecs[i];
        const Fields &f = pk[i];
        SCOPED_TRACE(standard + " " + v.name);
        for (auto &kv : f) {
            if (v.differs)
                break;
            // rfind from position 0 matches only at the start, so this tests for a name prefix.
            EXPECT_EQ(kv.first.rfind("_ws.malformed", 0), std::string::npos) << kv.second;
            EXPECT_EQ(kv.first.rfind("_ws.expert", 0), std::string::npos) << kv.second;
        }
        EXPECT_TRUE(has(f, "mtp3.opc", std::to_string(addrs[i].first)));
        EXPECT_TRUE(has(f, "mtp3.dpc", std::to_string(addrs[i].second)));
        EXPECT_TRUE(has(f, "mtp3.network_indicator", "0x02"));
        // The heading octet holds H0 in the low four bits and H1 in the high four: 0x12 is H0 2
        // and H1 1. The row with code 0 is a user message without a heading, and the Japanese test
        // row relies on its want list alone.
        if (v.code != 0 && !v.differs && !(SN_ISJAPAN(v.l.lnkType) && v.si != 0)) {
            bool test = v.si != 0;
            char h0[8], h1[8];
            snprintf(h0, sizeof h0, "0x%02x", v.code & 0xF);
            snprintf(h1, sizeof h1, "0x%02x", v.code >> 4);
            EXPECT_TRUE(has(f, test ? "mtp3mg.test.h0" : "mtp3mg.h0", h0));
            EXPECT_TRUE(has(f, test ? "mtp3mg.test.h1" : "mtp3mg.h1", h1));
        }
        if (SN_ISJAPAN(v.l.lnkType)) { // tshark calls the priority bits of the LI spare
            EXPECT_TRUE(has(f, "mtp2.spare", std::to_string(v.pri)));
        }
        for (auto &w : v.want)
            EXPECT_TRUE(has(f, w.first, w.second)) << w.first << " = " << w.second;
    }
    // The file goes first because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(dir);
}

// A missing program makes the shell return a nonzero status, and the tests are then skipped
// instead of failing.
bool haveTshark() { return system("tshark -v >/dev/null 2>&1") == 0; }

TEST(SnTshark, ItuFourteenBit)
{
    if (!haveTshark())
        GTEST_SKIP() << "no tshark";
    run("ITU", itu());
}

TEST(SnTshark, ItuTwentyFourBitAsChinese)
{
    if (!haveTshark())
        GTEST_SKIP() << "no tshark";
    // The 24-bit ITU links need this standard, since tshark's plain ITU setting reads 14-bit point
    // codes.
    run("Chinese-ITU", chinese());
}

TEST(SnTshark, AnsiTwentyFourBit)
{
    if (!haveTshark())
        GTEST_SKIP() << "no tshark";
    run("ANSI", ansi());
}

TEST(SnTshark, Japan)
{
    if (!haveTshark())
        GTEST_SKIP() << "no tshark";
    run("Japan", japan());
}

} // namespace
