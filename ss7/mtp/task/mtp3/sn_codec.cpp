// The SIO, routing label and management/test bodies of every variant, between octets and the
// decoded records. Each reader asks for the octets it takes before taking them, so a message
// from a link is never read past its end.

#include "mtp3/sn_codec.h"

#include <cstring>

namespace {

// The numbers reach only the log; a caller sees RFAILED or a null buffer whatever the cause, so
// they are what tells one refusal from another.
const ErrCode kLnkType = 12600, kDpcLen = 12601, kMsgType = 12602, kJapanOnly = 12603,
              kAnsiXco = 12605, kSi = 12606, kShort = 12607, kField = 12608;

void log(ErrCode num, const char *text)
{
    SLogError(ERRCLS_DEBUG, num, 0, text);
}

bool known(U8 t)
{
    return SN_ISANSI(t) || t == SN_LT_ITU || SN_ISJAPAN(t);
}

// The variants 7 (without the single-destination option) and 8 carry a counted list.
bool counted(const SnCodecLnk *l)
{
    return l->lnkType == SN_LT_JTTC || (l->lnkType == SN_LT_JAPAN && !(l->opts & SN_OPT_JT_XFER1));
}

// These codes share one body form, written by putDest and read by getDest. SN_TFC belongs here too
// but also carries a status, which both functions handle as a special case.
bool isXfer(U8 c)
{
    return c == SN_TFP || c == SN_TCP || c == SN_TFR || c == SN_TCR || c == SN_TFA ||
           c == SN_TCA || c == SN_TFC;
}

bool isRst(U8 c)
{
    return c == SN_RST || c == SN_RSR || c == SN_RCP || c == SN_RCR;
}

bool isInhibit(U8 c)
{
    return c == SN_LIN || c == SN_LUN || c == SN_LIA || c == SN_LUA || c == SN_LID ||
           c == SN_LFU || c == SN_LLT || c == SN_LRT;
}

// The coder refuses these codes off the Japanese variants in snCodePdu, before any body octet is
// written; on the way in, getTst makes the same check.
bool isJapanTest(U8 c)
{
    return c == SN_SRT || c == SN_SRA || c == SN_USN1 || c == SN_USN2 || c == SN_USN3;
}

// A bounded writer and reader over an octet array.
struct Out {
    // Octets beyond max are dropped and ok turns false for good, so the put functions can write
    // without checking each step and snCodePdu tests ok once at the end. n counts from the start
    // of the array, label included.
    U8 *p;
    U16 n, max;
    bool ok;
    void put(U32 v)
    {
        if (n >= max) {
            ok = false;
            return;
        }
        p[n++] = static_cast<U8>(v);
    }
    // Low octet first, the order of every multi-octet field here: pc(0x1234, 2) writes 0x34, then
    // 0x12.
    void pc(U32 v, int octets)
    {
        for (int i = 0; i < octets; i++)
            put(v >> (8 * i));
    }
};

// get and pc do not check the length themselves; a reader must call has for the whole field first.
// The sum in has is computed as int, so it cannot wrap at 16 bits.
struct In {
    const U8 *p;
    U16 n, at;
    bool has(U16 k) const { return at + k <= n; }
    U8 get() { return p[at++]; }
    U32 pc(int octets)
    {
        U32 v = 0;
        for (int i = 0; i < octets; i++)
            v |= static_cast<U32>(get()) << (8 * i);
        return v;
    }
};

// Destination field of a transfer or route-set-test message; only the first entry is sent.
void putDest(Out &o, const SnCodecLnk *l, U8 code, Dpc d, U8 status)
{
    bool tfc = code == SN_TFC;
    if (counted(l)) {
        if (tfc) {
            o.pc(d, 2);
            o.put(status & 3);
        } else {
            // A list of one: the count, then a four-octet entry made of the code and two zero
            // octets. getDest steps over the same two octets after each code.
            o.put(1);
            o.pc(d, 2);
            o.put(0);
            o.put(0);
        }
    } else if (SN_ISJAPAN(l->lnkType)) {
        o.pc(d, 2);
        if (tfc)
            o.put(status & 3);
    } else if (l->dpcLen == SN_DPC14) {
        o.put(d);
        // On a 14-bit label the code leaves the top two bits of its second octet free, and TFC
        // puts its status there. Destination 0x1234 with status 2 goes out as 0x34, 0x92.
        o.put(((d >> 8) & 0x3F) | (tfc ? (status & 3) << 6 : 0));
    } else {
        o.pc(d, 3);
        if (tfc)
            o.put(status & 3);
    }
}

// The inverse; count and dest[] of the body, status for TFC. A counted list keeps at most
// SN_MAX_DEST entries and needs every entry it keeps in full.
bool getDest(In &in, const SnCodecLnk *l, U8 code, U8 *count, Dpc *dest, U8 *status)
{
    bool tfc = code == SN_TFC;
    *count = 0;
    // The whole array is cleared first, so entries past the count read as zero and nothing from an
    // earlier message stays in it.
    memset(dest, 0, sizeof(Dpc) * SN_MAX_DEST);
    if (counted(l) && !tfc) {
        if (!in.has(1))
            return false;
        U8 n = in.get();
        // A count above SN_MAX_DEST is cut down, not refused. The octets of the surplus entries
        // need not even be present, because the length check below covers only the entries kept. A
        // count of zero is accepted and gives an empty list.
        U8 k = n < SN_MAX_DEST ? n : SN_MAX_DEST;
        if (!in.has(static_cast<U16>(4 * k)))
            return false;
        for (U8 i = 0; i < k; i++) {
            dest[i] = in.pc(2);
            in.at = static_cast<U16>(in.at + 2);
        }
        *count = k;
        return true;
    }
    if (SN_ISJAPAN(l->lnkType)) {
        if (!in.has(tfc ? 3 : 2))
            return false;
        dest[0] = in.pc(2);
    } else if (l->dpcLen == SN_DPC14) {
        if (!in.has(2))
            return false;
        U8 lo = in.get(), hi = in.get();
        U8 top = hi >> 6;
        // Only TFC has a meaning for the top two bits. Elsewhere they refuse the message if it is
        // a route-set test or the link is ANSI; for a transfer message on other 14-bit links they
        // are ignored by the mask below.
        if (!tfc && top && (isRst(code) || SN_ISANSI(l->lnkType)))
            return false;
        dest[0] = lo | static_cast<Dpc>(hi & 0x3F) << 8;
        if (tfc)
            *status = top;
    } else {
        if (!in.has(tfc ? 4 : 3))
            return false;
        dest[0] = in.pc(3);
    }
    // With 14-bit codes outside Japan the status came with the code's second octet. In the other
    // layouts it is an octet of its own, already counted in the length checks above.
    if (tfc && !(l->dpcLen == SN_DPC14 && !SN_ISJAPAN(l->lnkType)))
        *status = in.get();
    *count = 1;
    return true;
}

// Body of a management message (service indicator 0); false for an unknown code.
bool putSnm(Out &o, const SnCodecLnk *l, U8 code, U8 sls, const AllPdus *u)
{
    bool ansi = SN_ISANSI(l->lnkType);
    switch (code) {
    case SN_COO:
    case SN_COA:
        if (ansi) {
            // ANSI packs the link code and the 7-bit FSN into two octets: the low four FSN bits
            // above the slc, the upper three in the next octet. An slc of 3 with FSN 0x5A gives
            // 0xA3, 0x05.
            o.put((u->chngOvr.slc & 0xF) | (u->chngOvr.fsn << 4 & 0xF0));
            o.put(u->chngOvr.fsn >> 4 & 7);
        } else {
            o.put(u->chngOvr.fsn & 0x7F);
        }
        return true;
    case SN_XCO:
    case SN_XCA:
        if (ansi)
            log(kAnsiXco, "snEncPdu ANSI not suppported for XCO/XCA");
        else
            o.pc(u->chngOvr.fsn, 3);
        return true;
    case SN_CBD:
    case SN_CBA:
        if (ansi) {
            // The 8-bit changeback code is split across two octets around the slc: slc 1 with code
            // 0x2C gives 0xC1, 0x02.
            o.put((u->chngBck.slc & 0xF) | (u->chngBck.cbc << 4 & 0xF0));
            o.put(u->chngBck.cbc >> 4);
        } else if (SN_ISJAPAN(l->lnkType)) {
            // On Japanese links the octet comes from the label's sls, not from the cbc in the
            // body: sls 6 is sent as 3, or as 6 when SN_OPT_JT_CBUNSHIFT is set.
            o.put((l->opts & SN_OPT_JT_CBUNSHIFT) ? sls : sls >> 1);
        } else {
            o.put(u->chngBck.cbc);
        }
        return true;
    case SN_ECO:
    case SN_ECA:
        if (ansi)
            o.put(u->echngOvr.slc);
        return true;
    case SN_CSS:
    case SN_CNS:
    case SN_CNP:
        if (ansi)
            o.put(u->dtaLnkCon.slc);
        return true;
    case SN_RCT:
    case SN_TRA:
    case SN_TRW:
        return true;
    case SN_DLC:
        if (ansi) {
            // The 16-bit sldi starts in the upper half of the first octet and so spreads over
            // three: slc 2 with sldi 0xABCD gives 0xD2, 0xBC, 0x0A.
            o.put((u->dtaLnkCon.slc & 0xF) | (u->dtaLnkCon.sldi << 4 & 0xF0));
            o.put(u->dtaLnkCon.sldi >> 4);
            o.put(u->dtaLnkCon.sldi >> 12);
        } else {
            o.pc(u->dtaLnkCon.sldi, 2);
        }
        return true;
    case SN_UPU:
        if (l->lnkType == SN_LT_JTTC) {
            SPrint("Trying to generate UPU on JTTC link");
            return true;
        }
        o.pc(u->usrPartUnavl.dest, (l->lnkType == SN_LT_JAPAN || l->dpcLen != SN_DPC24) ? 2 : 3);
        // pc has just written two full octets; this clears the two bits above a 14-bit code in the
        // second one. It has to run before the si is added, since it addresses the last octet
        // written.
        if (l->dpcLen == SN_DPC14 && !SN_ISJAPAN(l->lnkType))
            o.p[o.n - 1] &= 0x3F;
        o.put(u->usrPartUnavl.si);
        return true;
    default:
        if (isInhibit(code)) {
            if (ansi)
                o.put(u->inhibit.slc);
            return true;
        }
        if (isXfer(code)) {
            putDest(o, l, code, u->xfer.dest[0], u->xfer.pri);
            return true;
        }
        if (isRst(code)) {
            putDest(o, l, code, u->rteSetTst.dest[0], 0);
            return true;
        }
        return false;
    }
}

// The inverse of putSnm, entered with the reader just past the heading code. Only the fields a
// body carries are set; on non-ANSI links that leaves the slc untouched, and snNamedLnk finds the
// link from the label's sls instead. Octets left over after the body are ignored.
bool getSnm(In &in, const SnCodecLnk *l, U8 code, AllPdus *u)
{
    bool ansi = SN_ISANSI(l->lnkType);
    switch (code) {
    case SN_COO:
    case SN_COA:
        if (ansi) {
            if (!in.has(2))
                return false;
            U8 a = in.get(), b = in.get();
            u->chngOvr.slc = a & 0xF;
            // Rejoins the two parts of the FSN: 0xA3, 0x05 gives 0xA from the first octet and 0x50
            // from the second, so 0x5A. The mask drops the unused upper bits of the second octet.
            u->chngOvr.fsn = static_cast<U32>(a >> 4 | (b & 7) << 4);
        } else {
            if (!in.has(1))
                return false;
            u->chngOvr.fsn = in.get() & 0x7F;
        }
        return true;
    case SN_XCO:
    case SN_XCA:
        if (ansi) {
            log(kAnsiXco, "Rcvd XCO/XCA - currently unsupported for ANSI networks");
            return false;
        }
        if (!in.has(3))
            return false;
        u->chngOvr.fsn = in.pc(3);
        return true;
    case SN_CBD:
    case SN_CBA:
        if (ansi) {
            if (!in.has(2))
                return false;
            U8 a = in.get(), b = in.get();
            u->chngBck.slc = a & 0xF;
            u->chngBck.cbc = static_cast<U8>(b << 4 | a >> 4);
        } else {
            if (!in.has(1))
                return false;
            u->chngBck.cbc = in.get();
        }
        return true;
    case SN_ECO:
    case SN_ECA:
        if (ansi) {
            if (!in.has(1))
                return false;
            u->echngOvr.slc = in.get();
        }
        return true;
    case SN_CSS:
    case SN_CNS:
    case SN_CNP:
        if (ansi) {
            if (!in.has(1))
                return false;
            u->dtaLnkCon.slc = in.get();
        }
        return true;
    case SN_RCT:
    case SN_TRA:
    case SN_TRW:
        return true;
    case SN_DLC:
        if (ansi) {
            if (!in.has(3))
                return false;
            U8 a = in.get(), b = in.get(), c = in.get();
            u->dtaLnkCon.slc = a & 0xF;
            // The low four bits come from the first octet, eight from the second and the top four
            // from the third: 0xD2, 0xBC, 0x0A gives back 0xABCD.
            u->dtaLnkCon.sldi = static_cast<U16>(a >> 4 | b << 4 | (c & 0xF) << 12);
        } else {
            if (!in.has(2))
                return false;
            u->dtaLnkCon.sldi = static_cast<U16>(in.pc(2));
        }
        return true;
    case SN_UPU: {
        if (l->lnkType == SN_LT_JTTC) {
            SPrint("Unexpected UPU received on JTTC link.  Ignoring");
            return true;
        }
        int w = (l->lnkType == SN_LT_JAPAN || l->dpcLen != SN_DPC24) ? 2 : 3;
        // Checks for the destination and the si octet after it together, so neither read below can
        // pass the end.
        if (!in.has(static_cast<U16>(w + 1)))
            return false;
        u->usrPartUnavl.dest = in.pc(w);
        if (l->dpcLen == SN_DPC14 && !SN_ISJAPAN(l->lnkType))
            u->usrPartUnavl.dest &= 0x3FFF;
        u->usrPartUnavl.si = in.get();
        return true;
    }
    default:
        if (isInhibit(code)) {
            if (ansi) {
                if (!in.has(1))
                    return false;
                u->inhibit.slc = in.get();
            }
            return true;
        }
        if (isXfer(code)) {
            // Only TFC has a status to store here, so the field is zeroed for the other transfer
            // codes.
            u->xfer.pri = 0;
            return getDest(in, l, code, &u->xfer.count, u->xfer.dest, &u->xfer.pri);
        }
        if (isRst(code)) {
            U8 none = 0;
            return getDest(in, l, code, &u->rteSetTst.count, u->rteSetTst.dest, &none);
        }
        return false;
    }
}

// Body of a test message; false for an unknown code or a pattern the octet cannot carry.
bool putTst(Out &o, const SnCodecLnk *l, U8 code, const AllPdus *u)
{
    const SigLnkTst &t = u->sigLnkTst;
    switch (code) {
    case SN_SLTM:
    case SN_SLTA:
        // The length shares its octet with the slc and has four bits, so 15 is the longest
        // pattern. A pattern of 4 octets with slc 3 starts with 0x43 on ANSI and 0x40 elsewhere.
        if (t.len > 15)
            return false;
        o.put(t.len << 4 | (SN_ISANSI(l->lnkType) ? (t.slc & 0xF) : 0));
        for (U8 i = 0; i < t.len; i++)
            o.put(t.tst[i]);
        return true;
    case SN_SRT:
    case SN_SRA:
        if (t.len > SN_TST_LEN)
            return false;
        o.put(0);
        for (U8 i = 0; i < t.len; i++)
            o.put(t.tst[i]);
        return true;
    case SN_USN1:
    case SN_USN2:
    case SN_USN3:
        o.put(0);
        o.pc(u->xfer.dest[0], 2);
        return true;
    default:
        return false;
    }
}

// The inverse of putTst. Unlike the coder, which leaves the Japanese codes to a check in
// snCodePdu, it refuses them itself on other variants.
bool getTst(In &in, const SnCodecLnk *l, U8 code, AllPdus *u)
{
    SigLnkTst &t = u->sigLnkTst;
    switch (code) {
    case SN_SLTM:
    case SN_SLTA: {
        if (!in.has(1))
            return false;
        U8 a = in.get();
        t.len = a >> 4;
        t.slc = SN_ISANSI(l->lnkType) ? (a & 0xF) : 0;
        // The pattern length is the sender's claim, so it is compared with the octets that really
        // follow before they are copied. A shorter message is refused whole.
        if (!in.has(t.len))
            return false;
        for (U8 i = 0; i < t.len; i++)
            t.tst[i] = in.get();
        return true;
    }
    case SN_SRT:
    case SN_SRA:
        if (!SN_ISJAPAN(l->lnkType) || !in.has(3))
            return false;
        // Steps over the octet that putTst writes as zero ahead of the pattern; its value is not
        // checked. The pattern is then taken as exactly two octets.
        in.get();
        t.len = 2;
        t.tst[0] = in.get();
        t.tst[1] = in.get();
        return true;
    case SN_USN1:
    case SN_USN2:
    case SN_USN3:
        if (!SN_ISJAPAN(l->lnkType) || !in.has(3))
            return false;
        in.get();
        memset(u->xfer.dest, 0, sizeof u->xfer.dest);
        u->xfer.dest[0] = in.pc(2);
        u->xfer.count = 1;
        return true;
    default:
        return false;
    }
}

// Service indicators 2 and 7 exist only on the ANSI family, where 1 goes out as 2.
bool siFor(const SnCodecLnk *l, U8 si, U8 *out)
{
    // The refusal comes before the mapping below, so a caller may pass either test indicator on
    // ANSI, while elsewhere 2 is turned away.
    if ((si == 2 || si == 7) && !SN_ISANSI(l->lnkType)) {
        log(kSi, "service indicator refused on this variant");
        return false;
    }
    *out = (si == SN_SI_TST && SN_ISANSI(l->lnkType)) ? SN_SI_TSTA : si;
    return true;
}

} // namespace

