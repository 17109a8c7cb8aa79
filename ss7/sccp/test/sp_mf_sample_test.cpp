// Messages written by hand from the message formats (not by our encoder), made into a pcap with
// text2pcap: decoding them gives the values tshark shows, and encoding the result gives back the
// same octets. One text2pcap and one tshark run per variant.
#include "sp_addr.h"
#include "sp_pdus.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace spmf;
using Bytes = std::vector<U8>;

// The order is the column order of tshark's output: the test reads column k as kFields[k].
// tsharkFields appends sccp.rsn as one more column, so an index past this array means that field.
// A name added here must also be filled in by ours() for the messages where tshark shows it, or
// the presence check fails.
const char *const kFields[] = {
    "sccp.message_type", "sccp.dlr", "sccp.slr", "sccp.class", "sccp.handling", "sccp.credit",
    "sccp.hops", "sccp.segmentation.remaining", "sccp.segmentation.slr", "sccp.called.ssn",
    "sccp.calling.ssn", "sccp.release_cause", "sccp.sequencing_segmenting.ssn",
    "sccp.sequencing_segmenting.rsn", "sccp.return_cause", "sccp.refusal_cause"};

// Splits on white space and reads each token as base 16, so "0E 19" gives the two octets 14 and
// 25. Tokens are not checked: one that is not hex counts as 0.
Bytes hex(const char *s)
{
    Bytes b;
    std::istringstream in(s);
    std::string t;
    while (in >> t)
        b.push_back(U8(strtoul(t.c_str(), nullptr, 16)));
    return b;
}

// Our view of a decoded message in tshark's field names.
std::map<std::string, long> ours(U8 type, const SpAllPdus &u, const MfMsgCtl &c, S16 sw)
{
    // A key goes in only when the message carries the value. The test relies on this both ways: an
    // empty tshark column must have no key here, and a filled one must have it.
    std::map<std::string, long> v;
    v["sccp.message_type"] = type;
    // The local references come from the control block, where the decoder leaves them with
    // presence flags, so no case below has to fetch them from its own structure.
    if (c.sccpInfo.dlrPres)
        v["sccp.dlr"] = long(c.sccpInfo.dstLclRef);
    if (c.sccpInfo.slrPres)
        v["sccp.slr"] = long(c.sccpInfo.srcLclRef);
    // Leaves the key out when the address is absent, cannot be converted for this variant, or has
    // no SSN.
    auto addr = [&](const SpPtyAddr &a, const char *f) {
        spcm::SpAddr s{};
        if (a.eh.pres && spTknStrToSpAddr(&a.spAddr, &s, sw, 0) == ROK && s.ssnInd)
            v[f] = s.ssn;
    };
    // For the connectionless messages, whose class octet also carries the return option. Cases 1
    // and 2 set the class alone.
    auto pclass = [&](const SpProtClass &p) {
        v["sccp.class"] = p.pClass.val;
        v["sccp.handling"] = p.retOpt.val;
    };
    // The sample's octets 12 34 56 decode to 0x123456; swapping the outer two octets gives
    // 0x563412, the number tshark prints.
    auto segm = [&](const SpSeg &s) {
        if (s.eh.pres) {
            v["sccp.segmentation.remaining"] = s.remainSeg.val;
            // the segmentation reference travels most significant octet first here; tshark
            // reads it the other way round, so its value is compared by octets below
            v["sccp.segmentation.slr"] = long((s.lclRef.val & 0xFF) << 16 | (s.lclRef.val & 0xFF00) |
                                              (s.lclRef.val >> 16 & 0xFF));
        }
    };
    switch (type) {
    case 1:
        v["sccp.class"] = u.conReq.pClass.pClass.val;
        if (u.conReq.credit.eh.pres)
            v["sccp.credit"] = u.conReq.credit.credit.val;
        if (u.conReq.hopCntr.eh.pres)
            v["sccp.hops"] = u.conReq.hopCntr.cnt.val;
        addr(u.conReq.cdAddr, "sccp.called.ssn");
        addr(u.conReq.cgAddr, "sccp.calling.ssn");
        break;
    case 2:
        v["sccp.class"] = u.conCfm.pClass.pClass.val;
        if (u.conCfm.credit.eh.pres)
            v["sccp.credit"] = u.conCfm.credit.credit.val;
        break;
    case 4: v["sccp.release_cause"] = u.relsd.relCause.cause.val; break;
    // Both numbers sit above the lowest bit of their octet: in the DT2 sample 04 gives 2, and 03
    // gives 1 with the low bit set.
    case 7:
        v["sccp.sequencing_segmenting.ssn"] = u.data2.seqSeg.senSeqNum.val;
        v["sccp.sequencing_segmenting.rsn"] = u.data2.seqSeg.recSeqNum.val;
        break;
    case 8:
        v["sccp.rsn"] = u.dataAck.recSeqNum.recSeqNum.val;
        v["sccp.credit"] = u.dataAck.credit.credit.val;
        break;
    case 9:
        pclass(u.uData.pClass);
        addr(u.uData.cdAddr, "sccp.called.ssn");
        addr(u.uData.cgAddr, "sccp.calling.ssn");
        break;
    case 17:
        pclass(u.xuData.pClass);
        v["sccp.hops"] = u.xuData.hopCntr.cnt.val;
        addr(u.xuData.cdAddr, "sccp.called.ssn");
        addr(u.xuData.cgAddr, "sccp.calling.ssn");
        segm(u.xuData.segment);
        break;
    default: break;
    }
    return v;
}

