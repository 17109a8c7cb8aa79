/*
 * Runs ConnsetupMain on stdout and stderr and exits with its status.
 */
#include "cn_run.h"

int main(int argc, char **argv) { return ConnsetupMain(argc, argv, ConnsetupIo{}); }
