// What the console set "mtp1" shares between its files: memory reads through the console's
// accessors (live or from a snapshot) and the lookups every command starts with.
#pragma once
#include <stddef.h>

#include "rko/cmd.h"
#include "rko/mtp1info.h"
#include "rko/ss7lev1.h"

namespace mtp1cmd {

// A copy of (or a pointer to) board memory; null when unavailable. Release with done().
template <typename T>
T *fetch(const void *addr, UINT32 len = sizeof(T))
{
    return addr != nullptr ? static_cast<T *>(cmdGetMem(const_cast<void *>(addr), len)) : nullptr;
}
inline void done(const void *p)
{
    if (p != nullptr)
        cmdGetDone(const_cast<void *>(p));
}
// The board address a stored pointer stands for.
inline UINT32 board(const void *p)
{
    return p != nullptr ? cmdResolveAddr(const_cast<void *>(p)) : 0;
}

// The bytes of the information block in front of the log's rings.
const UINT32 kInfoHead = offsetof(MTP1INFO, log) + offsetof(MTP1_LOG, entry);

// The information block's head and its board location, or null with "MTP1 Task is not
// running" (or `missing` when given).
MTP1INFO *info(void **where = nullptr, const char *missing = nullptr);
// The channel-port table, or null with "SS7 channel-ports not available".
SS7CPORT_TBL *cports(const MTP1INFO *in);

// A port argument 1..128 at token `idx`: 0 and the message when missing or out of range.
UINT32 port_arg(CMDLINE *cl, UINT32 idx, const char *range_msg);

// Event, stop-reason and flag names.
const char *event_name(UINT32 event);
const char *stop_name(UINT32 reason, char *buf, size_t size);

}  // namespace mtp1cmd

extern "C" {
void mtp1_cmd_mtp1log(void *cmd);
void mtp1_cmd_trigger(void *cmd);
}
extern const CMD_DETAILS mtp1_trigger_help;
