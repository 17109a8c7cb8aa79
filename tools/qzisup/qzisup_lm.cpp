// The layer-management requests of qzisup beyond configuration, and its status requests.
#include "qzisup_lm.h"

#include <cstdio>
#include <cstring>

#include "isup/si_req.h"

namespace qzisup {

namespace {

// the names of the counters an answer shows: circuit statistics
const char *const kCirSts[17] = {"BLO", "BLA", "UBL", "UBA", "RSC", "CGB", "CGBA", "CGU", "CGUA",
                                 "CQM", "CQR", "GRS", "GRA", "UPT", "UPA", "CVT", "CVR"};

} // namespace

// Clears the whole image, SI_MNGMT_LEN bytes, before filling in the header, so it must run before
// any other field is set and img must be at least that long.
void LmHeader(uint8_t *img, uint8_t msgType, uint8_t inst, S16 elmnt, uint16_t inst1,
              uint16_t inst2, uint16_t inst3)
{
    memset(img, 0, SI_MNGMT_LEN);
    img[SI_HDR_MSGTYPE] = msgType;
    img[SI_HDR_ENT] = 20;
    img[SI_HDR_INST] = inst;
    siImgSetU16(img, SI_HDR_ELMNT, static_cast<U16>(elmnt));
    siImgSetU16(img, SI_HDR_ELMNTINST1, inst1);
    siImgSetU16(img, SI_HDR_ELMNTINST2, inst2);
    siImgSetU16(img, SI_HDR_ELMNTINST3, inst3);
}

void Cntrl(uint8_t *img, uint8_t inst, uint8_t sub, uint8_t action, uint32_t word, uint16_t inst1,
           uint16_t inst2)
{
    S16 elmnt = sub == 1 ? STICIR : sub == 4 ? STNSAP : STGEN;
    // The header goes first because it wipes the image; action, subaction and word would be lost
    // if set earlier.
    LmHeader(img, SI_TCNTRL, inst, elmnt, inst1, inst2, 0);
    img[SI_CNTRL_ACTION] = action;
    img[SI_CNTRL_SUBACTION] = sub;
    siImgSetU32(img, SI_CNTRL_WORD, word);
}

// A circuit id is split over the first two instance fields, so 0x00012345 becomes 0x0001 and
// 0x2345, while a SAP number is cut to 16 bits. The action travels in the third instance field. An
// unknown element returns false and leaves img untouched.
bool Sts(uint8_t *img, uint8_t inst, const std::string &element, uint32_t which, uint16_t action)
{
    if (element == "nsap")
        LmHeader(img, SI_TSTS, inst, STNSAP, static_cast<uint16_t>(which), 0, action);
    else if (element == "cir")
        LmHeader(img, SI_TSTS, inst, STICIR, static_cast<uint16_t>(which >> 16),
                 static_cast<uint16_t>(which), action);
    else
        return false;
    return true;
}

void Sta(uint8_t *img, uint8_t inst, uint32_t cirId)
{
    LmHeader(img, SI_TSSTA, inst, STICIR, static_cast<uint16_t>(cirId >> 16),
             static_cast<uint16_t>(cirId), 0);
}

// Event 65 yields the two state octets and event 69 the counters; other events give an empty
// string, so the result can be appended as it is.
std::string Describe(uint8_t event, S16 elmnt, const uint8_t *img)
{
    char t[64];
    if (event == 65) {
        snprintf(t, sizeof t, ", transState %u callState %u", img[SI_SSTA_TRANS], img[SI_SSTA_CALL]);
        return t;
    }
    if (event != 69)
        return "";
    std::string out;
    // a circuit's 34 message counters, then its group messages discarded
    unsigned n = elmnt == STICIR ? 35 : 75;
    for (unsigned i = 0; i < n; i++) {
        uint32_t v = siImgU32(img, SI_STS_CNT + 4 * i);
        if (v == 0)
            continue;
        // Index 34 has to be tested before the table is used, since 34 % 17 is 0 and would print
        // it as BLOrx. Index 20, for example, gives 20 % 17 = 3 and prints as UBArx.
        if (elmnt == STICIR && i == 34)
            snprintf(t, sizeof t, " grpDiscarded=%u", v);
        else if (elmnt == STICIR)
            snprintf(t, sizeof t, " %s%s=%u", kCirSts[i % 17], i < 17 ? "tx" : "rx", v);
        else
            snprintf(t, sizeof t, " [%u]=%u", i, v);
        out += t;
    }
    return out.empty() ? ", counters all 0" : ", counters" + out;
}

// Fills the body that fits the event type, packs it into a message buffer and copies the octets to
// out. The body is static and cleared on entry, so calls must not overlap. If no buffer can be
// had, out is left as it was; if packing fails, out is still overwritten, so the result must be
// checked before it is used.
bool StaReq(uint8_t evntType, uint32_t circuit, uint8_t range, uint32_t mask,
            std::vector<uint8_t> *out, uint8_t typeInd)
{
    static SiAllPdus pdu;
    memset(&pdu, 0, sizeof pdu);
    SiRangStat *rs = &pdu.m.cirGrpBlk.rangStat;
    bool blkBody = evntType == 28 || evntType == 29 || evntType == 31 || evntType == 32 ||
                   evntType == 34 || evntType == 35;
    if (blkBody) {
        pdu.m.cirGrpBlk.cgsmti.eh.pres = 1;
        pdu.m.cirGrpBlk.cgsmti.typeInd.pres = 1;
        pdu.m.cirGrpBlk.cgsmti.typeInd.val = typeInd; // 0 maintenance, 1 hardware
    } else {
        rs = &pdu.m.cirGrpRes.rangStat;
    }
    // Types below 28 concern a single circuit, so no range is marked present.
    if (evntType >= 28) {
        rs->eh.pres = 1;
        rs->range.pres = 1;
        rs->range.val = range;
    }
    if (evntType == 34 || evntType == 35) {
        rs->status.pres = 1;
        rs->status.len = static_cast<uint8_t>(range + 1);
        memset(rs->status.val, evntType == 34 ? static_cast<int>(mask & 0xFF) : 0, range + 1u);
    } else if (blkBody) {
        rs->status.pres = 1;
        // range is one less than the number of circuits, so this rounds up to whole octets: range
        // 7 gives 1, range 8 gives 2.
        rs->status.len = static_cast<uint8_t>((range + 8) / 8);
        // The mask has only 32 bits, so circuits past the 32nd keep the 0 from the memset. With
        // range 8 and mask 0x105 the octets are 0x05 and 0x01.
        for (unsigned i = 0; i <= range && i < 32; i++)
            if (mask >> i & 1)
                rs->status.val[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    }
    SiReqHdr h{};
    h.spId = 0;
    h.circuit = circuit;
    h.evntType = evntType;
    Buffer *m = nullptr;
    if (SGetMsgIdx(0, 0, &m, SS_BUF_DATA) != ROK)
        return false;
    bool ok = siPkReq(120, &h, &pdu, 0, m) == ROK;
    MsgLen n = 0;
    SFndLenMsg(m, &n);
    out->resize(static_cast<size_t>(n));
    for (MsgLen i = 0; i < n; i++)
        SExamMsg(&(*out)[static_cast<size_t>(i)], m, i);
    SPutMsg(m);
    return ok;
}

} // namespace qzisup
