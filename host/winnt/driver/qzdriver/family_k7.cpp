// The older board family k7: a message layer of its own over the PCI bridge's registers and its
// shared memory window. Until that layer is here the family answers like a device without one,
// so that a k7 board gets a device with its windows mapped but no traffic.

#include "qzdriver.h"

namespace {

uint32_t K7Code(QZDEVCTX *) { return QZFAM_NO_FAMILY; }
uint32_t K7Zero(QZDEVCTX *) { return 0; }
uint32_t K7Rx(QZDEVCTX *, QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t K7Tx(QZDEVCTX *, const QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t K7Ack(QZDEVCTX *, uint32_t, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t K7Cancel(QZDEVCTX *, uint32_t, QZWD_RXTXD *) { return QZFAM_NO_FAMILY; }
uint32_t K7Key(QZDEVCTX *, uint32_t) { return 0; }
void K7Void(QZDEVCTX *) {}
uint32_t K7Raw(QZDEVCTX *, uint32_t, void *, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t K7RawW(QZDEVCTX *, uint32_t, const void *, uint32_t) { return QZFAM_NO_FAMILY; }
uint32_t K7Scr(QZDEVCTX *, uint32_t, uint32_t, uint32_t *) { return QZFAM_NO_FAMILY; }
uint32_t K7ScrW(QZDEVCTX *, uint32_t, uint32_t, const uint32_t *) { return QZFAM_NO_FAMILY; }

} // namespace

extern const QZFAMILY_OPS QzFamilyK7 = {
    "k7",   QZ_LEN_QZPCIMEM, K7Code,  K7Code,  K7Code, K7Zero,  K7Rx,   K7Tx,    K7Ack,  K7Cancel,
    K7Key,  K7Void,          K7Void,  K7Void,  K7Code, K7Code,  K7Raw,  K7RawW,  K7Scr,  K7ScrW,
};
