/*
 * Common records of the layer interfaces and their packers.
 *
 * A packer prepends its record's fields from the last to the first, so the packed record reads
 * front to back in field order and starts at the Buffer's `start`; the unpacker takes the fields
 * off the front in that order. Integers are big-endian on the wire. Packers and unpackers answer
 * ROK or the first failing status of the buffer services (RFAILED for a pack without header room,
 * ROKDNA for an unpack past the content), and RFAILED where a length does not fit its record:
 * an unpacker never writes past the receiving array.
 */
#ifndef SS7_CM_GEN_H
#define SS7_CM_GEN_H

#include "ss7/ssi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct entityId {
    Ent ent;
    Inst inst;
    U8 spare1;
    U8 spare2;
} EntityId;

typedef struct elmntId {
    S16 elmnt;
    S16 elmntInst1;
    S16 elmntInst2;
    S16 elmntInst3;
} ElmntId;

typedef struct memoryId {
    Region region;
    Pool pool;
    U16 spare;
} MemoryId;
typedef MemoryId Mem;

typedef struct resp {
    Selector selector;
    Prior prior;
    Route route;
    U8 spare1;
    MemoryId mem;
} Resp;

typedef struct header {
    U16 msgLen;
    U8 msgType;
    U8 version;
    U16 seqNmb;
    U16 align1;
    EntityId entId;
    ElmntId elmId;
    U32 transId;
    Resp response;
} Header;

typedef struct tmrCfg {
    Bool enb;
    U8 spare1;
    U16 val;
} TmrCfg;

typedef struct duration {
    U8 days;
    U8 hours;
    U8 mins;
    U8 secs;
    U8 tenths;
    U8 fill[3];
} Duration;

typedef struct cmStatus {
    U16 status;
    U16 reason;
} CmStatus;

typedef struct cmAlarm {
    DateTime dt;
    U16 category;
    U16 event;
    U16 cause;
    U16 spare1;
} CmAlarm;

typedef struct smCfg {
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Prior prior;
    Route route;
    Selector selector;
} SmCfg;

#define CM_ADRLEN 20
#define CM_SHRTADRLEN 32

typedef struct addrs {
    U8 length;
    U8 align[3];
    U8 strg[CM_ADRLEN];
} Addrs;

typedef struct shrtAddr {
    U8 length;
    U8 align[3];
    U8 strg[CM_SHRTADRLEN];
} ShrtAddrs;

typedef struct bndCfg {
    Txt *usrId;
    U8 bufOwnshp;
    U8 flcTyp;
    U8 wdw;
    Ent ent;
    Inst inst;
    Region region;
    Pool pool;
    Prior prior;
    Route route;
    Selector selector;
    U8 align[2];
    Addrs sapAdr;
} BndCfg;

/* Longest part number cmUnpkSystemId stores, its terminating NUL included. */
#define CM_SYSID_PTNMB_LEN 32

typedef struct systemId {
    S16 mVer;
    S16 mRev;
    S16 bVer;
    S16 bRev;
    Txt *ptNmb; /* NUL-terminated; the unpacker needs CM_SYSID_PTNMB_LEN octets here */
} SystemId;

typedef struct elmtHdr {
    Bool pres;
    U8 actnInd;
    U16 compInd;
} ElmtHdr;

typedef struct tknU8 {
    U8 pres;
    U8 val;
    U16 spare1;
} TknU8;

typedef struct tknS8 {
    U8 pres;
    S8 val;
    U16 spare1;
} TknS8;

typedef struct tknU16 {
    U8 pres;
    U8 spare1;
    U16 val;
} TknU16;

typedef struct tknU32 {
    U8 pres;
    U8 spare1;
    U16 spare2;
    U32 val;
} TknU32;

typedef struct tknS32 {
    U8 pres;
    U8 spare1;
    U16 spare2;
    S32 val;
} TknS32;

#define CM_TKNSTR(name, n) \
    typedef struct {       \
        U8 pres;           \
        U8 len;            \
        U16 spare1;        \
        U8 val[n];         \
    } name
CM_TKNSTR(TknStr4, 4);
CM_TKNSTR(TknStr12, 12);
CM_TKNSTR(TknStrS, 24);
CM_TKNSTR(TknStr32, 32);
CM_TKNSTR(TknStrM, 32);
CM_TKNSTR(TknStr64, 64);
CM_TKNSTR(TknStr132, 132);
CM_TKNSTR(TknStr, 132);
CM_TKNSTR(TknStr256, 256);
CM_TKNSTR(TknStrE, 256);
#undef CM_TKNSTR

