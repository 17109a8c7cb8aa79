// The scripted asynchronous host link.
#include "hlka_double.h"

#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>

#include "hlk/hlk.h"

namespace hlkadouble {

namespace {

// One open channel. Its fd is an eventfd that becomes readable when there is work; received holds
// packets for the host to fetch, and done holds sent packets whose tx callback is still due.
// Packets in done belong to the channel and are released with free, so senders must allocate them
// with malloc.
struct Chan {
    uint16_t channel = 0;
    int fd = -1;
    HLK_RX_CB rx = nullptr;
    HLK_TX_CB tx = nullptr;
    std::deque<Bytes> received;
    std::deque<void *> done;
};

std::map<int, Chan> gChans;
uint32_t gLastError = 0;

// Adds 1 to the event counter; several signals before a read merge into one wake-up.
void Signal(const Chan &c)
{
    uint64_t one = 1;
    (void)!write(c.fd, &one, sizeof one);
}

} // namespace

Script &S()
{
    static Script s;
    return s;
}

void Reset()
{
    for (auto &c : gChans) {
        close(c.second.fd);
        for (void *p : c.second.done)
            free(p);
    }
    gChans.clear();
    S() = Script{};
}

void Push(int handle, const Bytes &packet)
{
    Chan &c = gChans.at(handle);
    c.received.push_back(packet);
    Signal(c);
}

} // namespace hlkadouble

using namespace hlkadouble;

void hlk_init(int, HLK_PARAMS *) {}

int hlka_open(int, uint16_t board, uint16_t channel, HLK_RX_CB rx, HLK_TX_CB tx)
{
    // Noted before the board is checked, so refused attempts are listed too.
    S().opened.emplace_back(board, channel);
    for (uint16_t b : S().failBoards)
        if (b == board) {
            gLastError = HLK_E_NOBOARD;
            return -1;
        }
    int h = static_cast<int>(gChans.size()) + 5;
    Chan &c = gChans[h];
    c.channel = channel;
    c.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    c.rx = rx;
    c.tx = tx;
    return h;
}

int hlk_wait_obj(int handle)
{
    auto it = gChans.find(handle);
    return it == gChans.end() ? -1 : it->second.fd;
}

void hlka_intr(int handle)
{
    Chan &c = gChans.at(handle);
    // The read resets the counter before the callbacks run, so a signal they raise stays pending
    // for the next round.
    uint64_t v;
    (void)!read(c.fd, &v, sizeof v);
    std::deque<void *> done;
    // Swapped out first, so a packet sent from within a tx callback waits for the next interrupt.
    done.swap(c.done);
    for (void *p : done)
        c.tx(handle, c.channel, p, 0, 0);
    // Counted before the loop, so packets that arrive during the callbacks are not announced in
    // this round.
    size_t n = c.received.size();
    for (size_t i = 0; i < n; i++)
        c.rx(handle, c.channel);
}

int hlka_send(int handle, void *packet, int)
{
    Chan &c = gChans.at(handle);
    const uint8_t *p = static_cast<const uint8_t *>(packet);
    uint16_t len;
    // The packet carries its own length in bytes 4 and 5; the length argument is not used.
    memcpy(&len, p + 4, 2);
    Bytes b(p, p + len);
    S().sent.push_back(b);
    // A refused packet is listed as sent but not queued in done, so it stays with the caller.
    if (S().failSend && S().failSend(b)) {
        gLastError = HLK_E_CLOSED;
        return -1;
    }
    c.done.push_back(packet);
    // Scripted answers are only queued here and reach the rx callback at the next hlka_intr.
    if (S().answer)
        for (Bytes &a : S().answer(b))
            c.received.push_back(a);
    Signal(c);
    return 0;
}

uint16_t hlka_get_data(int handle, void *buffer, uint16_t *length)
{
    Chan &c = gChans.at(handle);
    if (c.received.empty()) {
        gLastError = HLK_E_EMPTY;
        return HLK_ERROR;
    }
    Bytes b = c.received.front();
    // Taken off the queue before its size is checked, so a packet too long for the buffer is gone
    // after the error.
    c.received.pop_front();
    if (b.size() > *length) {
        gLastError = HLK_E_TOOLONG;
        return HLK_ERROR;
    }
    memcpy(buffer, b.data(), b.size());
    *length = static_cast<uint16_t>(b.size());
    return 0;
}

void hlk_close(int handle)
{
    auto it = gChans.find(handle);
    if (it == gChans.end())
        return;
    S().closed++;
    close(it->second.fd);
    // The tx callback is not made for these packets; they are just released.
    for (void *p : it->second.done)
        free(p);
    gChans.erase(it);
}

uint32_t hlk_get_last_error(void)
{
    return gLastError;
}

const char *hlk_get_error_str(uint32_t code)
{
    switch (code) {
    case HLK_E_NOBOARD: return "no board of that number among the devices";
    case HLK_E_CLOSED: return "the channel is closed or its driver has gone";
    default: return "no error";
    }
}

const char *hlk_get_error_detail(void)
{
    return "";
}
