// This board's TDM wiring as the line interfaces see it: external and internal stream and
// time-slot numbering, the local-stream map, idle-code and clear-channel state of time slots,
// the trunk that drives the frame syncs, the framer's pulse shapes, and the one SS7
// communication-control record that places the SS7 channels' descriptor and interrupt areas.
#pragma once
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define HWSTREAM_ERR_STREAM RKO_STATUS(0x0E, 0x02)     /* no such stream or trunk */
#define HWSTREAM_ERR_NETWORK RKO_STATUS(0x0E, 0x07)    /* no such network (trunk) */
#define HWSTREAM_ERR_TIMESLOT RKO_STATUS(0x0E, 0x10)   /* time slot out of range or unmapped */
#define HWSTREAM_ERR_LAYOUT RKO_STATUS(0x04, 0x05)     /* the board layout has no such path */

/* One switch end point. */
typedef struct SWI_TERMINUS {
    UINT32 bus;
    UINT32 stream;
    UINT32 timeslot;
} SWI_TERMINUS;

#define SWIX_ID_TRUNK 0xA0u
#define SWIX_ID_QE 0xA1u
#define SWIX_LS_MAP_END 0x7FFFFFu
typedef struct SWIX_LS_MAP {
    UINT32 external_stream;
    UINT32 external_id;
    UINT32 trunk_number;
    UINT32 internal_stream;
    UINT32 flags;
} SWIX_LS_MAP;

typedef struct SWIX_LOCAL_USAGE {
    UINT32 netnum;
    UINT32 ts_cnt;
    UINT32 ts_start;
    UINT32 ts_delta;
} SWIX_LOCAL_USAGE;

#define SWIX_CONN_UNUSED 0xF0u
#define SWIX_CONN_FRAMER 0xB0u
#define SWIX_CONN_QE 0xA1u
typedef struct SWIX_LOCAL_INFO {
    UINT32 ls_number;
    UINT32 connection;
    UINT32 device_cnt;
    SWIX_LOCAL_USAGE device[4];
} SWIX_LOCAL_INFO;

/* ---- the framer part ------------------------------------------------------------------------ */

/* What the glue needs of the framer part (the line interfaces), installed by that part when it
 * starts. Without a table, or with an entry left null, no trunk has a known carrier, frame
 * syncs cannot be programmed and idle codes stay with the glue. */
typedef struct HWSTREAM_FRAMER_OPS {
    /* types[0] the trunk count, types[3 + k] trunk k's carrier (1 E1); 0 or a status */
    UINT32 (*carrierTypes)(UINT8 *types, UINT32 size);
    UINT32 (*setFsc)(UINT32 framer_num);
    void (*idleOn)(UINT32 framer_num, UINT32 timeslot);
    void (*idleOff)(UINT32 framer_num, UINT32 timeslot);
} HWSTREAM_FRAMER_OPS;
/* Installs the table (kept by reference); NULL removes it. */
void hwstream_framer_ops_install(const HWSTREAM_FRAMER_OPS *ops);
/* The framer part's carrierTypes; 0x0E000015 (no trunks) while none is installed. */
UINT32 hwstream_carrier_types(UINT8 *types, UINT32 size);

/* ---- streams and time slots --------------------------------------------------------------- */

#define HWSTREAM_SLOTS 128u
UINT32 hwstream_getcount(void);
UINT32 hwstream_framer(UINT32 framer_num);
UINT32 hwstream_getlref(UINT32 network);
UINT32 hwstream_phytolog(UINT32 pframer_num);
UINT32 hwstream_timeslot(UINT32 network, UINT32 timeslot);
UINT32 hwstream_getMaxTS(UINT32 internalStream);
/* The map row of an external stream, NULL when none; 0xFFFFFFFF gives the whole map. */
const SWIX_LS_MAP *hwstream_get_lsmap(UINT32 external_stream);
UINT32 hwstream_terminus_2internal(SWI_TERMINUS *terminus);
UINT32 hwstream_terminus_2external(SWI_TERMINUS *terminus);
void hwstream_getinfo(UINT32 local_stream, SWIX_LOCAL_INFO *info);

/* Idle code and clear channel (local stream 1, internal slots 0-127; -1 means every slot). */
UINT8 hwstream_clearchan(UINT32 local_stream, UINT32 timeslot);
UINT8 hwstream_idling(UINT32 local_stream, UINT32 timeslot);
void hwstream_clearchan_on(UINT32 local_stream, UINT32 timeslot);
void hwstream_idle_on(UINT32 local_stream, UINT32 timeslot);
void hwstream_idle_off(UINT32 local_stream, UINT32 timeslot);

/* Frame syncs: both come from one trunk once a main one is chosen. */
UINT32 hwstream_setmainfsc(UINT32 network);
UINT32 hwstream_setnetreffsc(UINT32 network);

/* Pulse shapes: four transmit pulse-mask bytes. */
const UINT8 *hwe1_pulse_shape(void);
const UINT8 *hwt1_pulse_shape(UINT32 trunkNum, UINT32 rxControl, UINT32 lineBldOut);

/* ---- the SS7 communication-control record ------------------------------------------------- */

typedef struct FSBD_U32 {
    UINT32 flags_length;
    UINT32 bufPtr;
} FSBD_U32;

#define SS7_RT_AREA_BYTES 288u
typedef struct SS7_RT_AREA {
    UINT8 bytes[SS7_RT_AREA_BYTES];
} SS7_RT_AREA;

#define SS7_QE_BD_AREA_BYTES 0x1C040u
#define SS7_QE_RT_AREAS 2048u
#define SS7_QE_CPORTS 128u
typedef struct SS7_QE_COMM_CTL {
    UINT8 *bd_area;
    FSBD_U32 *rxbd;
    UINT32 rxbd_count;
    FSBD_U32 *txbd;
    UINT32 txbd_count;
    UINT32 *tint;
    UINT32 tint_count;
    UINT32 *rint0;
    UINT32 rint0_count;
    UINT32 *rint1;
    UINT32 rint1_count;
    UINT32 *rint2;
    UINT32 rint2_count;
    UINT32 *rint3;
    UINT32 rint3_count;
    SS7_RT_AREA *rt_area;
    UINT32 cport_count;
    UINT32 ss7mem_flags;
} SS7_QE_COMM_CTL;

/* Made on the first call for MCC 0; NULL for another MCC or while it cannot be made. */
SS7_QE_COMM_CTL *ss7HwQeCommCtl(UINT32 mccNum);
/* 1 rxbd, 2 tint, 3 rint0, 4 rint1, 5 rint2, 6 rint3; NULL otherwise or before it exists. */
void *ss7HwQeCommCtlQeV(UINT32 mccNum, UINT32 qeCommAreaID);
/* Forgets the record (a new QE start-up; its memory went with the old boot). */
void ss7_qe_comm_forget(void);
UINT32 ss7HwCportCount(void);
UINT32 qzspec_mcc_getInterrupt(UINT32 mccNum);
UINT32 qzspec_mcc_getGroups(void);

#ifdef __cplusplus
}
#endif
