// Global title translation and the route check. The address map is keyed by {digit count,
// digits}, the route table by the destination's point code (4 octets as held).
#include "sp_rout.h"
#include "plat/be.h"

#include <string.h>

using spcm::SpAddr;

// Tested bit by bit: 0x10 in `spResolveAddr`, 0x04 in `spCheckSCLI`.
U32 spTaskOpts;

namespace {

constexpr U8 kSapBound = 0x01, kSapProhib = 0x40;
constexpr U8 kRteAvail = 0x01, kRteCong = 0x02;
// The senses are opposite: a set `kSapProhib` bars a user SAP, while a set `kSsnAllowed` opens a
// remote subsystem.
constexpr U8 kSsnAllowed = 0x01;
constexpr int kGttReq = 20; // the general counter of translations requested


bool ownPc(const SpNSapCb *nSap, U32 pc) { return spFindOpcAllSap(pc) >= 0 || pc == nSap->dpc; }

// A row of the route: row 0, or the sending point code's row under OPC routing (-1 none).
int rteRow(const SpRteCb *r, U32 opc)
{
    return spCb.mtpOpcRouting ? spFindOpcRoute(r, opc) : 0;
}

// The translation of step 6: masks or an exact match, inherited SSN, replGt.
S16 translate(const SpAddr *in, SpAddr *out, U8 useMsk, const SpShrtAddrs *mask, S16 sw)
{
    if (in->gt.format > 4)
        return SP_RTE_NONE;
    SpAddrCb *e = nullptr;
    bool masked = useMsk != 0;
    if (!masked) {
        e = spFindAddr(&in->gt.addr, 0);
    } else {
        // Masks are tried in order and the first hit wins, so a longer prefix must stand before a
        // shorter one to take effect. The key takes the mask's length, not the title's: a mask FF
        // FF FF turns 12 34 56 78 into the three-octet key 12 34 56. A mask of length 0 finds
        // nothing.
        for (U8 i = 0; i < useMsk && i < 4 && !e; i++) {
            spcm::ShrtAddrs key;
            memset(&key, 0, sizeof key);
            U8 l = mask[i].length > 32 ? 32 : mask[i].length;
            for (U8 j = 0; j < l; j++)
                key.strg[j] = U8(mask[i].strg[j] & in->gt.addr.strg[j]);
            key.length = l;
            e = spFindAddr(&key, 0);
        }
    }
    if (!e)
        return SP_RTE_NONE;
    spImgToSpAddr(e->addr, out);
    if (in->ssnInd && !out->ssnInd) {
        out->ssnInd = 1;
        out->ssn = in->ssn;
    }
    // A masked entry matched only part of the title, so the incoming title is kept unless the
    // entry says to replace it. An exact match takes the entry's own title.
    if (masked && !e->replGt)
        spcm::cmCopyGt(sw, &in->gt, &out->gt);
    return ROK;
}

} // namespace

void spImgToSpAddr(const U8 *img, SpAddr *a)
{
    memset(a, 0, sizeof *a);
    a->pres = img[0];
    a->sw = S16(be_get16(img + 2));
    a->niInd = img[4];
    a->rtgInd = img[5];
    a->ssnInd = img[6];
    a->pcInd = img[7];
    a->ssn = img[8];
    a->pc = be_get32(img + 12);
    a->gt.format = img[16];
    memcpy(a->gt.gt, img + 20, 4);
    a->gt.addr.length = img[24] > 32 ? 32 : img[24];
    memcpy(a->gt.addr.strg, img + 28, a->gt.addr.length);
}

SpAddrCb *spFindAddr(const spcm::ShrtAddrs *gtI, U16 idx)
{
    if (!spCb.addrHl || gtI->length == 0 || gtI->length > 32)
        return nullptr;
    // The length leads the key, so titles of different lengths never match: 12 34 56 is searched
    // as 03 12 34 56.
    U8 key[33];
    key[0] = gtI->length;
    memcpy(key + 1, gtI->strg, gtI->length);
    return reinterpret_cast<SpAddrCb *>(cmHshLstSrch(&spCb.addrHlCp, U16(gtI->length + 1), key, idx));
}