// Takes the few link settings that coding depends on, plus the task options as they are at this
// moment. The octet-level functions work from this record alone and need no link control block.
SnCodecLnk snCodecOf(const SnLnkCb *lnk)
{
    SnCodecLnk l{};
    l.lnkType = lnk->lnkType;
    l.dpcLen = lnk->dpcLen;
    l.usePrior = lnk->usePrior;
    l.opts = snTaskOpts;
    return l;
}

// Gives the offset of the heading code, not always the number of octets snCodeLabel writes: for
// Japan that function writes seven and leaves the spare to snCodePdu. Outside Japan the two agree.
S16 snLabelLen(const SnCodecLnk *l, U8 *len)
{
    if (SN_ISJAPAN(l->lnkType)) {
        *len = 8; // priority octet, SIO, 5 label octets and the spare
        return ROK;
    }
    if (!known(l->lnkType))
        return RFAILED;
    if (l->dpcLen == SN_DPC24)
        *len = 8;
    else if (l->dpcLen == SN_DPC14)
        *len = SN_ISANSI(l->lnkType) ? 6 : 5;
    else
        return RFAILED;
    return ROK;
}

// Writes the label at the start of out, which must hold SN_HDR_MAX octets, and sets len only on
// success. On a refusal out may hold nothing useful.
S16 snCodeLabel(const SnCodecLnk *l, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 *out,
                U8 *len)
{
    Out o{out, 0, SN_HDR_MAX, true};
    if (!known(l->lnkType)) {
        log(kLnkType, "snEncPdu invalid lnkType");
        return RFAILED;
    }
    U8 s;
    if (!siFor(l, si, &s))
        return RFAILED;
    // The si fills the low four bits and the ssf the top two. The two bits between are left free
    // for the priority, which the non-Japanese branches add below.
    U8 sio = static_cast<U8>((s & 0xF) | (ssf & 3) << 6);
    if (SN_ISJAPAN(l->lnkType)) {
        // Japan has an octet of its own for the priority, in its top two bits: priority 2 gives
        // 0x80 here, against 0x20 merged into the SIO on the other variants. A link that does not
        // use priorities sends zero.
        o.put(l->usePrior ? (pri & 3) << 6 : 0);
        o.put(sio);
        o.pc(dpc, 2);
        o.pc(opc, 2);
        o.put(sls & 0xF);
    } else if (l->dpcLen == SN_DPC14) {
        o.put(sio | (l->usePrior ? (pri & 3) << 4 : 0));
        o.put(dpc);
        // The two 14-bit codes run on without a gap, so the opc starts in the top two bits of this
        // octet. With dpc 0x1234, opc 0x0567 and sls 5 on a non-ANSI link, the four label octets
        // are 0x34, 0xD2, 0x59, 0x51.
        o.put((dpc >> 8 & 0x3F) | (opc & 3) << 6);
        o.put(opc >> 2);
        if (SN_ISANSI(l->lnkType)) {
            o.put(opc >> 10 & 0xF);
            o.put(sls);
        } else {
            o.put((opc >> 10 & 0xF) | (sls & 0xF) << 4);
        }
    } else if (l->dpcLen == SN_DPC24) {
        o.put(sio | (l->usePrior ? (pri & 3) << 4 : 0));
        o.pc(dpc, 3);
        o.pc(opc, 3);
        // The sls keeps all eight bits on ANSI and for SN_SI_TUP, and four otherwise. snParseHdr
        // makes the same distinction, so the two must change together.
        o.put((SN_ISANSI(l->lnkType) || s == SN_SI_TUP) ? sls : (sls & 0xF));
    } else {
        log(kDpcLen, "snEncPdu invalid dpcLen");
        return RFAILED;
    }
    *len = static_cast<U8>(o.n);
    return ROK;
}