// The octets begin with the message type; the MTP3 part comes from the variant's label.
struct Sample {
    const char *name;
    const char *octets;
};

// sw goes to the codec as the switch type, while label and opts make tshark read the same octets
// in the same variant, so the three must agree.
struct Variant {
    S16 sw;
    const char *label; // MTP3 SIO and routing label
    const char *opts;
    std::vector<Sample> samples;
};

// Each pointer counts from its own position. In the first UDT the pointer 0E at offset 3 leads to
// offset 17, where the second address starts with its length 0B. Changing the length of a
// parameter therefore means changing the pointers to those after it. Optional parameters stand in
// the order the encoder writes them, since the result is compared octet by octet.
const Variant kVariants[] = {
    {1, "83 02 40 00 00", "",
     {{"UDT with global titles",
       "09 81 03 0E 19 0B 12 06 00 11 04 19 89 00 00 00 01 0B 12 08 00 11 04 19 89 00 00 00 02 "
       "05 01 02 03 04 05"},
      {"RLSD", "04 01 02 03 04 05 06 03 00"},
      {"CR with credit, calling address and hop counter",
       "01 0A 00 00 02 02 06 04 43 05 00 08 09 01 03 04 02 42 06 11 01 0A 00"},
      {"DT2", "07 11 22 33 04 03 01 02 AA BB"},
      {"AK", "08 01 00 00 0A 07"},
      {"XUDT with segmentation",
       "11 01 05 04 08 0C 0E 04 43 05 00 08 04 43 07 00 08 02 AA BB 10 04 81 12 34 56 00"}}},
    {2, "83 03 02 01 06 05 04 05", "-o mtp3.standard:ANSI",
     {{"UDT", "09 80 03 08 0D 05 C3 08 05 00 00 05 C3 06 07 00 00 02 01 02"},
      {"CC with a credit", "02 01 00 00 02 00 00 02 01 09 01 04 00"},
      {"XUDT without optional part",
       "11 81 0F 04 09 0E 00 05 C3 08 05 00 00 05 C3 06 07 00 00 02 01 02"}}},
};

std::vector<std::vector<std::string>> tsharkFields(const std::string &pcap, const char *opts)
{
    // The separator is quoted because a bare semicolon would end the shell command.
    std::string cmd = "tshark -n -r " + pcap + " " + opts + " -T fields -E separator=';'";
    for (const char *f : kFields)
        cmd += std::string(" -e ") + f;
    cmd += " -e sccp.rsn 2>/dev/null";
    std::vector<std::vector<std::string>> rows;
    FILE *p = popen(cmd.c_str(), "r");
    char line[4096];
    while (p && fgets(line, sizeof line, p)) {
        std::vector<std::string> r;
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        // Empty fields are kept, so "9;;5" gives three columns and the position still names the
        // field. At the last field e is npos, and substr then takes the rest of the line.
        size_t at = 0;
        for (;;) {
            size_t e = s.find(';', at);
            r.push_back(s.substr(at, e == std::string::npos ? e : e - at));
            if (e == std::string::npos)
                break;
            at = e + 1;
        }
        rows.push_back(r);
    }
    if (p)
        pclose(p);
    return rows;
}