SpRteCb *spFindRte(U32 dpc, U16 idx)
{
    if (!spCb.rteHl)
        return nullptr;
    U8 key[4];
    memcpy(key, &dpc, 4);
    return reinterpret_cast<SpRteCb *>(cmHshLstSrch(&spCb.rteHlCp, 4, key, idx));
}

SpRteCb *spFirstRte()
{
    if (!spCb.rteHl)
        return nullptr;
    return reinterpret_cast<SpRteCb *>(spcm::cmHshLstFirst(&spCb.rteHlCp, 4, nullptr, 0));
}

// The order of the arguments matters: a network SAP of variant 1 also serves user variants 3, 4
// and 7, and one of variant 2 serves 5, 6 and 8. Thus (1, 3) matches but (3, 1) does not.
Bool spMatchSwtch(S16 nsapsw, S16 sapsw)
{
    if (sapsw == nsapsw)
        return TRUE;
    if ((sapsw == 3 || sapsw == 4 || sapsw == 7) && nsapsw == 1)
        return TRUE;
    return (sapsw == 5 || sapsw == 6 || sapsw == 8) && nsapsw == 2;
}

SpSapCb *spFindUpperSap(S16 sw, U8 ssn)
{
    for (U8 i = 0; spCb.sapList && i < spCb.nmbSaps; i++) {
        SpSapCb *s = spCb.sapList[i];
        if (s && spMatchSwtch(sw, s->swtch) && s->ssn == ssn && (s->sapStatus & kSapBound))
            return s;
    }
    return nullptr;
}

SpNSapCb *spFindLowerSapSw(S16 swtch)
{
    for (U8 i = 0; spCb.nSapList && i < spCb.nmbNSaps; i++) {
        SpNSapCb *n = spCb.nSapList[i];
        // The first network SAP of the variant decides: if it is not bound the result is null, and
        // later ones are not tried.
        if (n && spMatchSwtch(n->swtch, swtch))
            return (n->status & kSapBound) ? n : nullptr;
    }
    return nullptr;
}

// Returns the index of the SAP, not of the row, and counts unbound SAPs too; `spFindOpcFromSap`
// returns the row and requires a bound SAP.
S8 spFindOpcAllSap(U32 opc)
{
    for (U8 i = 0; spCb.sapList && i < spCb.nmbSaps; i++) {
        const SpSapCb *s = spCb.sapList[i];
        for (U16 k = 0; s && k < s->nmbSapOpc && k < 8; k++)
            if (s->opc[k].opc == opc)
                return S8(i);
    }
    return -1;
}

S8 spFindOpcFromSap(const SpSapCb *sap, U32 opc)
{
    if (!sap || !(sap->sapStatus & kSapBound))
        return -1;
    // A SAP with no rows uses its network SAP's point code, reported as row 0.
    if (sap->nmbSapOpc == 0) {
        const SpNSapCb *n = spFindLowerSapSw(sap->swtch);
        return n && n->dpc == opc ? 0 : -1;
    }
    for (U16 k = 0; k < sap->nmbSapOpc && k < 8; k++)
        if (sap->opc[k].opc == opc)
            return S8(k);
    return -1;
}

S8 spFindOpcRoute(const SpRteCb *r, U32 opc)
{
    for (U16 k = 0; k < r->nmbRteOpc && k < 8; k++)
        if (r->opc[k].opc == opc)
            return S8(k);
    return -1;
}

// For an address from the network. Only a title that must be translated reaches `translate`; the
// other forms are passed on as they came or dropped. A result without a point code counts as
// local.
S16 spResolveAddr(const SpNSapCb *nSap, const SpAddr *in, SpAddr *out, U8 useMsk,
                  const SpShrtAddrs *mask)
{
    const U8 fmt = in->gt.format;
    if (!in->rtgInd && fmt == 0)
        return SP_RTE_DROP;
    if (in->ssnInd && fmt == 0) {
        *out = *in;
        if (spTaskOpts & SP_TOPT_SSN_LOCAL)
            return SP_RTE_LOCAL;
    } else if (in->rtgInd && !in->ssnInd) {
        return SP_RTE_DROP;
    } else if (in->pcInd && !in->ssnInd) {
        *out = *in;
        return ownPc(nSap, in->pc) ? SP_RTE_LOCAL : SP_RTE_RELAY;
    } else if (in->ssnInd && in->rtgInd) {
        *out = *in;
    } else {
        spCb.sts.c[kGttReq]++;
        if (translate(in, out, useMsk, mask, nSap->swtch) != ROK)
            return SP_RTE_NONE;
    }
    if (!out->pcInd || ownPc(nSap, out->pc))
        return SP_RTE_LOCAL;
    return SP_RTE_RELAY;
}