// Builds label, heading code and body into out, which must hold SN_PDU_MAX octets. The body
// functions read from pdu, so it must not be null when there is a heading code; len is set only on
// success.
S16 snCodePdu(const SnCodecLnk *l, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType,
              const AllPdus *pdu, U8 *out, U16 *len)
{
    if (!known(l->lnkType)) {
        log(kLnkType, "snEncPdu invalid lnkType");
        return RFAILED;
    }
    U8 n = 0;
    if (snCodeLabel(l, opc, dpc, si, ssf, pri, sls, out, &n) != ROK)
        return RFAILED;
    // Writing continues behind the label, but the limit still counts from the start of out, so
    // label and body share SN_PDU_MAX.
    Out o{out, n, SN_PDU_MAX, true};
    // A msgType of zero asks for the label alone: no spare, heading or body follows.
    if (msgType != 0) {
        // The spare octet goes out here, after the seven label octets, which puts the Japanese
        // heading at offset 8, where snParseHdr looks for it.
        if (SN_ISJAPAN(l->lnkType))
            o.put(0);
        o.put(msgType);
        bool ok;
        if (si == SN_SI_SNM) {
            ok = putSnm(o, l, msgType, sls, pdu);
        } else if (si == SN_SI_TST || si == SN_SI_TSTA) {
            if (isJapanTest(msgType) && !SN_ISJAPAN(l->lnkType)) {
                log(kJapanOnly, "snEncPdu invalid msgType - Japan Only");
                return RFAILED;
            }
            ok = putTst(o, l, msgType, pdu);
        } else {
            ok = false;
        }
        if (!ok) {
            log(kMsgType, "snEncPdu invalid msgType");
            return RFAILED;
        }
    }
    if (!o.ok)
        return RFAILED;
    *len = o.n;
    return ROK;
}

