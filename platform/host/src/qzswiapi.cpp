// qzswiapi: request layouts, reply decoding and the channel-file round trips.
#include "qzswiapi/qzswiapi.h"

#include <string.h>

namespace qzswiapi {

// Builds switch request messages and exchanges them with a board through its channel files. The
// builders start from a header and append their argument structures; Link sends the result and
// takes the next packet as the answer, which ParseReply splits into header and body. Link keeps
// its files open between calls, while Notifications has a file of its own and only listens.
// Channel errors are passed on unchanged, and a message that does not decode gives
// kInvalidParameter.
Bytes Request(uint32_t msgfunc, uint32_t msgkey, uint32_t msgcount) {
    swiwire::Hdr h;
    h.msgfunc = msgfunc;
    h.msgtype = swiwire::kMsgRequest;
    h.msgkey = msgkey;
    h.msgcount = msgcount;
    return Message(h);
}

// msgcount is the size of the port configuration alone, without the LocalTimeslot before it.
Bytes DefinePort(uint32_t msgkey, const swiwire::PortConfig &port) {
    swiwire::LocalTimeslot a;
    a.deviceid = swiwire::kDevCommPort;
    a.parameterid = swiwire::kParmDefinePort;
    Bytes m = Request(21, msgkey, swiwire::PortConfig::kSize);
    Append(&m, a);
    Append(&m, port);
    return m;
}

Bytes QueryPorts(uint32_t msgkey, uint32_t group) {
    swiwire::LocalStream a;
    a.localstream = group;
    a.deviceid = swiwire::kDevCommPort;
    a.parameterid = swiwire::kParmPortQuery;
    return Request1(20, msgkey, a);
}

// Trunks count from 1 and lie four streams apart: trunk 1 gives stream 0, trunk 3 gives 8.
// config60 must hold 60 bytes.
Bytes ConfigTrunk(uint32_t msgkey, unsigned trunk, uint32_t device, const uint8_t *config60) {
    swiwire::LocalStream a;
    a.localstream = 4 * (trunk - 1);
    a.deviceid = device;
    a.parameterid = 192;
    Bytes m = Request(19, msgkey, 60);
    Append(&m, a);
    m.insert(m.end(), config60, config60 + 60);
    return m;
}

// A reply with an error code still parses; checking rspcode is left to the caller.
bool ParseReply(const Bytes &m, Reply *r) {
    if (!Take(m, 0, &r->hdr) || r->hdr.msgtype != swiwire::kMsgReply) return false;
    r->body.assign(m.begin() + swiwire::Hdr::kSize, m.end());
    return true;
}

// The rows follow a LocalStream at the start of the body. On false, rows still has 32 entries,
// those from the short one on not filled in.
bool PortRows(const Reply &r, std::vector<swiwire::CommPort> *rows) {
    rows->assign(32, swiwire::CommPort());
    for (size_t i = 0; i < 32; ++i)
        if (!Take(r.body, swiwire::LocalStream::kSize + i * swiwire::CommPort::kSize, &(*rows)[i]))
            return false;
    return true;
}

qzchan::Status Link::Open(uint8_t channel, qzchan::File **file) {
    std::unique_ptr<qzchan::File> &f = files_[channel & 15];
    // A lost connection is dropped and opened anew. The file stays owned by Link, so callers must
    // not delete it.
    if (!f || !f->Connected()) {
        f.reset();
        qzchan::Status s = qzchan::File::OpenChannel(socket_, channel, &f, timeout_);
        if (s != qzchan::kSuccess) return s;
    }
    *file = f.get();
    return qzchan::kSuccess;
}

// The answer is not matched to the request, so a channel can carry one exchange at a time.
qzchan::Status Link::Call(uint8_t channel, const Bytes &request, Bytes *answer) {
    qzchan::File *f = nullptr;
    qzchan::Status s = Open(channel, &f);
    if (s != qzchan::kSuccess) return s;
    s = f->SendPacket(channel, request.data(), request.size(), board_, timeout_);
    if (s != qzchan::kSuccess) return s;
    qzchan::Packet p;
    s = f->ReceivePacket(&p, timeout_);
    if (s != qzchan::kSuccess) return s;
    *answer = std::move(p.payload);
    return qzchan::kSuccess;
}

qzchan::Status Link::Call3(const Bytes &request, Reply *reply) {
    Bytes answer;
    qzchan::Status s = Call(kSwitchChannel, request, &answer);
    if (s != qzchan::kSuccess) return s;
    return ParseReply(answer, reply) ? qzchan::kSuccess : qzchan::kInvalidParameter;
}

qzchan::Status Notifications::Open(const std::string &socket, int timeoutMs) {
    return qzchan::File::OpenChannel(socket, kNotifChannel, &file_, timeoutMs);
}

qzchan::Status Notifications::Next(swiwire::NotifHdr *hdr, Bytes *message, int timeoutMs) {
    if (!file_) return qzchan::kInvalidParameter;
    qzchan::Packet p;
    qzchan::Status s = file_->ReceivePacket(&p, timeoutMs);
    if (s != qzchan::kSuccess) return s;
    // The header is decoded before the payload is moved away; message then still contains it.
    if (!Take(p.payload, 0, hdr)) return qzchan::kInvalidParameter;
    *message = std::move(p.payload);
    return qzchan::kSuccess;
}

} // namespace qzswiapi
