// The time-slot assigner's port registry: the board's 128 HDLC signalling ports, each joining a
// run of time slots on an external stream (H.100 bus or a trunk), an MCC channel and the time
// slots of the QUICC Engine's own TDM stream that carry it. The switch task defines and deletes
// ports; the MTP1 owner enables and disables them around a signalling channel's life.
#pragma once
#include "rko/hwstream.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TSA_PORTS 128u

/* Result codes (the switch layer's family). */
#define TSA_ERR_BAD_BUS RKO_STATUS(0x0E, 0x04)
#define TSA_ERR_NOT_DEFINED RKO_STATUS(0x0E, 0x07)
#define TSA_ERR_NO_RESOURCES RKO_STATUS(0x0E, 0x08)
#define TSA_ERR_DEFINED RKO_STATUS(0x0E, 0x0A)
#define TSA_ERR_BAD_PORT RKO_STATUS(0x0E, 0x0B)
#define TSA_ERR_FLIP_TIMEOUT RKO_STATUS(0x0E, 0x0C)
#define TSA_ERR_UNSUPPORTED RKO_STATUS(0x0E, 0x0F)
#define TSA_ERR_BAD_SLOT RKO_STATUS(0x0E, 0x10)
#define TSA_ERR_BAD_SPEED RKO_STATUS(0x0E, 0x13)
#define TSA_ERR_NO_TRUNK RKO_STATUS(0x0E, 0x15)

/* TSAPORT.ts_type */
enum { TSA_AVAILABLE = 0, TSA_BACKPLANE = 1, TSA_TRUNK = 2 };
/* TSAPORT.speed */
enum { TSA_SPEED_64K = 1, TSA_SPEED_56K = 2, TSA_SPEED_48K = 3, TSA_SPEED_HSL = 4,
       TSA_SPEED_HYPER = 5 };
/* TSAPORT.tsa_flags */
#define TSA_FLAG_ENABLED 0x01u

/* Buses of a definition. */
enum { TSA_BUS_H100 = 0, TSA_BUS_LOCAL = 1 };

typedef struct TSATDM {
    UINT32 stream;
    UINT32 min_slot;
    UINT32 max_slot;
} TSATDM;

/* One port's row (64 bytes). ext_tdm.stream: the odd member of an H.100 stream pair, or the
 * trunk number (from 1) on the local bus. swi: the definition as it was asked for. */
typedef struct TSAPORT {
    UINT32 ts_type;
    UINT32 tsa_flags;
    UINT32 speed;
    UINT32 mcc;
    UINT32 mcc_chan;
    UINT32 mcc_rel_chan;
    UINT32 tsa_index;
    TSATDM ext_tdm;
    TSATDM comm_tdm;
    SWI_TERMINUS swi;
} TSAPORT;

/* The registry (kernel context member rkotsa); row 0 unused. */
typedef struct RKOTSA {
    UINT32 enabled;
    TSAPORT port[TSA_PORTS + 1];
} RKOTSA;

/* Boot step: the registry, the console sets "tsa" and "si", the assigner's set-up. */
UINT32 tsa_init(void);
UINT32 tsaDefinePort(UINT32 port_num, UINT32 bus, UINT32 stream, UINT32 slot, UINT32 speed);
UINT32 tsaEnablePort(UINT32 port_num);
UINT32 tsaDisablePort(UINT32 port_num);
UINT32 tsaDeletePort(UINT32 port_num);
TSAPORT *tsaGetPort(UINT32 port_num);
UINT32 tsaGetSpeed(UINT32 port_num, UINT32 *speed);
UINT32 tsaSetSpeed(UINT32 port_num, UINT32 speed);
UINT32 tsaTrunkSlotRange(UINT32 stream, UINT32 *trunk_num, UINT32 *min_slot, UINT32 *max_slot);
/* The carrier of trunk `trunk` (from 1): 1 E1, 0 T1, 0xA0 J1; TSA_ERR_NO_TRUNK when the board
 * has no such trunk or it is not configured. */
UINT32 tsaTrunkType(UINT32 trunk, UINT32 *mode);
void tsa_cmds(void);
void si_cmd_init(void);

/* The registry (NULL before tsa_init). */
RKOTSA *tsa_registry(void);

#ifdef __cplusplus
}
#endif
