/*
 * Turns words of text into SCTP management request images, and the images of answers into single
 * lines of text. ParseFile cuts a text into lines and words, and ParseItem starts from a default
 * record, overwrites the named fields through a table and writes the record into an image that
 * Request has headed. Wire then puts the event in front of that image for sending. On the way back
 * Answer unpacks the content into an image for the Describe functions to read. The state kept
 * between calls is the transaction counter, which Request advances without a lock.
 */
#include "sctpcfg.h"

#include <cstring>
#include <sstream>

#include "qzcli/qzcli.h"

namespace qzsctp {

namespace {

// One row per name that can be set. The limits are int64_t so that both -32768 and 0xFFFFFFFF fit,
// and `set` can be a plain function pointer because the lambdas in the rows capture nothing.
template <typename R> struct Field {
    const char *name;
    int64_t lo, hi;
    void (*set)(R &, int64_t);
};

// `expr` is pasted into the lambda, so it must be spelled with the parameter name `c`. The cast to
// the member's type checks nothing: a row whose lo..hi is wider than its member would store a cut
// value silently.
#define F(R, name, lo, hi, expr) {#name, lo, hi, [](R &c, int64_t v) { expr = static_cast<decltype(expr)>(v); }}
// Names are flat even where the member is nested: `keyTm` writes c.reConfig.keyTm. smPst has no
// row, so its destination entity stays as DefaultGen sets it.
const Field<SbGenCfg> kGen[] = {
    F(SbGenCfg, serviceType, 0, 255, c.serviceType),
    F(SbGenCfg, maxNmbSctSaps, 0, 65535, c.maxNmbSctSaps),
    F(SbGenCfg, maxNmbTSaps, 0, 65535, c.maxNmbTSaps),
    F(SbGenCfg, maxNmbEndp, 0, 65535, c.maxNmbEndp),
    F(SbGenCfg, maxNmbAssoc, 0, 65535, c.maxNmbAssoc),
    F(SbGenCfg, maxNmbDstAddr, 0, 65535, c.maxNmbDstAddr),
    F(SbGenCfg, maxNmbSrcAddr, 0, 65535, c.maxNmbSrcAddr),
    F(SbGenCfg, maxNmbTxChunks, 0, 0xFFFFFFFF, c.maxNmbTxChunks),
    F(SbGenCfg, maxNmbRxChunks, 0, 0xFFFFFFFF, c.maxNmbRxChunks),
    F(SbGenCfg, maxNmbInStrms, 0, 65535, c.maxNmbInStrms),
    F(SbGenCfg, maxNmbOutStrms, 0, 65535, c.maxNmbOutStrms),
    F(SbGenCfg, initARwnd, 0, 0xFFFFFFFF, c.initARwnd),
    F(SbGenCfg, mtuInitial, 0, 65535, c.mtuInitial),
    F(SbGenCfg, mtuMinInitial, 0, 65535, c.mtuMinInitial),
    F(SbGenCfg, mtuMaxInitial, 0, 65535, c.mtuMaxInitial),
    F(SbGenCfg, performMtu, 0, 255, c.performMtu),
    F(SbGenCfg, timeRes, 0, 65535, c.timeRes),
    F(SbGenCfg, debugMask, 0, 0xFFFFFFFF, c.debugMask),
    F(SbGenCfg, traceMask, 0, 0xFFFFFFFF, c.traceMask),
    F(SbGenCfg, maxInitReTx, 0, 255, c.reConfig.maxInitReTx),
    F(SbGenCfg, maxAssocReTx, 0, 255, c.reConfig.maxAssocReTx),
    F(SbGenCfg, maxPathReTx, 0, 255, c.reConfig.maxPathReTx),
    F(SbGenCfg, altAcceptFlg, 0, 255, c.reConfig.altAcceptFlg),
    F(SbGenCfg, keyTm, 0, 65535, c.reConfig.keyTm),
    F(SbGenCfg, alpha, 0, 65535, c.reConfig.alpha),
    F(SbGenCfg, beta, 0, 65535, c.reConfig.beta),
};
// spId has no row here, because it comes from the SAP number after the element word.
const Field<SbSctSapCfg> kSctSap[] = {
    F(SbSctSapCfg, swtch, 0, 65535, c.swtch),
    F(SbSctSapCfg, sel, 0, 255, c.sel),
    F(SbSctSapCfg, maxAckDelayTm, 0, 65535, c.reConfig.maxAckDelayTm),
    F(SbSctSapCfg, maxAckDelayDg, 0, 65535, c.reConfig.maxAckDelayDg),
    F(SbSctSapCfg, rtoInitial, 0, 65535, c.reConfig.rtoInitial),
    F(SbSctSapCfg, rtoMin, 0, 65535, c.reConfig.rtoMin),
    F(SbSctSapCfg, rtoMax, 0, 65535, c.reConfig.rtoMax),
    F(SbSctSapCfg, freezeTm, 0, 65535, c.reConfig.freezeTm),
    F(SbSctSapCfg, bundleTm, 0, 65535, c.reConfig.bundleTm),
    F(SbSctSapCfg, cookieLife, 0, 65535, c.reConfig.cookieLife),
    F(SbSctSapCfg, intervalTm, 0, 65535, c.reConfig.intervalTm),
    F(SbSctSapCfg, maxBurst, 0, 65535, c.reConfig.maxBurst),
    F(SbSctSapCfg, maxHbBurst, 0, 65535, c.reConfig.maxHbBurst),
    F(SbSctSapCfg, t5SdownGrdTm, 0, 65535, c.reConfig.t5SdownGrdTm),
    F(SbSctSapCfg, handleInitFlg, 0, 255, c.reConfig.handleInitFlg),
    F(SbSctSapCfg, negAbrtFlg, 0, 255, c.reConfig.negAbrtFlg),
    F(SbSctSapCfg, hBeatEnable, 0, 255, c.reConfig.hBeatEnable),
    F(SbSctSapCfg, flcUpThr, 0, 0xFFFFFFFF, c.reConfig.flcUpThr),
    F(SbSctSapCfg, flcLowThr, 0, 0xFFFFFFFF, c.reConfig.flcLowThr),
};
// suId has no row, as it is the number on the line; the spId that can be set is the one in
// reConfig, and its row is the only one that admits negative values.
const Field<SbTSapCfg> kTSap[] = {
    F(SbTSapCfg, swtch, 0, 65535, c.swtch),
    F(SbTSapCfg, sel, 0, 255, c.sel),
    F(SbTSapCfg, spId, -32768, 32767, c.reConfig.spId),
    F(SbTSapCfg, maxBndRetry, 0, 255, c.reConfig.maxBndRetry),
    F(SbTSapCfg, tIntTmr, 0, 65535, c.reConfig.tIntTmr),
};
#undef F

// Searches the table from the top and stops at the first row with the name. The record changes
// only when name and value are both accepted, and `err` is written only on failure.
template <typename R, size_t N>
bool setField(const Field<R> (&t)[N], R *c, const std::string &name, const std::string &value, std::string *err)
{
    for (const Field<R> &f : t) {
        if (name != f.name)
            continue;
        int64_t v = 0;
        // The range has to be checked before `set`, which narrows without looking: 70000 for
        // maxNmbAssoc is refused here instead of being stored as 4464 in a 16-bit member.
        if (!qzcli::ParseNum(value, f.lo, f.hi, &v)) {
            *err = name + ": " + qzcli::RangeError(value, f.lo, f.hi);
            return false;
        }
        f.set(*c, v);
        return true;
    }
    *err = "no field '" + name + "'";
    return false;
}

// Shared by every request of the process; being unsigned, it goes on from 0 after 0xFFFFFFFF.
uint32_t transId = 1;

} // namespace

SbGenCfg DefaultGen()
{
    // The braces zero the record, so fields without a line below, such as performMtu, debugMask
    // and traceMask, start at 0.
    SbGenCfg g{};
    g.serviceType = 9;
    g.maxNmbSctSaps = 2;
    g.maxNmbTSaps = 2;
    g.maxNmbEndp = 8;
    g.maxNmbAssoc = 16;
    g.maxNmbDstAddr = 32;
    g.maxNmbSrcAddr = 8;
    g.maxNmbTxChunks = 2048;
    g.maxNmbRxChunks = 2048;
    g.maxNmbInStrms = 8;
    g.maxNmbOutStrms = 8;
    g.initARwnd = 65536;
    g.mtuInitial = 1500;
    g.mtuMinInitial = 576;
    g.mtuMaxInitial = 1500;
    g.timeRes = 1;
    g.smPst.dstEnt = 14; // alarms to the manager's channel
    // Positional values: they depend on the member order of reConfig, so a member added or moved
    // there shifts their meaning.
    g.reConfig = {8, 10, 5, 0, 60000, 12, 25, 0};
    return g;
}

SbSctSapCfg DefaultSctSap(int16_t spId)
{
    SbSctSapCfg c{};
    c.swtch = 1;
    c.spId = spId;
    c.sel = 1;
    // Positional as well, in the member order of the SAP's reConfig; check this list whenever that
    // structure changes.
    c.reConfig = {200, 2, 3000, 1000, 60000, 0, 0, 0, 60000, 30000, 4, 1, 15000, 0, 0, 0, 1, 0, 1500, 500, 0};
    return c;
}

SbTSapCfg DefaultTSap(int16_t suId)
{
    // The zeroed record leaves the source address list empty and reConfig.spId at 0.
    SbTSapCfg c{};
    c.swtch = 1;
    c.suId = suId;
    c.sel = 1;
    c.reConfig.maxBndRetry = 3;
    c.reConfig.tIntTmr = 1000;
    return c;
}

bool SetGenField(SbGenCfg *c, const std::string &n, const std::string &v, std::string *err)
{
    return setField(kGen, c, n, v, err);
}
bool SetSctSapField(SbSctSapCfg *c, const std::string &n, const std::string &v, std::string *err)
{
    return setField(kSctSap, c, n, v, err);
}
bool SetTSapField(SbTSapCfg *c, const std::string &n, const std::string &v, std::string *err)
{
    return setField(kTSap, c, n, v, err);
}

SbMgmt Request(int16_t elmnt, bool readBack)
{
    SbMgmt m{};
    SbHead h{};
    h.hdr.elmId.elmnt = elmnt;
    h.hdr.elmId.elmntInst3 = readBack ? 1 : 0;
    h.hdr.entId.ent = 22;
    // The number is used up even if the image is never sent. ParseItem calls this only after its
    // fields were accepted, so a refused line takes no number.
    h.hdr.transId = transId++;
    sbImgSetHead(&m, &h);
    return m;
}

Bytes Wire(uint8_t event, const SbMgmt &m)
{
    // The three octets between event and image stay 0.
    Bytes w(4 + LSB_MGMT_LEN, 0);
    w[0] = event;
    memcpy(w.data() + 4, m.img, LSB_MGMT_LEN);
    return w;
}

bool Answer(const Bytes &c, uint8_t *event, SbMgmt *m)
{
    // The length must match exactly, and on a mismatch neither `event` nor `m` is touched.
    if (c.size() != LSB_CFM_LEN)
        return false;
    *event = c[0];
    // Cleared first, so whatever part of the image the answer does not carry reads as 0 and not as
    // leftovers of an earlier answer.
    memset(m, 0, sizeof *m);
    memcpy(m->img, c.data() + 4, LSB_CFM_IMG_LEN);
    return true;
}

// Reads the element word at `i`, a number if it is a SAP, then name and value pairs. For "sctp
// tsap 1 tIntTmr 2000" with i = 1 the pairs begin at word 3. When a field is refused, index and
// what are already filled in, so the item must not be used after false.
bool ParseItem(const std::vector<std::string> &w, size_t i, Item *it, std::string *err)
{
    if (i >= w.size()) {
        *err = "no element";
        return false;
    }
    const std::string &e = w[i];
    size_t next = i + 1;
    int64_t n = 0;
    if (e == "sctsap" || e == "tsap") {
        // The size test comes first because it guards w[next]. The limit 32767 is the largest
        // int16_t, which keeps the cast to index below lossless.
        if (next >= w.size() || !qzcli::ParseNum(w[next], 0, 32767, &n)) {
            *err = e + " needs a SAP number from 0 to 32767";
            return false;
        }
        next++;
    } else if (e != "general") {
        *err = "unknown element '" + e + "' (general, sctsap N, tsap N)";
        return false;
    }
    // An even count of remaining words is what lets the loops below read w[k + 1] without a check.
    // "sctp general keyTm" leaves one word and is refused here.
    if ((w.size() - next) % 2 != 0) {
        *err = "field '" + w.back() + "' has no value";
        return false;
    }
    it->index = static_cast<int16_t>(n);
    // Built from the parsed number and not from the word, so "tsap 0x1" is shown as "tsap 1".
    it->what = e == "general" ? e : e + " " + std::to_string(n);
    if (e == "general") {
        SbGenCfg g = DefaultGen();
        // Pairs are applied from left to right, so the last one wins when a field is named twice.
        for (size_t k = next; k < w.size(); k += 2)
            if (!SetGenField(&g, w[k], w[k + 1], err))
                return false;
        it->elmnt = STSBGEN;
        it->image = Request(STSBGEN);
        sbImgSetGenCfg(&it->image, &g);
    } else if (e == "sctsap") {
        SbSctSapCfg s = DefaultSctSap(it->index);
        for (size_t k = next; k < w.size(); k += 2)
            if (!SetSctSapField(&s, w[k], w[k + 1], err))
                return false;
        it->elmnt = STSBSCTSAP;
        it->image = Request(STSBSCTSAP);
        sbImgSetSctSapCfg(&it->image, &s);
    } else {
        SbTSapCfg t = DefaultTSap(it->index);
        for (size_t k = next; k < w.size(); k += 2)
            if (!SetTSapField(&t, w[k], w[k + 1], err))
                return false;
        it->elmnt = STSBTSAP;
        it->image = Request(STSBTSAP);
        sbImgSetTSapCfg(&it->image, &t);
    }
    return true;
}

// Appends to `items` without clearing it, and stops at the first bad line; the items of the lines
// before it stay in the list. A text with no items succeeds.
bool ParseFile(const std::string &text, std::vector<Item> *items, std::string *err)
{
    std::istringstream in(text);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in an error matches the line in
        // the file.
        no++;
        // Cut before the split into words, so a '#' inside a word ends the line there too.
        if (size_t h = line.find('#'); h != std::string::npos)
            line.erase(h);
        std::istringstream ws(line);
        std::vector<std::string> w;
        for (std::string s; ws >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        Item it;
        std::string why;
        if (w[0] != "sctp")
            why = "a line starts with 'sctp'";
        else
            ParseItem(w, 1, &it, &why);
        // Success is judged by `why`, not by ParseItem's return value. Each failing path in
        // ParseItem must therefore set a message, or a bad line would be added as an item.
        if (!why.empty()) {
            *err = "line " + std::to_string(no) + ": " + why;
            return false;
        }
        items->push_back(it);
    }
    return true;
}

// The most significant octet comes first: 0x0A000102 gives 10.0.1.2.
std::string Address(uint32_t a)
{
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
           "." + std::to_string(a & 255);
}

std::string DescribeResult(const SbMgmt &m)
{
    SbHead h{};
    sbImgGetHead(&m, &h);
    if (h.cfm.status == LCM_PRIM_OK)
        return "OK";
    if (h.cfm.status == LCM_PRIM_OK_NDONE)
        return "OK, not done";
    // Reached for every status other than the two above.
    return "NOK reason " + std::to_string(h.cfm.reason);
}

std::string DescribeGen(const SbGenCfg &c)
{
    std::ostringstream o;
    // The int() makes a character-sized member print as a number, not as a character.
    o << "serviceType " << int(c.serviceType) << " maxNmbSctSaps " << c.maxNmbSctSaps << " maxNmbTSaps "
      << c.maxNmbTSaps << " maxNmbEndp " << c.maxNmbEndp << " maxNmbAssoc " << c.maxNmbAssoc << " maxNmbSrcAddr "
      << c.maxNmbSrcAddr << " timeRes " << c.timeRes << " keyTm " << c.reConfig.keyTm;
    return o.str();
}

std::string DescribeTSap(const SbTSapCfg &c)
{
    std::string s = "addresses";
    // nmb comes from the record, so the loop is also held to the array's size.
    for (uint32_t i = 0; i < c.srcNAddrLst.nmb && i < SB_MAX_NET_ADDRS; i++)
        s += " " + Address(c.srcNAddrLst.nAddr[i].u.ipv4NetAddr);
    if (c.srcNAddrLst.nmb == 0)
        s += " none";
    s += " maxBndRetry " + std::to_string(c.reConfig.maxBndRetry) + " tIntTmr " + std::to_string(c.reConfig.tIntTmr);
    return s;
}

// `elmnt` selects the union member both when the image is unpacked and when it is printed, so it
// must be the element the answer is about. An element without a case gives an empty string.
std::string DescribeStatus(int16_t elmnt, const SbMgmt &m)
{
    SbSsta s{};
    sbImgGetSsta(&m, elmnt, &s);
    std::ostringstream o;
    switch (elmnt) {
    case STSBGEN:
        o << "memSize " << s.s.genSta.memSize << " memAlloc " << s.s.genSta.memAlloc << " nmbAssoc "
          << s.s.genSta.nmbAssoc << " nmbEndp " << s.s.genSta.nmbEndp << " nmbLocalAddr " << s.s.genSta.nmbLocalAddr
          << " nmbPeerAddr " << s.s.genSta.nmbPeerAddr;
        break;
    case STSBSCTSAP:
    case STSBTSAP:
        o << (s.s.sapSta.hlSt == 1 ? "bound" : "unbound") << " swtch " << s.s.sapSta.swtch;
        break;
    case STSBSID:
        o << "version " << s.s.sysId.mVer << "." << s.s.sysId.mRev << " branch " << s.s.sysId.bVer << "."
          << s.s.sysId.bRev;
        break;
    case STSBASSOC:
        o << "assoc " << s.s.assocSta.assocId << " state " << int(s.s.assocSta.assocState) << " ports "
          << s.s.assocSta.srcPort << "/" << s.s.assocSta.dstPort;
        break;
    case STSBDTA:
        o << Address(s.s.dtaSta.dstNAddr.u.ipv4NetAddr) << " " << (s.s.dtaSta.state ? "active" : "inactive")
          << " mtu " << s.s.dtaSta.mtu << " rto " << s.s.dtaSta.rto;
        break;
    default:
        break;
    }
    return o.str();
}

std::string DescribeStats(int16_t elmnt, const SbMgmt &m)
{
    SbSts s{};
    sbImgGetSts(&m, elmnt, &s);
    std::ostringstream o;
    // The element decides which union member is read; whatever is neither general nor an SCT SAP
    // is taken as a TSAP.
    const SbByteSts *b = elmnt == STSBGEN ? &s.u.genSts.sbByteSts
                         : elmnt == STSBSCTSAP ? &s.u.sctSts.sbByteSts
                                               : &s.u.tSts.sbByteSts;
    o << "bytesTx " << b->bytesTx << " bytesRx " << b->bytesRx;
    // Null for an SCT SAP, whose line then goes from the byte counters straight to the duration.
    const SbChunkSts *c = elmnt == STSBGEN ? &s.u.genSts.sbChunkSts : elmnt == STSBTSAP ? &s.u.tSts.sbChunkSts : nullptr;
    if (c != nullptr)
        o << " noInitTx " << c->noInitTx << " noInitRx " << c->noInitRx << " noDataTx " << c->noDataTx << " noDataRx "
          << c->noDataRx;
    if (elmnt == STSBTSAP)
        o << " nmbBndRetry " << s.u.tSts.nmbBndRetry;
    o << " for " << int(s.dura.days) << "d" << int(s.dura.hours) << "h" << int(s.dura.mins) << "m" << int(s.dura.secs)
      << "s";
    return o.str();
}

std::string DescribeAlarm(const SbMgmt &m)
{
    SbUsta u{};
    sbImgGetUsta(&m, &u);
    return "alarm category " + std::to_string(u.alarm.category) + " event " + std::to_string(u.alarm.event) +
           " cause " + std::to_string(u.alarm.cause) + " sap " + std::to_string(u.sapId);
}

std::string DescribeTrace(const SbMgmt &m)
{
    uint16_t ev = cmImgGetU16(m.img, SB_OFF_T + 10), len = cmImgGetU16(m.img, LSB_OFF_TRCLEN);
    std::ostringstream o;
    o << (ev == 1 ? "rx" : ev == 2 ? "tx" : "ev" + std::to_string(ev)) << " " << len << " octets";
    static const char kHex[] = "0123456789abcdef";
    // At most 16 octets are shown, while the length printed before them is the full one: a
    // 40-octet packet reads "40 octets" followed by its first 16.
    uint32_t shown = len < 16 ? len : 16;
    if (shown > 0)
        o << ":";
    for (uint32_t i = 0; i < shown; i++) {
        uint8_t b = m.img[LSB_OFF_EVNTPARM + i];
        // High half first: 0x59 gives '5' from the shift and '9' from the mask.
        o << " " << kHex[b >> 4] << kHex[b & 15];
    }
    return o.str();
}

} // namespace qzsctp
