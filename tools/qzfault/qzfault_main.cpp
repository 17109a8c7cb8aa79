// qzfault: sends one fault command to a board's fault-injection socket and prints the answer.
//   qzfault [--dir RUNDIR | --socket PATH] COMMAND...     e.g. qzfault --dir DIR cable 0 cut 500
// The exit status is 0 when the board answered "ok", 1 when it refused, 2 for usage or no board.
#include <stdio.h>
#include <string.h>

#include <string>

#include "plat/fault.h"
#include "qzcli/qzcli.h"

int main(int argc, char **argv)
{
    qzcli::Args cl("qzfault", "[--dir RUNDIR | --socket PATH] COMMAND...  (help lists them)",
                   {{"dir", "RUNDIR", "the board's run directory (its socket RUNDIR/fault.sock)"},
                    {"socket", "PATH", "the board's fault-injection socket"}});
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    std::string path = cl.Has("socket") ? cl.Str("socket")
                       : cl.Has("dir")  ? cl.Str("dir") + "/fault.sock"
                                        : "";
    std::string cmd;
    for (const std::string &w : cl.Words())
        cmd += (cmd.empty() ? "" : " ") + w;
    if (path.empty() || cmd.empty())
        return cl.UsageError(path.empty() ? "name the board with --dir RUNDIR or --socket PATH"
                                          : "no command");
    if (!qzcli::SocketThere(path))
        return qzcli::kUsage; // no board to ask
    char buf[1024];
    if (plat_fault_ask(path.c_str(), cmd.c_str(), 5000, buf, sizeof buf) != 0) {
        fprintf(stderr, "qzfault: %s\n", buf);
        return 2;
    }
    printf("%s\n", buf);
    return strncmp(buf, "ok", 2) == 0 ? 0 : 1;
}
