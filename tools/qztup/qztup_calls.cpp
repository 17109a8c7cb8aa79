/*
 * Builds fixed-length, zero-filled service data units for call requests and decides which of them
 * answer an indication. Each builder fills a codec struct, lets SduRequest lay down the header,
 * then encodes its elements into that same unit. Respond decodes an indication, updates the
 * caller's ServeState and returns labelled units for the caller to send in order; ServeDone reads
 * the resulting counts. Nothing is sent here, and the only state kept between indications is that
 * ServeState.
 */
#include "qztup_calls.h"

#include <cstdio>
#include <cstring>

namespace qztup {

namespace {

constexpr uint8_t kConInd = 14, kConCfm = 13, kRelCfm = 93, kRelInd = 94, kCnStInd = 90;

Bytes Unit() { return Bytes(TUP_MDU_WIRE_LEN, 0); }

// The longest result, "answer" with two ten-digit numbers, is 28 characters, so the 64-byte buffer
// holds every format used here.
std::string Words(const char *fmt, uint32_t a, uint32_t b)
{
    char t[64];
    snprintf(t, sizeof t, fmt, a, b);
    return t;
}

} // namespace

bool PackDigits(const std::string &text, uint8_t *len, uint8_t *val, size_t room)
{
    // Two digits share an octet, so an odd count rounds up: 5 digits need 3 octets.
    if (text.size() > 32 || (text.size() + 1) / 2 > room)
        return false;
    memset(val, 0, room);
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        uint8_t d = static_cast<uint8_t>(text[i] - '0');
        // The earlier digit of a pair takes the low four bits: "123" gives 0x21, 0x03 and a length
        // of 3. A bad character returns false with val partly filled and *len untouched; empty
        // text succeeds with length 0.
        val[i / 2] = static_cast<uint8_t>(val[i / 2] | (i % 2 ? d << 4 : d));
    }
    *len = static_cast<uint8_t>(text.size());
    return true;
}

Bytes SduRequest(uint8_t evntType, uint8_t subType, uint32_t spInst, uint32_t cir, uint32_t suInst)
{
    Bytes w = Unit();
    TupSduFields f{evntType, TUP_SDU_TAG, 0, 0, 0, spInst, suInst, cir, evntType, subType};
    tupSduEncode(&f, w.data());
    return w;
}

void SetRange(Bytes *sdu, uint8_t range, uint64_t mask)
{
    // The unit is decoded first so that the elements it already carries are encoded again along
    // with the new range.
    TupStaCallFields s{};
    tupStaCallDecode(sdu->data(), &s);
    s.range = {1, range};
    // Bit p becomes one octet holding 0 or 1: mask 5 sets positions 0 and 2.
    for (unsigned p = 0; p < 64; p++)
        s.statusMap[p] = static_cast<uint8_t>(mask >> p & 1);
    tupStaCallEncode(&s, sdu->data());
}

Bytes ConnectRequest(uint32_t cir, uint32_t suInst, const std::string &digits, const CallOptions &o)
{
    TupConFields c{};
    c.cgPtyCat = {1, o.category};
    c.msgInd = {1, static_cast<uint16_t>(o.cot ? 0x10 : 0)};
    c.addrSigs.pres = 1;
    // An empty result stands for a number that could not be packed, so callers must test for it
    // before sending.
    if (!PackDigits(digits, &c.addrSigs.len, c.addrSigs.val, sizeof c.addrSigs.val))
        return {};
    if (!o.cgpn.empty()) {
        c.cgPtyNum.pres = 1;
        c.cgPtyNum.addrInd = 3; // a national number
        if (!PackDigits(o.cgpn, &c.cgPtyNum.len, c.cgPtyNum.val, sizeof c.cgPtyNum.val))
            return {};
    }
    if (!o.ocdn.empty()) {
        c.origCdNum.pres = 1;
        c.origCdNum.addrInd = 3;
        if (!PackDigits(o.ocdn, &c.origCdNum.len, c.origCdNum.val, sizeof c.origCdNum.val))
            return {};
    }
    if (o.cug)
        c.clUsrGrp = {1, o.cugInd, o.cugCode};
    Bytes w = SduRequest(TUP_PRIM_CONREQ, 0, 0, cir, suInst);
    tupConEncode(&c, w.data());
    return w;
}

Bytes SamRequest(uint32_t spInst, uint32_t cir, const std::string &digits)
{
    TupCnStFields c{};
    c.addrSigs.pres = 1;
    if (!PackDigits(digits, &c.addrSigs.len, c.addrSigs.val, sizeof c.addrSigs.val))
        return {};
    Bytes w = SduRequest(TUP_PRIM_CNSTREQ, 8, spInst, cir);
    tupCnStEncode(&c, w.data());
    return w;
}