S16 snParseHdr(const U8 *p, U16 len, U8 lnkType, U8 dpcLen, PduHdr *hdr)
{
    // Priority use and options are left at zero because the header does not depend on them:
    // snLabelLen looks only at the variant and the code length. The priority bits are therefore
    // reported whether or not the link uses them.
    SnCodecLnk l{lnkType, dpcLen, 0, 0};
    U8 head;
    if (!known(lnkType)) {
        log(kLnkType, "snDecPduHdr invalid lnkType");
        return RFAILED;
    }
    if (snLabelLen(&l, &head) != ROK) {
        log(kDpcLen, "snDecPduHdr invalid dpcLen");
        return RFAILED;
    }
    // the Japanese spare octet is part of the label here: the heading follows it
    U16 need = SN_ISJAPAN(lnkType) ? 7 : head;
    if (len < need) {
        log(kShort, "snDecPduHdr message too short");
        return RFAILED;
    }
    // Clearing the record also settles the case of a bare label: no heading is read below, and
    // msgType stays zero.
    memset(hdr, 0, sizeof *hdr);
    In in{p, len, 0};
    U8 sio;
    if (SN_ISJAPAN(lnkType)) {
        hdr->pri = in.get() >> 6;
        sio = in.get();
        hdr->dpc = in.pc(2);
        hdr->opc = in.pc(2);
        hdr->sls = in.get() & 0xF;
    } else {
        sio = in.get();
        hdr->pri = sio >> 4 & 3;
        if (dpcLen == SN_DPC14) {
            U8 a = in.get(), b = in.get(), c = in.get(), d = in.get();
            hdr->dpc = a | static_cast<Dpc>(b & 0x3F) << 8;
            // The opc is put together from three octets: with 0xD2, 0x59 and 0x51 the parts are 3,
            // 0x164 and 0x400, which make 0x0567. The upper half of the last octet is the sls on
            // non-ANSI links.
            hdr->opc = static_cast<Dpc>(b >> 6) | static_cast<Dpc>(c) << 2 |
                       static_cast<Dpc>(d & 0xF) << 10;
            hdr->sls = SN_ISANSI(lnkType) ? in.get() : static_cast<U8>(d >> 4);
        } else {
            hdr->dpc = in.pc(3);
            hdr->opc = in.pc(3);
            U8 s = in.get();
            hdr->sls = (SN_ISANSI(lnkType) || (sio & 0xF) == SN_SI_TUP) ? s : (s & 0xF);
        }
    }
    hdr->si = sio & 0xF;
    hdr->ssf = sio >> 6;
    if (SN_ISJAPAN(lnkType) && len > 8)
        hdr->msgType = p[8];
    else if (!SN_ISJAPAN(lnkType) && len > head)
        hdr->msgType = p[head];
    return ROK;
}

