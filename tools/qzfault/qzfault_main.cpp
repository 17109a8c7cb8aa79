// qzfault: sends one fault command to a board's fault-injection socket and prints the answer.
//   qzfault [--dir RUNDIR | --socket PATH] COMMAND...     e.g. qzfault --dir DIR cable 0 cut 500
// The exit status is 0 when the board answered "ok", 1 when it refused, 2 for usage or no board.
#include <stdio.h>
#include <string.h>

#include <string>

#include "plat/fault.h"

int main(int argc, char **argv)
{
    std::string path, cmd;
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (strcmp(argv[i], "--dir") == 0)
            path = std::string(argv[i + 1]) + "/fault.sock";
        else if (strcmp(argv[i], "--socket") == 0)
            path = argv[i + 1];
        else
            break;
    }
    for (; i < argc; i++)
        cmd += (cmd.empty() ? "" : " ") + std::string(argv[i]);
    if (path.empty() || cmd.empty()) {
        fprintf(stderr, "usage: qzfault [--dir RUNDIR | --socket PATH] COMMAND...  (help lists them)\n");
        return 2;
    }
    char buf[1024];
    if (plat_fault_ask(path.c_str(), cmd.c_str(), 5000, buf, sizeof buf) != 0) {
        fprintf(stderr, "qzfault: %s\n", buf);
        return 2;
    }
    printf("%s\n", buf);
    return strncmp(buf, "ok", 2) == 0 ? 0 : 1;
}
