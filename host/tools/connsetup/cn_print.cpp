/*
 * Prints SCCP configuration records to a stream in two styles. The Echo functions write keyword
 * lines in the layout of the configuration file, showing indicators as words and absent items as
 * placeholders or not at all, while the Dump functions write structure field names with raw
 * values. Both work on a record that the caller has already filled, and neither changes it. Point
 * codes in an echo go through the caller's PcText function, so the display format is chosen
 * outside; dumps print them as plain numbers. The small helpers in the unnamed namespace keep the
 * column layout the same across records.
 */
#include "cn_print.h"

namespace cnprint {

namespace {

void Line(FILE *o, const char *kw, unsigned long v) { fprintf(o, "    %-15s%lu\n", kw, v); }
void Text(FILE *o, const char *kw, const std::string &v) { fprintf(o, "    %-15s%s\n", kw, v.c_str()); }
void Bool(FILE *o, const char *kw, unsigned v) { Text(o, kw, v ? "TRUE" : "FALSE"); }
// A disabled timer is shown as 0 whatever its value field holds. This mirrors the reading side,
// where a value of 0 is what switches a timer off.
void Tmr(FILE *o, const char *kw, const SccpTmrCfg &t) { Line(o, kw, t.enable ? t.value : 0); }

std::string Mask(const SccpBcd &m)
{
    // A mask read from the file has at most 64 digits, so 80 characters leave room for the
    // terminating null.
    char t[80];
    // the digits as stored: two a byte, a trailing F of an odd count left out
    uint32_t n = 2u * m.length;
    // The length is tested first because an empty mask has no last byte to look at. With length 3
    // and a last byte of 0xF5, n goes from 6 to 5 and the filler is not printed as a digit.
    if (n > 0 && (m.bcd[m.length - 1] >> 4) == 0x0F)
        n--;
    // A mask that does not convert is shown as "?" so that the rest of the record still prints.
    if (SccpBcdMaskToAscii(m.bcd, n, t, sizeof t) != 0)
        return "?";
    return t;
}

void Masks(FILE *o, uint8_t use, const SccpBcd *m)
{
    if (use == 0) {
        fprintf(o, "    %-15s<None>\n", "ADDR_MASK");
        return;
    }
    // The count comes from the record, so the array size limits the loop as well; a larger count
    // cannot read past the last mask.
    for (uint8_t k = 0; k < use && k < SCCP_MGMT_MASKS; k++)
        Text(o, "ADDR_MASK", Mask(m[k]));
}

// Prints one line per point code, or a single placeholder line for an empty list. The indent goes
// in front of the normal four spaces, which lets the same helper serve both a section and a
// subsection nested in it.
void PcList(FILE *o, const char *kw, uint8_t n, const uint32_t *list, PcText pc, const char *indent = "")
{
    if (n == 0) {
        fprintf(o, "%s    %-15s<Not used>\n", indent, kw);
        return;
    }
    for (uint8_t k = 0; k < n && k < SCCP_MGMT_LIST; k++)
        fprintf(o, "%s    %-15s%s\n", indent, kw, pc(list[k]).c_str());
}

void F(FILE *o, const char *name, unsigned long v) { fprintf(o, "    %s = %lu\n", name, v); }
// Unlike Tmr(), this shows the enable flag and the value separately, so a disabled timer that
// still holds a value can be recognised in a dump.
void T(FILE *o, const char *name, const SccpTmrCfg &t)
{
    fprintf(o, "    %s.enable = %u\n    %s.value = %u\n", name, t.enable, name, t.value);
}

} // namespace

void EchoGen(FILE *o, const SccpGenCfg &g)
{
    fprintf(o, "GENERAL CONFIGURATION:\n");
    Line(o, "MAX_USERS", g.maxSaps);
    Line(o, "MAX_NSAPS", g.maxNSaps);
    Line(o, "MAX_SCLI", g.maxScli);
    Line(o, "MAX_ADDRS", g.maxAddrs);
    Line(o, "MAX_ROUTES", g.maxRtes);
    Bool(o, "DEF_ROUTING", g.DefRouting);
    Bool(o, "SAVE_CONNS", g.ConnDrop);
    Line(o, "MAX_ADJDPC", g.maxAdjDpc);
    Line(o, "MAX_MSGDRN", g.maxMsgDrn);
    Line(o, "MAX_XUDT", g.maxXUDTs);
    Line(o, "MAX_XUDTXREF", g.maxXUDTref);
    Line(o, "MAX_CONN", g.maxConn);
    Line(o, "CONN_THRESH", g.connThresh);
    Line(o, "QUEUE_THRESH", g.queueThresh);
    Line(o, "SOG_THRESH", g.sogThresh);
    Line(o, "ALARM_LEVEL", g.alarmLevel);
    Line(o, "MEM_THRESH_1", g.memThresh1);
    Line(o, "MEM_THRESH_2", g.memThresh2);
    Line(o, "MEM_THRESH_3", g.memThresh3);
    // Only bit 0 stands for TRACE_DATA, the same bit General() sets from the file. The other trace
    // bits are visible in DumpGen(), which prints traceFlags whole.
    Bool(o, "TRACE_DATA", g.traceFlags & 1);
    Bool(o, "SCCP_ONLINE", g.status);
    Tmr(o, "XREFFRZ_TIMER", g.xrefFrzTimer);
    Tmr(o, "ASMB_TIMER", g.defAsmbTmr);
    Tmr(o, "FREEZE_TIMER", g.freezeTimer);
    Tmr(o, "CONN_TIMER", g.connTimer);
    Tmr(o, "TXINACT_TIMER", g.txInactTimer);
    Tmr(o, "RXINACT_TIMER", g.rxInactTimer);
    Tmr(o, "REL_TIMER", g.relTimer);
    Tmr(o, "REPREL_TIMER", g.repRelTimer);
    Tmr(o, "INTERVAL_TIMER", g.intvalTimer);
    Tmr(o, "GUARD_TIMER", g.guardTimer);
    Tmr(o, "RESET_TIMER", g.resetTimer);
    Tmr(o, "SCLI_TIMER", g.scliTimer);
    Tmr(o, "SST_TIMER", g.sstTimer);
    Tmr(o, "NSAP_TIMER", g.nsapTimer);
    Tmr(o, "SRT_TIMER", g.srtTimer);
    Tmr(o, "IGNORE_TIMER", g.ignoreTimer);
    Tmr(o, "COORD_TIMER", g.coordTimer);
    fprintf(o, "END\n\n");
}

void DumpGen(FILE *o, const SccpGenCfg &g)
{
    fprintf(o, "GEN CONFIG SccpGenCfg structure:\n");
    // The comma operator runs the calls from left to right, so the fields come out in the order
    // written here.
    F(o, "maxSaps", g.maxSaps), F(o, "maxNSaps", g.maxNSaps), F(o, "maxScli", g.maxScli);
    F(o, "maxAddrs", g.maxAddrs), F(o, "maxRtes", g.maxRtes), F(o, "DefRouting", g.DefRouting);
    F(o, "ConnDrop", g.ConnDrop), F(o, "maxAdjDpc", g.maxAdjDpc), F(o, "maxMsgDrn", g.maxMsgDrn);
    F(o, "maxXUDTs", g.maxXUDTs), F(o, "maxXUDTref", g.maxXUDTref), F(o, "status", g.status);
    F(o, "sogThresh", g.sogThresh), F(o, "scliTimeRes", g.scliTimeRes), F(o, "rteTimeRes", g.rteTimeRes);
    F(o, "sapTimeRes", g.sapTimeRes), F(o, "nsapTimeRes", g.nsapTimeRes), F(o, "xrefTimeRes", g.xrefTimeRes);
    F(o, "asmbTimeRes", g.asmbTimeRes);
    T(o, "scliTimer", g.scliTimer), T(o, "sstTimer", g.sstTimer), T(o, "nsapTimer", g.nsapTimer);
    T(o, "srtTimer", g.srtTimer), T(o, "ignoreTimer", g.ignoreTimer), T(o, "coordTimer", g.coordTimer);
    T(o, "xrefFrzTimer", g.xrefFrzTimer), T(o, "defAsmbTmr", g.defAsmbTmr);
    F(o, "maxConn", g.maxConn), F(o, "connThresh", g.connThresh), F(o, "queueThresh", g.queueThresh);
    F(o, "conTimeRes", g.conTimeRes), F(o, "frzTimeRes", g.frzTimeRes);
    T(o, "freezeTimer", g.freezeTimer), T(o, "connTimer", g.connTimer), T(o, "txInactTimer", g.txInactTimer);
    T(o, "rxInactTimer", g.rxInactTimer), T(o, "relTimer", g.relTimer), T(o, "repRelTimer", g.repRelTimer);
    T(o, "intvalTimer", g.intvalTimer), T(o, "guardTimer", g.guardTimer), T(o, "resetTimer", g.resetTimer);
    F(o, "alarmLevel", g.alarmLevel), F(o, "traceFlags", g.traceFlags);
    F(o, "memThresh1", g.memThresh1), F(o, "memThresh2", g.memThresh2), F(o, "memThresh3", g.memThresh3);
    F(o, "pcFormat", g.pcFormat);
}

void EchoUSap(FILE *o, unsigned sap, const SccpUSapCfg &u, PcText pc)
{
    fprintf(o, "USER_SAP %u\n", sap);
    Line(o, "SWITCH_TYPE", u.swType);
    if (u.bkupPcInd)
        Text(o, "BACKUP_PC", pc(u.bkupPc));
    else
        fprintf(o, "    %-15s<Not used>\n", "BACKUP_PC");
    Masks(o, u.useMsk, u.addrMsk);
    Line(o, "MAX_HOPS", u.hopCnt);
    Line(o, "CONG_THRESH_1", u.qThresh1);
    Line(o, "CONG_THRESH_2", u.qThresh2);
    Line(o, "CONG_THRESH_3", u.qThresh3);
    Bool(o, "INACT_CONTROL", u.inactCtrl);
    // The record holds concerned point codes in one of two places. Without alternate OPCs they are
    // in the SAP's own list and printed at section level; with alternates each one carries its own
    // list, printed as an indented subsection closed by its own END.
    if (u.numAltPc == 0)
        PcList(o, "CONC_PC", u.numConPc, u.conPcList, pc);
    for (uint8_t k = 0; k < u.numAltPc && k < SCCP_MGMT_LIST; k++) {
        Text(o, "ALT_OPC", pc(u.altPc[k].opc));
        PcList(o, "CONC_PC", u.altPc[k].numConPc, u.altPc[k].conPcList, pc, "    ");
        fprintf(o, "    END\n");
    }
    fprintf(o, "END\n\n");
}

// The address masks and point code lists appear only through their counts (useMsk, numConPc,
// numAltPc); their contents are shown by EchoUSap().
void DumpUSap(FILE *o, unsigned sap, const SccpUSapCfg &u)
{
    fprintf(o, "USER_SAP %u SccpUSapCfg structure:\n", sap);
    F(o, "swType", u.swType), F(o, "selector", u.selector), F(o, "bkupPcInd", u.bkupPcInd);
    F(o, "bkupPc", u.bkupPc), F(o, "numConPc", u.numConPc), F(o, "numAltPc", u.numAltPc);
    F(o, "useMsk", u.useMsk), F(o, "hopCnt", u.hopCnt), F(o, "qThresh1", u.qThresh1);
    F(o, "qThresh2", u.qThresh2), F(o, "qThresh3", u.qThresh3), F(o, "inactCtrl", u.inactCtrl);
}

void EchoNSap(FILE *o, unsigned nsap, const SccpNSapCfg &n, PcText pc)
{
    fprintf(o, "NSAP %u\n", nsap);
    Text(o, "DPC", pc(n.dpc));
    Text(o, "SWITCH_TYPE", n.swType == 1 ? "ITU" : "ANSI");
    // dpcLen is a flag and not a bit count: 0 prints as 14 and any other value as 24, which are
    // the two values the file accepts for DPC_LEN.
    Line(o, "DPC_LEN", n.dpcLen ? 24 : 14);
    Line(o, "MSG_LEN", n.maxMsgLen);
    Line(o, "TXQ_THRESH", n.txQThr);
    Masks(o, n.useMsk, n.addrMsk);
    Line(o, "MAX_HOPS", n.hopCnt);
    Line(o, "SSF", n.ssf);
    Line(o, "SCCP_NI_IND", n.niInd);
    fprintf(o, "END\n\n");
}

void DumpNSap(FILE *o, unsigned nsap, const SccpNSapCfg &n)
{
    fprintf(o, "NSAP %u SccpNSapCfg structure:\n", nsap);
    F(o, "swType", n.swType), F(o, "dpc", n.dpc), F(o, "dpcLen", n.dpcLen);
    F(o, "maxMsgLen", n.maxMsgLen), F(o, "txQThr", n.txQThr), F(o, "useMsk", n.useMsk);
    F(o, "hopCnt", n.hopCnt), F(o, "ssf", n.ssf), F(o, "niInd", n.niInd), F(o, "spId", (unsigned long)n.spId);
}

void EchoAddr(FILE *o, const char *digits, const SccpAddrMapCfg &a, PcText pc)
{
    const SccpMgmtAddr &d = a.addr;
    fprintf(o, "ADDRESS %s\n", digits);
    Bool(o, "REPLACE_GLT", a.replGt);
    Text(o, "SWITCH_TYPE", d.swType == 1 ? "ITU" : "ANSI");
    Text(o, "ROUTING_IND", d.rtgInd ? "PC_SSN" : "GLT");
    Text(o, "NI_IND", d.niInd ? "NATIONAL" : "INTERNATIONAL");
    // SSN and DPC are optional, and their indicators decide whether the lines appear. An SSN of 0
    // that was really given is therefore still printed.
    if (d.ssnInd)
        Line(o, "SSN", d.ssn);
    if (d.pcInd)
        Text(o, "DPC", pc(d.pc));
    if (a.replGt) {
        Line(o, "GT_FORMAT", d.format);
        // Format 0 carries no global title, so the digits and their attributes are left out.
        if (d.format != 0) {
            char t[80];
            // Recovers the digit count from the byte count: 3 bytes with oddEven set give 5
            // digits, and 3 bytes without it give 6. An odd title must have a length of at least
            // 1, or the unsigned subtraction would wrap; OutgoingTitle() keeps to this by deriving
            // both fields from one digit count.
            uint32_t n = 2u * d.digits.length - (d.oddEven ? 1 : 0);
            Text(o, "GL_TITLE", SccpBcdNumToAscii(d.digits.bcd, n, t, sizeof t) == 0 ? t : "?");
            Line(o, "NAT_ADDR", d.natAddr);
            Line(o, "TRANS_TYPE", d.tType);
            Line(o, "NUM_PLAN", d.numPlan);
        }
    }
    fprintf(o, "END\n\n");
}

// Shows the incoming title only by its stored length, since the heading already carries its digits
// as the caller's text.
void DumpAddr(FILE *o, const char *digits, const SccpAddrMapCfg &a)
{
    const SccpMgmtAddr &d = a.addr;
    fprintf(o, "ADDRESS %s SccpAddrMapCfg structure:\n", digits);
    F(o, "gtI.length", a.gtI.length), F(o, "replGt", a.replGt), F(o, "swType", d.swType);
    F(o, "pres", d.pres), F(o, "niInd", d.niInd), F(o, "rtgInd", d.rtgInd), F(o, "ssnInd", d.ssnInd);
    F(o, "pcInd", d.pcInd), F(o, "ssn", d.ssn), F(o, "pc", d.pc), F(o, "gt.format", d.format);
    F(o, "gt.tType", d.tType), F(o, "gt.numPlan", d.numPlan), F(o, "gt.encSch", d.encSch);
    F(o, "gt.natAddr", d.natAddr), F(o, "gt.length", d.digits.length);
}

void EchoRoute(FILE *o, const SccpRouteCfg &r, PcText pc)
{
    fprintf(o, "ROUTE %s\n", pc(r.dpc).c_str());
    Text(o, "SWITCH_TYPE", r.swType == 1 ? "ITU" : "ANSI");
    // Both flags are read from entry 0 even when the route has no alternate OPC. Routes() writes
    // the same two bits to each alternate in use, and to entry 0 when there are none, so this
    // entry speaks for the whole route.
    Bool(o, "ADJACENT", r.altOpc[0].status & 0x08);
    Bool(o, "TRANSLATOR", r.altOpc[0].status & 0x04);
    Line(o, "SSF", r.ssf);
    if (r.numAltOpc == 0)
        fprintf(o, "    %-15s<Not used>\n", "ALT_OPC");
    for (uint8_t k = 0; k < r.numAltOpc && k < SCCP_MGMT_LIST; k++)
        Text(o, "ALT_OPC", pc(r.altOpc[k].opc));
    if (r.bkupPcInd)
        Text(o, "BACKUP_PC", pc(r.bkupPc));
    // Each subsystem is a subsection with its own END. Its status bits are shown as keywords here,
    // 0x10 for SSN_SNR and 0x01 for SSN_ACC, while DumpRoute() prints the status byte unsplit.
    for (uint8_t k = 0; k < r.numSsns && k < SCCP_MGMT_LIST; k++) {
        const SccpSsnCfg &e = r.ssnList[k];
        Line(o, "SSN", e.ssn);
        fprintf(o, "        %-15s%s\n", "SSN_SNR", e.status & 0x10 ? "TRUE" : "FALSE");
        fprintf(o, "        %-15s%s\n", "SSN_ACC", e.status & 0x01 ? "TRUE" : "FALSE");
        fprintf(o, "        %-15s%u\n", "SSN_UP_ON_RESUME", e.upOnResume);
        PcList(o, "CONC_PC", e.numConPc, e.conPcList, pc, "    ");
        fprintf(o, "    END\n");
    }
    fprintf(o, "END\n\n");
}

void DumpRoute(FILE *o, const SccpRouteCfg &r)
{
    // The heading is split 8-8-8 regardless of the run's display kind, because no PcText is passed
    // in. A dpc of 0x010203 gives "1.2.3 [0x10203]".
    fprintf(o, "ROUTE %d.%d.%d [%#lx] SccpRouteCfg structure:\n", (int)(r.dpc >> 16 & 0xFF),
            (int)(r.dpc >> 8 & 0xFF), (int)(r.dpc & 0xFF), (unsigned long)r.dpc);
    F(o, "swType", r.swType), F(o, "bkupPcInd", r.bkupPcInd), F(o, "ssf", r.ssf), F(o, "dpc", r.dpc);
    F(o, "numAltOpc", r.numAltOpc), F(o, "bkupPc", r.bkupPc), F(o, "numSsns", r.numSsns);
    for (uint8_t k = 0; k < r.numAltOpc && k < SCCP_MGMT_LIST; k++)
        fprintf(o, "    altOpc[%u] = %#x status %#x\n", k, r.altOpc[k].opc, r.altOpc[k].status);
    for (uint8_t k = 0; k < r.numSsns && k < SCCP_MGMT_LIST; k++)
        fprintf(o, "    ssnList[%u] = ssn %u status %#x bkupPcInd %u upOnResume %u numConPc %u\n", k,
                r.ssnList[k].ssn, r.ssnList[k].status, r.ssnList[k].bkupPcInd, r.ssnList[k].upOnResume,
                r.ssnList[k].numConPc);
}

} // namespace cnprint
