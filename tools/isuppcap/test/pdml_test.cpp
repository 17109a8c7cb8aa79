// Messages written from the recommendations (not by our encoder), made into a pcap by Wireshark's
// text2pcap: our decoder gives the values tshark's PDML shows for them, through a small map of
// tshark's field names to our tokens, and encoding them again gives the same octets.
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "isup_pcap.h"
#include "si_dbspec.h"
#include "tshark_pdml.h"

using namespace isuppcap;

namespace {

// tshark's field -> our token, within the parameter of that name code.
struct FieldMap {
    // Needed beside the field name because tshark reuses names: isup.isdn_odd_even_indicator
    // occurs under 0x04, 0x0A and 0xEB.
    U8 parm;
    const char *field;
    const char *tkn;
    // For the range row, a decoded 3 has to match a shown 4.
    int add = 0;  // tshark shows the value plus this (a range as its circuit count)
};
// A tshark field without a row here is not compared. A new row may name an address string or a
// token whose value is one octet, as compareFile handles no other kind.
const FieldMap kMap[] = {
    {0x06, "isup.satellite_indicator", "satInd"},
    {0x06, "isup.continuity_check_indicator", "contChkInd"},
    {0x06, "isup.echo_control_device_indicator", "echoCntrlDevInd"},
    {0x07, "isup.forw_call_natnl_inatnl_call_indicator", "natIntCallInd"},
    {0x07, "isup.forw_call_end_to_end_method_indicator", "end2EndMethInd"},
    {0x07, "isup.forw_call_interworking_indicator", "intInd"},
    {0x07, "isup.forw_call_isdn_user_part_indicator", "isdnUsrPrtInd"},
    {0x07, "isup.forw_call_preferences_indicator", "isdnUsrPrtPrfInd"},
    {0x07, "isup.forw_call_isdn_access_indicator", "isdnAccInd"},
    {0x07, "isup.forw_call_sccp_method_indicator", "sccpMethInd"},
    {0x09, "isup.calling_partys_category", "cgPtyCat"},
    {0x02, "isup.transmission_medium_requirement", "trMedReq"},
    {0x04, "isup.isdn_odd_even_indicator", "oddEven"},
    {0x04, "isup.called_party_nature_of_address_indicator", "natAddrInd"},
    {0x04, "isup.inn_indicator", "innInd"},
    {0x04, "isup.numbering_plan_indicator", "numPlan"},
    {0x04, "isup.called", "addrSig"},
    {0x0A, "isup.isdn_odd_even_indicator", "oddEven"},
    {0x0A, "isup.calling_party_nature_of_address_indicator", "natAddrInd"},
    {0x0A, "isup.ni_indicator", "niInd"},
    {0x0A, "isup.numbering_plan_indicator", "numPlan"},
    {0x0A, "isup.address_presentation_restricted_indicator", "presRest"},
    {0x0A, "isup.screening_indicator", "scrnInd"},
    {0x0A, "isup.calling", "addrSig"},
    {0x12, "q931.cause_location", "location"},
    {0x12, "q931.coding_standard", "cdeStand"},
    {0x12, "isup.cause_indicator", "causeVal"},
    {0x11, "isup.charge_indicator", "chrgInd"},
    {0x11, "isup.called_partys_status_indicator", "cadPtyStatInd"},
    {0x11, "isup.called_partys_category_indicator", "cadPtyCatInd"},
    {0x11, "isup.backw_call_end_to_end_method_indicator", "end2EndMethInd"},
    {0x11, "isup.backw_call_isdn_user_part_indicator", "isdnUsrPrtInd"},
    {0x11, "isup.backw_call_holding_indicator", "holdInd"},
    {0x11, "isup.backw_call_isdn_access_indicator", "isdnAccInd"},
    {0x11, "isup.backw_call_echo_control_device_indicator", "echoCtrlDevInd"},
    {0x11, "isup.backw_call_sccp_method_indicator", "sccpMethInd"},
    {0x29, "isup.inband_information_ind", "inbndInfoInd"},
    {0x29, "isup.call_diversion_may_occur_ind", "caFwdMayOcc"},
    {0x29, "isup.simple_segmentation_ind", "segInd"},
    {0x29, "isup.mlpp_user", "mlppUsrInd"},
    {0x24, "isup.event_ind", "evntInd"},
    {0x24, "isup.event_presentation_restr_ind", "evntPresResInd"},
    {0x16, "isup.range_indicator", "range", 1},
    {0x15, "isup.cgs_message_type", "typeInd"},
    {0x22, "isup.suspend_resume_indicator", "susResInd"},
    {0x10, "isup.continuity_indicator", "contInd"},
    {0xEB, "isup.isdn_odd_even_indicator", "oddEven"},
    {0xEB, "isup.charge_number_nature_of_address_indicator", "natAddrInd"},
    {0xEB, "isup.numbering_plan_indicator", "numPlan"},
    {0xEB, "isup.charge_number", "addrSig"},
    {0xEA, "isup.originating_line_info", "lineInfo"},
    {0xC5, "ansi_isup.type_of_nw_id", "typNetId"},
    {0xC5, "ansi_isup.nw_id_plan", "netIdPln"},
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// Reads the same dump text2pcap converts, one frame per line, so that frame i here is packet i
// there. A frame must not continue on a second line, which would count as another frame and break
// the packet count check.
std::vector<Bytes> readHex(const std::string &path)
{
    std::ifstream in(path);
    std::vector<Bytes> frames;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string off, h;
        // The first word is the dump offset, not an octet: "0000 85 02" gives the two octets 85
        // and 02.
        s >> off;
        Bytes b;
        while (s >> h)
            b.push_back((U8)strtoul(h.c_str(), nullptr, 16));
        frames.push_back(b);
    }
    return frames;
}

std::string attr(const std::string &tag, const char *name)
{
    // The leading space keeps a search for name from matching the end of showname. A missing
    // attribute and an empty one both come back as an empty string.
    std::string key = std::string(" ") + name + "=\"";
    size_t a = tag.find(key);
    if (a == std::string::npos)
        return "";
    a += key.size();
    return tag.substr(a, tag.find('"', a) - a);
}

// Flattens each packet into name and show pairs in document order, nested fields included.
// compareFile relies on that order to tell which parameter a field belongs to.
std::vector<Fields> pdml(const std::string &pcap, const std::string &opts)
{
    std::string out = tsharkPdml(pcap, opts);
    std::vector<Fields> packets;
    size_t at = 0;
    while ((at = out.find("<packet>", at)) != std::string::npos) {
        size_t end = out.find("</packet>", at);
        Fields f;
        // The bound on t stops the scan at this packet's end, otherwise it would run on into the
        // fields of the next one.
        for (size_t t = out.find("<field ", at); t != std::string::npos && t < end; t = out.find("<field ", t + 1)) {
            std::string tag = out.substr(t, out.find('>', t) - t);
            f.emplace_back(attr(tag, "name"), attr(tag, "show"));
        }
        packets.push_back(f);
        at = end;
    }
    return packets;
}

// Address signals of a number as tshark prints them.
std::string digits(const SiTknStr &s, bool odd)
{
    std::string d;
    // The low half of each octet is the earlier digit, and an odd number drops the high half of
    // the last octet. Octets 21 43 05 give 12345 when odd and 123450 when even.
    for (U32 i = 0; i < s.len; i++) {
        d += "0123456789ABCDEF"[s.val[i] & 0xF];
        if (i + 1 < s.len || !odd)
            d += "0123456789ABCDEF"[s.val[i] >> 4];
    }
    return d;
}

// Finds a token by its exact name; null means this variant's parameter has no such token, which
// callers must allow for.
const sidb::Tkn *tknOf(const sidb::Parm &p, const std::string &name)
{
    for (const sidb::Tkn &t : p.tkns)
        if (t.name == name)
            return &t;
    return nullptr;
}

// Decodes each sample frame, compares the mapped fields with tshark's values and encodes the
// result again. labelLen is the routing label's length in octets. A failed ASSERT leaves only this
// function, but the test still counts as failed.
void compareFile(const std::string &file, const std::string &db, const std::string &opts, U32 labelLen)
{
    std::string src = std::string(SAMPLES_DIR) + "/" + file;
    // The database name and process number keep tests and parallel runs from sharing a file.
    std::string pcap =
        ::testing::TempDir() + "isup_sample_" + db + "_" + std::to_string(getpid()) + ".pcap";
    ASSERT_EQ(system(("text2pcap -q -l 141 " + src + " " + pcap).c_str()), 0);
    std::vector<Bytes> frames = readHex(src);
    std::vector<Fields> packets = pdml(pcap, opts);
    // Removed before the checks below, since any of them may return early.
    remove(pcap.c_str());
    ASSERT_EQ(packets.size(), frames.size());
    const sidb::Variant *v = sidb::variant(db);
    U32 total = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        // Skips the service octet, the label and a two-octet CIC: 7 octets for ITU, 10 for ANSI.
        // Each sample must be at least that long.
        Bytes isup(frames[i].begin() + 1 + labelLen + 2, frames[i].end());
        SiPduHdr h;
        SiAllPdus pdu;
        MfMsgCtl ctl;
        ASSERT_EQ(decode(db, isup, &h, &pdu, &ctl), MFROK) << file << " frame " << i;
        const sidb::Msg *m = v->find(h.msgType.val);
        ASSERT_NE(m, nullptr);
        // Holds the last parameter type seen, and the fields that follow are taken as its own.
        // Until the first one it is 0, which matches no row of kMap.
        U8 parm = 0;
        U32 checked = 0;
        for (const auto &[name, show] : packets[i]) {
            if (name == "isup.message_type") {
                EXPECT_EQ(strtoul(show.c_str(), nullptr, 0), h.msgType.val);
                continue;
            }
            if (name == "isup.parameter_type") {
                parm = (U8)strtoul(show.c_str(), nullptr, 0);
                continue;
            }
            for (const FieldMap &f : kMap) {
                if (f.parm != parm || name != f.field)
                    continue;
                const sidb::Desc *d = nullptr;
                for (const sidb::Desc &x : m->descs)
                    if (x.p->id == parm)
                        d = &x;
                ASSERT_NE(d, nullptr) << m->name << " parameter " << (int)parm;
                // Offsets add up: the parameter's place in the decoded structure, then the token's
                // place in the parameter.
                const U8 *e = reinterpret_cast<const U8 *>(&pdu) + d->off;
                const sidb::Tkn *t = tknOf(*d->p, f.tkn);
                if (t == nullptr)
                    continue;  // a field this variant's parameter keeps spare
                // A token starts with its presence octet, and a one-octet value follows it. tshark
                // showed the field, so the decoder must have marked it present.
                ASSERT_NE(e[t->off], 0) << m->name << "." << f.tkn << " absent";
                if (t->kind == MF_TET_STR) {
                    // Without an odd/even token the number is taken as even and all its digits are
                    // compared.
                    const sidb::Tkn *oe = tknOf(*d->p, "oddEven");
                    bool odd = oe != nullptr && e[oe->off + 1] != 0;
                    EXPECT_EQ(digits(*reinterpret_cast<const SiTknStr *>(e + t->off), odd), show)
                        << m->name << "." << f.tkn;
                } else {
                    // Base 0 lets strtoul read both decimal and 0x forms of the shown value.
                    EXPECT_EQ(e[t->off + 1] + f.add, (int)strtoul(show.c_str(), nullptr, 0))
                        << m->name << "." << f.tkn;
                }
                checked++;
            }
        }
        total += checked;
        Bytes again;
        // The samples were not made by this encoder, so getting the same octets back also checks
        // parameter order, pointers and lengths, which the field comparison does not cover.
        ASSERT_EQ(encode(db, h.msgType.val, pdu, &again), MFROK) << m->name;
        EXPECT_EQ(again, isup) << m->name << " encoded again";
    }
    // Guards against a comparison that passes because hardly any field name matched, as after a
    // rename in tshark. Five frames need at least 16 compared fields.
    EXPECT_GT(total, 3 * frames.size()) << "fields compared";
}

}  // namespace

TEST(IsupSamples, ItuMessagesFromTheRecommendationDecodeAsTsharkShows)
{
    // The ITU label is 4 octets: two 14-bit point codes and a 4-bit sls.
    compareFile("itu97.txt", "ITU97", "", 4);
}

TEST(IsupSamples, AnsiMessagesFromTheRecommendationDecodeAsTsharkShows)
{
    // The ANSI label is 7 octets: two 3-octet point codes and one sls octet. tshark needs the
    // option to read the label that way.
    compareFile("ansi95.txt", "ANSI95", "-o mtp3.standard:ANSI", 7);
}
