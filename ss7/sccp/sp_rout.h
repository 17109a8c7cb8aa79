/*
 * SCCP routing: the address map and route table lookups, the SAP lookups by variant, SSN and
 * point code, global title translation of a called address (with masks), and the route check
 * with backup point codes. Everything runs in the SCCP task on spCb's lists.
 */
#ifndef SP_ROUT_H
#define SP_ROUT_H

#include "sp.h"

/* Task options that change routing decisions (the module's task-option word). */
#define SP_TOPT_SSN_LOCAL 0x10 /* a network address with an SSN and no global title is local */
extern U32 spTaskOpts;

/* Results of the translation and of the route check. */
enum {
    SP_RTE_REMOTE = 0,   /* route check: reachable remote destination */
    SP_RTE_LOCAL = 1,    /* for this node (a local user) */
    SP_RTE_RELAY = 2,    /* translation: goes on to outAddr.pc */
    SP_RTE_SSNFAIL = 3,  /* subsystem unavailable, no usable backup */
    SP_RTE_MTPFAIL = 4,  /* destination inaccessible */
    SP_RTE_DROP = 8,     /* cannot be routed: discarded without a return */
    SP_RTE_NONE = 255,   /* no translation, no route, subsystem or SAP */
};
#define SP_RTE_FLG_BACKUP 0x08

/* An address record from its configuration image (SP_ADDR_LEN octets, big-endian). */
void spImgToSpAddr(const U8 *img, spcm::SpAddr *a);

SpAddrCb *spFindAddr(const spcm::ShrtAddrs *gtI, U16 idx);
SpRteCb *spFindRte(U32 dpc, U16 idx);
SpRteCb *spFirstRte();

Bool spMatchSwtch(S16 nsapsw, S16 sapsw);
SpSapCb *spFindUpperSap(S16 sw, U8 ssn);
SpNSapCb *spFindLowerSapSw(S16 swtch);
S8 spFindOpcAllSap(U32 opc);
S8 spFindOpcFromSap(const SpSapCb *sap, U32 opc);
S8 spFindOpcRoute(const SpRteCb *r, U32 opc);

S16 spResolveAddr(const SpNSapCb *nSap, const spcm::SpAddr *in, spcm::SpAddr *out, U8 useMsk,
                  const SpShrtAddrs *mask);
S16 spUiResolveAddr(const SpNSapCb *nSap, const SpSapCb *sap, const spcm::SpAddr *in,
                    spcm::SpAddr *out, U8 useMsk, const SpShrtAddrs *mask);
S16 spCheckRoute(const SpNSapCb *nSap, U32 opc, spcm::SpAddr *rAddr, U8 *flags);
S16 spCheckBackupRoute(const SpNSapCb *nSap, U32 opc, spcm::SpAddr *rAddr, U8 *flags);

/* The unit-data request of a user SAP: protocol class, return option and the called address;
 * 0 valid, 255 invalid (the calling address is not examined). */
S16 spValidateEvnt(const SpSapCb *sap, U8 pClass, U8 retOpt, const spcm::SpAddr *cdAddr);
/* Clears a key area before it is filled: 0 the class-1 sequencing key (116 octets), 1 the address
 * key (36), 2 the route key (4), 3 the connection key (20); other values do nothing. */
void spZeroKey(U8 *key, U8 which);

#endif /* SP_ROUT_H */
