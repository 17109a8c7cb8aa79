/*
 * The SpMngmt image of SCCP layer management: 516 big-endian octets, a 20-octet header and a
 * 496-octet union whose member depends on the request. The layer reads and writes it only here,
 * by offset from the image's start, so a native build on a little-endian host stays correct.
 */
#ifndef SP_IMG_H
#define SP_IMG_H

#include "ss7/cm_img.h"
#include "ss7/gen.h"

#define SP_MNGMT_LEN 516
#define SP_HDR_LEN 20
#define SP_REC_OFF 20
#define SP_REQ_IMG_OFF 3  /* in a request's content: the event, two unread octets, the image */
#define SP_REQ_LEN (SP_REQ_IMG_OFF + SP_MNGMT_LEN) /* 519 */
#define SP_ANS_START 1    /* a confirm's content: three octets, then the image from data octet 4 */
#define SP_ANS_END (SP_ANS_START + 3 + SP_MNGMT_LEN) /* 520 */

/* record sizes of the union's members */
#define SP_GEN_LEN 160
#define SP_SAP_LEN 496
#define SP_NSAP_LEN 176
#define SP_RTE_LEN 436
#define SP_AMAP_LEN 100
#define SP_ADDR_LEN 60
static_assert(SP_HDR_LEN + SP_SAP_LEN == SP_MNGMT_LEN, "the user SAP record fills the union");
static_assert(SP_REC_OFF + SP_GEN_LEN == 180, "general configuration ends at 180");
static_assert(SP_REC_OFF + SP_NSAP_LEN == 196, "network SAP record ends at 196");
static_assert(SP_REC_OFF + SP_RTE_LEN == 456, "route record ends at 456");
static_assert(SP_REC_OFF + SP_AMAP_LEN == 120, "address map record ends at 120");

/* header */
#define SP_HDR_MSGLEN 0
#define SP_HDR_MSGTYPE 2
#define SP_HDR_VERSION 3
#define SP_HDR_SEQNMB 4
#define SP_HDR_ENT 8
#define SP_HDR_INST 9
#define SP_HDR_ELMNT 12
#define SP_HDR_ELMNTINST1 14
#define SP_HDR_ELMNTINST2 16
#define SP_HDR_ELMNTINST3 18

/* message types and elements */
#define SP_TCFG 1
#define SP_TCNTRL 2
#define SP_TSTS 3
#define SP_TSSTA 4
#define SP_TUSTA 5
#define SP_TTRC 6
#define STGEN 1
#define STSAP 2
#define STNSAP 3
#define STROUT 10
#define STADRMAP 18
#define STDELADRMAP 19
#define STDELROUT 30

/* general configuration */
#define SP_GEN_NMBSAPS 20
#define SP_GEN_NMBNSAPS 21
#define SP_GEN_NMBSCLI 22
#define SP_GEN_NMBADDRS 24
#define SP_GEN_NMBRTES 26
#define SP_GEN_DEFROUTING 28
#define SP_GEN_CONNDROP 29
#define SP_GEN_NMBADJDPC 30
#define SP_GEN_NMBMSGDRN 32
#define SP_GEN_NMBXUDCB 34
#define SP_GEN_NMBXUDREF 36 /* XUDT references: kept, not used by the layer */
#define SP_GEN_STATUS 38    /* on line at start: kept, not used by the layer */
#define SP_GEN_PCDISPFMT 39
#define SP_GEN_SOGTHRESH 40
#define SP_GEN_SCLITIMERES 42 /* then rte, sap, nSap, XRefFrz, Asmb, two octets each */
#define SP_GEN_ASMBTIMERES 52
#define SP_GEN_DEFSCLITMR 56
#define SP_GEN_DEFSSTTMR 60
#define SP_GEN_DEFNSAPTMR 64
#define SP_GEN_DEFSRTTMR 68
#define SP_GEN_DEFIGNTMR 72
#define SP_GEN_DEFCRDTMR 76
#define SP_GEN_XREFFRZTMR 80 /* kept, not used by the layer */
#define SP_GEN_DEFASMBTMR 84
#define SP_GEN_SM 88
#define SP_GEN_NMBCON 104
#define SP_GEN_CONTHRESH 106
#define SP_GEN_QUETHRESH 108
#define SP_GEN_CONTIMERES 110
#define SP_GEN_FRZTIMERES 112
#define SP_GEN_CONTMRS 116 /* twelve connection timers */
#define SP_GEN_DEFGUATMR 144 /* the eighth of them */
#define SP_GEN_ALARMLEVEL 164
#define SP_GEN_TRACEFLAGS 165
#define SP_GEN_SPARE4 166
#define SP_GEN_SSNRESUME 167
#define SP_GEN_MEMTHRESH1 168
#define SP_GEN_MEMTHRESH2 172
#define SP_GEN_MEMTHRESH3 176
/* the layer manager's post structure inside sm */
#define SP_SM_SELECTOR 0
#define SP_SM_REGION 1
#define SP_SM_POOL 2
#define SP_SM_PRIOR 3
#define SP_SM_ROUTE 4
#define SP_SM_DSTPROCID 6
#define SP_SM_DSTENT 8
#define SP_SM_DSTINST 9

