#!/usr/bin/env bash
# The net topology's last step: waits until both boards' signalling links are in service (at
# most WAIT seconds, 45 by default) and prints the network's status: links, link set, route,
# circuits and where the captures are. On a terminal the status goes there too, since the
# launcher keeps the output of its steps to itself. Exit status 0 once every link is in service,
# 1 when the wait ran out (the status says which link is not).
#   netstatus.sh [--wait SECONDS] [--no-wait] BOARD1-DIR BOARD2-DIR
# The tools (qzmtp, qztup) are found on PATH, as scripts/run.sh sets it.
set -uo pipefail
wait_secs=45
if [ "${1:-}" = "--wait" ]; then wait_secs=$2; shift 2; fi
if [ "${1:-}" = "--no-wait" ]; then wait_secs=0; shift; fi
[ $# -eq 2 ] || { echo "usage: netstatus.sh [--wait SECONDS] [--no-wait] BOARD1-DIR BOARD2-DIR" >&2; exit 2; }
dirs=("$1" "$2")
pcs=(0x1001 0x2002)

# MTP2's link states (llSt) by name
state_name() {
    case $1 in
        1) echo "out of service" ;; 2) echo "initial alignment" ;; 3) echo "aligned ready" ;;
        4) echo "aligned not ready" ;; 5) echo "processor outage" ;; 6) echo "in service" ;;
        7) echo "not bound" ;; 16) echo "level 1 down" ;; *) echo "state $1" ;;
    esac
}
# the llSt of links 0 and 1 of a board, one a line ("?" when unanswered)
link_states() {
    qzmtp --dir "$1" --timeout 3000 status 0 1 2>/dev/null |
        awk '/^link /{l=$2} /^llSt /{s[l]=$2} END {for (i = 0; i < 2; i++) print (i in s) ? s[i] : "?"}'
}

# how many of a board's TUP circuits 1-15 and 17-31 are idle
tup_idle() {
    local steps=()
    for c in $(seq 1 15) $(seq 17 31); do steps+=(sta cir "$c"); done
    qztup --dir "$1" --timeout 3000 "${steps[@]}" 2>/dev/null | grep -c "cirState 0x201"
}

deadline=$((SECONDS + wait_secs))
all_up=0
while :; do
    states=()
    for d in "${dirs[@]}"; do mapfile -t -O "${#states[@]}" states < <(link_states "$d"); done
    all_up=1
    for s in "${states[@]}"; do [ "$s" = 6 ] || all_up=0; done
    [ $all_up = 1 ] || [ $SECONDS -ge $deadline ] && break
    sleep 1
done

report() {
    for b in 0 1; do
        o=$((1 - b))
        up=0
        for l in 0 1; do [ "${states[$((2 * b + l))]}" = 6 ] && up=$((up + 1)); done
        echo "board$((b + 1)) (${pcs[$b]}):"
        for l in 0 1; do
            echo "  link $l: trunk $((l + 1)) time slot 16, $(state_name "${states[$((2 * b + l))]}")"
        done
        if [ $up -gt 0 ]; then ls="available"; else ls="unavailable"; fi
        echo "  link set 1 toward ${pcs[$o]}: $up of 2 links in service, $ls"
        echo "  route to ${pcs[$o]} over link set 1: $ls"
        echo "  ISUP circuits 1-15 and 17-31 (trunk 1), 33-47 and 49-63 (trunk 2) toward ${pcs[$o]}, ITU97"
        echo "  SCCP global title $((1001 * (o + 1))) translated to ${pcs[$o]}, subsystem 8"
        echo "  TUP circuits 1-15 and 17-31 (trunk 3) toward ${pcs[$o]} on MTP3's SAP 2: $(tup_idle "${dirs[$b]}") of 30 idle"
        echo "  capture ${dirs[$b]}/pcap/$(basename "${dirs[$b]}").pcap"
    done
    if [ $all_up = 1 ]; then
        echo "net: every link in service"
    else
        echo "net: not every link in service after ${wait_secs} s"
    fi
}
text=$(report)
echo "$text"
# the launcher keeps a step's output: a person at a terminal sees the status there as well
if { : >/dev/tty; } 2>/dev/null; then printf '%s\n' "$text" >/dev/tty 2>/dev/null || true; fi
[ $all_up = 1 ]
