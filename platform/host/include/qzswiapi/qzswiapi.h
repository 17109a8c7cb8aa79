// qzswiapi: the host's switch request library. It lays out the requests of the board's switch
// APIs (host channel 3 switch requests, 9 byte-wide switching, 10 trunks) with the codec the
// board itself uses (swiwire.h), sends each through the driver's channel files and returns the
// decoded reply; Notifications receives the trunk notifications of host channel 11.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "qzchan/qzchan.h"
#include "swiwire.h"

namespace qzswiapi {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kSwitchChannel = 3;
constexpr uint8_t kMvipChannel = 9;
constexpr uint8_t kTrunkChannel = 10;
constexpr uint8_t kNotifChannel = 11;

// Appends a record's wire form to a message.
template <class R> void Append(Bytes *m, const R &r) {
    size_t at = m->size();
    m->resize(at + R::kSize);
    swiwire::Encode(r, m->data() + at, R::kSize);
}
// Decodes the record at offset `at` of a message; false when the message is too short.
template <class R> bool Take(const Bytes &m, size_t at, R *r) {
    return at <= m.size() && swiwire::Decode(m.data() + at, m.size() - at, r);
}

// Channel 3: a request header (msgtype 1) followed by the body records.
Bytes Request(uint32_t msgfunc, uint32_t msgkey, uint32_t msgcount);
template <class R> Bytes Request(uint32_t msgfunc, uint32_t msgkey, const std::vector<R> &rs) {
    Bytes m = Request(msgfunc, msgkey, static_cast<uint32_t>(rs.size()));
    for (const R &r : rs) Append(&m, r);
    return m;
}
template <class R> Bytes Request1(uint32_t msgfunc, uint32_t msgkey, const R &r) {
    Bytes m = Request(msgfunc, msgkey, 0);
    Append(&m, r);
    return m;
}
// The port definition (msgfunc 21, device 161, parameter 198) and the port query (msgfunc 20,
// device 161, parameter 203, rows of ports 32 * (group - 1) + 1 onward).
Bytes DefinePort(uint32_t msgkey, const swiwire::PortConfig &port);
Bytes QueryPorts(uint32_t msgkey, uint32_t group);
// A trunk's configuration (msgfunc 19, parameter 192): device 0 T1, 1 E1, 160 J1, 60 data bytes.
Bytes ConfigTrunk(uint32_t msgkey, unsigned trunk, uint32_t device, const uint8_t *config60);

struct Reply {
    swiwire::Hdr hdr;
    Bytes body; // behind the header
};
// false when the message is shorter than a header or is not a reply.
bool ParseReply(const Bytes &m, Reply *r);
// The 32 rows of a port query reply's data (behind the echoed arguments).
bool PortRows(const Reply &r, std::vector<swiwire::CommPort> *rows);

// Channel 9 and 10 requests are their records; the replies start with their headers.
template <class R> Bytes Message(const R &r) {
    Bytes m;
    Append(&m, r);
    return m;
}

// The driver's channel files of one board.
class Link {
public:
    // socket: the daemon's channel socket (DIR/qzdriver.sock).
    Link(std::string socket, uint8_t board, int timeoutMs)
        : socket_(std::move(socket)), board_(board), timeout_(timeoutMs) {}
    // Sends a request on channel and waits for the answer's payload.
    qzchan::Status Call(uint8_t channel, const Bytes &request, Bytes *answer);
    // Channel 3 with the reply decoded; kInvalidParameter when the answer is not a reply.
    qzchan::Status Call3(const Bytes &request, Reply *reply);

private:
    qzchan::Status Open(uint8_t channel, qzchan::File **file);
    std::string socket_;
    uint8_t board_;
    int timeout_;
    std::unique_ptr<qzchan::File> files_[16];
};

// The trunk notifications of host channel 11.
class Notifications {
public:
    qzchan::Status Open(const std::string &socket, int timeoutMs);
    // Waits for one notification: its header and the whole message (its own length).
    qzchan::Status Next(swiwire::NotifHdr *hdr, Bytes *message, int timeoutMs);

private:
    std::unique_ptr<qzchan::File> file_;
};

} // namespace qzswiapi

