// "$sysmon": attaches a socket to each monitored I2C device, polls them once a second (field
// descriptions first, then current values) and keeps the answers in the system information
// block's monitor extension. A failed poll is only counted: the values keep their last good
// reading.
#include <stdio.h>
#include <string.h>

#include "plat/be.h"
#include "plat/ram.h"
#include "rko/gpmem.h"
#include "rko/i2c.h"
#include "rko/klog.h"
#include "rko/mrg.h"
#include "rko/rkoctx.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/timer.h"
#include "rko/vsock.h"
#include "sysmon.h"

namespace {

// The last column is where a device's first field lands within its category: field 0 of Temp_Board
// goes to value[1]. The entry with type 0 ends the loop in tsk_sysmon().
const SMON_RES_DEF smonResDef[] = {
    {I2C_RESTYPE_FAN_CPU, "Fan_CPU", 0},         {I2C_RESTYPE_FAN_BOARD, "Fan_Board", 1},
    {I2C_RESTYPE_TEMP_CPU, "Temp_CPU", 0},       {I2C_RESTYPE_TEMP_BOARD, "Temp_Board", 1},
    {I2C_RESTYPE_CURRENT_MON, "Current_Mon", 0}, {I2C_RESTYPE_POWER_MON, "Power_Mon", 2},
    {0, nullptr, 0},
};

const UINT32 kFanRunning = 4500;   // fan speeds from here up are a running fan

SYSMON_CTL *ctl()
{
    return static_cast<SYSMON_CTL *>(rkoctx.rkosmon);
}

// The attach key is the RAM address of the SYSMON_RES. Zero, or an address whose record would not
// lie wholly in RAM, gives null instead of a wild pointer.
SYSMON_RES *res_of_key(UINT32 key)
{
    if (key == 0 || !plat_ram_contains(key, sizeof(SYSMON_RES)))
        return nullptr;
    return static_cast<SYSMON_RES *>(plat_ram_ptr(key));
}

// Failures add up, but only the latest reason is kept.
void count_fail(SYSMON_RES *r, UINT32 reason)
{
    r->txFails++;
    r->txFailReason = reason;
}

// The value a device's field i goes to, or NULL when the category or place is outside the
// block (the device's answer is not trusted further than that).
SYSMON_VALUE *value_of(const SYSMON_RES *r, UINT32 i)
{
    SYSMON *m = smonGet();
    // r->fields holds the message body without its header, so each message offset is reduced by
    // QZSDC_OFF_BODY.
    UINT32 cat = be_get32(r->fields + (QZSDC_OFF_CATEGORY - QZSDC_OFF_BODY));
    UINT32 idx = r->resDef->index + i;
    if (m == nullptr || cat >= SMON_NUM_CATEGORIES || idx >= SMON_VALUES_PER_CATEGORY)
        return nullptr;
    return &m->category[cat].value[idx];
}

UINT32 field_type(const SYSMON_RES *r, UINT32 i)
{
    return be_get32(r->fields + (QZSDC_OFF_FIELD_DESC(i) - QZSDC_OFF_BODY) + QZSDC_DESC_OFF_TYPE);
}

// Runs on the answer to the first kind of poll. It keeps the raw descriptions, which take_values()
// later needs for categories and types, and resets each value slot it names.
void take_descriptions(SYSMON_RES *r, const UINT8 *msg)
{
    memcpy(r->fields, msg + QZSDC_OFF_BODY, sizeof r->fields);
    // The list ends at the first field of type NONE or at QZSDC_MAX_FIELDS, whichever comes first.
    for (UINT32 i = 0; i < QZSDC_MAX_FIELDS && field_type(r, i) != QZSDC_FT_NONE; i++) {
        SYSMON_VALUE *v = value_of(r, i);
        if (v == nullptr)
            continue;
        memset(v, 0, sizeof *v);
        const char *name = reinterpret_cast<const char *>(r->fields + (QZSDC_OFF_FIELD_DESC(i) -
                                                                       QZSDC_OFF_BODY));
        // The precision stops the read inside the name field even if the device sent no
        // terminator, and snprintf ends the copy.
        snprintf(v->name, sizeof v->name, "%.*s", (int)(QZSDC_DESC_NAME_LEN - 1), name);
        v->type = field_type(r, i);
        v->level = 1;
        // Max can start at the 0 left by memset, but min cannot: no unsigned reading is below 0,
        // so it would never change.
        v->min = SMON_UNKNOWN;
    }
    // From here on poll() asks for current values; nothing clears this, so descriptions are taken
    // from one successful answer.
    r->haveDesc = 1;
}

// Depends on stored descriptions: without them there is no category or field type to place a
// reading by, which is why tx_complete() checks haveDesc first.
void take_values(SYSMON_RES *r, const UINT8 *msg)
{
    memcpy(r->values, msg + QZSDC_OFF_BODY, sizeof r->values);
    UINT32 cat = be_get32(r->fields + (QZSDC_OFF_CATEGORY - QZSDC_OFF_BODY));
    SYSINFO *si = sysinfoGet();
    for (UINT32 i = 0; i < QZSDC_MAX_FIELDS && field_type(r, i) != QZSDC_FT_NONE; i++) {
        SYSMON_VALUE *v = value_of(r, i);
        if (v == nullptr)
            continue;
        UINT32 now = be_get32(r->values + (QZSDC_OFF_FIELD_STATUS(i) - QZSDC_OFF_BODY));
        v->curr = now;
        if (now > v->max)
            v->max = now;
        if (now < v->min)
            v->min = now;
        // With the threshold at 4500, a reading of 5000 is running, 1200 is slow and 0 is stopped.
        if (cat == QZSDC_CAT_FAN && si != nullptr)
            si->cpu.fan_state = now >= kFanRunning ? SMON_FAN_RUNNING
                                : now > 0          ? SMON_FAN_SLOW
                                                   : SMON_FAN_STOPPED;
    }
}

// The device's answer comes back in the same frame that carried the request. Checks go from
// transport status to length to the device's own error code, and any failure returns before stored
// values are touched.
void tx_complete(SYSMON_RES *r, RXTXD *rx, UINT32 status)
{
    if (status != 0) {
        count_fail(r, status);
        return;
    }
    // The length must be checked before any field is read, as all later offsets assume a full
    // message.
    if (rx == nullptr || rx->pData == nullptr || rx->length < QZSDC_MSG_LEN) {
        count_fail(r, VSOCK_ERR_ARG);
        return;
    }
    const UINT8 *m = rx->pData;
    if (be_get32(m + QZSDC_OFF_ERRORCODE) != 0) {
        count_fail(r, be_get32(m + QZSDC_OFF_ERRORCODE));
        return;
    }
    switch (be_get32(m + QZSDC_OFF_MSGFUNC)) {
    case QZSDC_FUNC_FIELDS: take_descriptions(r, m); break;
    case QZSDC_FUNC_CURRENT:
        if (r->haveDesc)
            take_values(r, m);
        break;
    default:
        rko_log("smonVSockNotif", "TX NOTIF {RXTXD:0x%08X} unknown msgfunc [0x%X]",
                rxtxd_handle(rx), be_get32(m + QZSDC_OFF_MSGFUNC));
        break;
    }
}

// Only sends the request; the answer is handled in tx_complete() when the TXCOMPLETE notification
// arrives.
void poll(SYSMON_RES *r)
{
    RXTXD *rx = rxtxd_allocate(ctl()->resMsgPool);
    if (rx == nullptr) {
        count_fail(r, SMON_ERR_NO_FRAME);
        return;
    }
    // Pool frames are reused, so old contents are cleared. This also zeroes the error code that
    // tx_complete() tests.
    memset(rx->pData, 0, QZSDC_MSG_LEN);
    // A failed description request leaves haveDesc at 0, so the next poll simply asks for the
    // descriptions again.
    be_put32(rx->pData + QZSDC_OFF_MSGFUNC, r->haveDesc ? QZSDC_FUNC_CURRENT : QZSDC_FUNC_FIELDS);
    be_put32(rx->pData + QZSDC_OFF_MSGTYPE, QZSDC_REQUEST);
    rx->length = QZSDC_MSG_LEN;
    UINT32 st = vsockTx(r->vsock, rx, 0);
    if (st != 0) {
        count_fail(r, st);
        // A refused frame gets no further handling elsewhere and must be returned here; an
        // accepted one is released in smonVSockNotif().
        rxtxd_deallocate(rx);
    }
}

void fired(GPTIMER *timer, void *userKey)
{
    smonStatusCheck(timer, userKey);
}

}  // namespace