// Expects hdr as snParseHdr filled it from the same octets, since its si and msgType choose the
// body reader. The record in pdu is not cleared here, so fields the message does not carry keep
// the caller's values.
S16 snParsePdu(const U8 *p, U16 len, const SnCodecLnk *l, const PduHdr *hdr, AllPdus *pdu)
{
    U8 head;
    if (!known(l->lnkType)) {
        log(kLnkType, "snDecPdu invalid lnkType");
        return RFAILED;
    }
    if (snLabelLen(l, &head) != ROK) {
        log(kDpcLen, "snDecPdu invalid dpcLen");
        return RFAILED;
    }
    // The heading octet must be present, which also keeps the reader's start position, one past
    // it, within the length.
    if (len < head + 1) {
        log(kShort, "snDecPdu message too short");
        return RFAILED;
    }
    In in{p, len, static_cast<U16>(head + 1)};
    bool ok;
    if (hdr->si == SN_SI_SNM)
        ok = getSnm(in, l, hdr->msgType, pdu);
    else if (hdr->si == SN_SI_TST || hdr->si == SN_SI_TSTA)
        ok = getTst(in, l, hdr->msgType, pdu);
    else
        ok = false;
    if (!ok) {
        log(kField, "snDecPdu refused the body");
        return RFAILED;
    }
    return ROK;
}