Bytes GsmRequest(uint32_t spInst, uint32_t cir, int category, const std::string &cgpn)
{
    TupCnStFields c{};
    // Present with value 0 in every GSM, whether or not the optional elements follow.
    c.respInd = {1, 0};
    // A negative category leaves the element out, since 0 is itself a valid category.
    if (category >= 0)
        c.cgPtyCat = {1, static_cast<uint8_t>(category)};
    if (!cgpn.empty()) {
        c.cgPtyNum.pres = 1;
        c.cgPtyNum.addrInd = 3;
        if (!PackDigits(cgpn, &c.cgPtyNum.len, c.cgPtyNum.val, sizeof c.cgPtyNum.val))
            return {};
    }
    Bytes w = SduRequest(TUP_PRIM_CNSTREQ, 6, spInst, cir);
    tupCnStEncode(&c, w.data());
    return w;
}

Bytes AcmRequest(uint32_t spInst, uint32_t cir, uint8_t indicator)
{
    TupCnStFields c{};
    c.msgInd = {1, indicator};
    Bytes w = SduRequest(TUP_PRIM_CNSTREQ, 0, spInst, cir);
    tupCnStEncode(&c, w.data());
    return w;
}

Bytes AnswerRequest(uint32_t spInst, uint32_t cir, uint8_t answerType)
{
    Bytes w = SduRequest(TUP_PRIM_CONRSP, 0, spInst, cir);
    TupOctet a{1, answerType};
    tupOctetEncode(&a, w.data(), TUP_SDU_ANSWERTYPE);
    return w;
}

bool ParsePolicy(const std::string &word, Policy *p)
{
    // An unknown word leaves *p unchanged; a known one sets only the two flags, so the limits
    // calls and setUp keep their values.
    if (word != "answer" && word != "release" && word != "both" && word != "none")
        return false;
    p->answer = word == "answer" || word == "both";
    p->release = word == "release" || word == "both";
    return true;
}

// The incoming call answered: ACM, then ANC and ANN by turns.
static void answerCall(uint32_t inst, uint32_t cir, ServeState *s, std::vector<Reply> *out)
{
    // An even count picks ANC: the first call, at setUp 0, gets type 1 and the next, at 1, gets
    // type 0.
    uint8_t type = s->setUp % 2 == 0 ? 1 : 0;
    out->push_back({Words("acm %u %u", inst, cir), AcmRequest(inst, cir)});
    out->push_back({Words("answer %u %u", inst, cir) + (type == 1 ? " anc" : " ann"), AnswerRequest(inst, cir, type)});
    s->setUp++;
}

std::vector<Reply> Respond(const uint8_t *ind, const Policy &p, ServeState *s)
{
    std::vector<Reply> out;
    TupSduFields f{};
    tupSduDecode(ind, &f);
    switch (f.evntType) {
    case kConInd: {
        if (!p.answer)
            break;
        TupConFields c;
        tupConDecode(ind, &c);
        // Keeps only bits 4 and 5: 0x10 and 0x20 wait for COT, while 0x00 and 0x30 are answered at
        // once.
        uint16_t cc = c.msgInd.val & 0x30;
        if (cc == 0x10 || cc == 0x20) /* answered once its continuity is confirmed */
            s->awaitingCot[f.circId] = f.spInstId;
        else
            answerCall(f.spInstId, f.circId, s, &out);
        break;
    }
    case TUP_PRIM_STAIND:
        if (f.subType == 4 && p.answer) { /* COT */
            auto it = s->awaitingCot.find(f.circId);
            if (it != s->awaitingCot.end()) {
                // The instance comes from the stored connect indication, not from this one. The
                // entry is erased only after it is read, and a repeated COT then finds nothing to
                // answer.
                answerCall(it->second, f.circId, s, &out);
                s->awaitingCot.erase(it);
            }
        } else if (f.subType == 142 && p.release) { /* cleared back: the caller clears */
            out.push_back({Words("clf %u %u", f.spInstId, f.circId), SduRequest(TUP_PRIM_RELREQ, 0, f.spInstId, f.circId)});
        }
        break;
    case kConCfm:
        // Counted under every policy, because ServeDone may be waiting for setUp even when nothing
        // is to be released.
        s->setUp++;
        if (p.release)
            out.push_back({Words("clf %u %u", f.spInstId, f.circId), SduRequest(TUP_PRIM_RELREQ, 0, f.spInstId, f.circId)});
        break;
    case kRelInd:
        // Forgets a call released before its continuity result, so a later COT on the circuit
        // cannot answer a dead call.
        s->awaitingCot.erase(f.circId);
        out.push_back({Words("rlg %u %u", f.spInstId, f.circId), SduRequest(TUP_PRIM_RELRSP, 0, f.spInstId, f.circId)});
        s->released++;
        break;
    case kRelCfm:
        s->released++;
        break;
    case kCnStInd:
    default:
        break;
    }
    return out;
}

bool ServeDone(const Policy &p, const ServeState &s)
{
    // A limit of 0 is switched off; with both at 0 this stays false and the caller must stop by
    // its own timeout.
    return (p.calls != 0 && s.released >= p.calls) || (p.setUp != 0 && s.setUp >= p.setUp);
}

} // namespace qztup
