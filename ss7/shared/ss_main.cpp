// The entry of every SS7 task module: the loader starts the module's task here.

#include "ss7/ss_rt.h"

extern "C" int main(int, char **)
{
    SsBoard board;
    ssKernelBoard(&board);
    ssRtStart(ssKernelIo(), &board);
    ssRtServe();
}
