// qzconfig: the board configuration console (switch, clocks, connections, communications ports
// and trunks), from the keyboard or a command file.
#include "qzc.h"

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return qzc::QzconfigMain(argc, argv, qzc::Io{});
}
