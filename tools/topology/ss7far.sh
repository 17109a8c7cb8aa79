#!/usr/bin/env bash
# Starts ss7far (found on PATH, as scripts/run.sh sets it) in the background with its output in
# the run directory beside the socket (ss7far.log), and returns at once; ss7far ends when the
# board closes its side of the port. What follows the point codes goes to ss7far as it is (the
# calls and maintenance it starts itself).
#   ss7far.sh SOCKET OWN-PC ADJACENT-PC [ARG...]
set -eu
[ $# -ge 3 ] || { echo "usage: ss7far.sh SOCKET OWN-PC ADJACENT-PC [ARG...]" >&2; exit 2; }
command -v ss7far >/dev/null || { echo "ss7far.sh: ss7far not built (libss7 missing?)" >&2; exit 1; }
log=$(dirname "$1")/ss7far.log
setsid ss7far "$@" >"$log" 2>&1 </dev/null &
echo "ss7far.sh: ss7far started (log $log)"
