// Two boards under qemu-ppc on an E1 cable, started by the launcher, with MTP2 alone on each
// (one link on slot 1 of trunk 1, configured by one mtp2 line) and the test SDT user driving
// it: what the test user's two-board tests share.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "e2e_harness.h"
#include "built_options.h"
#include "launcher.h"
#include "mtp_e2e.h"

namespace sdte2e {

inline std::string Hex(unsigned v, int octets)
{
    char b[16];
    snprintf(b, sizeof b, "%0*x", 2 * octets, v);
    return b;
}

struct SdtPair {
    e2e::TempDir dir;
    qzlaunch::Launcher l;
    std::map<std::string, std::string> chan; // each board's MCC channel of the link

    explicit SdtPair(const std::string &prefix) : dir(prefix) {}

    // Starts both boards at the suite's timer rate, MTP2 configured by `mtp2Line` on each (with
    // the rate's T7).
    bool Start(const std::string &mtp2Line, std::string *err)
    {
        std::ofstream(dir.at("mtp2.cfg")) << mtp2Line << "\n";
        std::string topo;
        for (const char *b : {"a", "b"})
            topo += std::string("board ") + b + " " QZ_LAUNCH_TOPOLOGY_DIR "/board1.cfg eeprom=" QZ_LAUNCH_TOPOLOGY_DIR
                    "/ss7links8.eeprom\n";
        topo += "cable a:0 b:0\n";
        for (const char *b : {"a", "b"})
            topo += std::string("load ") + b + " " SDTTU_MODULE_FILE " --name sdttu\nload " + b + " " MTP_MODULE_FILE
                    " --name mtp --options 0x200\n";
        topo += "run qzswi --dir @a trunk 1 config 5 4 1\nrun qzswi --dir @b trunk 1 config 5 4 0\n"
                "run qzswi --dir @a port 1 64 local:0:1\nrun qzswi --dir @b port 1 64 local:0:1\n";
        for (const char *b : {"a", "b"})
            topo += std::string("run qzmtp --dir @") + b + " apply " + dir.at("mtp2.cfg") + "\n";
        std::ofstream(dir.at("sdt.topo")) << topo;
        qzlaunch::Topology t;
        if (!qzlaunch::LoadTopology(dir.at("sdt.topo"), &t, err))
            return false;
        e2e::AtTimerRate(&t, dir);
        return l.Start(t, qzlaunch::QuietOptions(dir.path), err);
    }
    std::string Log(const char *b) const { return e2e::ReadFile(l.Board(b)->logOut); }
    int Count(const char *b, const std::string &what) const { return mtpe2e::Count(Log(b), what); }
    // One host request to the test user: the length of event and body, the event, the body.
    int Tu(const char *b, unsigned ev, const std::string &body) const
    {
        std::string hex = Hex(static_cast<unsigned>(1 + body.size() / 2), 4) + Hex(ev, 1) + body;
        return l.RunTool({"qzchan", "--dir", std::string("@") + b, "send", "44", "44", "--hex", hex}).exit;
    }
    // The last report of link 0 in a board's log ("rx N late N gap N next N tx N ...").
    std::string LastReport(const char *b) const
    {
        const std::string key = "SDTTU: report link 0 ";
        std::string log = Log(b);
        size_t p = log.rfind(key);
        if (p == std::string::npos)
            return "";
        size_t e = log.find('\n', p);
        return log.substr(p + key.size(), e == std::string::npos ? std::string::npos : e - p - key.size());
    }
    // True once each board's report starts with its text.
    bool Reports(const std::string &wantA, const std::string &wantB) const
    {
        return e2e::Eventually(
            [&] {
                for (const char *b : {"a", "b"})
                    Tu(b, 0x76, "0000");
                // (the poll: a report asked for, then read once it has had time to come)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                return LastReport("a").rfind(wantA, 0) == 0 && LastReport("b").rfind(wantB, 0) == 0;
            },
            e2e::kGuardMs, 1000);
    }
    // Both test users bound; the link connected with ConReq `status` at both, ConCfm number n.
    bool Bind() const
    {
        for (const char *b : {"a", "b"}) {
            if (!e2e::Eventually(
                    [&] {
                        return Tu(b, 0x70, "0000") == 0 &&
                               e2e::Eventually([&] { return mtpe2e::Has(Log(b), "SDTTU: BndCfm 0"); }, 3000);
                    },
                    mtpe2e::kGuardMs, 2000))
                return false;
        }
        return true;
    }
    bool Connect(int n, unsigned status = 4) const
    {
        for (const char *b : {"a", "b"})
            if (Tu(b, 0x71, "0000" + Hex(status, 1)) != 0)
                return false;
        return e2e::Eventually([&] { return Count("a", "SDTTU: ConCfm 0") >= n && Count("b", "SDTTU: ConCfm 0") >= n; },
                               mtpe2e::kGuardMs);
    }
    // Finds each board's MCC channel of the link: the one that has sent units.
    bool FindChannels()
    {
        for (const char *b : {"a", "b"}) {
            for (int ch = 0; ch < 16 && chan[b].empty(); ch++) {
                std::string s = l.Fault(b, "mcc " + std::to_string(ch) + " status");
                if (mtpe2e::Has(s, "ok sent ") && !mtpe2e::Has(s, "ok sent 0,"))
                    chan[b] = std::to_string(ch);
            }
            if (chan[b].empty())
                return false;
        }
        return true;
    }
    // A fault on the path into a board's channel; its answer ("ok ..." or an error).
    std::string Fault(const char *b, const std::string &what) { return l.Fault(b, "mcc " + chan[b] + " " + what); }
};

} // namespace sdte2e