extern "C" SYSMON *smonGet(void)
{
    SYSINFO *si = sysinfoGet();
    return si != nullptr ? si->smon : nullptr;
}

// The case branches only borrow the frame; it is released once at the end, whatever the type and
// even when the key matches no record. Anything worth keeping must be copied before then.
extern "C" void smonVSockNotif(UINT32 attachKey, UINT32 notifType, RXTXD *rx, UINT32 status)
{
    static const char fn[] = "smonVSockNotif";
    SYSMON_RES *r = res_of_key(attachKey);
    switch (notifType) {
    case VSOCK_NOTIF_TXCOMPLETE:
        if (r != nullptr)
            tx_complete(r, rx, status);
        break;
    case VSOCK_NOTIF_RX: rko_log(fn, "RX NOTIF {RXTXD:0x%08X}", rxtxd_handle(rx)); break;
    case VSOCK_NOTIF_ATTACHED: {
        if (r == nullptr)
            break;
        if (status != 0) {
            // smonStatusCheck() skips records whose socket is 0, though the record stays in the
            // list.
            r->vsock = 0;   // the board lacks this device: it is not polled
            break;
        }
        UINT32 st = vsockEnable(r->vsock, 0);
        if (st != 0)
            rko_log(fn, "error 0x%08X enabling VSOCK %s", st, r->resDef->resName);
        break;
    }
    case VSOCK_NOTIF_ENABLED: break;
    default: rko_log(fn, "Unknown notif type [0x%X]", notifType); break;
    }
    if (rx != nullptr)
        rxtxd_deallocate(rx);
}

