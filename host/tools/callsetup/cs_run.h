// callsetup: configures a board's ISUP layer from a keyword file ("ISUP.cfg" by default) through
// callmgr, in a fixed order: general configuration, user SAPs, network SAPs, circuits, routes.
#pragma once

#include <stdio.h>

struct CallsetupIo {
    FILE *out;
    FILE *err;
    // what went wrong when management of the board could not be opened (may be null)
    const char *(*initDetail)(void);
};

// The whole program: exit status 0 done, 1 a usage error, an unreadable file, no management of
// the board, a failed step, a refused section or a bad value.
int CallsetupMain(int argc, char **argv, const CallsetupIo &io);