#define CM_TKNOID_LEN 32

typedef struct tknOid {
    U8 pres;
    U8 len;
    U16 spare1;
    U32 val[CM_TKNOID_LEN];
} TknOid;

typedef struct tknBuf {
    U8 pres;
    U8 spare1;
    U16 spare2;
    Buffer *val;
} TknBuf;

#define CM_PROTADDR_LEN 16
#define CM_PROTADDRTBL_MAX 4

typedef struct protAddr {
    U16 protType;
    U8 len;
    U8 preLen;
    U8 address[CM_PROTADDR_LEN];
} ProtAddr;

typedef struct protAddrTbl {
    U8 count;
    U8 align[3];
    ProtAddr addr[CM_PROTADDRTBL_MAX];
} ProtAddrTbl;

#define CM_ADDRMASK_LEN 20

S16 cmPkPst(Pst *pst, Buffer *mBuf);
S16 cmUnpkPst(Pst *pst, Buffer *mBuf);
S16 cmPkEntityId(EntityId *entityId, Buffer *mBuf);
S16 cmUnpkEntityId(EntityId *entityId, Buffer *mBuf);
S16 cmPkElmntId(ElmntId *elmntId, Buffer *mBuf);
S16 cmUnpkElmntId(ElmntId *elmntId, Buffer *mBuf);
S16 cmPkMemoryId(MemoryId *memoryId, Buffer *mBuf);
S16 cmUnpkMemoryId(MemoryId *memoryId, Buffer *mBuf);
S16 cmPkHeader(Header *header, Buffer *mBuf);
S16 cmUnpkHeader(Header *header, Buffer *mBuf);
/* Named variants: the layouts of the same records that some layers' images carry.
 * Short: the memory id as region and pool (2 octets), the entity id as ent and inst (2), and the
 * 16-octet header of msgLen, msgType, version, seqNmb, the short entity id and the element id.
 * Spares: the entity id as ent, inst, spare2, spare1 (4, its spares the other way round), and
 * the 20-octet header of msgLen, msgType, version, seqNmb, align1, that entity id and the element
 * id. Fill: the date and time with its fill octet (8), the duration with its three (8). */
S16 cmPkMemoryIdShort(MemoryId *memoryId, Buffer *mBuf);
S16 cmUnpkMemoryIdShort(MemoryId *memoryId, Buffer *mBuf);
S16 cmPkEntityIdShort(EntityId *entityId, Buffer *mBuf);
S16 cmUnpkEntityIdShort(EntityId *entityId, Buffer *mBuf);
S16 cmPkHeaderShort(Header *header, Buffer *mBuf);
S16 cmUnpkHeaderShort(Header *header, Buffer *mBuf);
S16 cmPkEntityIdSpares(EntityId *entityId, Buffer *mBuf);
S16 cmPkHeaderSpares(Header *header, Buffer *mBuf);
S16 cmPkDateTimeFill(DateTime *dateTime, Buffer *mBuf);
S16 cmPkDurationFill(Duration *duration, Buffer *mBuf);
S16 cmPkTmrCfg(TmrCfg *tmrCfg, Buffer *mBuf);
S16 cmUnpkTmrCfg(TmrCfg *tmrCfg, Buffer *mBuf);
S16 cmPkDateTime(DateTime *dateTime, Buffer *mBuf);
S16 cmUnpkDateTime(DateTime *dateTime, Buffer *mBuf);
S16 cmPkDuration(Duration *duration, Buffer *mBuf);
S16 cmUnpkDuration(Duration *duration, Buffer *mBuf);
S16 cmPkCmStatus(CmStatus *status, Buffer *mBuf);
S16 cmUnpkCmStatus(CmStatus *status, Buffer *mBuf);
S16 cmPkCmAlarm(CmAlarm *alarm, Buffer *mBuf);
S16 cmUnpkCmAlarm(CmAlarm *alarm, Buffer *mBuf);
S16 cmPkSmCfg(SmCfg *smCfg, Buffer *mBuf);
S16 cmUnpkSmCfg(SmCfg *smCfg, Buffer *mBuf);
S16 cmPkBndCfg(BndCfg *bndCfg, Buffer *mBuf);
S16 cmUnpkBndCfg(BndCfg *bndCfg, Buffer *mBuf);
S16 cmPkSystemId(SystemId *sysId, Buffer *mBuf);
S16 cmUnpkSystemId(SystemId *sysId, Buffer *mBuf);
S16 cmPkElmtHdr(ElmtHdr *hdr, Buffer *mBuf);
S16 cmUnpkElmtHdr(ElmtHdr *hdr, Buffer *mBuf);