// For an address from a user. Unlike `spResolveAddr`, a result without a point code is a relay,
// and local means a point code of this very SAP, not of the whole node.
S16 spUiResolveAddr(const SpNSapCb *nSap, const SpSapCb *sap, const SpAddr *in, SpAddr *out,
                    U8 useMsk, const SpShrtAddrs *mask)
{
    const U8 fmt = in->gt.format;
    if (!in->rtgInd && fmt == 0)
        return SP_RTE_NONE;
    // A title with a point code but no SSN meets neither condition and is copied untranslated.
    bool gtOnly = fmt != 0 && !in->ssnInd && !in->pcInd;
    bool gtSsn = fmt != 0 && in->ssnInd && !in->rtgInd;
    if (gtOnly || gtSsn) {
        spCb.sts.c[kGttReq]++;
        if (translate(in, out, useMsk, mask, nSap->swtch) != ROK)
            return SP_RTE_NONE;
    } else {
        *out = *in;
    }
    if (!out->pcInd)
        return SP_RTE_RELAY;
    return spFindOpcFromSap(sap, out->pc) >= 0 ? SP_RTE_LOCAL : SP_RTE_RELAY;
}

namespace {

// Steps 1 to 4 of the route check; `backup` is the check of a backup point code.
S16 checkRoute(const SpNSapCb *nSap, U32 opc, SpAddr *a, U8 *flags, bool backup)
{
    *flags = 0;
    // A result of -1 is internal: `a` now names the point to try and the caller must run the
    // backup check. With `backup` set this function gives up instead of asking again, which ends
    // the search.
    if (!a->pcInd || ownPc(nSap, a->pc)) {
        SpSapCb *s = spFindUpperSap(nSap->swtch, a->ssn);
        if (!s)
            return SP_RTE_NONE;
        if (!(s->sapStatus & kSapProhib))
            return SP_RTE_LOCAL;
        if (backup || s->bpc == 0)
            return SP_RTE_SSNFAIL;
        a->pc = s->bpc;
        a->pcInd = 1;
        return -1; // to the backup check
    }
    SpRteCb *r = spFindRte(a->pc, 0);
    if (!r)
        return spCb.DefRouting ? SP_RTE_REMOTE : SP_RTE_NONE;
    int row = rteRow(r, opc);
    // In the backup check a missing row is let through here; the later tests treat it as an
    // unavailable point.
    if (row < 0 && !backup)
        return SP_RTE_MTPFAIL;
    // SSN 1 and addresses routed on title skip the subsystem status and depend on the point alone.
    if (a->ssnInd && a->ssn != 1 && a->rtgInd) {
        SpSsnCb *ss = nullptr;
        for (U8 i = 0; i < r->nmbSsns && i < 8; i++)
            if (r->ssn[i].ssn == a->ssn)
                ss = &r->ssn[i];
        if (!ss)
            return spCb.DefRouting ? SP_RTE_REMOTE : SP_RTE_NONE;
        if (ss->status & kSsnAllowed) {
            if (row < 0 || !(r->opc[row].status & kRteAvail))
                return backup ? SP_RTE_SSNFAIL : SP_RTE_MTPFAIL;
            if (r->opc[row].status & kRteCong)
                *flags |= r->opc[row].cLvl;
            return SP_RTE_REMOTE;
        }
        // a subsystem of an inaccessible point is prohibited because MTP lost the point
        bool pointUp = row >= 0 && (r->opc[row].status & kRteAvail);
        if (backup || ss->bpcInd != 1)
            return backup || pointUp ? SP_RTE_SSNFAIL : SP_RTE_MTPFAIL;
        if (!ownPc(nSap, ss->bpc)) {
            a->pc = ss->bpc;
            return -1;
        }
        SpSapCb *s = spFindUpperSap(nSap->swtch, a->ssn);
        if (!s || spFindOpcFromSap(s, ss->bpc) < 0)
            return SP_RTE_SSNFAIL;
        if (s->sapStatus & kSapProhib) {
            // If there is no further backup the address stays as it was, so the backup check meets
            // the same prohibited subsystem and ends with SP_RTE_SSNFAIL.
            if (s->bpcInd)
                a->pc = s->bpc;
            return -1;
        }
        a->pc = ss->bpc;
        *flags |= SP_RTE_FLG_BACKUP;
        return SP_RTE_LOCAL;
    }
    if (row >= 0 && (r->opc[row].status & kRteAvail) && r->swtch == nSap->swtch) {
        if (r->opc[row].status & kRteCong)
            *flags |= r->opc[row].cLvl;
        return SP_RTE_REMOTE;
    }
    if (backup)
        return SP_RTE_SSNFAIL;
    if (r->bpcInd) {
        a->pc = r->bpc;
        return -1;
    }
    return SP_RTE_MTPFAIL;
}

} // namespace

