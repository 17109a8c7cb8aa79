#include "boardtest.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cmdtest.h"
#include "hcomm.h"
#include "hcommlev1.h"
#include "rko/hbus.h"
#include "plat/models.h"
#include "rko/boot.h"
#include "rko/phy.h"
#include "rko/qzlog.h"
#include "rko/svcq.h"
#include "rko/sysinfo.h"
#include "rko/vsock.h"
#include "sysmon.h"

namespace bdt {
namespace {

struct Client {
    std::deque<std::function<void()>> todo;
    std::map<UINT32, UINT32> socks;
    std::map<UINT32, std::vector<Answer>> answers;
    void *pool = nullptr;
};
Client g;

void feeder_tick(void)
{
    // Each closure leaves the queue before it runs, so one that queues another leaves the deque
    // consistent, and the new one runs in the same tick.
    while (!g.todo.empty()) {
        auto f = std::move(g.todo.front());
        g.todo.pop_front();
        f();
    }
}

// The key is the value open gave to vsockAttach. A completed request is copied into an Answer
// first, because the buffer goes back to its pool at the end.
void client_notif(UINT32 key, UINT32 type, RXTXD *rx, UINT32 status)
{
    if (type == VSOCK_NOTIF_ATTACHED && status == 0)
        vsockEnable(g.socks[key], 0);
    if (type == VSOCK_NOTIF_TXCOMPLETE && rx != nullptr)
        g.answers[key].push_back(
            Answer{status, std::string(reinterpret_cast<char *>(rx->pData), rx->length)});
    if (rx != nullptr)
        rxtxd_deallocate(rx);
}

// The boot message carries this object's address, so it has static storage rather than living on
// the sending task's stack.
const UINT32 kBooted = RKO_BOOTED_MSG;

}  // namespace

void BoardTest::SetUp()
{
    g = Client{};
    char path[64];
    snprintf(path, sizeof path, "/tmp/i2c_trace_%d.pcap", (int)getpid());
    trace_path = path;
    cfg.i2c_trace = trace_path;
}

void BoardTest::TearDown()
{
    host.term();
    kfx::shutdown();
    unlink(trace_path.c_str());
    smonFanProvingSecs = 3600;
    smonFanLieState = smonFanLieSecs = 0;
}

void BoardTest::start(unsigned tasks)
{
    kfx::Options o;
    o.ram_top = 0x20000000;
    kfx::boot(o);
    plat_cpld_set_host_int_mode('M');
    ASSERT_EQ(plat_board_devices_create(cfg), 0);
    // The models must exist before preset can set their values, and no task has been spawned yet
    // that could read the old ones.
    if (preset)
        preset();
    ASSERT_EQ(vsock_init(), 0u);
    ASSERT_EQ(sysi_init(), 0u);
    ASSERT_EQ(m8568_pciexpress_init(), 0u);
    host.init();
    kfx::spawn_fn("vinit", 0, [] { vsockTaskInit(); });
    kfx::spawn("$hbus", tsk_hbus, 5);
    kfx::spawn("$log", tsk_log, 20);
    kfx::spawn("$i2c", tsk_i2c, 15);
    if (tasks & WITH_PHY)
        kfx::spawn("$phy", tsk_phy, 17);
    if (tasks & WITH_SYSMON)
        kfx::spawn("$sysmon", tsk_sysmon, 26);
    if (tasks & WITH_EEPROM)
        kfx::spawn("$eeprom", tsk_eeprom, 27);
    kfx::spawn_fn("client", 25, [] {
        char name[] = "client msgs";
        rxtxd_pool_create(&g.pool, QZSDC_MSG_LEN, nullptr, name);
        cmdtest_periodic(feeder_tick);
    });
    kfx::spawn_fn("$idle", 30, [] {
        rko_send_msg(rko_task_gettcb("$hbus"), SQE_PRIO_LOW, SVCQ_USER, (void *)&kBooted);
    });
    host.settle();
    advance(20);
}

void BoardTest::advance(UINT32 ms)
{
    // Steps of at most 10 ms let the host drain between them: 25 ms runs as 10, 10 and 5.
    for (UINT32 done = 0; done < ms; done += 10) {
        kfx::advance_ms(ms - done < 10 ? ms - done : 10);
        host.drain();
    }
}

void BoardTest::act(std::function<void()> fn)
{
    g.todo.push_back(std::move(fn));
    advance(3);
}

void BoardTest::open(UINT32 resType, const char *name, UINT32 key)
{
    std::string n = name;
    // Without a key the resource type serves as one, so a second socket on the same resource needs
    // its own key or it replaces the first in g.socks.
    if (key == 0)
        key = resType;
    act([resType, n, key] {
        char vname[64];
        snprintf(vname, sizeof vname, "test[%s]", n.c_str());
        UINT32 h = 0;
        ASSERT_EQ(vsockCreate(vname, &h, 0), 0u);
        // Stored before the attach, since client_notif looks the handle up by key to enable the
        // socket.
        g.socks[key] = h;
        RESADDR a;
        memset(&a, 0, sizeof a);
        a.flags = RESA_SINGLEADDR;
        char rn[RES_NAME_LEN];
        snprintf(rn, sizeof rn, "%s", n.c_str());
        ASSERT_EQ(vsockAttach(h, resType, rn, key, &a, client_notif, 0), 0u) << kfx::log_dump();
    });
    advance(10);
}

void BoardTest::request(UINT32 key, UINT32 func, UINT32 offset, UINT32 count,
                        const std::string &block)
{
    act([=] {
        RXTXD *rx = rxtxd_allocate(g.pool);
        ASSERT_NE(rx, nullptr);
        memset(rx->pData, 0, QZSDC_MSG_LEN);
        be_put32(rx->pData + QZSDC_OFF_MSGFUNC, func);
        be_put32(rx->pData + QZSDC_OFF_MSGTYPE, QZSDC_REQUEST);
        be_put32(rx->pData + QZSDC_OFF_OFFSET, offset);
        be_put32(rx->pData + QZSDC_OFF_COUNT, count);
        // At most 256 bytes are copied; after a shorter block the rest stays zero from the memset.
        memcpy(rx->pData + QZSDC_OFF_BLOCK, block.data(), block.size() < 256 ? block.size() : 256);
        rx->length = QZSDC_MSG_LEN;
        ASSERT_EQ(vsockTx(g.socks[key], rx, 0), 0u);
    });
    advance(20);
}

std::vector<Answer> &BoardTest::answers(UINT32 key)
{
    // A key without answers yields an empty list. Map references stay valid on insertion, so a
    // test can hold this one across requests.
    return g.answers[key];
}

std::vector<Alarm> BoardTest::alarms()
{
    std::vector<Alarm> out;
    for (const hostend::Msg &m : host.messagesTo(QZCHAN_ALARM)) {
        if (m.data.size() < QZLOG_ALARM_MSG_LEN)
            continue;
        // The text is taken from 9 bytes into the message field, so the bound on its length
        // shrinks by the same 9.
        const char *text = m.data.data() + QZLOG_ALARM_OFF_MESSAGE + 9;
        out.push_back(Alarm{be_get16(m.data.data() + QZLOG_ALARM_OFF_NUMBER),
                            be_get16(m.data.data() + QZLOG_ALARM_OFF_SEVERITY),
                            std::string(text, strnlen(text, QZLOG_TEXT_LEN - 9))});
    }
    return out;
}

}  // namespace bdt
