// The console set "tsa": the assigner enable and the table of defined ports, read through the
// console's memory accessors (so that it also works on a snapshot).
#include <stdio.h>
#include <string.h>

#include "rko/cmd.h"
#include "rko/qe_tsa.h"
#include "rko/rkoctx.h"
#include "rko/tsa.h"

namespace {

// Two console commands are built here and registered as one set. One enables the assigner on a
// live board; the other fetches the registry through the console's accessors and prints a line per
// defined port, turning type and speed codes into text through the value maps.
const CMD_VALUEMAP kTypeMap[] = {
    {0xFFFFFFFFu, "[0x%05X]"}, {TSA_AVAILABLE, "AVAILABLE"}, {TSA_BACKPLANE, "BACKPLANE"},
    {TSA_TRUNK, "TRUNK    "},  {0, nullptr},
};
const CMD_VALUEMAP kSpeedMap[] = {
    {0xFFFFFFFFu, "[x%02X]"},   {TSA_SPEED_64K, "64 Kb"}, {TSA_SPEED_56K, "56 Kb"},
    {TSA_SPEED_48K, "48 Kb"},   {TSA_SPEED_HSL, "HSL  "}, {TSA_SPEED_HYPER, "HYPER"},
    {0, nullptr},
};

// A single slot prints as "72:0" and a range as "1:1-31". Padding to 14 characters keeps the
// following columns aligned.
void tdm_text(const TSATDM *t, char *out, size_t size)
{
    char buf[40];
    if (t->min_slot == t->max_slot)
        snprintf(buf, sizeof buf, "%u:%u", t->stream, t->min_slot);
    else
        snprintf(buf, sizeof buf, "%u:%u-%u", t->stream, t->min_slot, t->max_slot);
    snprintf(out, size, "%-14s", buf);
}

void cmd_tsaenab(void *)
{
    // Enabling acts on the hardware, which a snapshot does not have.
    if (cmdIsSnapshot(1))
        return;
    UINT32 st = hwTsaEnable();
    cmdPrintf("Time Slot Assigner enable: 0x%08X", st);
}

void cmd_ports(void *)
{
    RKOCTX *ctx = static_cast<RKOCTX *>(cmdGetRkoctx());
    // The registry's address is taken out of the context before the context is handed back, and
    // the registry itself is then fetched as a block of its own.
    void *where = ctx != nullptr ? ctx->rkotsa : nullptr;
    cmdGetDone(ctx);
    RKOTSA *tsa = where != nullptr ? static_cast<RKOTSA *>(cmdGetMem(where, sizeof(RKOTSA)))
                                   : nullptr;
    if (tsa == nullptr) {
        cmdPrintf("Time Slot Assigner not available!");
        return;
    }
    cmdPrintf("Port Type      Speed MCC-Chan External       QE Stream      Request");
    cmdPrintf("                                                           Bus/Stream:Slot");
    cmdBanner('-');
    // Ports count from 1, so row 0 is not shown.
    for (UINT32 i = 1; i <= TSA_PORTS; i++) {
        const TSAPORT *p = &tsa->port[i];
        // A deleted port is skipped too, although its row still holds its old channel and slots.
        if (p->ts_type == TSA_AVAILABLE)
            continue;
        char ext[48], comm[48], req[48], reqp[64];
        tdm_text(&p->ext_tdm, ext, sizeof ext);
        tdm_text(&p->comm_tdm, comm, sizeof comm);
        // This column shows the request as the caller made it, so a HYPER port on slots 3 to 6
        // reads 0x00030006.
        snprintf(req, sizeof req, "%s/%u:0x%08X", p->swi.bus == TSA_BUS_H100 ? "MVIP " : "LOCAL",
                 p->swi.stream, p->swi.timeslot);
        snprintf(reqp, sizeof reqp, "%-19s", req);
        char type[16], speed[16];
        snprintf(type, sizeof type, "%s", cmdValueName(p->ts_type, kTypeMap));
        snprintf(speed, sizeof speed, "%s", cmdValueName(p->speed, kSpeedMap));
        cmdPrintf("%4u %s %s %3u-%4u %s %s %s", i, type, speed, p->mcc + 1, p->mcc_chan, ext, comm,
                  reqp);
    }
    // The rows are read in place in the fetched block, so it is given back only after the loop.
    cmdGetDone(tsa);
}

CMD_KEYWORD tsa_cmd_set[] = {
    {"tsa", nullptr, KW_SET, 0, 0, nullptr, "Time Slot Assigner", nullptr},
    {"tsaenab", nullptr, KW_CMD, 0, 0, cmd_tsaenab, "Enable the Time Slot Assigner", nullptr},
    {"ports", nullptr, KW_CMD, 0, 0, cmd_ports, "Show all defined ports", nullptr},
    {nullptr, nullptr, KW_END, 0, 0, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" void tsa_cmds(void)
{
    cmdAddSet(tsa_cmd_set);
}
