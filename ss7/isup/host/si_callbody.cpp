/* The bodies of a small call-placing host program (address signals by cmBcdPack). */
#include "si_callbody.h"

#include "ss7/cm_bcd.h"

#include <initializer_list>
#include <string.h>

namespace {

// Sets only the presence flags, so a field keeps the zero left by the caller's memset unless a
// value is assigned separately.
void present(std::initializer_list<TknU8 *> fields)
{
    for (TknU8 *f : fields)
        f->pres = 1;
}

} // namespace

// The digits pointer is read without a null check, so callers must pass a string. An empty one
// still gives a present called number, with no digits.
void siIamBody(SiAllPdus *p, const char *digits, U8 category, bool ansi)
{
    memset(p, 0, sizeof *p);
    SiInitAddress &i = p->m.initAddress;
    i.natConInd.eh.pres = 1;
    // These stay zero, and a zero contChkInd is what says no continuity check is required.
    present({&i.natConInd.satInd, &i.natConInd.contChkInd, &i.natConInd.echoCntrlDevInd,
             &i.natConInd.spare});
    i.fwdCallInd.eh.pres = 1;
    present({&i.fwdCallInd.natIntCallInd, &i.fwdCallInd.end2EndMethInd, &i.fwdCallInd.intInd,
             &i.fwdCallInd.segInd, &i.fwdCallInd.end2EndInfoInd, &i.fwdCallInd.isdnUsrPrtInd,
             &i.fwdCallInd.isdnUsrPrtPrfInd, &i.fwdCallInd.isdnAccInd, &i.fwdCallInd.sccpMethInd,
             &i.fwdCallInd.spare, &i.fwdCallInd.natReserved});
    i.fwdCallInd.isdnUsrPrtInd.val = 1;
    i.cgPtyCat.eh.pres = 1;
    i.cgPtyCat.cgPtyCat = {1, category, 0};
    if (ansi) { /* speech at 64 kbit/s, mu-law */
        SiUsrServInfo &u = i.usrServInfo;
        u.eh.pres = 1;
        // Transfer capability, coding standard and transfer mode stay zero: speech, ITU coding,
        // circuit mode.
        present({&u.infoTranCap, &u.cdeStand, &u.infoTranRate0, &u.tranMode, &u.usrInfLyr1Prot,
                 &u.lyr1Ident});
        u.infoTranRate0.val = 0x10;
        u.usrInfLyr1Prot.val = 2;
        u.lyr1Ident.val = 1;
    } else {
        i.txMedReq.eh.pres = 1;
        i.txMedReq.trMedReq = {1, 0, 0};
    }
    SiCdPtyNum &c = i.cdPtyNum;
    c.eh.pres = 1;
    present({&c.natAddrInd, &c.oddEven, &c.spare, &c.reserved, &c.numPlan, &c.innInd});
    c.natAddrInd.val = 3; /* national number */
    c.numPlan.val = 1;    /* ISDN telephony */
    char kept[20];
    U8 n = 0;
    // The limit counts digits kept, not characters read, so punctuation uses up no room: "+1 555"
    // keeps 1555 and n is 4.
    for (const char *d = digits; *d != 0 && n < sizeof kept; d++)
        if (*d >= '0' && *d <= '9')
            kept[n++] = *d;
    // Five digits fill three octets and give 1 here, which tells the reader that the last high
    // half is filler.
    c.oddEven.val = n % 2;
    c.addrSig.pres = 1;
    c.addrSig.len = static_cast<U8>(cmBcdPack(kept, n, c.addrSig.val, sizeof kept / 2));
}

void siAcmBody(SiAllPdus *p)
{
    memset(p, 0, sizeof *p);
    SiBckCalInd &b = p->m.addrComplete.bckCalInd;
    b.eh.pres = 1;
    present({&b.chrgInd, &b.cadPtyStatInd, &b.cadPtyCatInd, &b.end2EndMethInd, &b.intInd,
             &b.segInd, &b.end2EndInfoInd, &b.isdnUsrPrtInd, &b.holdInd, &b.isdnAccInd,
             &b.echoCtrlDevInd, &b.sccpMethInd, &b.spare});
    b.cadPtyStatInd.val = 1;
    b.cadPtyCatInd.val = 1;
    b.isdnUsrPrtInd.val = 1;
}

void siCauseBody(SiAllPdus *p, U8 cause)
{
    memset(p, 0, sizeof *p);
    SiCauseDgn &c = p->m.release.causeDgn;
    c.eh.pres = 1;
    // Location and coding standard keep the value zero, meaning user and ITU; the cause is stored
    // without a range check.
    present({&c.location, &c.cdeStand, &c.causeVal});
    c.causeVal.val = cause;
}

const char *siCalledDigits(const SiAllPdus *p, char *buf)
{
    const SiCdPtyNum &c = p->m.initAddress.cdPtyNum;
    U8 n = 0;
    if (c.eh.pres && c.addrSig.pres) {
        // Capping at 20 octets bounds the text to 40 characters plus the terminator, the 41 that
        // buf must hold.
        U8 len = c.addrSig.len > 20 ? 20 : c.addrSig.len;
        /* the address signals as sent: 10 to 15 (code 11, code 12, ..., ST) as A to F */
        static const char kSignal[] = "0123456789ABCDEF";
        // The low half comes first: octets 0x21 0x43 0x05 with oddEven 1 give "12345".
        for (U8 o = 0; o < len; o++) {
            buf[n++] = kSignal[c.addrSig.val[o] & 0xF];
            bool last = o + 1 == len;
            // An absent oddEven counts as even, so the last high half is then written too.
            if (!(last && c.oddEven.pres && c.oddEven.val == 1))
                buf[n++] = kSignal[c.addrSig.val[o] >> 4];
        }
    }
    buf[n] = 0;
    return buf;
}
