// callsetup: configures a board's ISUP layer from an ISUP.cfg file.
#include "cs_run.h"

#include "hlk/hlk.h"

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return CallsetupMain(argc, argv, CallsetupIo{stdout, stderr, hlk_get_error_detail});
}