// The link passed in decides the variant and the memory region and pool, so it should be the one
// that carries the message: snRouteCoMsg passes the link it chose, not the one being changed over.
// The caller owns the returned buffer; null means nothing was built and nothing is left to free.
Buffer *snEncPdu(Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType, SnLnkCb *lnk,
                 const AllPdus *pdu)
{
    SnCodecLnk l = snCodecOf(lnk);
    U8 oct[SN_PDU_MAX];
    U16 n = 0;
    // Stands in for a null pdu, so a caller with no body fields to give gets zeros in place of a
    // null access in the body functions.
    AllPdus none{};
    if (snCodePdu(&l, opc, dpc, si, ssf, pri, sls, msgType, pdu ? pdu : &none, oct, &n) != ROK)
        return nullptr;
    Buffer *m = nullptr;
    if (SGetMsg(lnk->ctrlPst.region, lnk->ctrlPst.pool, &m) != ROK || m == nullptr)
        return nullptr;
    if (SAddPstMsgMult(oct, static_cast<MsgLen>(n), m) != ROK) {
        log(kMsgType, "SAddPstMsg failed");
        SPutMsg(m);
        return nullptr;
    }
    return m;
}

// Puts a label in front of a message that already holds its user data. For Japan these are the
// seven label octets without the spare. The buffer stays with the caller on failure too.
S16 snEncPduHdr(Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, SnLnkCb *lnk, Buffer *msg)
{
    SnCodecLnk l = snCodecOf(lnk);
    U8 oct[SN_HDR_MAX], rev[SN_HDR_MAX];
    U8 n = 0;
    if (snCodeLabel(&l, opc, dpc, si, ssf, pri, sls, oct, &n) != ROK)
        return RFAILED;
    for (U8 i = 0; i < n; i++) // SAddPreMsgMult puts its last octet first
        rev[i] = oct[n - 1 - i];
    return SAddPreMsgMult(rev, n, msg) == ROK ? ROK : RFAILED;
}