TEST(SpMfSamples, DecodeAsTsharkShowsAndEncodeToTheSameOctets)
{
    for (const Variant &v : kVariants) {
        // The variant and the process id keep runs at the same time from overwriting each other's
        // files.
        std::string base = ::testing::TempDir() + "sccp_samples_" + std::to_string(v.sw) + "_" +
                           std::to_string(getpid());
        FILE *f = fopen((base + ".txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The offset 0000 at the start of each line makes text2pcap begin a new packet, so every
        // sample becomes one frame.
        for (const Sample &s : v.samples)
            fprintf(f, "0000 %s %s\n", v.label, s.octets);
        fclose(f);
        // Link type 141 is MTP3 without a lower layer, which is why each frame starts with the
        // label.
        std::string cmd = "text2pcap -q -l 141 " + base + ".txt " + base + ".pcap >/dev/null 2>&1";
        ASSERT_EQ(system(cmd.c_str()), 0);
        auto rows = tsharkFields(base + ".pcap", v.opts);
        std::remove((base + ".txt").c_str());
        std::remove((base + ".pcap").c_str());
        // Rows and samples are paired by index below, so the counts must match first. A tshark
        // that could not be run shows up here as zero rows.
        ASSERT_EQ(rows.size(), v.samples.size());
        for (size_t i = 0; i < rows.size(); i++) {
            SCOPED_TRACE(v.samples[i].name);
            Bytes b = hex(v.samples[i].octets);
            MfCfgProf prof;
            mfFillProf(&prof);
            MfMsgCtl c;
            mfInitMsgCtl(&c, &prof, U8(v.sw));
            c.validate = 1;
            Buffer *m = nullptr;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            SAddPstMsgMult(b.data(), MsgLen(b.size()), m);
            c.mp = m;
            SpPduHdr h{};
            SpAllPdus u;
            ASSERT_EQ(mfDecPduHdr(&c, &h), MFROK);
            ASSERT_EQ(mfDecPdu(&c, &u), MFROK);
            // The decoded data parameter lives in a buffer of its own, so it outlasts the message
            // and is used again for the encoding.
            SPutMsg(m);
            auto mine = ours(h.msgType.val, u, c, v.sw);
            size_t nf = sizeof kFields / sizeof *kFields;
            for (size_t k = 0; k < rows[i].size(); k++) {
                std::string name = k < nf ? kFields[k] : "sccp.rsn";
                const std::string &t = rows[i][k];
                if (t.empty()) {
                    EXPECT_EQ(mine.count(name), 0u) << name;
                    continue;
                }
                ASSERT_EQ(mine.count(name), 1u) << name << " shown by tshark as " << t;
                // Base 0 takes both forms tshark prints, decimal and 0x hexadecimal.
                EXPECT_EQ(mine[name], strtol(t.c_str(), nullptr, 0)) << name;
            }
            // encoded again: the same octets
            Buffer *data = c.sccpInfo.data;
            ASSERT_EQ(SGetMsg(0, 0, &m), ROK);
            c.mp = m;
            ASSERT_EQ(mfEncPduHdr(&c, &h), MFROK);
            // mfEncPdu takes the data octets from this pointer, so it is set again once the header
            // is written. The encoder does not free the buffer; that is done here afterwards.
            c.sccpInfo.data = data;
            ASSERT_EQ(mfEncPdu(&c, &u), MFROK);
            if (data)
                SPutMsg(data);
            MsgLen len = 0;
            SFndLenMsg(m, &len);
            Bytes again(static_cast<size_t>(len));
            MsgLen got = 0;
            SCpyMsgFix(m, 0, len, again.data(), &got);
            SPutMsg(m);
            // Comparing whole vectors also catches a missing or surplus octet at the end.
            EXPECT_EQ(again, b);
        }
    }
}

} // namespace
