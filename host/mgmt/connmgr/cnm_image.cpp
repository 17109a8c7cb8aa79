/*
 * Copies the SCCP configuration records, field by field, into the image sent to the layer.
 * PutHeader comes first, because it clears the whole image and the record writers then fill in
 * only their own fields, so whatever they skip reads as zero. Values wider than an octet go
 * through the cmImgSet helpers at the offsets of sp_img.h, and single octets are stored directly.
 * List counts and BCD lengths are cut to the record's array size, without an error to the caller,
 * before they are stored and used as loop bounds.
 */
#include "cnm_image.h"

#include <string.h>

#include "sp_img.h"

namespace connmgr {

namespace {

void U16(uint8_t *i, uint32_t o, uint16_t v) { cmImgSetU16(i, o, v); }
void U32(uint8_t *i, uint32_t o, uint32_t v) { cmImgSetU32(i, o, v); }

// A timer takes four octets: enable at o, the value at o + 2. The octet between is not written and
// keeps the zero from PutHeader.
void Tmr(uint8_t *i, uint32_t o, const SccpTmrCfg &t)
{
    i[o] = t.enable;
    U16(i, o + 2, t.value);
}

// A ShrtAddrs: length, three spare octets, 32 octets.
void Bcd(uint8_t *i, uint32_t o, const SccpBcd &b)
{
    // The cut length is both stored and copied, so a length of 40 goes out as 32 and the copy
    // stays inside b.bcd.
    uint8_t n = b.length > SCCP_MGMT_BCD ? SCCP_MGMT_BCD : b.length;
    i[o] = n;
    memcpy(i + o + 4, b.bcd, n);
}

void Masks(uint8_t *i, uint32_t useOff, uint32_t maskOff, uint8_t use, const SccpBcd *m)
{
    // The stored count is also the loop's bound: a use of 6 is stored as 4 and four masks are
    // written, which is as many as the records hold.
    i[useOff] = use > SCCP_MGMT_MASKS ? SCCP_MGMT_MASKS : use;
    for (uint8_t k = 0; k < i[useOff]; k++)
        Bcd(i, maskOff + k * SP_MASK_LEN, m[k]);
}

// Holds a count to the eight entries of the records' lists, so 12 becomes 8 and the entries past
// the eighth are dropped.
uint8_t Count(uint8_t n) { return n > SCCP_MGMT_LIST ? SCCP_MGMT_LIST : n; }

} // namespace

void PutHeader(uint8_t *img, const ImgHeader &h)
{
    // This must run before a record writer, whose fields it would otherwise wipe. ELMNTINST2 is
    // left at zero here; in the confirm the same field carries the result.
    memset(img, 0, SP_MNGMT_LEN);
    img[SP_HDR_MSGTYPE] = h.msgType;
    img[SP_HDR_ENT] = 30; // SCCP
    img[SP_HDR_INST] = h.inst;
    U16(img, SP_HDR_ELMNT, h.elmnt);
    U16(img, SP_HDR_ELMNTINST1, h.inst1);
    U16(img, SP_HDR_ELMNTINST3, h.inst3);
}

void PutGen(const SccpGenCfg &c, uint8_t *i)
{
    i[SP_GEN_NMBSAPS] = c.maxSaps;
    i[SP_GEN_NMBNSAPS] = c.maxNSaps;
    U16(i, SP_GEN_NMBSCLI, c.maxScli);
    U16(i, SP_GEN_NMBADDRS, c.maxAddrs);
    U16(i, SP_GEN_NMBRTES, c.maxRtes);
    i[SP_GEN_DEFROUTING] = c.DefRouting;
    i[SP_GEN_CONNDROP] = c.ConnDrop;
    U16(i, SP_GEN_NMBADJDPC, c.maxAdjDpc);
    U16(i, SP_GEN_NMBMSGDRN, c.maxMsgDrn);
    U16(i, SP_GEN_NMBXUDCB, c.maxXUDTs);
    U16(i, SP_GEN_NMBXUDREF, c.maxXUDTref);
    i[SP_GEN_STATUS] = c.status;
    i[SP_GEN_PCDISPFMT] = c.pcFormat;
    U16(i, SP_GEN_SOGTHRESH, c.sogThresh);
    // The array order is the image order: six adjacent 16-bit fields, with asmbTimeRes last at
    // offset 10 from the first.
    const uint16_t res[6] = {c.scliTimeRes, c.rteTimeRes, c.sapTimeRes,
                             c.nsapTimeRes, c.xrefTimeRes, c.asmbTimeRes};
    for (int k = 0; k < 6; k++)
        U16(i, SP_GEN_SCLITIMERES + 2 * k, res[k]);
    Tmr(i, SP_GEN_DEFSCLITMR, c.scliTimer);
    Tmr(i, SP_GEN_DEFSSTTMR, c.sstTimer);
    Tmr(i, SP_GEN_DEFNSAPTMR, c.nsapTimer);
    Tmr(i, SP_GEN_DEFSRTTMR, c.srtTimer);
    Tmr(i, SP_GEN_DEFIGNTMR, c.ignoreTimer);
    Tmr(i, SP_GEN_DEFCRDTMR, c.coordTimer);
    Tmr(i, SP_GEN_XREFFRZTMR, c.xrefFrzTimer);
    Tmr(i, SP_GEN_DEFASMBTMR, c.defAsmbTmr);
    // SccpSetGenCfg has already replaced a zero smEntity with the board's host channel, whereas
    // GenImage passes the zero through.
    i[SP_GEN_SM + SP_SM_DSTENT] = c.smEntity;
    U16(i, SP_GEN_NMBCON, c.maxConn);
    U16(i, SP_GEN_CONTHRESH, c.connThresh);
    U16(i, SP_GEN_QUETHRESH, c.queueThresh);
    U16(i, SP_GEN_CONTIMERES, c.conTimeRes);
    U16(i, SP_GEN_FRZTIMERES, c.frzTimeRes);
    // The position in this array picks the four-octet slot, so acrTimer, index 11, lands 44 octets
    // after freezeTimer. Reordering the entries would send timers under each other's meaning.
    const SccpTmrCfg *con[12] = {&c.freezeTimer, &c.connTimer,    &c.txInactTimer, &c.rxInactTimer,
                                 &c.relTimer,    &c.repRelTimer,  &c.intvalTimer,  &c.guardTimer,
                                 &c.resetTimer,  &c.aicTimer,     &c.aicRespTimer, &c.acrTimer};
    for (int k = 0; k < 12; k++)
        Tmr(i, SP_GEN_CONTMRS + 4 * k, *con[k]);
    i[SP_GEN_ALARMLEVEL] = c.alarmLevel;
    i[SP_GEN_TRACEFLAGS] = c.traceFlags;
    U32(i, SP_GEN_MEMTHRESH1, c.memThresh1);
    U32(i, SP_GEN_MEMTHRESH2, c.memThresh2);
    U32(i, SP_GEN_MEMTHRESH3, c.memThresh3);
}

void PutUSap(const SccpUSapCfg &c, uint8_t *i)
{
    U16(i, SP_SAP_SWTCH, c.swType);
    i[SP_SAP_SELECTOR] = c.selector;
    i[SP_SAP_BPCIND] = c.bkupPcInd;
    i[SP_SAP_AIC] = c.inactCtrl;
    U32(i, SP_SAP_BPC, c.bkupPc);
    // the alternate OPCs each with their concerned point codes, else one row of the section's own
    uint8_t rows = Count(c.numAltPc);
    U16(i, SP_SAP_NMBMLTOPC, rows);
    // Row 0 is written even without alternates. With numAltPc 0 and numConPc 3 the stored row
    // count is 0, yet row 0 gets the count 3, OPC 0 and the section's own three codes at o + 8, o
    // + 12 and o + 16. With alternates present the section's own list is not sent.
    for (uint8_t r = 0; r < (rows ? rows : 1); r++) {
        const uint32_t o = SP_SAP_OPCS + r * SP_SAP_OPC_LEN;
        const uint8_t n = Count(rows ? c.altPc[r].numConPc : c.numConPc);
        const uint32_t *list = rows ? c.altPc[r].conPcList : c.conPcList;
        U16(i, o, n);
        U32(i, o + 4, rows ? c.altPc[r].opc : 0);
        for (uint8_t k = 0; k < n; k++)
            U32(i, o + 8 + 4 * k, list[k]);
    }
    Masks(i, SP_SAP_USEMSK, SP_SAP_MASKS, c.useMsk, c.addrMsk);
    i[SP_SAP_HOPCNT] = c.hopCnt;
    U32(i, SP_SAP_QTHRESH1, c.qThresh1);
    U32(i, SP_SAP_QTHRESH1 + 4, c.qThresh2);
    U32(i, SP_SAP_QTHRESH1 + 8, c.qThresh3);
}

void PutNSap(const SccpNSapCfg &c, uint8_t *i, uint8_t inst)
{
    U16(i, SP_NSAP_SWTCH, c.swType);
    i[SP_NSAP_DPCLEN] = c.dpcLen;
    U32(i, SP_NSAP_DPC, c.dpc);
    U16(i, SP_NSAP_MSGLEN, c.maxMsgLen);
    U16(i, SP_NSAP_TXQTHR, c.txQThr);
    Masks(i, SP_NSAP_USEMSK, SP_NSAP_MASKS, c.useMsk, c.addrMsk);
    // The cast keeps the bit pattern of the signed number, so -1 goes out as 0xFFFF.
    U16(i, SP_NSAP_SPID, static_cast<uint16_t>(c.spId));
    i[SP_NSAP_DSTENT] = 21; // MTP3
    i[SP_NSAP_DSTINST] = inst;
    i[SP_NSAP_HOPCNT] = c.hopCnt;
    i[SP_NSAP_SSF] = c.ssf;
    i[SP_NSAP_NIIND] = c.niInd;
}

void PutAddrMap(const SccpAddrMapCfg &c, uint8_t *i)
{
    Bcd(i, SP_AMAP_GTI, c.gtI);
    i[SP_AMAP_REPLGT] = c.replGt;
    // The SP_ADDR offsets count from the start of the address, not of the image, hence the
    // separate base.
    uint8_t *a = i + SP_AMAP_ADDR;
    const SccpMgmtAddr &d = c.addr;
    a[SP_ADDR_PRES] = d.pres;
    cmImgSetU16(a, SP_ADDR_SW, d.swType);
    a[SP_ADDR_NIIND] = d.niInd;
    a[SP_ADDR_RTGIND] = d.rtgInd;
    a[SP_ADDR_SSNIND] = d.ssnInd;
    a[SP_ADDR_PCIND] = d.pcInd;
    a[SP_ADDR_SSN] = d.ssn;
    cmImgSetU32(a, SP_ADDR_PC, d.pc);
    a[SP_ADDR_GTFORMAT] = d.format;
    uint8_t *g = a + SP_ADDR_GT;
    switch (d.format) {
    case 1: // ITU: odd/even and nature of address; ANSI's format 1 goes as 3
        // The switch tests the record's format, so changing the image's octet to 3 does not lead
        // into case 3; its three octets are therefore written here as well.
        if (d.swType == 2) {
            a[SP_ADDR_GTFORMAT] = 3;
            g[0] = d.tType, g[1] = d.numPlan, g[2] = d.encSch;
        } else {
            g[0] = d.oddEven, g[1] = d.natAddr;
        }
        break;
    case 2: g[0] = d.tType; break;
    case 3: g[0] = d.tType, g[1] = d.numPlan, g[2] = d.encSch; break;
    case 4: g[0] = d.tType, g[1] = d.numPlan, g[2] = d.encSch, g[3] = d.natAddr; break;
    default: break;
    }
    // Format 0 means no global title, so digits left in the record are not sent.
    if (d.format != 0)
        Bcd(a, SP_ADDR_GTDIGITS, d.digits);
}

void PutRoute(const SccpRouteCfg &c, uint8_t *i)
{
    U16(i, SP_RTE_SWTCH, c.swType);
    i[SP_RTE_BPCIND] = c.bkupPcInd;
    i[SP_RTE_SSF] = c.ssf;
    U32(i, SP_RTE_DPC, c.dpc);
    uint8_t n = Count(c.numAltOpc);
    U16(i, SP_RTE_NUMALTOPC, n);
    // Entry 0 is written even when the count is 0, so altOpc[0] must hold defined values in each
    // record. Entries are eight octets apart: for k = 2 the OPC is at 16 and its status at 20.
    for (uint8_t k = 0; k < (n ? n : 1); k++) {
        U32(i, SP_RTE_OPCS + 8 * k, c.altOpc[k].opc);
        i[SP_RTE_OPCS + 8 * k + 4] = c.altOpc[k].status;
    }
    U32(i, SP_RTE_BPC, c.bkupPc);
    uint8_t s = Count(c.numSsns);
    i[SP_RTE_NMBSSNS] = s;
    for (uint8_t k = 0; k < s; k++) {
        const SccpSsnCfg &e = c.ssnList[k];
        // Each subsystem has a fixed-size slot, and the SP_SSN offsets count from its start. Its
        // point-code list is cut separately from the subsystem list.
        uint8_t *p = i + SP_RTE_SSNS + k * SP_SSN_LEN;
        cmImgSetU16(p, 0, e.swType);
        p[SP_SSN_SSN] = e.ssn;
        p[SP_SSN_STATUS] = e.status;
        p[SP_SSN_BPCIND] = e.bkupPcInd;
        p[SP_SSN_UPONRESUME] = e.upOnResume;
        uint8_t m = Count(e.numConPc);
        cmImgSetU16(p, SP_SSN_NMBCONPC, m);
        cmImgSetU32(p, SP_SSN_BPC, e.bkupPc);
        for (uint8_t q = 0; q < m; q++)
            cmImgSetU32(p, SP_SSN_CONPC + 4 * q, e.conPcList[q]);
    }
}

} // namespace connmgr
