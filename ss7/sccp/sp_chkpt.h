/*
 * Checkpoint messages between the SCCP layers of a primary and a backup board: the records in
 * memory, the packers that post them to the mate's SCCP (event 0xEE over spCb.spMatePst) and the
 * reader that turns a received message into one SpCkpMsg. On the wire every message is a version
 * octet (1), a type octet and the type's fields, big-endian.
 */
#ifndef SP_CHKPT_H
#define SP_CHKPT_H

#include "sp.h"

enum {
    SP_CKP_SGLRU = 1, SP_CKP_CONNEST = 2, SP_CKP_CONNREL = 3, SP_CKP_ROUTUPD = 4,
    SP_CKP_REMSSN = 5, SP_CKP_LOCSSN = 6, SP_CKP_BKUPRDY = 7, SP_CKP_CONNRSYNC = 8,
    SP_CKP_CONNBLK = 9
};
#define SP_CKP_VERSION 1
#define SP_CKP_ROUTES_PER_MSG 10 /* a route-update message carries 1 to 10 routes */
#define SP_CKP_CONNS_PER_BLK 5
#define SP_CKP_LAST_BLK 0xFFFFu  /* next-index of the block that ends a resync */

/* Results of the packers (the reader's are below). */
enum { SP_CKP_OK = 0, SP_CKP_POSTFAIL = 1, SP_CKP_NOBUF = 3 };

struct SpCkpAddr {
    spcm::SpAddr addr;
    U8 version;
};

struct SpCkpConnEst {
    S16 spId; /* the user SAP; -1 for a relayed connection, which the backup does not restore */
    S16 swType;
    U32 suInstId, spInstId;
    U8 pClass, retOption, credit, connType, hopCntr, rcs, eds;
    SpCkpAddr ocdAddr, cdAddr, cgAddr;
    U32 side0Dpc, side0Slr, side0Dlr;
    U8 side0Sls, side0Txwin, side0Rxwin;
    U32 side1Dpc, side1Slr, side1Dlr;
    U8 side1Sls, side1Txwin, side1Rxwin;
};

struct SpCkpConnRel {
    U32 suInstId, spInstId;
    S16 spId, swType;
};

struct SpCkpRoutInfo {
    U32 dpc;
    U8 nmbRteOpc, swtch, nmbSsns;
    struct { U32 rteOpc; U8 rteStatus, cLvl; } routeOpc[8];
    struct { U8 ssn, status; } ssnList[9];
};

struct SpCkpRoutUpd {
    U8 numRoutes;
    SpCkpRoutInfo rtInfo[11];
};

struct SpCkpRemSsnUpd {
    U32 dpc, sstOpc;
    U8 ssn, swtch, status;
};

struct SpCkpLocSsnUpd {
    S16 spId;
    U8 ssn, sapStatus, nmbSapOpc;
    struct { U32 sapOpc; U8 status; } sapMltOpc[8];
};

struct SpCkpConnBlock {
    U8 numConn;
    U32 nextIdx;
    SpCkpConnEst connBlk[SP_CKP_CONNS_PER_BLK];
};

struct SpCkpMsg {
    U8 msgType, version;
    union {
        U32 sglrValue;
        SpCkpConnEst connEst;
        SpCkpConnRel connRel;
        SpCkpRoutUpd routUpd;
        SpCkpRemSsnUpd remSsn;
        SpCkpLocSsnUpd locSsn;
        U32 lastConn;
        SpCkpConnBlock connBlock;
    } u;
};

/* The runtime's result of the last post (kept for the redundancy machine's report). */
extern S16 spCkpRetStat;

S16 spPkCkpSglru(Pst *pst, U32 value);
S16 spPkCkpConnEst(Pst *pst, const SpCkpConnEst *rec);
S16 spPkCkpConnRel(Pst *pst, const SpCkpConnRel *rec);
S16 spPkCkpRemSsnUpd(Pst *pst, const SpRteCb *rte, const SpSsnCb *ssn, U32 sstOpc);
S16 spPkCkpLocSsnUpd(Pst *pst, const SpSapCb *sap);
S16 spPkCkpBkupRdy(Pst *pst);
S16 spPkCkpConnRsync(Pst *pst, U32 lastConn);

/* Route updates in batches: init, one call per route (posts every tenth and returns the buffer
 * to go on with, null on failure), flush (posts the rest, or frees an empty buffer). */
Buffer *spInitCkpRoutUpd(Pst *pst);
Buffer *spPkCkpRoutUpd(Pst *pst, const SpRteCb *rte, Buffer *m);
S16 spFlushCkpRoutUpd(Pst *pst, Buffer *m);

/* A connection block: init, up to five records, flush with the next-index and the count. */
Buffer *spInitCkpConnBlk(Pst *pst);
S16 spPackConnEst(Buffer *m, const SpCkpConnEst *rec);
S16 spFlushCkpConnBlk(Pst *pst, Buffer *m, U32 nextIdx, U8 count);

/* The reader: frees the buffer; 0 read, 1 the buffer could not be freed, 2 malformed (a version
 * other than 1, an unknown type, counts beyond the records, too short or too long), 3 null. */
enum { SP_CKP_RD_OK = 0, SP_CKP_RD_FREE = 1, SP_CKP_RD_BAD = 2, SP_CKP_RD_NULL = 3 };
S16 spUnpkCkpMsg(SpCkpMsg *msg, Buffer *m);

/* The one route record from a route control block, as the packer sends it. */
void spCkpRoutInfoOf(const SpRteCb *rte, SpCkpRoutInfo *out);

#endif /* SP_CHKPT_H */
