// callmgr's default records: what a caller starts from and changes field by field.
#include <cstring>

#include "mgmt/callmgr.h"

namespace {

void Tmr(SiTmrCfg &t, U8 enb, U16 val)
{
    t.enb = enb;
    t.val = val;
}

// the ITU-like variants whose timers run longer
bool ItuLike(int16_t swtch)
{
    return swtch == 1 || swtch == 4 || (swtch >= 6 && swtch <= 10);
}

} // namespace

void isupInitGenCfg(SiGenCfg *c, uint32_t opc)
{
    memset(c, 0, sizeof *c);
    c->nmbSaps = 1;
    c->nmbNSaps = 1;
    c->nmbCirGrp = 32;
    c->nmbRouts = 16;
    c->nmbCir = 96;
    c->nmbCalRef = 16;
    c->opc = opc;
    c->poolTrUpper = 3;
    c->poolTrLower = 2;
    c->timeRes = 10;
    const U16 q[6] = {600, 400, 900, 700, 1200, 1000}; // onset 1, abatement 1, ... 3
    const U16 m[6] = {20, 25, 10, 15, 5, 8};
    memcpy(c->qCong, q, sizeof q);
    memcpy(c->mCong, m, sizeof m);
    const U16 grp[9] = {12, 60, 12, 60, 12, 60, 10, 5, 5}; // t18 t19 t20 t21 t22 t23 t28 tFGR tGRES
    for (int i = 0; i < 9; i++)
        Tmr(c->cirGrTmr[i], 1, grp[i]);
    c->sm.dstEnt = 47;
    c->traceFlags = 0x200;
    c->qzmonTimeout = 2000;
    c->slsFromCICs = 1;
}

void isupInitUSapCfg(SiSAPCfg *c, int16_t swtch)
{
    memset(c, 0, sizeof *c);
    c->swtch = swtch;
    c->maxLenU2U = 20;
    c->allCallMod = 1;
    // t1 t2 t5 t6 t7 t8 t9 t16 t17 t31 t33 tCCR t27 t34 tEx tCRM tCRA
    const U8 enb[17] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    const U16 val[17] = {12, 0, 60, 30, 25, 12, 180, 15, 60, 0, 15, 20, 240, 15, 0, 4, 10};
    for (int i = 0; i < 17; i++)
        Tmr(c->tmr[i], enb[i], val[i]);
    if (ItuLike(swtch)) {
        c->tmr[0].val = 15;   // t1
        c->tmr[2].val = 300;  // t5
        c->tmr[8].val = 300;  // t17
        c->tmr[11].val = 240; // tCCR
    }
}

void isupInitNSapCfg(SiNSAPCfg *c, int16_t swtch)
{
    memset(c, 0, sizeof *c);
    c->swtch = swtch;
    c->ssf = 2;
    c->dstEnt = 21;
    c->dstInst = 33; // the board's own instance, set by isupNSapCfg
    c->numResInd = ItuLike(swtch) || swtch == 12 ? 32 : 24;
}

void isupInitCircCfg(SiCirCfg *c, uint32_t dpc)
{
    memset(c, 0, sizeof *c);
    c->cirId = 1;
    c->cic = 1;
    c->swtch = 3;
    c->dpc = dpc;
    c->ssf = 255;
    // t4 t12 t13 t14 t15 t37 tPause tVal
    const U8 enb[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    const U16 val[8] = {0, 12, 60, 12, 60, 30, 2, 30};
    for (int i = 0; i < 8; i++)
        Tmr(c->cirTmr[i], enb[i], val[i]);
}

void isupInitRouteCfg(SiRoutCfg *c)
{
    memset(c, 0, sizeof *c);
}