extern "C" void smonStatusCheck(void *, void *)
{
    SYSMON_CTL *c = ctl();
    // The control block is also null-checked here because poll() uses ctl() without a test.
    if (c == nullptr)
        return;
    for (SYSMON_RES *r = static_cast<SYSMON_RES *>(c->resList.head); r != nullptr;
         r = static_cast<SYSMON_RES *>(r->links.flink))
        if (r->vsock != 0)
            poll(r);
    UINT32 flags = 0;
    hws_check_systemstate(&flags);
}

extern "C" void tsk_sysmon(void)
{
    static const char fn[] = "tsk_sysmon";
    SYSMON_CTL *c = static_cast<SYSMON_CTL *>(mem_alloc_z(sizeof(SYSMON_CTL), MEM_TYPE_GENERAL));
    if (c == nullptr) {
        rko_log(fn, "SYSINFO System Monitor: unable to allocate control context");
        rko_task_hold(nullptr, nullptr);
    }
    // Must be set before the timer starts, since polling reaches the device list and frame pool
    // through it.
    rkoctx.rkosmon = c;
    SYSINFO *si = sysinfoGet();
    if (si == nullptr || si->smon != nullptr) {
        rko_log(fn, si == nullptr ? "SYSINFO System Monitor: no system information block"
                                  : "SYSINFO System Monitor extension already set");
        rko_task_hold(nullptr, nullptr);
    }
    SYSMON *m = static_cast<SYSMON *>(mem_alloc_z(sizeof(SYSMON), MEM_TYPE_GENERAL));
    if (m == nullptr) {
        rko_log(fn, "SYSINFO System Monitor: unable to allocate extension area");
        rko_task_hold(nullptr, nullptr);
    }
    m->histInterval = SMON_HIST_LEN;
    // Published while still all zero; the slots fill in as devices answer, so readers can meet
    // entries without a name or value.
    si->smon = m;
    char poolName[] = "$sysmon ResMsg";
    UINT32 st = rxtxd_pool_create(&c->resMsgPool, QZSDC_MSG_LEN, nullptr, poolName);
    if (st != 0) {
        rko_log(fn, "Creating SYSTEM STATUS RXTXD pool Error: 0x%08X", st);
        rko_task_hold(nullptr, nullptr);
    }
    smonPolicyReset();
    // A device that cannot be set up is skipped and the others are still monitored.
    for (const SMON_RES_DEF *d = smonResDef; d->resType != 0; d++) {
        SYSMON_RES *r = static_cast<SYSMON_RES *>(mem_alloc_z(sizeof(SYSMON_RES), MEM_TYPE_GENERAL));
        if (r == nullptr) {
            rko_log(fn, "unable to allocate resource control context for %s", d->resName);
            continue;
        }
        r->resDef = d;
        char name[VSOCK_NAME_LEN];
        snprintf(name, sizeof name, "smonRes[%s]", d->resName);
        RESADDR addr;
        memset(&addr, 0, sizeof addr);
        addr.flags = RESA_SINGLEADDR;
        // The record's address serves as the attach key, so a record must stay in place for as
        // long as its socket is open. It is freed only when opening failed.
        if (vsockOpenResource(fn, name, d->resType, d->resName, plat_ram_addr(r), &addr,
                              smonVSockNotif, &r->vsock) != 0) {
            free_mem(r);
            continue;
        }
        ins_tail(r, &c->resList, offsetof(SYSMON_RES, links));
    }
    GPTIMER *t = timer_create(nullptr, fired);
    // The first poll comes one second after the start and asks for descriptions, so readings can
    // appear from the second poll at the earliest.
    if (t != nullptr)
        timer_start(t, 1000, GPT_PERIODIC);
    for (;;)
        rko_svcq_rcvd(rko_svcq_read());
}
