// A stand-in board for the runtime's native tests: descriptors in host memory, sockets that
// record what they are asked, timers fired by the test, and alarms kept as text.
#pragma once

#include "ss7/ss_rt.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ssfake {

struct Sock {
    U32 h = 0;
    std::string name;
    U32 limit = 16;
    U32 resType = 0;
    std::string resName;
    U32 demux = 0;
    U32 key = 0;
    bool enabled = false;
    bool rxPool = false;
    POOLPARM rxParm{};
    std::vector<RXTXD *> sent; // frames in transmit, oldest first
};

struct Timer {
    U32 ms;
    void (*fn)(void *);
    void *arg;
};

struct Alarm {
    std::string text;
    U32 severity, number;
};

struct Board {
    std::map<U32, Sock> socks;
    std::map<std::string, U32> mailboxes; // names found by mailboxFind
    std::vector<Timer> timers;
    std::vector<Alarm> alarms;
    std::vector<std::string> prints, traces;
    int holds = 0;
    int liveFrames = 0;
    int liveMem = 0;
    int framesLeft = 1 << 30; // descriptors the message pool still gives
    U32 txStatus = 0;         // what sockTx answers
    U32 failCreate = 0;       // socket name prefix whose creation fails ("" none)
    std::string failCreateName;
    bool failTimer = false;
    U32 nextHandle = 0x100;
    std::set<void *> mem;                     // general memory handed out
    std::vector<std::shared_ptr<void>> owned; // pools

    Sock *byName(const std::string &n);
    int alarmsWith(const std::string &part) const;
};

Board &board();
void wipe(); // frees what the board handed out and starts afresh
const SsIo *io();
SsBoard defaultBoard();

// A received frame as a resource would give it: `bytes` in a fresh descriptor's window.
RXTXD *rxFrame(const std::vector<U8> &bytes);
// A datagram from the mate board's layer `srcEnt`, as its runtime sends it: from the mate's
// address (the board's `mateIpAddr`) and the layer's mate-board port.
RXTXD *mateFrame(const std::vector<U8> &bytes, U32 srcEnt);
std::vector<U8> window(const RXTXD *fr);
void freeFrame(RXTXD *fr);

// Attached, then enabled, every socket.
void enableAll();
// Completes the oldest frame in transmit on a socket and hands it back to the runtime.
void complete(Sock &s, U32 status = 0);

// Every frame still in a socket's transmit list goes back to the runtime, the destination
// queues go, and the layers' event queues and flow-control frames are emptied: after it the
// board's live frame count says what leaked.
void drainRuntime();

// A layer's host port as its layer manager sees it (the socket `sock`, "HBUS_20" for entity 20).
struct HostAnswer {
    U8 event = 0;
    std::vector<U8> data; // the array from offset 0 (the content from start)
    S16 start = 0, end = 0;
    U32 dstDemux = 0;
};
// A request from host channel `from` to the layer `ent` on board `inst`: the host frame of
// `content` (event octet first), received on `sock`; false when there is no such socket.
bool hostRequest(const std::string &sock, Ent ent, Inst inst, Ent from,
                 const std::vector<U8> &content);
// Everything the layer sent on `sock` until it sends no more, each frame completed.
std::vector<HostAnswer> hostAnswers(const std::string &sock);

} // namespace ssfake
