// The board console end to end: the kernel image runs as the board process of qzdriverd with its
// serial port on a pseudo-terminal. A person types on the terminal (keys echo, backspace edits,
// output and the prompt come back), the same commands go through qzcon on host channel 6, and
// snapshot mode reads a saved image that qzsnap serves on channel 248. Time-outs only guard
// against hangs; every wait is a bounded loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "qzchan/qzchan.h"
#include "qzdrvif.h"

namespace {

using e2e::kGuardMs;

using e2e::ConsoleAnswers;
using e2e::ReadFile;
using e2e::RunTool;
using e2e::ToolResult;

bool Eventually(const std::function<bool()> &pred, int ms = kGuardMs)
{
    return e2e::Eventually(pred, ms);
}

// The daemon (and the board it starts) in a group of its own, input from /dev/null.
struct Process : e2e::ProcessGroup {
    bool Start(const std::vector<std::string> &args, const std::string &out)
    {
        return ProcessGroup::Start(args, out, e2e::kNullStdin);
    }
};

/* The terminal end of the board's serial port, as a terminal program would hold it. */
struct Terminal {
    int fd = -1;
    std::string seen;
    ~Terminal()
    {
        if (fd >= 0)
            close(fd);
    }
    bool Open(const std::string &path)
    {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return false;
        struct termios t;
        if (tcgetattr(fd, &t) != 0)
            return false;
        cfmakeraw(&t);
        return tcsetattr(fd, TCSANOW, &t) == 0;
    }
    // (the keys as fast as they go: the serial line holds back what the UART's FIFO cannot take)
    void Type(const std::string &keys)
    {
        for (char c : keys)
            ASSERT_EQ(write(fd, &c, 1), 1);
    }
    /* Reads until `pattern` matches what has come since `from`; false on time-out. */
    bool WaitFor(const std::regex &pattern, size_t from, int ms = 30000)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (std::regex_search(seen.substr(from), pattern))
                return true;
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                           until - std::chrono::steady_clock::now())
                           .count();
            if (left <= 0)
                return false;
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, left) > 0) {
                char buf[512];
                ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0)
                    seen.append(buf, (size_t)n);
            }
        }
    }
    /* A command line: typed, then everything up to the next prompt. */
    std::string Command(const std::string &line)
    {
        size_t from = seen.size();
        Type(line + "\r");
        EXPECT_TRUE(WaitFor(kPrompt, from)) << "no prompt after [" << line << "]: "
                                            << seen.substr(from);
        return seen.substr(from);
    }
    static inline const std::regex kPrompt{R"(\(\d+\) \[con\] >$)"};
};

/* The lines a command printed: between the echoed line and the prompt, without line ends. */
std::vector<std::string> Body(const std::string &answer)
{
    std::vector<std::string> out;
    std::string text = answer;
    size_t first = text.find('\n');
    if (first == std::string::npos)
        return out;
    text = text.substr(first + 1);
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        out.push_back(l);
    }
    if (!out.empty())
        out.pop_back();  // the prompt
    return out;
}

class ConsoleE2e : public ::testing::Test {
protected:
    e2e::TempDir dir{"qzcon-e2e"};
    e2e::LaunchedBoard board;
    Terminal term;

    std::string Tty() const { return dir.at("ttyS0"); }
    std::string Socket() const { return dir.at("qzdriver.sock"); }

    void SetUp() override
    {
        board.number = 3;
        // QZ_CONSOLE_BOARD_CMD names another board image to run (a local build, for example).
        const char *image = getenv("QZ_CONSOLE_BOARD_CMD");
        board.dir = dir.path;
        board.cmd = image ? image : QZ_CONSOLE_BOARD;
        board.name = "board1";  // as the board file names it
        board.boardFile = QZ_BOARD_FILE;
        board.settings = {{"serial", "pty:" + Tty()}};
        board.daemon = QZDRIVERD;
        std::string err;
        ASSERT_TRUE(board.Start(&err)) << err;
        ASSERT_TRUE(Eventually([&] { return State() == QZ_STATE_READY; }))
            << ReadFile(dir.at("daemon.log"));
        ASSERT_TRUE(Eventually([&] { return access(Tty().c_str(), F_OK) == 0; }));
        ASSERT_TRUE(term.Open(Tty()));
        // The console opens its transports shortly after start: an empty line gets a prompt
        // once it listens.
        ASSERT_TRUE(Eventually(
            [&] {
                size_t from = term.seen.size();
                term.Type("\r");
                return term.WaitFor(Terminal::kPrompt, from, 1000);
            },
            e2e::kGuardMs))
            << term.seen << ReadFile(dir.at("daemon.log"));
    }

    uint32_t State() { return e2e::BoardState(Socket(), 2000); }

    ToolResult Qzcon(const std::vector<std::string> &lines)
    {
        std::vector<std::string> a{QZCON_TOOL, "--dir", dir.path, "--timeout", "30000"};
        for (const std::string &l : lines) {
            a.push_back("-c");
            a.push_back(l);
        }
        return RunTool(a);
    }
};

