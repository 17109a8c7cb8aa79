// The recording callmgr.
#include "callmgr_double.h"

namespace cmdouble {

// Defines the callmgr entry points so that each call becomes a record in one process-wide
// recorder, which also supplies the return value. Tests reach that recorder through R() and must
// call Reset between runs, or the calls add up.
Recorder &R()
{
    static Recorder r;
    return r;
}

void Reset()
{
    // Drops the scripted answer along with the calls, so a test sets its script after this.
    R() = Recorder{};
}

} // namespace cmdouble

namespace {

uint32_t Record(cmdouble::Call c)
{
    return cmdouble::R().Record(std::move(c));
}

} // namespace

uint32_t isupInitMgmtAPI(uint32_t board, uint8_t srcch)
{
    cmdouble::Call c;
    c.what = "init";
    c.board = board;
    c.number = srcch;
    return Record(c);
}

uint32_t isupTermMgmtAPI(uint32_t board)
{
    cmdouble::Call c;
    c.what = "term";
    c.board = board;
    return Record(c);
}

uint32_t isupGenCfg(uint32_t board, SiGenCfg *cfg)
{
    cmdouble::Call c;
    c.what = "gen";
    c.board = board;
    // Copied by value, so the record keeps what was passed even if the caller reuses its
    // structure.
    c.gen = *cfg;
    return Record(c);
}

uint32_t isupUSapCfg(uint32_t board, SiSAPCfg *cfg, uint16_t sap)
{
    cmdouble::Call c;
    c.what = "usap";
    c.board = board;
    c.number = sap;
    c.usap = *cfg;
    return Record(c);
}

uint32_t isupNSapCfg(uint32_t board, SiNSAPCfg *cfg, uint16_t nsap)
{
    cmdouble::Call c;
    c.what = "nsap";
    c.board = board;
    c.number = nsap;
    c.nsap = *cfg;
    return Record(c);
}

uint32_t isupCircCfg(uint32_t board, SiCirCfg *cfg)
{
    cmdouble::Call c;
    c.what = "cir";
    c.board = board;
    c.cir = *cfg;
    return Record(c);
}

uint32_t isupRouteCfg(uint32_t board, SiRoutCfg *cfg)
{
    cmdouble::Call c;
    c.what = "route";
    c.board = board;
    c.route = *cfg;
    return Record(c);
}
