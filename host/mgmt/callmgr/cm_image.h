// The SiMngmt image of callmgr's requests: the header and the union's records, in the board's
// byte order through the ISUP layer's own record codec (si_img), or in host order for board 0.
#pragma once

#include <stdint.h>

#include "mgmt/callmgr.h"

namespace callmgr {

constexpr unsigned kImgOff = 16;  // the image in the request
constexpr unsigned kRecOff = kImgOff + SI_REC_OFF;

struct ImgHeader {
    uint8_t msgType;
    uint8_t inst;
    uint16_t elmnt, inst1, inst2, inst3;
};

void PutHeader(uint8_t *img, const ImgHeader &h, bool host);

void PutGen(const SiGenCfg &c, uint8_t *rec, bool host);
void GetGen(const uint8_t *rec, SiGenCfg *c, bool host);
void PutSap(const SiSAPCfg &c, uint8_t *rec, bool host);
void GetSap(const uint8_t *rec, SiSAPCfg *c, bool host);
void PutNSap(const SiNSAPCfg &c, uint8_t *rec, bool host);
void GetNSap(const uint8_t *rec, SiNSAPCfg *c, bool host);
void PutCir(const SiCirCfg &c, uint8_t *rec, bool host);
void GetCir(const uint8_t *rec, SiCirCfg *c, bool host);
void PutRout(const SiRoutCfg &c, uint8_t *rec, bool host);
void GetRout(const uint8_t *rec, SiRoutCfg *c, bool host);

// The control member: dt 0, action, subAction, the cirId word.
void PutCntrl(uint8_t *rec, uint8_t action, uint8_t subAction, uint32_t cirId, bool host);
// Statistics and status into the caller's record; the NSAP counters the board does not keep
// (charge, segmentation, loop prevention, pre-release, application transport) are left alone.
void GetNSapStats(const uint8_t *rec, SiNSapStats *s, bool host);
void GetCirStats(const uint8_t *rec, SiCirStats *s, bool host);
void GetCirStatus(const uint8_t *rec, SiCirStatus *s);

} // namespace callmgr
