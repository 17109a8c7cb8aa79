// Every message of every database, with every parameter and field present (strings at their
// limits, every branch), encoded, decoded back to the same structure, and judged by tshark: one
// tshark run per database's pcap, no malformed field and no error-level expert info.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "isup_fillhints.h"
#include "isup_pcap.h"
#include "si_dbfill.h"
#include "tshark_pdml.h"

using namespace isuppcap;

namespace {

std::string tsharkOptions(Swtch sw)
{
    if (siDbAnsi(sw))
        return "-o mtp3.standard:ANSI";
    if (sw == SI_SW_JNTT)
        return "-o 'isup.variant:Japan National Standard'";
    if (sw == SI_SW_JTTC)
        return "-o 'isup.variant:Japan National Standard (TTC)'";
    return "";
}

struct Sent {
    std::string what;
};

// Runs tshark once on the file; the description of every packet with a malformed field or an
// error-level expert item.
std::vector<std::string> tsharkErrors(const std::string &pcap, const std::string &opts, size_t *packets)
{
    std::string pdml = tsharkPdml(pcap, opts);
    std::vector<std::string> bad;
    *packets = 0;
    size_t at = 0;
    while ((at = pdml.find("<packet>", at)) != std::string::npos) {
        size_t end = pdml.find("</packet>", at);
        std::string pk = pdml.substr(at, end - at);
        ++*packets;
        if (pk.find("_ws.malformed") != std::string::npos ||
            pk.find("showname=\"Severity level: Error\"") != std::string::npos)
            bad.push_back("packet " + std::to_string(*packets));
        at = end;
    }
    return bad;
}

class EveryMessage : public ::testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(EveryMessage, RoundTripsAndDecodesCleanlyInTshark)
{
    const sidb::Variant *v = sidb::variant(GetParam());
    ASSERT_NE(v, nullptr);
    // one file per process: the suite may run in several builds at once
    std::string pcap =
        ::testing::TempDir() + "isup_" + v->name + "_" + std::to_string(getpid()) + ".pcap";
    Writer w;
    ASSERT_TRUE(w.open(pcap));
    std::vector<std::string> sent;
    for (bool forTshark : {true, false})
        for (const sidb::Msg &m : v->msgs)
            for (unsigned pass = 0; pass < sidb::branchPasses(m); pass++) {
                SiAllPdus in, out;
                sidb::fill(m, in, pass, fillHints(v->swtch, forTshark));
                Bytes isup;
                ASSERT_EQ(encode(v->name, m.type, in, &isup), MFROK) << v->name << " " << m.name;
                SiPduHdr h;
                MfMsgCtl ctl;
                ASSERT_EQ(decode(v->name, isup, &h, &out, &ctl), MFROK) << v->name << " " << m.name;
                EXPECT_EQ(ctl.errCnt, 0) << v->name << " " << m.name;
                EXPECT_EQ(ctl.msgIdx, m.idx) << v->name << " " << m.name;
                std::string why;
                EXPECT_TRUE(sidb::same(m, in, out, &why)) << v->name << " " << why;
                if (!forTshark)
                    continue;
                if (m.idx == 31)
                    appendPassAlong(*v, &isup);
                w.add(mtp3(v->swtch, Label{}, (U32)sent.size() + 1, isup));
                sent.push_back(m.name);
            }
    ASSERT_TRUE(w.close());
    size_t packets = 0;
    std::vector<std::string> bad = tsharkErrors(pcap, tsharkOptions(v->swtch), &packets);
    EXPECT_EQ(packets, sent.size());
    for (const std::string &b : bad) {
        size_t i = (size_t)std::stoul(b.substr(7)) - 1;
        ADD_FAILURE() << v->name << " " << (i < sent.size() ? sent[i] : "?") << ": tshark reports an error";
    }
    remove(pcap.c_str());
}

INSTANTIATE_TEST_SUITE_P(Databases, EveryMessage,
                         ::testing::Values("TEST", "ITUWHITE", "ANSI88", "ANSI92", "ITUBLUE", "ANSI95",
                                           "ITUQ767", "JNTT", "ITU97", "ETSIV2", "ETSIV3", "JTTC",
                                           "ITUBICC", "ANSIBICC"));
