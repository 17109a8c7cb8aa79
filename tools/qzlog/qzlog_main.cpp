// qzlog: the log receiver. Opens the board's log channels (alarms 12, printf lines 251,
// traces 252) and prints every message as it arrives, one line each:
//   <UTC time> ALARM <task> <severity> 0x<number> <text>
//   <UTC time> PRINTF <task> <text>
//   <UTC time> TRACE <task> id=<id> type=<type> <length> bytes: <first bytes in hex>
// A non-zero logs_lost of the board's ring is shown as " (lost N)".
//
//   qzlog [--socket PATH | --dir DIR] [--count N] [--channels 12,251,252]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzchannels.h"
#include "qzlogmsg.h"

namespace {

// Keeps each line whole when several readers write at once. Print takes it while holding
// gCountLock, and Receive takes it alone for its error line; taking gCountLock while holding gOut
// would reverse that order and could deadlock.
std::mutex gOut;
// Held by Print over the test, the output and the decrement of gLeft together, so two readers
// cannot both use up the last message of a count.
std::mutex gCountLock;
long gLeft = -1; // messages still to print; -1: no limit

// A NUL-terminated field of at most n bytes, without trailing blanks or control characters.
std::string Field(const uint8_t *p, size_t n)
{
    std::string s;
    // Stops at the first NUL or after n bytes. Bytes outside 0x20 to 0x7E become '?', so a line
    // feed or escape code inside a message cannot split or disturb the one-line output.
    for (size_t i = 0; i < n && p[i] != 0; i++)
        s += (p[i] >= 0x20 && p[i] < 0x7F) ? (char)p[i] : '?';
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Returns either a name from the static table or buf, filled with the number, so the caller must
// keep buf alive as long as it uses the result. The longest fallback, "SEVER-65535", takes 12
// bytes with its NUL and fits the caller's 16.
const char *Severity(uint16_t s, char *buf, size_t n)
{
    if (s < QZLOG_SEVERITIES)
        return qzlogSeverityNames[s];
    snprintf(buf, n, "SEVER-%u", s);
    return buf;
}

// Turns one message into its output line without touching shared state, so the readers call it
// with no lock held. What fits none of the three known layouts still gets a line, with its
// channel, task and size.
std::string Format(uint32_t channel, const std::vector<uint8_t> &m)
{
    QZLOG_HDR h;
    uint32_t size = (uint32_t)std::min<size_t>(m.size(), 0xFFFFFFFFu);
    if (qzlogGetHdr(m.data(), size, &h) == 0)
        return "short message on channel " + std::to_string(channel);
    time_t t = (time_t)h.secs_epoch;
    tm u{};
    // gmtime_r fills the caller's tm; plain gmtime may share one static buffer between the reader
    // threads.
    gmtime_r(&t, &u);
    char when[32];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &u);
    std::string task = Field((const uint8_t *)h.task_name, QZLOG_TASK_LEN);
    uint32_t lost = h.logs_lost;
    // snprintf cuts a line that would be longer than this instead of overrunning it.
    char line[600];
    // A short alarm or printf line reads as if its missing bytes were 0.
    std::vector<uint8_t> whole(m);
    // The copy is only ever lengthened: the max keeps a message longer than an alarm from being
    // cut. Text lengths below are still taken from m, so the padding is not counted as text.
    whole.resize(std::max<size_t>(m.size(), QZLOG_ALARM_MSG_LEN));
    QZLOG_TRACE_MSG tr;
    // An alarm that ends before its message field fails this test and comes out as the general
    // line at the end.
    if (channel == QZCHAN_ALARM && m.size() >= QZLOG_ALARM_OFF_MESSAGE) {
        QZLOG_ALARM_MSG a;
        qzlogGetAlarm(whole.data(), (uint32_t)whole.size(), &a);
        char sev[16];
        // message: task name (8), NUL, then the text
        const size_t at = QZLOG_ALARM_OFF_MESSAGE + QZLOG_ALARM_NAME_LEN;
        // The size test must come before the subtraction, which is unsigned and would wrap to a
        // huge length for a message ending at or before the text.
        std::string text = m.size() > at
            ? Field((const uint8_t *)a.message + QZLOG_ALARM_NAME_LEN, std::min<size_t>(m.size() - at, 123))
            : "";
        snprintf(line, sizeof line, "%s ALARM %s %s 0x%04X %s", when, task.c_str(),
                 Severity(a.severity, sev, sizeof sev), a.number, text.c_str());
    } else if (channel == QZCHAN_PRINTF) {
        QZLOG_PRINTF_MSG p;
        qzlogGetPrintf(whole.data(), (uint32_t)whole.size(), &p);
        const size_t at = QZLOG_PRINTF_OFF_TEXT;
        std::string text = m.size() > at
            ? Field((const uint8_t *)p.text, std::min<size_t>(m.size() - at, QZLOG_TEXT_LEN))
            : "";
        snprintf(line, sizeof line, "%s PRINTF %s %s", when, task.c_str(), text.c_str());
    } else if (channel == QZCHAN_TRACE && qzlogGetTrace(m.data(), size, &tr) != 0) {
        // At most 32 bytes are shown, two hex digits each: with 40 bytes present the line has 64
        // digits and then "...".
        size_t have = qzlogTraceBytes(&tr, size);
        std::string hex;
        for (size_t i = 0; i < have && i < 32; i++) {
            char b[4];
            snprintf(b, sizeof b, "%02X", m[QZLOG_TRACE_OFF_DATA + i]);
            hex += b;
        }
        snprintf(line, sizeof line, "%s TRACE %s id=%u type=%u %u bytes: %s%s", when, task.c_str(),
                 tr.trace_id, tr.trace_type, tr.trace_length, hex.c_str(), have > 32 ? "..." : "");
    } else {
        snprintf(line, sizeof line, "%s channel %u %s %zu bytes", when, channel, task.c_str(),
                 m.size());
    }
    // The lost count is appended after the fixed buffer, so a long text that was cut cannot push
    // it out.
    std::string out = line;
    if (lost != 0)
        out += " (lost " + std::to_string(lost) + ")";
    return out;
}

// Tells the reader whether to go on. With a count of 2 the first call prints, leaves 1 and returns
// true; the second prints, leaves 0 and returns false; a later call from another reader prints
// nothing and returns false. With -1 the count stays as it is and only a failed receive ends a
// reader.
bool Print(const std::string &line)
{
    std::lock_guard<std::mutex> g(gCountLock);
    if (gLeft == 0)
        return false;
    {
        std::lock_guard<std::mutex> o(gOut);
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    if (gLeft > 0)
        gLeft--;
    return gLeft != 0;
}

// Body of one reader thread, one per channel. It borrows f, so main must join the thread before
// the file is destroyed.
void Receive(qzchan::File *f, uint32_t channel)
{
    for (;;) {
        qzchan::Packet p;
        qzchan::Status s = f->ReceivePacket(&p, -1);
        // A failed receive ends this channel's reader only; the others carry on.
        if (s != qzchan::kSuccess) {
            std::lock_guard<std::mutex> o(gOut);
            fprintf(stderr, "qzlog: channel %u: status 0x%08X\n", channel, s);
            return;
        }
        if (!Print(Format(channel, p.payload)))
            return;
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<qzcli::Option> opts = qzcli::SocketOptions();
    opts.push_back({"count", "N", "stop after N messages"});
    opts.push_back({"channels", "LIST", "the log channels to listen on (12,251,252)"});
    qzcli::Args cl("qzlog", "[--socket PATH | --dir DIR] [--count N] [--channels 12,251,252]",
                   opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    std::vector<uint32_t> channels{QZCHAN_ALARM, QZCHAN_PRINTF, QZCHAN_TRACE};
    // Set before any reader starts, because Print tests it from the first message on.
    cl.Num("count", 0, 1000000000, &gLeft);
    if (cl.Has("channels")) {
        // A given list replaces the default channels instead of adding to them.
        channels.clear();
        std::stringstream in(cl.Str("channels"));
        std::string c;
        // A trailing comma adds no channel: "12,251," gives two pieces.
        while (std::getline(in, c, ',')) {
            int64_t n = 0;
            if (!qzcli::ParseNum(c, 0, 255, &n))
                return cl.UsageError("--channels: " + qzcli::RangeError(c, 0, 255));
            channels.push_back(uint32_t(n));
        }
    }
    std::string socket;
    if (int r = qzcli::BoardReady(cl, 0, 0, &socket); r >= 0)
        return r;
    // Owns the files for the whole run. The threads keep raw pointers to them, which stay valid
    // when the vector grows because only the unique_ptrs move.
    std::vector<std::unique_ptr<qzchan::File>> files;
    for (uint32_t c : channels) {
        std::unique_ptr<qzchan::File> f;
        qzchan::Status s = qzchan::File::OpenChannel(socket, c, &f);
        // Every channel is opened before the first thread starts, so this early return leaves no
        // running thread behind; destroying a std::thread that was not joined ends the program.
        if (s != qzchan::kSuccess) {
            fprintf(stderr, "qzlog: channel %u: open failed 0x%08X\n", c, s);
            return 1;
        }
        files.push_back(std::move(f));
    }
    printf("qzlog: listening on channels");
    for (uint32_t c : channels)
        printf(" %u", c);
    printf("\n");
    // stdout may be a pipe or a file, where the line would otherwise sit in the buffer until the
    // first message.
    fflush(stdout);
    std::vector<std::thread> readers;
    for (size_t i = 0; i < files.size(); i++)
        readers.emplace_back(Receive, files[i].get(), channels[i]);
    if (gLeft >= 0) {
        // Done when the count is reached: closing the files ends the other readers.
        for (;;) {
            {
                std::lock_guard<std::mutex> g(gCountLock);
                if (gLeft == 0)
                    break;
            }
            // With every file disconnected no message can arrive to bring the count down, so the
            // wait ends here too.
            bool anyConnected = false;
            for (auto &f : files)
                anyConnected |= f->Connected();
            if (!anyConnected)
                break;
            // The lock was released at the end of the inner block, so readers can print during
            // this pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        for (auto &f : files)
            f->Close();
    }
    // Without a count this is where main waits, until each reader's receive has failed. The joins
    // must come before files goes out of scope.
    for (auto &t : readers)
        t.join();
    return 0;
}
