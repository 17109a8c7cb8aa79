// qzcon: the board console on host channel 6 (or UDP port 50001 with --udp). Each line typed
// (or given with -c) goes to the board's console as one packet; the console's output lines and
// its prompt come back one packet each and are printed as they arrive, the prompt without a
// line end.
//
//   qzcon [--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--timeout MS] [-c LINE]...
//
// With -c the lines are sent one after the other, each once the prompt of the one before has
// come back, and qzcon ends after the last prompt (exit status 1 when a prompt did not come
// within the time-out). Without -c it reads standard input until its end.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzcli/qzcli_udp.h"
#include "qzchannels.h"

namespace {

constexpr unsigned kConsoleChannel = QZCHAN_CONSOLE;
constexpr size_t kMaxLine = 80;   // the console reads this much of a line
constexpr uint16_t kConsoleUdpPort = 50001;

/* One frame as text; true when it is a prompt (no line end, ends in '>'). */
bool FrameText(const std::vector<uint8_t> &payload, std::string *text)
{
    size_t n = 0;
    while (n < payload.size() && payload[n] != 0)
        n++;
    text->assign(reinterpret_cast<const char *>(payload.data()), n);
    return !text->empty() && text->back() == '>';
}

/* Prints frames until a prompt has come; false on time-out or a lost connection. */
bool ReadToPrompt(qzcli::ToolLink *f, int timeoutMs)
{
    for (;;) {
        std::vector<uint8_t> payload;
        if (!f->Receive(&payload, timeoutMs))
            return false;
        std::string text;
        bool prompt = FrameText(payload, &text);
        fputs(text.c_str(), stdout);
        fflush(stdout);
        if (prompt)
            return true;
    }
}

bool SendLine(qzcli::ToolLink *f, std::string line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.size() > kMaxLine) {
        fprintf(stderr, "qzcon: line cut to %zu characters\n", kMaxLine);
        line.resize(kMaxLine);
    }
    if (line.empty())
        line = " ";  // an empty line still asks for a prompt
    std::vector<uint8_t> payload(line.begin(), line.end());
    payload.push_back(0);
    if (!f->Send(payload.data(), payload.size())) {
        fprintf(stderr, "qzcon: the board did not take the line\n");
        return false;
    }
    return true;
}


} // namespace

int main(int argc, char **argv)
{
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"command", "LINE", "send LINE and print the answer up to the prompt (again "
                                       "for more lines); without it, lines from standard input",
                    'c'});
    opts.push_back(qzcli::UdpOption());
    qzcli::Args cl("qzcon", "[--socket PATH | --dir DIR | --udp ADDR[:PORT]] [--timeout MS] "
                   "[-c LINE]...", opts);
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    int timeoutMs = 10000;
    qzcli::Timeout(cl, timeoutMs, &timeoutMs);
    std::vector<std::string> lines = cl.All("command");
    qzcli::ToolLink link;
    qzcli::ToolLink *f = &link;
    if (int r = link.Open(cl, kConsoleChannel, kConsoleUdpPort, 10000, 0, 0); r >= 0)
        return r;
    if (!lines.empty()) {
        for (const std::string &l : lines) {
            if (!SendLine(f, l))
                return 1;
            if (!ReadToPrompt(f, timeoutMs)) {
                fprintf(stderr, "\nqzcon: no prompt within %d ms\n", timeoutMs);
                return 1;
            }
        }
        fputc('\n', stdout);
        return 0;
    }
    // Interactive: output is printed as it comes, whatever the board sends and when.
    std::atomic<bool> done{false};
    std::thread reader([f, &done] {
        while (!done) {
            std::vector<uint8_t> payload;
            // in turns, so that the end of input ends the reader too
            if (!f->Receive(&payload, 200))
                continue;
            std::string text;
            FrameText(payload, &text);
            fputs(text.c_str(), stdout);
            fflush(stdout);
        }
    });
    std::string line;
    int rc = 0;
    while (std::getline(std::cin, line)) {
        if (!SendLine(f, line)) {
            rc = 1;
            break;
        }
    }
    // Give the last answer its time, then end.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 1000)));
    done = true;
    reader.join();
    return rc;
}
