// fakeboard: a board process stand-in for the driver's end-to-end tests. It runs the board end
// of the link (boardsim.h) over the window file and bell named on its command line (--window and
// --bell, or --hostwin and --hostbell as the driver daemon appends them). Every event is a line in the report
// file: "boot pid=N", "ready-ack cpnum=N year=N secs=N", "time-ack secs=N",
// "received chan=N src=N len=N", "tx-complete chan=N code=0xX", "hold-expired chan=N", "nmi",
// "reset", "bell-lost". With --log-demo it sends one alarm, one printf line and one trace to
// the host's log channels once the host has answered, until each has been taken.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "boardsim.h"
#include "qzchannels.h"
#include "qzlogmsg.h"

namespace {

bool Numbers(const std::string &text, std::set<uint32_t> *out)
{
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char *end = nullptr;
        unsigned long v = strtoul(item.c_str(), &end, 0);
        if (end == item.c_str() || *end != 0)
            return false;
        out->insert((uint32_t)v);
    }
    return true;
}

uint32_t Number(const std::string &text)
{
    return (uint32_t)strtoul(text.c_str(), nullptr, 0);
}

// A log message header as the board's log task builds it.
QZLOG_HDR LogHeader(uint8_t type, const char *task)
{
    QZLOG_HDR h{};
    h.secs_epoch = (uint32_t)time(nullptr);
    qzlogPadName(h.task_name, sizeof h.task_name, task, (uint32_t)strlen(task));
    h.log_type = type;
    return h;
}

std::vector<std::pair<uint32_t, std::vector<uint8_t>>> LogDemo()
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> out;
    QZLOG_ALARM_MSG a{};
    a.hdr = LogHeader(QZLOG_TYPE_ALARM, "$sysmon");
    a.number = 0x4001;
    a.severity = QZLOG_SEV_WARNING;
    a.secs_epoch = a.hdr.secs_epoch;
    const char *text = "fan slow on tray 2";
    memcpy(a.message, "$sysmon ", 8);
    memcpy(a.message + QZLOG_ALARM_NAME_LEN, text, strlen(text));
    std::vector<uint8_t> alarm(QZLOG_ALARM_MSG_LEN);
    qzlogPutAlarm(alarm.data(), &a);
    out.emplace_back(QZCHAN_ALARM, alarm);
    QZLOG_PRINTF_MSG p{};
    p.hdr = LogHeader(QZLOG_TYPE_PRINTF, "$kernel");
    strcpy(p.text, "board 1 up, 512 MB");
    std::vector<uint8_t> line(QZLOG_PRINTF_MSG_LEN);
    qzlogPutPrintf(line.data(), &p);
    out.emplace_back(QZCHAN_PRINTF, line);
    QZLOG_TRACE_MSG t{};
    t.hdr = LogHeader(QZLOG_TYPE_TRACE, "$hbus");
    t.trace_id = 7;
    t.trace_type = 1;
    t.trace_length = 6;
    std::vector<uint8_t> trace(QZLOG_TRACE_HDR_LEN + 6);
    qzlogPutTrace(trace.data(), &t);
    const uint8_t data[6] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    memcpy(&trace[QZLOG_TRACE_OFF_DATA], data, 6);
    out.emplace_back(QZCHAN_TRACE, trace);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    boardsim::Config cfg;
    std::string report;
    bool logDemo = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--no-ready") {
            cfg.boardReady = false;
            continue;
        }
        if (a == "--log-demo") {
            logDemo = true;
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "%s: %s needs a value\n", argv[0], a.c_str());
            return 2;
        }
        std::string v = argv[++i];
        bool ok = true;
        if (a == "--window" || a == "--hostwin")
            cfg.windowPath = v;
        else if (a == "--bell" || a == "--hostbell")
            cfg.bellPath = v;
        else if (a == "--type")
            cfg.boardType = Number(v);
        else if (a == "--serial")
            cfg.serial = Number(v);
        else if (a == "--echo")
            ok = Numbers(v, &cfg.echo);
        else if (a == "--sink")
            ok = Numbers(v, &cfg.sinks);
        else if (a == "--control")
            cfg.control = Number(v);
        else if (a == "--hold-ms")
            cfg.holdMs = Number(v);
        else if (a == "--gettime-ms")
            cfg.getTimeMs = Number(v);
        else if (a == "--answer") {
            size_t eq = v.find('=');
            ok = eq != std::string::npos;
            if (ok)
                cfg.answer[Number(v.substr(0, eq))] = Number(v.substr(eq + 1));
        } else if (a == "--report")
            report = v;
        else
            ok = false;
        if (!ok) {
            fprintf(stderr, "%s: bad option %s %s\n", argv[0], a.c_str(), v.c_str());
            return 2;
        }
    }
    if (cfg.windowPath.empty() || cfg.bellPath.empty()) {
        fprintf(stderr, "%s: the window and bell are needed (--window, --bell)\n", argv[0]);
        return 2;
    }
    int fd = -1;
    if (!report.empty()) {
        fd = open(report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            perror(report.c_str());
            return 2;
        }
    }
    cfg.report = [fd](const std::string &line) {
        std::string l = line + "\n";
        if (fd >= 0)
            (void)!write(fd, l.data(), l.size());
    };

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    boardsim::BoardSim board;
    std::string err;
    if (!board.Start(cfg, &err)) {
        fprintf(stderr, "%s: %s\n", argv[0], err.c_str());
        return 1;
    }
    if (logDemo) {
        // A log message for a channel nobody reads yet is refused; the board's log task tries
        // again later, and so does this.
        for (auto &m : LogDemo()) {
            for (int tries = 0; tries < 600; tries++) {
                if (!board.WaitFor([](const boardsim::State &s) { return s.readyAcked; }, 100))
                    continue;
                size_t before = board.Snapshot().txDone[m.first].size();
                board.SendToHost(m.first, m.first, m.second);
                uint32_t code = 1;
                board.WaitFor([&](const boardsim::State &s) {
                    auto it = s.txDone.find(m.first);
                    if (it == s.txDone.end() || it->second.size() <= before)
                        return false;
                    code = it->second.back();
                    return true;
                }, 5000);
                if (code == 0)
                    break;
                // (refused: sent again 100 ms later, as the board's log task does)
                usleep(100000);
            }
        }
    }
    int sig = 0;
    sigwait(&stop, &sig);
    board.Stop();
    return 0;
}