S16 cmPkTknU8(TknU8 *tkn, Buffer *mBuf);
S16 cmUnpkTknU8(TknU8 *tkn, Buffer *mBuf);
S16 cmPkTknS8(TknS8 *tkn, Buffer *mBuf);
S16 cmUnpkTknS8(TknS8 *tkn, Buffer *mBuf);
S16 cmPkTknU16(TknU16 *tkn, Buffer *mBuf);
S16 cmUnpkTknU16(TknU16 *tkn, Buffer *mBuf);
S16 cmPkTknU32(TknU32 *tkn, Buffer *mBuf);
S16 cmUnpkTknU32(TknU32 *tkn, Buffer *mBuf);
S16 cmPkTknS32(TknS32 *tkn, Buffer *mBuf);
S16 cmUnpkTknS32(TknS32 *tkn, Buffer *mBuf);

S16 cmPkTknStr4(TknStr4 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr4(TknStr4 *tkn, Buffer *mBuf);
S16 cmPkTknStr12(TknStr12 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr12(TknStr12 *tkn, Buffer *mBuf);
S16 cmPkTknStrS(TknStrS *tkn, Buffer *mBuf);
S16 cmUnpkTknStrS(TknStrS *tkn, Buffer *mBuf);
S16 cmPkTknStr32(TknStr32 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr32(TknStr32 *tkn, Buffer *mBuf);
S16 cmPkTknStrM(TknStrM *tkn, Buffer *mBuf);
S16 cmUnpkTknStrM(TknStrM *tkn, Buffer *mBuf);
S16 cmPkTknStr64(TknStr64 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr64(TknStr64 *tkn, Buffer *mBuf);
S16 cmPkTknStr132(TknStr132 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr132(TknStr132 *tkn, Buffer *mBuf);
S16 cmPkTknStr(TknStr *tkn, Buffer *mBuf);
S16 cmUnpkTknStr(TknStr *tkn, Buffer *mBuf);
S16 cmPkTknStr256(TknStr256 *tkn, Buffer *mBuf);
S16 cmUnpkTknStr256(TknStr256 *tkn, Buffer *mBuf);
S16 cmPkTknStrE(TknStrE *tkn, Buffer *mBuf);
S16 cmUnpkTknStrE(TknStrE *tkn, Buffer *mBuf);
S16 cmPkTknOid(TknOid *tkn, Buffer *mBuf);
S16 cmUnpkTknOid(TknOid *tkn, Buffer *mBuf);
/* Consumes the token's Buffer: its content goes into mBuf and the Buffer is freed. */
S16 cmPkTknBuf(TknBuf *tkn, Buffer *mBuf);
/* Takes the carried content into a new Buffer at tkn->val (null when absent). */
S16 cmUnpkTknBuf(TknBuf *tkn, Buffer *mBuf);

S16 cmPkAddrs(Addrs *addrs, Buffer *mBuf);
S16 cmUnpkAddrs(Addrs *addrs, Buffer *mBuf);
S16 cmPkShrtAddrs(ShrtAddrs *addrs, Buffer *mBuf);
S16 cmUnpkShrtAddrs(ShrtAddrs *addrs, Buffer *mBuf);
S16 cmPkProtAddr(ProtAddr *addr, Buffer *mBuf);
S16 cmUnpkProtAddr(ProtAddr *addr, Buffer *mBuf);
S16 cmPkProtAddrTbl(ProtAddrTbl *tbl, Buffer *mBuf);
S16 cmUnpkProtAddrTbl(ProtAddrTbl *tbl, Buffer *mBuf);
S16 cmPkAddrMask(U8 *mask, Buffer *mBuf);   /* CM_ADDRMASK_LEN octets */
S16 cmUnpkAddrMask(U8 *mask, Buffer *mBuf);
/* A 32-bit value, least significant octet first. */
S16 cmPkPtr(U32 ptr, Buffer *mBuf);
S16 cmUnpkPtr(U32 *ptr, Buffer *mBuf);

#ifdef __cplusplus
}
#endif

#endif /* SS7_CM_GEN_H */
