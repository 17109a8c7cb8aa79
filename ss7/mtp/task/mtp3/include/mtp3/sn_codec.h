/*
 * MTP3's message codec: the service information octet and routing label of every variant, and
 * the bodies of the network-management and test messages, between octets and PduHdr/AllPdus.
 *
 * The core works on octet arrays and a link's coding parameters only, so that it is tested and
 * fuzzed apart from the procedures; the snEnc and snDec calls are its message-buffer face.
 * Every decoder checks the length before each read. Point codes and codes go least significant
 * octet first.
 */
#ifndef MTP3_SN_CODEC_H
#define MTP3_SN_CODEC_H

#include "mtp3/sn.h"

/* Variants (lnkType) and point-code lengths (dpcLen). */
#define SN_LT_ANSI 1
#define SN_LT_ITU 2
#define SN_LT_ANSI96 3
#define SN_LT_JAPAN 7
#define SN_LT_JTTC 8
#define SN_DPC14 0
#define SN_DPC24 1
#define SN_DPC16 2

#define SN_ISANSI(t) ((t) == SN_LT_ANSI || (t) == SN_LT_ANSI96)
#define SN_ISJAPAN(t) ((t) == SN_LT_JAPAN || (t) == SN_LT_JTTC)

/* Service indicators. */
#define SN_SI_SNM 0
#define SN_SI_TST 1
#define SN_SI_TSTA 2 /* test messages on ANSI-family links */
#define SN_SI_TUP 4
#define SN_SI_LOOP 8

/* Heading codes of network management. */
#define SN_COO 0x11
#define SN_COA 0x21
#define SN_XCO 0x31
#define SN_XCA 0x41
#define SN_CBD 0x51
#define SN_CBA 0x61
#define SN_ECO 0x12
#define SN_ECA 0x22
#define SN_RCT 0x13
#define SN_TFC 0x23
#define SN_TFP 0x14
#define SN_TCP 0x24
#define SN_TFR 0x34
#define SN_TCR 0x44
#define SN_TFA 0x54
#define SN_TCA 0x64
#define SN_RST 0x15
#define SN_RSR 0x25
#define SN_RCP 0x35
#define SN_RCR 0x45
#define SN_LIN 0x16
#define SN_LUN 0x26
#define SN_LIA 0x36
#define SN_LUA 0x46
#define SN_LID 0x56
#define SN_LFU 0x66
#define SN_LLT 0x76
#define SN_LRT 0x86
#define SN_TRA 0x17
#define SN_TRW 0x27
#define SN_DLC 0x18
#define SN_CSS 0x28
#define SN_CNS 0x38
#define SN_CNP 0x48
#define SN_UPU 0x1A
/* Heading codes of test messages. */
#define SN_SLTM 0x11
#define SN_SLTA 0x21
#define SN_SRT 0x23 /* Japanese only, as are the next four */
#define SN_SRA 0x84
#define SN_USN1 0x14
#define SN_USN2 0x24
#define SN_USN3 0x34

#define SN_MAX_DEST 16

struct PduHdr {
    U8 si, pri, ssf, msgType;
    Dpc dpc, opc;
    U8 sls;
};

struct ChngOvr {
    U8 slc;
    U32 fsn;
};
struct EchngOvr {
    U8 slc;
};
struct ChngBck {
    U8 slc;
    U8 cbc;
};
struct RteSetTst {
    U8 count;
    Dpc dest[SN_MAX_DEST];
};
struct Xfer {
    U8 pri; /* TFC: the congestion status */
    U8 count;
    Dpc dest[SN_MAX_DEST];
};
struct DtaLnkCon {
    U8 slc;
    U16 sldi;
};
struct UsrPartUnavl {
    Dpc dest;
    U8 si; /* the user-part octet: identity in bits 0-3, cause in bits 4-7 */
    U8 ssf;
    U8 pri;
};
struct SigLnkTst {
    U8 slc;
    U8 len;
    U8 tst[SN_TST_LEN];
};
struct Inhibit {
    U8 slc;
};
union AllPdus {
    ChngOvr chngOvr;
    EchngOvr echngOvr;
    ChngBck chngBck;
    RteSetTst rteSetTst;
    Xfer xfer;
    DtaLnkCon dtaLnkCon;
    UsrPartUnavl usrPartUnavl;
    SigLnkTst sigLnkTst;
    Inhibit inhibit;
};

/* A received management message while it is handled: its label and decoded body. The
 * procedures it reaches take it as a parameter (null when no message started them). */
struct SnRxMsg {
    const PduHdr *hdr;
    const AllPdus *pdu;
};

/* What the codec needs of a link. */
struct SnCodecLnk {
    U8 lnkType;
    U8 dpcLen;
    U8 usePrior;
    U32 opts; /* the task options that change the Japanese bodies */
};
SnCodecLnk snCodecOf(const SnLnkCb *lnk);

#define SN_HDR_MAX 9     /* priority octet, SIO, label, spare and heading */
#define SN_BODY_MAX 80   /* the longest body */
#define SN_PDU_MAX (SN_HDR_MAX + SN_BODY_MAX)

/* Where the heading octet sits (also the label's length with the SIO and priority octet). */
S16 snLabelLen(const SnCodecLnk *l, U8 *len);

/* The (priority octet,) SIO and label into out[SN_HDR_MAX]; *len the octets written. 0 or 1. */
S16 snCodeLabel(const SnCodecLnk *l, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 *out,
                U8 *len);
/* A whole management or test message (heading when msgType is not 0) into out[SN_PDU_MAX]. */
S16 snCodePdu(const SnCodecLnk *l, Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType,
              const AllPdus *pdu, U8 *out, U16 *len);
/* The header, from octet 0 of a message of `len` octets; the heading is read when present
 * (msgType 0 otherwise). */
S16 snParseHdr(const U8 *p, U16 len, U8 lnkType, U8 dpcLen, PduHdr *hdr);
/* The body of a management or test message by hdr->msgType. */
S16 snParsePdu(const U8 *p, U16 len, const SnCodecLnk *l, const PduHdr *hdr, AllPdus *pdu);

/* The message-buffer face. */
Buffer *snEncPdu(Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, U8 msgType, SnLnkCb *lnk,
                 const AllPdus *pdu);
S16 snEncPduHdr(Dpc opc, Dpc dpc, U8 si, U8 ssf, U8 pri, U8 sls, SnLnkCb *lnk, Buffer *msg);
S16 snDecPduHdr(Buffer *msg, U8 lnkType, U8 dpcLen, PduHdr *hdr);
S16 snDecJapanPduHdr(Buffer *msg, PduHdr *hdr);
S16 snDecPdu(Buffer *msg, SnLnkCb *lnk, PduHdr *hdr, AllPdus *pdu);

#endif /* MTP3_SN_CODEC_H */