TEST_F(ConsoleE2e, TypedKeysEchoBackspaceEditsAndTheAnswerEndsInAPrompt)
{
    size_t from = term.seen.size();
    term.Type("[cmd] outlinez");
    ASSERT_TRUE(term.WaitFor(std::regex("outlinez$"), from)) << term.seen.substr(from);
    term.Type("\b");
    ASSERT_TRUE(term.WaitFor(std::regex("outlinez\b$"), from));
    std::string answer = term.Command("s 2");
    // what the terminal shows: the keys as typed, the backspace included, then the answer
    EXPECT_EQ(term.seen.substr(from, 18), "[cmd] outlinez\bs 2");
    std::vector<std::string> body = Body(term.seen.substr(from));
    ASSERT_EQ(body.size(), 2u) << answer;
    EXPECT_EQ(body[0].substr(0, 30), "Test line        1 of        2");
    EXPECT_EQ(body[1].substr(0, 30), "Test line        2 of        2");

    std::string bad = term.Command("nosuch");
    EXPECT_NE(bad.find("[nosuch] Invalid command. Type \"?\" for command list."), std::string::npos)
        << bad;
}

TEST_F(ConsoleE2e, HostChannelGivesTheSameAnswersAsTheSerialPort)
{
    // A byte near the top of board memory, out of everybody's way.
    const std::vector<std::string> lines = {"[cmd] change 536870656 $5A", "dump 1FFFFF00 16",
                                            "[cmd] setinfo", "[cmd] outlines 3"};
    std::vector<std::vector<std::string>> serial;
    for (const std::string &l : lines)
        serial.push_back(Body(term.Command(l)));
    ToolResult r = Qzcon(lines);
    ASSERT_EQ(r.exit, 0) << r.out;
    std::vector<std::vector<std::string>> host = ConsoleAnswers(r.out);
    ASSERT_GE(host.size(), lines.size()) << r.out;
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(host[i], serial[i]) << lines[i] << "\n" << r.out;
    EXPECT_NE(r.out.find("Byte at address 0x1FFFFF00 changed to value 0x5A"), std::string::npos);
    EXPECT_NE(r.out.find("0x00: 5A "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("         cmd $console Console Task Commands"), std::string::npos);
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\(\d+\) \[con\] >\n?$)"))) << r.out;
}

TEST_F(ConsoleE2e, SnapshotShowsTheSavedImageAndRefusesChanges)
{
    std::string image(4096, '\0');
    for (size_t i = 0; i < image.size(); i++)
        image[i] = (char)(i & 0x3F);
    memcpy(&image[0x10], "SAVED!\0", 7);
    memcpy(&image[0x700], "SAVED!\0", 7);
    std::ofstream(dir.at("board.img"), std::ios::binary).write(image.data(), (long)image.size());
    Process snap;
    ASSERT_TRUE(snap.Start({QZSNAP_TOOL, "--dir", dir.path, "--image", dir.at("board.img"),
                            "--base", "0x300000"},  // where the image sits in board memory
                           dir.at("qzsnap.log")));
    ASSERT_TRUE(Eventually([&] { return ReadFile(dir.at("qzsnap.log")).find("serving") !=
                                        std::string::npos; }));
    ToolResult r = Qzcon({"[cmd] snap", "dump 300000 32", "[cmd] findascii SAVED! 300000 $800",
                          "[cmd] change 3145728 1", "[cmd] snap", "[cmd] change 536870657 $A5"});
    ASSERT_EQ(r.exit, 0) << r.out << ReadFile(dir.at("qzsnap.log"));
    std::vector<std::vector<std::string>> a = ConsoleAnswers(r.out);
    ASSERT_GE(a.size(), 6u) << r.out;
    auto has = [](const std::vector<std::string> &ans, const std::string &text) {
        for (const std::string &l : ans)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has(a[0], "Now analyzing snapshot")) << r.out;
    EXPECT_TRUE(has(a[1], "Dumping memory address [0x00300000]...")) << r.out;
    EXPECT_TRUE(has(a[1], "0x00: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F")) << r.out;
    EXPECT_TRUE(has(a[1], "0x10: 53 41 56 45 44 21 00")) << r.out;
    EXPECT_TRUE(has(a[2], "MATCH AT ADDR: 0x00300000 (offset 16)")) << r.out;
    // blocks advance by (256 - 6) rounded down to 4: the one at 7 x 248 holds 0x700
    EXPECT_TRUE(has(a[2], "MATCH AT ADDR: 0x003006C8 (offset 56)")) << r.out;
    EXPECT_TRUE(has(a[2], "...DONE Finding ASCII")) << r.out;
    EXPECT_TRUE(has(a[3], "Cannot change memory when operating in snapshot mode!")) << r.out;
    EXPECT_TRUE(has(a[4], "Back to live console session")) << r.out;
    EXPECT_TRUE(has(a[5], "Byte at address 0x1FFFFF01 changed to value 0xA5")) << r.out;
}

}  // namespace
