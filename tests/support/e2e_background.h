// A host tool run in the background against a launcher's boards, its output appended to a file
// as it prints it: a test waits for one of its lines (a far user's bind confirm, the calls in
// flight) before it goes on, and collects the whole output at the end.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_harness.h"
#include "launcher.h"

namespace e2e {

struct BackgroundTool {
    Process p;
    std::string out;  // the output file

    // Starts the tool as the launcher's RunTool would (@BOARD words expanded, a bare name found
    // in the launcher's tool directory, else on PATH).
    bool Start(const qzlaunch::Launcher &l, const std::vector<std::string> &args, const std::string &outFile,
               const std::string &toolDir)
    {
        out = outFile;
        std::vector<std::string> a;
        for (const std::string &w : args)
            a.push_back(l.Expand(w));
        if (a.empty())
            return false;
        if (a[0].find('/') == std::string::npos) {
            std::string built = toolDir + "/" + a[0] + "/" + a[0];
            if (access(built.c_str(), X_OK) == 0)
                a[0] = built;
            else
                a.insert(a.begin(), "/usr/bin/env");
        }
        return p.Start(a, out);
    }
    std::string Output() const { return ReadFile(out); }
    // True once the tool has printed `text`.
    bool Printed(const std::string &text, int ms = kGuardMs) const
    {
        return Eventually([&] { return Output().find(text) != std::string::npos; }, ms, 50);
    }
    // Waits for the tool's end: its exit status (-1 if it had to be stopped) and output.
    ToolResult Finish(int ms = kRunMs)
    {
        ToolResult r;
        r.exit = p.Wait(ms);
        if (r.exit < 0)
            p.Kill(SIGKILL);
        r.out = Output();
        return r;
    }
};

}  // namespace e2e
