// "$phy": the MDIO management engine (a ring of 32 commands run one at a time on a 50 ms tick)
// and one state machine per PHY, driven by the results of the register reads it queues. Every
// state function ends with a notifying read, so each PHY is polled continuously; a read that a
// full ring refuses is queued again on a later tick, so no PHY drops out of polling.
#include <string.h>

#include "plat/dev.h"
#include "plat/regmap/mdio.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/phy.h"
#include "rko/qzspec.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"

namespace {

// ---- registers ------------------------------------------------------------------------------

UINT32 miim_rd(MGT_CTX *m, UINT32 off) { return plat_reg_read32(m->ethMII + off); }
// The barrier keeps the register writes in order: the address must reach MIIM_ADD before the
// command or data that uses it.
void miim_wr(MGT_CTX *m, UINT32 off, UINT32 v)
{
    plat_reg_write32(m->ethMII + off, v);
    __sync_synchronize();
}

// ---- configuration tables -------------------------------------------------------------------

struct REG_VAL_PAIR {
    UINT32 regAddr;
    UINT32 regVal;
};
const UINT32 kEnd = 0xFFFFFFFFu;

struct REG_SETTINGS {
    UINT32 cfgVal;
    // Room for four writes and the kEnd pair. Every row needs kEnd: address 0 cannot end a list,
    // because register 0x00 is itself one of those written. The dp list has no end mark, as both
    // pairs are used.
    REG_VAL_PAIR bcm[5];
    REG_VAL_PAIR dp[2];
};

const REG_SETTINGS kSettings[] = {
    {0x000, {{0x09, 0x0300}, {0x10, 0x0000}, {0x00, 0x1200}, {kEnd, 0}}, {{0x19, 0x8003}, {0x00, 0x1200}}},
    {0x200, {{0x09, 0x0300}, {0x10, 0x4000}, {0x1E, 0x0000}, {0x00, 0x1200}, {kEnd, 0}}, {{0x19, 0x0003}, {0x00, 0x1200}}},
    {0x100, {{0x09, 0x0300}, {0x10, 0x4000}, {0x1E, 0x0080}, {0x00, 0x1200}, {kEnd, 0}}, {{0x19, 0x4003}, {0x00, 0x1200}}},
    {0x221, {{0x00, 0x0000}, {0x10, 0x4000}, {0x1E, 0x0000}, {kEnd, 0}}, {{0x19, 0x0003}, {0x00, 0x0000}}},
    {0x121, {{0x00, 0x0000}, {0x10, 0x4000}, {0x1E, 0x0080}, {kEnd, 0}}, {{0x19, 0x4003}, {0x00, 0x0000}}},
    {0x211, {{0x00, 0x0100}, {0x10, 0x4000}, {0x1E, 0x0000}, {kEnd, 0}}, {{0x19, 0x0003}, {0x00, 0x0100}}},
    {0x111, {{0x00, 0x0100}, {0x10, 0x4000}, {0x1E, 0x0080}, {kEnd, 0}}, {{0x19, 0x4003}, {0x00, 0x0100}}},
    {0x222, {{0x00, 0x2000}, {0x10, 0x4000}, {0x1E, 0x0000}, {kEnd, 0}}, {{0x19, 0x0003}, {0x00, 0x2000}}},
    {0x122, {{0x00, 0x2000}, {0x10, 0x4000}, {0x1E, 0x0080}, {kEnd, 0}}, {{0x19, 0x4003}, {0x00, 0x2000}}},
    {0x212, {{0x00, 0x2100}, {0x10, 0x4000}, {0x1E, 0x0000}, {kEnd, 0}}, {{0x19, 0x0003}, {0x00, 0x2100}}},
    {0x112, {{0x00, 0x2100}, {0x10, 0x4000}, {0x1E, 0x0080}, {kEnd, 0}}, {{0x19, 0x4003}, {0x00, 0x2100}}},
};

// Exact match only. On null, phyStateReset writes no settings and goes straight on to polling the
// status.
const REG_SETTINGS *settings_for(UINT32 cfgVal)
{
    for (const REG_SETTINGS &s : kSettings)
        if (s.cfgVal == cfgVal)
            return &s;
    return nullptr;
}

// The address of the table is what tells the two chips apart. bcm5461sState and dp83848kState hold
// the same functions, so folding them into one table would send both chips down the same path
// here. Any other table counts as a DP83848K.
bool is_bcm(const PHY_CTX *ctx) { return ctx->stateTbl == bcm5461sState; }
UINT32 status_reg(const PHY_CTX *ctx)
{
    return is_bcm(ctx) ? BCM5461S_REG_AUXSTAT : DP83848K_REG_PHYSTS;
}

// ---- the link record ------------------------------------------------------------------------

UINT32 link_get(const PHY_CTX *ctx, UINT32 off)
{
    volatile UINT32 *w = phyLinkField(ctx->ifNum, off);
    // A missing record reads as 0, which is also the cfgVal of the first settings row, so such a
    // PHY gets that row and link_state sees no change afterwards.
    return w != nullptr ? *w : 0;
}

void link_set(const PHY_CTX *ctx, UINT32 off, UINT32 v)
{
    if (volatile UINT32 *w = phyLinkField(ctx->ifNum, off))
        *w = v;
}

// ---- PHY state machine ----------------------------------------------------------------------

// The notifying read that keeps the PHY polled; retried from the tick when the ring is full.
void poll(PHY_CTX *ctx, UINT32 reg)
{
    // This only queues; complete() delivers the result later, to whatever state the PHY is in by
    // then. One retryReg is enough because each state function queues a single notifying read.
    if (mgtRead(ctx, reg, 1) != 0)
        ctx->retryReg = reg;
}

// A plain write zeroes the other control bits, while mgtSet reads the register first and keeps
// them. The control read is queued behind the reset. Setting the state after queuing is early
// enough, since no result can arrive before the engine runs, and phyStateReset then gets it.
void reset_phy(PHY_CTX *ctx, bool by_write)
{
    if (by_write)
        mgtWrite(ctx, PHY_REG_CONTROL, PHY_CONTROL_RESET, 0);
    else
        mgtSet(ctx, PHY_REG_CONTROL, PHY_CONTROL_RESET, 0);
    poll(ctx, PHY_REG_CONTROL);
    ctx->state = PHY_ST_RESET;
}

void phyStateInit(PHY_CTX *ctx, UINT32)
{
    reset_phy(ctx, false);
}

void phyStateReset(PHY_CTX *ctx, UINT32 value)
{
    if (value & PHY_CONTROL_RESET) {
        poll(ctx, PHY_REG_CONTROL);
        return;
    }
    // Stored before the lookup, so a value with no row also counts as handled. Otherwise
    // link_state would see a difference at each result and keep resetting the PHY.
    ctx->cfgVal = link_get(ctx, SYSIP_ETH_OFF_PHYCFG);
    if (const REG_SETTINGS *s = settings_for(ctx->cfgVal)) {
        if (is_bcm(ctx)) {
            for (const REG_VAL_PAIR *p = s->bcm; p->regAddr != kEnd; p++) {
                mgtWrite(ctx, p->regAddr, p->regVal, 0);
                // With notify 0 the result is dropped; the read just separates the writes on the
                // bus. For cfgVal 0x221 this queues three writes and three reads, and the poll
                // makes seven slots.
                mgtRead(ctx, PHY_REG_STATUS, 0);
            }
        } else {
            for (const REG_VAL_PAIR &p : s->dp)
                mgtWrite(ctx, p.regAddr, p.regVal, 0);
        }
    }
    poll(ctx, status_reg(ctx));
    ctx->state = PHY_ST_DOWN;
}

// Speed, mode and link from a status value; true when the link is up.
bool decode(PHY_CTX *ctx, UINT32 value)
{
    bool up;
    if (is_bcm(ctx)) {
        static const UINT32 speed[8] = {0, 1, 1, 2, 0, 2, 3, 3};
        static const UINT32 mode[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        UINT32 m = (value >> BCM5461S_AUX_MODE_SHIFT) & 7;
        // Codes 0 and 4 have no speed entry, so the record keeps its previous speed and mode. Code
        // 5 stores speed 2 and mode 2; code 3 stores speed 2 and mode 1.
        if (speed[m] != 0) {
            link_set(ctx, SYSIP_ETH_OFF_SPEED, speed[m]);
            link_set(ctx, SYSIP_ETH_OFF_MODE, mode[m]);
        }
        up = (value & BCM5461S_AUX_LINK) != 0;
    } else {
        link_set(ctx, SYSIP_ETH_OFF_SPEED, (value & DP83848K_STS_10MB) ? ETH_SPEED_10 : ETH_SPEED_100);
        link_set(ctx, SYSIP_ETH_OFF_MODE, (value & DP83848K_STS_FULL) ? ETH_MODE_FULL : ETH_MODE_HALF);
        up = (value & DP83848K_STS_LINK) != 0;
    }
    link_set(ctx, SYSIP_ETH_OFF_STATE, up ? ETH_LINK_UP : ETH_LINK_DOWN);
    return up;
}

void link_state(PHY_CTX *ctx, UINT32 value)
{
    // A changed configuration is noticed at the next status result. If the PHY was set up for
    // 0x000 and the record now holds 0x221, this status is ignored, the PHY is reset, and
    // phyStateReset loads the 0x221 row.
    if (link_get(ctx, SYSIP_ETH_OFF_PHYCFG) != ctx->cfgVal) {
        reset_phy(ctx, !is_bcm(ctx));
        return;
    }
    ctx->state = decode(ctx, value) ? PHY_ST_UP : PHY_ST_DOWN;
    if (!is_bcm(ctx))
        mgtRead(ctx, PHY_REG_STATUS, 0);
    poll(ctx, status_reg(ctx));
}

void phyStateUp(PHY_CTX *ctx, UINT32 value) { link_state(ctx, value); }
void phyStateDown(PHY_CTX *ctx, UINT32 value) { link_state(ctx, value); }

// Never entered; a stray result keeps the PHY polled.
void phyStateAutoNeg(PHY_CTX *ctx, UINT32) { poll(ctx, status_reg(ctx)); }
void phyStateNegDone(PHY_CTX *ctx, UINT32) { poll(ctx, status_reg(ctx)); }

// ---- engine ---------------------------------------------------------------------------------

void start_cmd(MGT_CTX *m);

void complete(MGT_CTX *m, UINT32 value)
{
    // The command is copied and its slot cleared before the state function runs. In a full ring
    // this is the slot nextAvail points at, so the function finds room for at least one command of
    // its own.
    MGT_CMD cmd = m->commands[m->currentCmd];
    memset(&m->commands[m->currentCmd], 0, sizeof(MGT_CMD));
    m->currentCmd = (m->currentCmd + 1) % MGT_RING_SIZE;
    if (cmd.notify && cmd.phyCtx != nullptr) {
        PHY_CTX *p = cmd.phyCtx;
        p->stateTbl[p->state % PHY_NUM_STATES](p, value);
    }
    // Comes after the state function, so a command it has just put in an empty ring starts at once
    // instead of waiting for another tick.
    start_cmd(m);
}

void start_cmd(MGT_CTX *m)
{
    MGT_CMD *c = &m->commands[m->currentCmd];
    // The PHY address sits above the register number: PHY 3, register 0x10 gives 0x310.
    UINT32 addr = (c->phyAddr << 8) | c->phyReg;
    switch (c->type) {
    case MGT_READ:
        miim_wr(m, MIIM_ADD, addr);
        miim_wr(m, MIIM_COM, MIIMCOM_READ);
        m->state = MGT_ST_READ;
        break;
    case MGT_WRITE:
        miim_wr(m, MIIM_ADD, addr);
        miim_wr(m, MIIM_CON, c->data);
        m->state = MGT_ST_WRITE;
        break;
    // Both begin as a plain read. The tick handler then writes the changed value back, so they
    // take two bus cycles and at least two ticks.
    case MGT_SET:
    case MGT_CLEAR:
        miim_wr(m, MIIM_ADD, addr);
        miim_wr(m, MIIM_COM, MIIMCOM_READ);
        m->state = MGT_ST_MODIFY_READ;
        break;
    default: m->state = MGT_ST_IDLE; break;
    }
}

bool read_ready(MGT_CTX *m)
{
    return (miim_rd(m, MIIM_IND) & (MIIMIND_BUSY | MIIMIND_NOTVALID)) == 0;
}

void retry_polls(MGT_CTX *m)
{
    for (UINT32 i = 0; i < m->numPhys; i++) {
        PHY_CTX *p = m->phys[i];
        if (p->retryReg != PHY_NO_RETRY && mgtRead(p, p->retryReg, 1) == 0)
            p->retryReg = PHY_NO_RETRY;
    }
}

}  // namespace

extern "C" const PHYSTATEFUNC bcm5461sState[PHY_NUM_STATES] = {
    phyStateInit, phyStateReset, phyStateAutoNeg, phyStateNegDone, phyStateUp, phyStateDown};
extern "C" const PHYSTATEFUNC dp83848kState[PHY_NUM_STATES] = {
    phyStateInit, phyStateReset, phyStateAutoNeg, phyStateNegDone, phyStateUp, phyStateDown};

extern "C" volatile UINT32 *phyLinkField(UINT32 ifNum, UINT32 offset)
{
    SYSINFO *si = sysinfoGet();
    if (si == nullptr || ifNum >= SYSIP_NUM_ETH || si->ip.eth[ifNum] == nullptr)
        return nullptr;
    // The offset is in bytes and is not checked here, so callers must pass an aligned one that
    // lies inside the record.
    return reinterpret_cast<volatile UINT32 *>(reinterpret_cast<UINT8 *>(si->ip.eth[ifNum]) + offset);
}

extern "C" UINT32 mgtAddCmd(PHY_CTX *phyCtx, UINT32 command, UINT32 phyAddr, UINT32 phyReg,
                            UINT32 data, UINT32 ntfyFlag)
{
    MGT_CTX *m = phyCtx->mgtKey;
    MGT_CMD *c = &m->commands[m->nextAvail];
    // Slots are taken and freed in ring order, so a used slot at nextAvail means that all of them
    // are used. The command is refused, and nothing queued is overwritten.
    if (c->type != MGT_FREE) {
        m->refused++;
        return MGT_ERR_RING_FULL;
    }
    c->notify = ntfyFlag;
    c->phyCtx = phyCtx;
    c->phyAddr = phyAddr & 31;
    c->phyReg = phyReg & 31;
    c->data = data;
    c->type = command;
    m->nextAvail = (m->nextAvail + 1) % MGT_RING_SIZE;
    return 0;
}

extern "C" UINT32 mgtRead(PHY_CTX *p, UINT32 reg, UINT32 n) { return mgtAddCmd(p, MGT_READ, p->phyAddr, reg, 0, n); }
extern "C" UINT32 mgtWrite(PHY_CTX *p, UINT32 reg, UINT32 d, UINT32 n) { return mgtAddCmd(p, MGT_WRITE, p->phyAddr, reg, d, n); }
extern "C" UINT32 mgtSet(PHY_CTX *p, UINT32 reg, UINT32 d, UINT32 n) { return mgtAddCmd(p, MGT_SET, p->phyAddr, reg, d, n); }
extern "C" UINT32 mgtClear(PHY_CTX *p, UINT32 reg, UINT32 d, UINT32 n) { return mgtAddCmd(p, MGT_CLEAR, p->phyAddr, reg, d, n); }

extern "C" void mgtTimerNotify(GPTIMER *, void *userKey)
{
    MGT_CTX *m = static_cast<MGT_CTX *>(userKey);
    if (m == nullptr)
        return;
    switch (m->state) {
    case MGT_ST_INIT:
        if (!(miim_rd(m, MIIM_IND) & MIIMIND_BUSY))
            m->state = MGT_ST_IDLE;
        break;
    case MGT_ST_IDLE: start_cmd(m); break;
    case MGT_ST_READ:
        if (read_ready(m)) {
            miim_wr(m, MIIM_COM, 0);
            complete(m, miim_rd(m, MIIM_STAT) & 0xFFFF);
        }
        break;
    case MGT_ST_WRITE:
    case MGT_ST_MODIFY_WRITE:
        if (!(miim_rd(m, MIIM_IND) & MIIMIND_BUSY))
            complete(m, 0);
        break;
    case MGT_ST_MODIFY_READ:
        if (read_ready(m)) {
            // The command is still in its slot, as only complete() clears it. With v 0x3100 and
            // data 0x0100, a set writes back 0x3100 and a clear writes 0x3000.
            MGT_CMD *c = &m->commands[m->currentCmd];
            UINT32 v = miim_rd(m, MIIM_STAT) & 0xFFFF;
            miim_wr(m, MIIM_COM, 0);
            miim_wr(m, MIIM_ADD, (c->phyAddr << 8) | c->phyReg);
            miim_wr(m, MIIM_CON, c->type == MGT_SET ? (v | c->data) : (v & ~c->data));
            m->state = MGT_ST_MODIFY_WRITE;
        }
        break;
    default: m->state = MGT_ST_IDLE; break;
    }
    // Runs after the engine step, so a waiting poll can take a slot freed in this same tick.
    retry_polls(m);
}

extern "C" MGT_CTX *mgtCreate(void)
{
    MGT_CTX *m = static_cast<MGT_CTX *>(mem_alloc_z(sizeof(MGT_CTX), MEM_TYPE_GENERAL));
    if (m == nullptr)
        return nullptr;
    m->timer = timer_create(m, mgtTimerNotify);
    if (m->timer != nullptr)
        timer_start(m->timer, MGT_TICK_MS, GPT_PERIODIC);
    m->ethMII = qzspec_getM8568Base() + MIIM_BASE_OFF;
    m->state = MGT_ST_INIT;
    miim_wr(m, MIIM_CFG, miim_rd(m, MIIM_CFG) | MIIMCFG_RESET);
    miim_wr(m, MIIM_CFG, 0x17);
    return m;
}

extern "C" PHY_CTX *phyCreate(MGT_CTX *m, UINT32 phyAddr, UINT32 ifNum, const PHYSTATEFUNC *tbl)
{
    if (m == nullptr || tbl == nullptr)
        return nullptr;
    PHY_CTX *p = static_cast<PHY_CTX *>(mem_alloc_z(sizeof(PHY_CTX), MEM_TYPE_GENERAL));
    if (p == nullptr)
        return nullptr;
    // These fields must be filled before link_set, which uses ifNum, and before the first state
    // function, which queues through mgtKey.
    p->stateTbl = tbl;
    p->mgtKey = m;
    p->phyAddr = phyAddr & 31;
    p->ifNum = ifNum;
    p->retryReg = PHY_NO_RETRY;
    // the IP stack creates the link records first; a board without it still shows the links
    SYSINFO *si = sysinfoGet();
    if (si != nullptr && ifNum < SYSIP_NUM_ETH && si->ip.eth[ifNum] == nullptr)
        si->ip.eth[ifNum] =
            static_cast<SYSIP_ETH *>(mem_alloc_z(SYSIP_ETH_BYTES, MEM_TYPE_GENERAL));
    // This also clears the field of a record that already existed, so a PHY starts out from
    // configuration 0.
    link_set(p, SYSIP_ETH_OFF_PHYCFG, 0);
    if (m->numPhys < sizeof m->phys / sizeof m->phys[0])
        m->phys[m->numPhys++] = p;
    p->state = PHY_ST_INIT;
    // Queues the reset and the first control read, which start the chain: from here on, each poll
    // is queued by the result of the one before.
    tbl[PHY_ST_INIT](p, 0);
    return p;
}

extern "C" void tsk_phy(void)
{
    MGT_CTX *m = mgtCreate();
    if (m == nullptr) {
        rko_log("tsk_phy", "unable to allocate the MDIO engine");
    } else {
        RKOCOMP_DEF *row = rkoctx.rkocomp != nullptr ? rkoctx.rkocomp : qz7e_components;
        for (; row->comp.index != RKOCOMP_END_INDEX; row++) {
            RKOCOMP *c = &row->comp;
            if (c->busType != COMP_BUS_MDIO)
                continue;
            const PHYSTATEFUNC *tbl = static_cast<const PHYSTATEFUNC *>(c->extension[0]);
            if (tbl == nullptr)   // the rows name their PHY by component type
                tbl = c->compType == COMP_TYPE_QE_PHY ? dp83848kState : bcm5461sState;
            phyCreate(m, c->address, c->index, tbl);
        }
    }
    // Reached even when the engine could not be allocated, so the task never returns.
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
