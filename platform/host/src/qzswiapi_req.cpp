// qzswiapi's request builders and answer check for the console's asynchronous host link: each
// request is the channel 3 message of the board's switch API, laid out by the shared codec
// behind the host packet header.
#include <string.h>

#include "qzchan/qzchan.h"
#include "qzswiapi/qzswiapi.h"

namespace {

using qzswiapi::Bytes;
using namespace swiwire;

// Lays out switch requests in buffers the caller owns and checks the packets that come back. A
// builder is called twice with the same arguments: with a null buffer it returns the packet's
// size, then with a buffer of that length it fills in the message. Build leaves the first kHost
// bytes alone, and qzswiAddress writes the packet header there. Sizes and error codes share one
// return value, so its meaning depends on whether the buffer was null. qzswiReply takes the whole
// received packet, header included.
constexpr uint32_t kHost = qzchan::kHeaderSize;

// The packet's size (null buffer), or the message copied behind the header.
uint32_t Build(void *buffer, uint32_t length, const Bytes &message)
{
    uint32_t size = kHost + static_cast<uint32_t>(message.size());
    if (buffer == nullptr)
        return size;
    // The length has to match exactly; a larger buffer is refused too.
    if (length != size)
        return QZSWI_INVALID_PARAMETER;
    memcpy(static_cast<uint8_t *>(buffer) + kHost, message.data(), message.size());
    return 0;
}

// A request without arguments.
uint32_t Plain(void *buffer, uint32_t length, uint32_t msgfunc)
{
    return Build(buffer, length, qzswiapi::Request(msgfunc, 0, 0));
}

// A request of count termini; nothing to build from without them.
uint32_t Termini(void *buffer, uint32_t length, uint32_t msgfunc, const Terminus *t,
                 uint32_t count)
{
    std::vector<Terminus> v;
    if (t != nullptr)
        v.assign(t, t + count);
    Bytes m = qzswiapi::Request<Terminus>(msgfunc, 0, v);
    // Tested only with a buffer, so that a sizing call never reports a missing parameter.
    if (buffer != nullptr && (t == nullptr || count == 0))
        return QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, m);
}

// Without its arguments a request is sized as if they were there, and not built.
template <class R> uint32_t One(void *buffer, uint32_t length, uint32_t msgfunc, const R *args)
{
    if (args == nullptr)
        return buffer == nullptr ? Build(nullptr, 0, qzswiapi::Request1(msgfunc, 0, R()))
                                 : QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, qzswiapi::Request1(msgfunc, 0, *args));
}

} // namespace

uint32_t qzswiAddress(void *buffer, uint32_t length, uint16_t board, uint16_t channel)
{
    // The header must fit, and its length field has 16 bits, hence the upper limit.
    if (buffer == nullptr || length < kHost || length > 0xFFFF)
        return QZSWI_INVALID_PARAMETER;
    // Board 2 and channel 3 give 0x0203. The cast keeps 16 bits, so board has to stay within 0 to
    // 255.
    qzchan::EncodeHeader(static_cast<uint8_t *>(buffer), channel,
                         static_cast<uint16_t>(board << 8 | (channel & 0xFF)),
                         static_cast<uint16_t>(length));
    return 0;
}

// The number is the request's msgfunc. 7, 12 and 128 appear again in qzswiReply, which knows how
// long their answers must be.
uint32_t qzswiGetSwitchCaps(void *buffer, uint32_t length) { return Plain(buffer, length, 7); }
uint32_t qzswiGetBoardClock(void *buffer, uint32_t length) { return Plain(buffer, length, 12); }
uint32_t qzswiEnableSwitch(void *buffer, uint32_t length) { return Plain(buffer, length, 2); }
uint32_t qzswiDisableSwitch(void *buffer, uint32_t length) { return Plain(buffer, length, 1); }
uint32_t qzswiResetSwitch(void *buffer, uint32_t length) { return Plain(buffer, length, 8); }
uint32_t qzswiXGetStatus(void *buffer, uint32_t length) { return Plain(buffer, length, 128); }

uint32_t qzswiConfigBoardClock(void *buffer, uint32_t length, const ClockArgs *args)
{
    return One(buffer, length, 14, args);
}

uint32_t qzswiConfigNetrefClock(void *buffer, uint32_t length, const NetrefClock *args)
{
    return One(buffer, length, 11, args);
}

uint32_t qzswiGetLocalStreamInfo(void *buffer, uint32_t length, const LocalStream *args)
{
    return One(buffer, length, 20, args);
}

// inputs[i] is paired with outputs[i], so both arrays need count entries.
uint32_t qzswiMakeConnection(void *buffer, uint32_t length, const Terminus *inputs,
                             const Terminus *outputs, uint32_t count)
{
    std::vector<Connect> v;
    bool given = inputs != nullptr && outputs != nullptr && count != 0;
    for (uint32_t i = 0; given && i < count; i++)
        v.push_back(Connect{inputs[i], outputs[i]});
    // Default pairs stand in for missing arrays, so a sizing call that knows only count gets the
    // same size as the real one.
    if (!given)
        v.resize(count);
    if (buffer != nullptr && !given)
        return QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, qzswiapi::Request<Connect>(5, 0, v));
}

