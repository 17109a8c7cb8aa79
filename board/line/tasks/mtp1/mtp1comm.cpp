// The MTP1 channel API: the owner's attachment, the channel records by port number and the
// check every channel operation makes before its request goes to the port's hardware resource.
#include "mtp1comm.h"

#include <string.h>

#include "mtp1_int.h"
#include "rko/mtp1info.h"
#include "rko/gpmem.h"
#include "rko/klog.h"
#include "rko/ss7hw.h"

// Checks each channel request and hands it to level 1 by port number. mtp1CommCtl is the state
// shared by all functions here: mtp1CommAttach sets it, and while it is null the other operations
// refuse to work. The calls go in order: attach, create, configure, enable, then transmit and the
// monitors, then disable. check_chan guards the steps after create and hands back the record,
// whose stored configuration supplies the port number for the request. mChanState moves between
// created and enabled only, and follows what level 1 reports.
MTP1_COMM_CTL *mtp1CommCtl;

namespace {

// The check of every operation but Attach and CreateChan, in its order: owner, handle, state.
MTP1_CHAN *check_chan(const char *fn, void *mtp1Chan, UINT32 state, UINT32 *status)
{
    if (mtp1CommCtl == nullptr) {
        rko_log(fn, "NO MTP1 owner attached");
        *status = MTP1_ERR_NO_OWNER;
        return nullptr;
    }
    if (mtp1Chan == nullptr) {
        // Unlike rko_log above, this also puts an entry in the MTP1 event log, which is written
        // from the owner task.
        mtp1RkoLog(fn, "NULL channel key");
        *status = MTP1_ERR_INVALID;
        return nullptr;
    }
    // Only the state is checked from here on, so the handle must be an address that
    // mtp1CommCreateChan returned.
    MTP1_CHAN *c = static_cast<MTP1_CHAN *>(mtp1Chan);
    if (c->mChanState != state) {
        *status = MTP1_ERR_STATE;
        return nullptr;
    }
    *status = 0;
    return c;
}

}  // namespace

extern "C" UINT32 mtp1CommAttach(MTP1_ATTACH_CTL *attachCtl)
{
    const char *fn = "mtp1CommAttach";
    if (mtp1CommCtl != nullptr) {
        rko_log(fn, "MTP1 already has an owner");
        return MTP1_ERR_OWNED;
    }
    MTP1_COMM_CTL *ctl = static_cast<MTP1_COMM_CTL *>(mem_alloc_z(sizeof(MTP1_COMM_CTL), 0));
    if (ctl == nullptr) {
        rko_log(fn, "unable to allocate MTP1 Comm Control");
        return MTP1_ERR_NO_MEMORY;
    }
    // A null attachCtl is accepted: the zeroed block then holds no callbacks, and notifications
    // are treated as having no taker.
    if (attachCtl != nullptr)
        ctl->attachCtl = *attachCtl;
    // Start-up makes this task the owner; its notifications find the block already in place.
    mtp1CommCtl = ctl;
    UINT32 st = mtp1Startup();
    if (st != 0) {
        // Clearing the pointer before freeing the block keeps it from pointing at freed memory and
        // lets a later attach try again.
        mtp1CommCtl = nullptr;
        free_mem(ctl);
        return st;
    }
    // Done only after a successful start-up, so the lost-notification counts begin at zero for
    // this owner.
    memset(&mtp1NotifStats, 0, sizeof mtp1NotifStats);
    return 0;
}

// Returns the API to the unattached state so that mtp1CommAttach can succeed again. It drops the
// pointer without freeing the block or its channel records, and empties the hardware resource
// table along with it.
extern "C" void mtp1CommForget(void)
{
    mtp1CommCtl = nullptr;
    memset(ss7HwResTable, 0, sizeof ss7HwResTable);
    memset(&mtp1NotifStats, 0, sizeof mtp1NotifStats);
}

extern "C" void *mtp1CommCreateChan(void *ownerKey, UINT32 port)
{
    const char *fn = "mtp1CommCreateChan";
    if (mtp1CommCtl == nullptr) {
        rko_log(fn, "NO MTP1 owner attached");
        return nullptr;
    }
    // The port indexes chanTable directly, so 255 is the last number accepted. Whether level 1 has
    // such a port is found out only at enable.
    if (port >= MTP1_NUM_CHAN_SLOTS) {
        rko_log(fn, "port number %u invalid", port);
        return nullptr;
    }
    // A destroyed channel still fills its slot, so this also refuses to create a port again after
    // mtp1CommDestroyChan.
    if (mtp1CommCtl->chanTable[port] != nullptr) {
        rko_log(fn, "MTP1 channel for port number %u already exists", port);
        return nullptr;
    }
    MTP1_CHAN *c = static_cast<MTP1_CHAN *>(mem_alloc_z(sizeof(MTP1_CHAN), 0));
    if (c == nullptr) {
        rko_log(fn, "unable to allocate MTP1 channel for port %u", port);
        return nullptr;
    }
    c->mChanId = MTP1_CHAN_ID;
    c->mChanState = MTP1_CHAN_CREATED;
    c->ownerKey = ownerKey;
    mtp1CommCtl->chanTable[port] = c;
    return c;
}

