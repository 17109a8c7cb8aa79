// The QUICC Engine time-slot assigner: hands out MCC channels, routing entries and QE stream
// time slots to the port registry, writes a port's routing entries, and enables the serial
// interface and the MCC once. Once routing runs, every change goes into the idle half of the
// routing RAM and the SI switches halves at a frame boundary (the shadow flip).
#pragma once
#include "rko/tsa.h"
#include "rko/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QE_TSA_NO_CHAN 0x7FFFFFFFu   /* qe_tsa_siram_set: write the entries idle */
#define QE_TSA_LOCAL_STREAM 72u

/* Routing entries. */
#define SIRAM_MCC 0x8000u
#define SIRAM_LOOP 0x4000u           /* MCC entries; SWTR on others */
#define SIRAM_SUPER 0x2000u
#define SIRAM_BYTES 0x0002u
#define SIRAM_LAST 0x0001u
#define SIRAM_IDLE 0x001Cu           /* 8 bits, no channel */
#define SIRAM_INIT 0x009Du           /* 8 bits to channel select 4, LAST */

/* SI common registers (plat/regmap/qe_si.h gives their offsets). */
#define SIGLMR_ENABLE 0x01u
#define SICMDR_FLIP 0xC0u
#define SISTR_SECOND 0x80u

typedef struct QE_MCCSI {
    UINT32 chan_min, chan_max, chan_next, chan_used;
    UINT32 local_stream, local_ts;
    UINT32 si_next, si_last;
} QE_MCCSI;

typedef struct QE_TSA {
    UINT32 const_min, const_max, const_next;
    UINT32 si_toggle;
    UINT32 enabled;
    QE_MCCSI mccsi[2];
} QE_TSA;

extern QE_TSA qe_tsa;
extern UINT32 mcc0Used;

UINT32 hwTsaInit(void);
/* Starts transparent UCC 5..8, one of those that take the spare bits: 0, or 1 (logged) for
 * another number or when multi-user RAM runs out. */
UINT32 uccTransparentActivate(UINT32 ucc);
UINT32 hwTsaDefineChan(UINT32 speed, UINT32 count, UINT32 *mcc, UINT32 *mcc_chan, TSATDM *tdm,
                       UINT32 *tsa_index);
UINT32 hwTsaEnablePort(UINT32 port_num);
UINT32 hwTsaDisablePort(UINT32 port_num);
UINT32 hwTsaEnable(void);
UINT32 hwTsaEnabled(void);

void qe_tsa_si_init(UINT32 si);
UINT32 qe_tsa_si_count(UINT32 speed, UINT32 count);
/* The entries written (0 for an unknown speed); qe_tsa_last_flip says whether a flip it asked
 * for completed. */
UINT32 qe_tsa_siram_set(UINT32 si, UINT32 si_count, UINT32 speed, UINT32 tsa_index,
                        UINT32 mcc_chan);
void qe_tsa_siram_entry(UINT32 si, UINT32 entry, UINT32 tx_value, UINT32 rx_value);
UINT32 qe_tsa_siram_get(UINT32 si, UINT32 entry);
void qe_tsa_siram_copy(UINT32 si);
/* 0 once the SI has flipped, TSA_ERR_FLIP_TIMEOUT after 250 ms (logged). */
UINT32 qe_tsa_siram_wait(UINT32 si);
UINT32 qe_tsa_finalize_siram(UINT32 si);
UINT32 qe_tsa_siram_last(UINT32 si, UINT32 tsa_index);
/* Status of the last flip that qe_tsa_siram_set asked for (0 or TSA_ERR_FLIP_TIMEOUT). */
UINT32 qe_tsa_last_flip(void);

#ifdef __cplusplus
}
#endif
