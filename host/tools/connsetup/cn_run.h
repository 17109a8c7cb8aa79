// connsetup: configures a board's SCCP layer from a keyword file through connmgr.
#pragma once

#include <stdio.h>

struct ConnsetupIo {
    FILE *out = stdout, *err = stderr;
};

// The whole program: 0 everything applied, 1 warnings only, 2 a fatal error or a bad command line.
int ConnsetupMain(int argc, char **argv, const ConnsetupIo &io);
