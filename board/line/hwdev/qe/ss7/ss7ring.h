// Inside the level-1 driver: BD and interrupt-table words (big-endian, shared with the QE), the
// rings' resets, the MCC command word and the context table the interrupt handler walks.
#pragma once
#include "plat/be.h"
#include "plat/ram.h"
#include "rko/ss7lev1.h"

namespace ss7 {

inline UINT32 bd_status(const FSBD_U32 *bd) { return be_get32(&bd->flags_length); }
inline UINT32 bd_buf(const FSBD_U32 *bd) { return be_get32(&bd->bufPtr); }
inline void fence() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
// The status word goes to the QE last, its ownership bit after the rest of it.
inline void bd_set(FSBD_U32 *bd, UINT32 status)
{
    be_put32(&bd->flags_length, status & ~SS7_BD_R);
    fence();
    be_put32(&bd->flags_length, status);
    fence();
}
inline void bd_set_buf(FSBD_U32 *bd, UINT32 qeaddr)
{
    be_put32(&bd->bufPtr, qeaddr);
    fence();
}
inline UINT32 word(const UINT32 *w) { return be_get32(w); }
inline void set_word(UINT32 *w, UINT32 v) { be_put32(w, v); }

// The QE address of board memory (plat_ram_addr; the QE sees DRAM at its board address).
UINT32 qe_addr(const void *p);
// The MCC command word of a pseudo-command on a relative channel.
UINT32 cmd_word(UINT32 mcc, UINT32 relChan, UINT32 pseudo);
// The contexts by MCC number (what the interrupt handler walks).
SS7CTX *context(UINT32 mcc);
void set_context(UINT32 mcc, SS7CTX *ctx);
bool valid(const SS7CTX *ctx);
void tx_ring_reset(SS7CTX *ctx, SS7_REL_CPORT *rel);
void rx_ring_arm(SS7CPORT *cport, SS7_REL_CPORT *rel);
void init_tables(SS7CTX *ctx);
void init_globals(SS7CTX *ctx);
// The port in use on ctx, or NULL after the refusal's log line.
SS7CPORT *port_in_use(SS7CTX *ctx, UINT32 port, const char *fmt);

}  // namespace ss7