extern "C" UINT32 mtp1CommConfigChan(void *mtp1Chan, MTP1CFG *mtp1Cfg)
{
    UINT32 st;
    MTP1_CHAN *c = check_chan("mtp1CommConfigChan", mtp1Chan, MTP1_CHAN_CREATED, &st);
    if (c == nullptr)
        return st;
    if (mtp1Cfg == nullptr) {
        mtp1RkoLog("mtp1CommConfigChan", "NULL configuration");
        return MTP1_ERR_INVALID;
    }
    // Later requests go to the portNumber in this copy, while notifications find the record by the
    // port given at creation. The two must be equal, or the owner would drive one port and be
    // called back for another.
    c->mtp1Cfg = *mtp1Cfg;
    return 0;
}

extern "C" UINT32 mtp1CommEnableChan(void *mtp1Chan)
{
    UINT32 st;
    MTP1_CHAN *c = check_chan("mtp1CommEnableChan", mtp1Chan, MTP1_CHAN_CREATED, &st);
    if (c == nullptr)
        return st;
    // Level 1 gets a pointer to the record's own copy of the configuration, not to the caller's.
    // If it refuses, the state stays created, so the owner can configure again and retry.
    st = ss7CommEnableChannel(c->mtp1Cfg.portNumber, &c->mtp1Cfg);
    if (st == 0)
        c->mChanState = MTP1_CHAN_ENABLED;
    return st;
}

extern "C" UINT32 mtp1CommDisableChan(void *mtp1Chan)
{
    const char *fn = "mtp1CommDisableChan";
    UINT32 st;
    MTP1_CHAN *c = check_chan(fn, mtp1Chan, MTP1_CHAN_ENABLED, &st);
    if (c == nullptr)
        return st;
    // A global reset whose bounce failed has freed the level-1 port already: the channel is
    // disabled in fact, and the owner must be able to say so and enable it again.
    if (ss7CommPortFreed(c->mtp1Cfg.portNumber)) {
        mtp1RkoLog(fn, "port %u already freed at level 1", c->mtp1Cfg.portNumber);
        c->mChanState = MTP1_CHAN_CREATED;
        return 0;
    }
    // A refusal leaves the channel enabled, and the disable can be tried again.
    st = ss7CommDisableChannel(c->mtp1Cfg.portNumber);
    if (st == 0)
        c->mChanState = MTP1_CHAN_CREATED;
    return st;
}

// Runs the check and changes nothing. The handle stays valid with its configuration, so the
// channel can be enabled again without a new create.
extern "C" UINT32 mtp1CommDestroyChan(void *mtp1Chan)
{
    UINT32 st;
    check_chan("mtp1CommDestroyChan", mtp1Chan, MTP1_CHAN_CREATED, &st);
    return st;
}

extern "C" UINT32 mtp1CommTx(void *mtp1Chan, RXTXD *rxtxd)
{
    UINT32 st;
    MTP1_CHAN *c = check_chan("mtp1CommTx", mtp1Chan, MTP1_CHAN_ENABLED, &st);
    if (c == nullptr)
        return st;
    if (rxtxd == nullptr) {
        mtp1RkoLog("mtp1CommTx", "NULL RXTXD");
        return MTP1_ERR_INVALID;
    }
    return ss7CommTx(c->mtp1Cfg.portNumber, rxtxd);
}

// The operations that pass a port-addressed level-1 request through unchanged.
#define MTP1_PORT_OP(name, call)                                               \
    extern "C" UINT32 name(void *mtp1Chan)                                     \
    {                                                                          \
        UINT32 st;                                                             \
        MTP1_CHAN *c = check_chan(#name, mtp1Chan, MTP1_CHAN_ENABLED, &st);    \
        return c == nullptr ? st : call(c->mtp1Cfg.portNumber);                \
    }

// Each line defines one exported function. The macro turns the function's name into the text that
// check_chan logs, so a refused call shows up under its own name.
MTP1_PORT_OP(mtp1CommTxAbort, ss7CommTxAbort)
MTP1_PORT_OP(mtp1CommRxClr, ss7CommRxClr)
MTP1_PORT_OP(mtp1CommStopAerm, ss7CommStopAerm)
MTP1_PORT_OP(mtp1CommStartSuerm, ss7CommStartSuerm)
MTP1_PORT_OP(mtp1CommStopSuerm, ss7CommStopSuerm)
MTP1_PORT_OP(mtp1CommCheckSuerm, ss7CommCheckSuerm)

extern "C" UINT32 mtp1CommStartAerm(void *mtp1Chan, UINT32 threshold)
{
    UINT32 st;
    MTP1_CHAN *c = check_chan("mtp1CommStartAerm", mtp1Chan, MTP1_CHAN_ENABLED, &st);
    return c == nullptr ? st : ss7CommStartAerm(c->mtp1Cfg.portNumber, threshold);
}
