// connmgr's records as the SCCP layer's SpMngmt images (516 octets, big-endian), by the layer's
// own description of their offsets (ss7/sccp/sp_img.h).
#pragma once

#include <stdint.h>

#include "mgmt/connmgr.h"

namespace connmgr {

struct ImgHeader {
    uint8_t msgType;
    uint8_t inst; // the layer's instance: the board's number
    uint16_t elmnt, inst1, inst3;
};

void PutHeader(uint8_t *img, const ImgHeader &h);
void PutGen(const SccpGenCfg &c, uint8_t *img);
void PutUSap(const SccpUSapCfg &c, uint8_t *img);
void PutNSap(const SccpNSapCfg &c, uint8_t *img, uint8_t inst);
void PutAddrMap(const SccpAddrMapCfg &c, uint8_t *img);
void PutRoute(const SccpRouteCfg &c, uint8_t *img);

} // namespace connmgr