uint32_t qzswiSendPattern(void *buffer, uint32_t length, const uint8_t *data,
                          const Terminus *outputs, uint32_t count)
{
    // Sized by count at once, so the message has its full length even when the arrays are missing.
    std::vector<TermData> v(count);
    bool given = data != nullptr && outputs != nullptr && count != 0;
    for (uint32_t i = 0; given && i < count; i++)
        v[i].terminus = outputs[i], v[i].data = data[i];
    if (buffer != nullptr && !given)
        return QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, qzswiapi::Request<TermData>(10, 0, v));
}

uint32_t qzswiDisableOutput(void *buffer, uint32_t length, const Terminus *outputs, uint32_t count)
{
    return Termini(buffer, length, 3, outputs, count);
}

uint32_t qzswiSampleInput(void *buffer, uint32_t length, const Terminus *inputs, uint32_t count)
{
    return Termini(buffer, length, 9, inputs, count);
}

uint32_t qzswiGetOutputState(void *buffer, uint32_t length, const Terminus *outputs, uint32_t count)
{
    return Termini(buffer, length, 4, outputs, count);
}

// deviceid decides how data is read: for kDevCommPort it is a PortConfig, laid out by Append;
// otherwise it is size bytes, copied as they are.
uint32_t qzswiConfigLocalTimeslot(void *buffer, uint32_t length, const LocalTimeslot *args,
                                  const void *data, uint32_t size)
{
    bool port = args != nullptr && args->deviceid == kDevCommPort;
    // In a sizing call 0 cannot be mistaken for a size, since a real packet has at least its
    // headers.
    if (port && size != PortConfig::kSize)
        return buffer == nullptr ? 0 : QZSWI_INVALID_PARAMETER;
    // msgcount: the data's length, as the board reads it
    Bytes m = qzswiapi::Request(21, 0, size);
    qzswiapi::Append(&m, args != nullptr ? *args : LocalTimeslot());
    if (port && data != nullptr) {
        qzswiapi::Append(&m, *static_cast<const PortConfig *>(data));
    } else {
        // The space is added even without data, zero-filled, so that sizing works before the data
        // exists.
        size_t at = m.size();
        m.resize(at + size);
        if (data != nullptr)
            memcpy(m.data() + at, data, size);
    }
    if (buffer != nullptr && (args == nullptr || data == nullptr || size == 0))
        return QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, m);
}

// data goes in as raw bytes for any device, so the caller must already have it in the board's
// layout.
uint32_t qzswiConfigLocalStream(void *buffer, uint32_t length, const LocalStream *args,
                                const uint8_t *data, uint32_t size)
{
    Bytes m = qzswiapi::Request(19, 0, size);
    qzswiapi::Append(&m, args != nullptr ? *args : LocalStream());
    size_t at = m.size();
    m.resize(at + size);
    if (data != nullptr)
        memcpy(m.data() + at, data, size);
    if (buffer != nullptr && (args == nullptr || data == nullptr || size == 0))
        return QZSWI_MISSING_PARAMETER;
    return Build(buffer, length, m);
}

// A return of 0 means only that the packet is well formed; whether the board did what was asked is
// in *status. Callers need to look at both.
uint32_t qzswiReply(const void *buffer, uint32_t length, uint32_t *status)
{
    // Cleared first, so the early returns leave a defined value.
    if (status != nullptr)
        *status = 0;
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    qzchan::Packet packet;
    Hdr h;
    // The packet's own length must equal the length received, so both cut and overlong packets are
    // refused. The order matters: the message header is read only once the packet has decoded.
    if (p == nullptr || !qzchan::DecodePacket(p, length, &packet) || packet.length != length ||
        !Decode(p + kHost, length - kHost, &h))
        return QZSWI_INVALID_PARAMETER;
    if (status != nullptr)
        *status = h.rspcode;
    // A refusal, or a message that is no reply, need not carry the answer's data, so its body is
    // not measured.
    if (h.msgtype != kMsgReply || h.rspcode != 0)
        return 0;
    // a good answer carries what its function answers with
    uint64_t body = length - kHost - Hdr::kSize, need = 0;
    SwitchCaps caps;
    switch (h.msgfunc) {
    case 7:
        // The capabilities come first because they say how many device descriptions must follow.
        if (!Decode(p + kHost + Hdr::kSize, body, &caps))
            return QZSWI_INVALID_PARAMETER;
        need = SwitchCaps::kSize + uint64_t(caps.numlocalstreams) * LocalDevDesc::kSize;
        break;
    case 12: need = QueryClock::kSize; break;
    case 128: need = SwitchStatus::kSize; break;
    // Function 9 answers with one byte per item counted, function 4 with a TermMode for each.
    case 9: need = h.msgcount; break;
    case 4: need = uint64_t(h.msgcount) * TermMode::kSize; break;
    // The same layout that PortRows reads: a LocalStream, then 32 ports.
    case 20: need = LocalStream::kSize + 32 * CommPort::kSize; break;
    default: break;
    }
    // Extra bytes are accepted; only a body too short for its function is refused.
    return body >= need ? 0 : QZSWI_INVALID_PARAMETER;
}
