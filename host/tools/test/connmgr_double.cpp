/*
 * Defines the board calls of connmgr with C linkage so that they record instead of reaching a
 * board. Each one fills a Call with its name, its board and a copy of its configuration record,
 * and passes it through Record to the one shared Recorder, whose answer becomes the return value.
 * A test calls Reset first, scripts answers if it needs them, and reads the recorded calls
 * afterwards.
 */
#include "connmgr_double.h"

namespace cnmdouble {

Recorder &R()
{
    static Recorder r;
    return r;
}

// Drops the scripted answers along with the calls, so a test must set its answers after this.
void Reset() { R() = Recorder{}; }

} // namespace cnmdouble

using cnmdouble::Call;
using cnmdouble::R;

namespace {

uint32_t Record(Call c)
{
    return R().Record(std::move(c));
}

} // namespace

int bSccpMgmtDebug = 0;

extern "C" {

uint32_t SccpMgmtInit(uint32_t board, uint8_t srcch, uint32_t)
{
    Call c;
    // The third argument is not recorded.
    c.what = "init", c.board = board, c.number = srcch;
    return Record(c);
}

uint32_t SccpMgmtTerm(uint32_t board)
{
    Call c;
    c.what = "term", c.board = board;
    return Record(c);
}

uint32_t SccpSetGenCfg(uint32_t board, const SccpGenCfg *cfg)
{
    Call c;
    // Copied by value, so the caller may reuse its record for the next section.
    c.what = "gen", c.board = board, c.gen = *cfg;
    return Record(c);
}

uint32_t SccpSetUSapCfg(uint32_t board, const SccpUSapCfg *cfg, uint16_t sap)
{
    Call c;
    c.what = "usap", c.board = board, c.number = sap, c.usap = *cfg;
    return Record(c);
}

uint32_t SccpSetNSapCfg(uint32_t board, const SccpNSapCfg *cfg, uint16_t nsap)
{
    Call c;
    c.what = "nsap", c.board = board, c.number = nsap, c.nsap = *cfg;
    return Record(c);
}

uint32_t SccpSetAddrCfg(uint32_t board, const SccpAddrMapCfg *cfg)
{
    Call c;
    c.what = "addr", c.board = board, c.addr = *cfg;
    return Record(c);
}

uint32_t SccpSetRteCfg(uint32_t board, const SccpRouteCfg *cfg)
{
    Call c;
    c.what = "route", c.board = board, c.route = *cfg;
    return Record(c);
}

} // extern "C"