// The request library of the configuration console (qzconfig), on its asynchronous host link:
// each builder lays out one switch request (host channel 3) behind the 8-byte host packet header
// with the codec the board serves it with. Called with a null buffer a builder returns the
// packet's size; with a buffer of that size it fills the request (the header is left to
// qzswiAddress) and returns 0, else QZSWI_INVALID_PARAMETER (another size) or
// QZSWI_MISSING_PARAMETER (no arguments). Requests go out with message key 0.
constexpr uint32_t QZSWI_MISSING_PARAMETER = 212;
constexpr uint32_t QZSWI_INVALID_PARAMETER = 218;

// The host packet header for a board's host channel (the board serves the channel of the same
// number): srcch and dstch (board << 8 | channel) and the length; QZSWI_INVALID_PARAMETER when
// the buffer is shorter than the header or longer than a packet's length field.
uint32_t qzswiAddress(void *buffer, uint32_t length, uint16_t board, uint16_t channel);

uint32_t qzswiGetSwitchCaps(void *buffer, uint32_t length);
uint32_t qzswiConfigBoardClock(void *buffer, uint32_t length, const swiwire::ClockArgs *args);
uint32_t qzswiConfigNetrefClock(void *buffer, uint32_t length, const swiwire::NetrefClock *args);
uint32_t qzswiGetBoardClock(void *buffer, uint32_t length);
uint32_t qzswiEnableSwitch(void *buffer, uint32_t length);
uint32_t qzswiDisableSwitch(void *buffer, uint32_t length);
uint32_t qzswiResetSwitch(void *buffer, uint32_t length);
uint32_t qzswiXGetStatus(void *buffer, uint32_t length);
// count connections, inputs[i] to outputs[i]
uint32_t qzswiMakeConnection(void *buffer, uint32_t length, const swiwire::Terminus *inputs,
                             const swiwire::Terminus *outputs, uint32_t count);
// data[i] repeated on outputs[i]
uint32_t qzswiSendPattern(void *buffer, uint32_t length, const uint8_t *data,
                          const swiwire::Terminus *outputs, uint32_t count);
uint32_t qzswiDisableOutput(void *buffer, uint32_t length, const swiwire::Terminus *outputs,
                            uint32_t count);
uint32_t qzswiSampleInput(void *buffer, uint32_t length, const swiwire::Terminus *inputs,
                          uint32_t count);
uint32_t qzswiGetOutputState(void *buffer, uint32_t length, const swiwire::Terminus *outputs,
                             uint32_t count);
// A time slot's parameter: for the communications ports (device 161) data is one
// swiwire::PortConfig (size 20, laid out as the board decodes it); for another device `size`
// bytes as they stand.
uint32_t qzswiConfigLocalTimeslot(void *buffer, uint32_t length, const swiwire::LocalTimeslot *args,
                                  const void *data, uint32_t size);
uint32_t qzswiGetLocalStreamInfo(void *buffer, uint32_t length, const swiwire::LocalStream *args);
// A local stream's parameter: `size` data bytes (a trunk's configuration: 60).
uint32_t qzswiConfigLocalStream(void *buffer, uint32_t length, const swiwire::LocalStream *args,
                                const uint8_t *data, uint32_t size);

// Checks an answer as the host link hands it over (packet header first): 0 when its length is
// the header's, it holds a switch header and, for a good answer (type 2, status 0), the body its
// function answers with; else QZSWI_INVALID_PARAMETER. *status: the answer's rspcode whenever
// its switch header is there (0 otherwise).
uint32_t qzswiReply(const void *buffer, uint32_t length, uint32_t *status);