S16 spCheckBackupRoute(const SpNSapCb *nSap, U32 opc, SpAddr *rAddr, U8 *flags)
{
    S16 r = checkRoute(nSap, opc, rAddr, flags, true);
    return r < 0 ? S16(SP_RTE_SSNFAIL) : r;
}

// `rAddr` may be rewritten to a backup point code, even when the result is a failure. The backup
// flag is added after the second check because each check clears `flags` first. A backup route
// with congestion level 2 thus gives 2 | 8 = 10.
S16 spCheckRoute(const SpNSapCb *nSap, U32 opc, SpAddr *rAddr, U8 *flags)
{
    S16 r = checkRoute(nSap, opc, rAddr, flags, false);
    if (r >= 0)
        return r;
    r = spCheckBackupRoute(nSap, opc, rAddr, flags);
    if (r != 0)
        return r;
    *flags |= SP_RTE_FLG_BACKUP;
    return SP_RTE_REMOTE;
}

S16 spValidateEvnt(const SpSapCb *sap, U8 pClass, U8 retOpt, const SpAddr *cd)
{
    constexpr S16 kBad = 255;
    if (pClass > 1 || (retOpt != 0 && retOpt != 8))
        return kBad;
    if (!cd || !cd->pres || (cd->sw != 1 && cd->sw != 2) || cd->rtgInd > 1)
        return kBad;
    const U8 fmt = cd->gt.format;
    if (!cd->rtgInd && fmt == 0)
        return kBad;
    if (cd->rtgInd) {
        if (!cd->ssnInd)
            return kBad;
        // the SAP's own network: its own point code with another SSN is no route at all
        for (U8 i = 0; sap && spCb.nSapList && i < spCb.nmbNSaps; i++) {
            const SpNSapCb *n = spCb.nSapList[i];
            if (n && spMatchSwtch(n->swtch, sap->swtch)) {
                if (cd->pc == n->dpc && cd->ssn != sap->ssn)
                    return kBad;
                break;
            }
        }
    }
    if ((cd->sw == 2 && fmt > 2) || fmt > 4)
        return kBad;
    if (fmt == 0)
        return 0;
    if (cd->gt.addr.length == 0)
        return kBad;
    const U8 *g = cd->gt.gt;
    // ANSI format 1 is tested by the rules of format 3, so its second and third octets are limited
    // to 7 and 2.
    U8 f = cd->sw == 2 && fmt == 1 ? 3 : fmt;
    if (f == 1 && g[0] > 1)
        return kBad;
    if ((f == 3 || f == 4) && (g[1] > 7 || g[2] > 2))
        return kBad;
    return 0;
}

void spZeroKey(U8 *key, U8 which)
{
    // The sizes must follow the key structures. The first is the sum of the seven keys in
    // `kLists`: 40 + 8 + 40 + 12 + 4 + 8 + 4 = 116.
    static const U8 kLen[4] = {116, 36, 4, 20};
    if (which < 4)
        memset(key, 0, kLen[which]);
}