/* user SAP */
#define SP_SAP_SWTCH 20
#define SP_SAP_SELECTOR 22
#define SP_SAP_REGION 24
#define SP_SAP_POOL 25
#define SP_SAP_BPCIND 28
#define SP_SAP_AIC 29
#define SP_SAP_NMBMLTOPC 30
#define SP_SAP_OPCS 32 /* 8 x 40: nmbConPc U16, dummy U16, opc U32, 8 x conPc U32 */
#define SP_SAP_OPC_LEN 40
#define SP_SAP_BPC 352
#define SP_SAP_MASKS 356 /* 4 x 36: length, 3 spare, 32 octets */
#define SP_MASK_LEN 36
#define SP_SAP_USEMSK 500
#define SP_SAP_PRIOR 501
#define SP_SAP_ROUTE 502
#define SP_SAP_HOPCNT 503
#define SP_SAP_QTHRESH1 504

/* network SAP */
#define SP_NSAP_SWTCH 20
#define SP_NSAP_DPCLEN 22
#define SP_NSAP_USEMSK 23
#define SP_NSAP_DPC 24
#define SP_NSAP_MSGLEN 28
#define SP_NSAP_TXQTHR 30
#define SP_NSAP_MASKS 32
#define SP_NSAP_REGION 176
#define SP_NSAP_POOL 177
#define SP_NSAP_DSTPROCID 180
#define SP_NSAP_SPID 182
#define SP_NSAP_SELECTOR 184
#define SP_NSAP_PRIOR 185
#define SP_NSAP_ROUTE 186
#define SP_NSAP_DSTENT 187
#define SP_NSAP_DSTINST 188
#define SP_NSAP_HOPCNT 189
#define SP_NSAP_SSF 190
#define SP_NSAP_NIIND 191

/* route */
#define SP_RTE_SWTCH 20
#define SP_RTE_BPCIND 22
#define SP_RTE_SSF 23
#define SP_RTE_DPC 24
#define SP_RTE_NUMALTOPC 28
#define SP_RTE_OPCS 32 /* 8 x 8: opc U32, status U8 */
#define SP_RTE_BPC 96
#define SP_RTE_NMBSSNS 100
#define SP_RTE_SSNS 104 /* 8 x 44 */
#define SP_SSN_LEN 44
/* inside one subsystem */
#define SP_SSN_SSN 2
#define SP_SSN_STATUS 3
#define SP_SSN_BPCIND 4
#define SP_SSN_UPONRESUME 5
#define SP_SSN_NMBCONPC 6
#define SP_SSN_BPC 8
#define SP_SSN_CONPC 12

/* address map */
#define SP_AMAP_GTI 20
#define SP_AMAP_REPLGT 56
#define SP_AMAP_ADDR 60
/* inside an address (SpAddrCfg) */
#define SP_ADDR_PRES 0
#define SP_ADDR_SW 2
#define SP_ADDR_NIIND 4
#define SP_ADDR_RTGIND 5
#define SP_ADDR_SSNIND 6
#define SP_ADDR_PCIND 7
#define SP_ADDR_SSN 8
#define SP_ADDR_PC 12
#define SP_ADDR_GTFORMAT 16
#define SP_ADDR_GT 20 /* the format's four octets */
#define SP_ADDR_GTDIGITS 24 /* the digit count; the digits follow at 28 */

/* control, status, statistics, status and trace indications */
#define SP_CNTRL_ACTION 28
#define SP_CNTRL_SUBACTION 29
#define SP_DT 20
#define SP_SSTA_SAPSTATUS 28
#define SP_SSTA_NMBMLTOPC 30
#define SP_SSTA_OPCS 32
#define SP_SSTA_INCONG 96
#define SP_STS_COUNTERS 36
#define SP_USTA_EVNT 28
#define SP_USTA_APC 32
#define SP_USTA_OPC 36
#define SP_TRC_EVNT 28
#define SP_TRC_LEN 30
#define SP_TRC_PARM 32
#define SP_TRC_MAX 280

struct SpTmrCfg {
    Bool enb;
    U16 val;
};

#endif /* SP_IMG_H */