S16 snDecPduHdr(Buffer *msg, U8 lnkType, U8 dpcLen, PduHdr *hdr)
{
    // One octet more than the label limit, so that the heading code behind the label is copied as
    // well and can be reported in msgType.
    U8 oct[SN_HDR_MAX + 1];
    MsgLen n = 0;
    if (SCpyMsgFix(msg, 0, sizeof oct, oct, &n) != ROK)
        return RFAILED;
    return snParseHdr(oct, static_cast<U16>(n), lnkType, dpcLen, hdr);
}

S16 snDecJapanPduHdr(Buffer *msg, PduHdr *hdr)
{
    return snDecPduHdr(msg, SN_LT_JAPAN, SN_DPC16, hdr);
}

// The link must be the one the message came in on, as its variant and code length fix where the
// body starts. The octets are copied out, so msg is left for the caller to release.
S16 snDecPdu(Buffer *msg, SnLnkCb *lnk, PduHdr *hdr, AllPdus *pdu)
{
    SnCodecLnk l = snCodecOf(lnk);
    U8 oct[SN_PDU_MAX];
    MsgLen n = 0;
    if (SCpyMsgFix(msg, 0, sizeof oct, oct, &n) != ROK)
        return RFAILED;
    return snParsePdu(oct, static_cast<U16>(n), &l, hdr, pdu);
}
