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
