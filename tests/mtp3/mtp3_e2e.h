// Set-up the MTP3 board tests share: the EEPROM and cable topology, per-board log and tool
// helpers, and the usual bring-up (E1 trunk 1 with its ports, the test user and MTP loaded,
// links through the link test). The bring-up steps assert and may skip; call them through
// MTP3_E2E_STEP so the test stops there either way.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "e2e_harness.h"
#include "pcap_file.h"
#include "built_options.h"
#include "launcher.h"

#define MTP3_E2E_STEP(step)                                                                      \
    do {                                                                                         \
        ASSERT_NO_FATAL_FAILURE(step);                                                           \
        if (::testing::Test::IsSkipped())                                                        \
            return;                                                                              \
    } while (0)

namespace mtp3e2e {

using e2e::kGuardMs;

inline int Count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        n++;
    return n;
}

// How many units a capture holds so far (the number of its last frame), read without tshark.
inline int FrameCount(const std::string &pcap)
{
    return static_cast<int>(qzpcap::Count(pcap));
}

// The board EEPROM every test starts from (written into dir), its path.
inline std::string WriteEeprom(const e2e::TempDir &dir)
{
    std::string ee(116, '\0');
    ee[36 + 13] = 8;
    std::ofstream(dir.at("board.eeprom"), std::ios::binary) << ee;
    return dir.at("board.eeprom");
}

// Boards a and b on one E1 cable (port 0 of each), as a topology file in dir; its path.
inline std::string WriteTwoBoardTopology(const e2e::TempDir &dir)
{
    std::string ee = WriteEeprom(dir);
    std::ofstream(dir.at("two.topo"))
        << "board a " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << ee << "\n"
        << "board b " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" << ee << "\n"
        << "cable a:0 b:0\n";
    return dir.at("two.topo");
}

// A board's log so far, whether it holds a text, and a host tool run against a board (the
// board's --dir put in after the tool's name).
struct Boards {
    std::function<std::string(const char *)> log;
    std::function<bool(const char *, const std::string &)> has;
    std::function<qzlaunch::StepResult(const char *, std::vector<std::string>)> run;
};

inline Boards BoardTools(qzlaunch::Launcher &l)
{
    Boards t;
    t.log = [&l](const char *b) { return e2e::ReadFile(l.Board(b)->logOut); };
    t.has = [&l](const char *b, const std::string &s) {
        return e2e::ReadFile(l.Board(b)->logOut).find(s) != std::string::npos;
    };
    t.run = [&l](const char *b, std::vector<std::string> args) {
        args.insert(args.begin() + 1, {"--dir", std::string("@") + b});
        return l.RunTool(args);
    };
    return t;
}

// Trunk 1 of a and b as E1 (CRC4 multiframe, HDB3), a timing the line, and ports on its slots
// of the same numbers.
inline void CableTrunk(const Boards &t, std::initializer_list<const char *> ports)
{
    for (const char *b : {"a", "b"}) {
        ASSERT_EQ(t.run(b, {"qzswi", "trunk", "1", "config", "5", "4", b[0] == 'a' ? "1" : "0"}).exit, 0);
        for (const char *p : ports)
            ASSERT_EQ(t.run(b, {"qzswi", "port", p, "64", std::string("local:0:") + p}).out, "rspcode 0\n");
    }
}

// The test user and MTP loaded on each board, the boards at the same time (a module goes to its
// board in some hundred blocks, each waiting for the board's answer; skips on a kernel without
// the MTP1 channel API), then MTP3 running stand-alone on each.
inline void LoadMtp(const Boards &t, std::initializer_list<const char *> boards)
{
    const std::vector<const char *> bs(boards);
    std::vector<qzlaunch::StepResult> tu(bs.size()), mtp(bs.size());
    std::vector<std::thread> loads;
    for (size_t i = 0; i < bs.size(); i++)
        loads.emplace_back([&, i] {
            tu[i] = t.run(bs[i], {"qzload", "--name", "mtp3tu", MTP3TU_MODULE_FILE});
            if (tu[i].exit == 0)
                mtp[i] = t.run(bs[i], {"qzload", "--name", "mtp", "--options", "0x200", MTP_MODULE_FILE});
        });
    for (std::thread &l : loads)
        l.join();
    for (size_t i = 0; i < bs.size(); i++) {
        ASSERT_EQ(tu[i].exit, 0) << bs[i] << "\n" << tu[i].out;
        if (mtp[i].exit != 0 && mtp[i].out.find("unresolved: mtp1CommAttach;") != std::string::npos)
            GTEST_SKIP() << "kernel image without the MTP1 channel API";
        ASSERT_EQ(mtp[i].exit, 0) << bs[i] << "\n" << mtp[i].out;
    }
    for (const char *b : boards)
        ASSERT_TRUE(e2e::Eventually([&] { return t.has(b, "MTP3 now Stand-alone"); }, kGuardMs)) << t.log(b);
}

// Links 0..3 of a and b in service through the link test.
inline void WaitSltaOnFourLinks(const Boards &t)
{
    for (const char *b : {"a", "b"})
        ASSERT_TRUE(e2e::Eventually(
            [&] {
                for (const char *n : {"0", "1", "2", "3"})
                    if (!t.has(b, std::string("Setting link ") + n + " ACTIVE from SLTA"))
                        return false;
                return true;
            },
            kGuardMs))
            << b << "\n" << t.log(b);
}

} // namespace mtp3e2e
