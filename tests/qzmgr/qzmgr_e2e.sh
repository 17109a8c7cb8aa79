#!/usr/bin/env bash
# A user maintains a board's flash with qzmgr: qzdriverd runs rkok9 (under qemu-ppc) on a flash
# file; qzmgr burns an image into section 5, the table of contents is rewritten and the identity
# record reads back, also after a restart of the board; a burn cut short by killing the board
# leaves the previous table valid, and the next boot lists the previous image. The information
# server answers on channel 241.
#   qzmgr_e2e.sh QZDRIVERD QZCHAN QZMGR RKOK9 [EMULATOR]
set -u
qzdriverd=$1 qzchan=$2 qzmgr=$3 rkok9=$4 emu=${5:-}
dir=$(mktemp -d /tmp/qzmgr-e2e.XXXXXX)
driver=
cleanup() {
  stop_board
  rm -rf "$dir"
}
stop_board() {
  if [ -n "$driver" ]; then
    kill $(pgrep -P "$driver") "$driver" 2>/dev/null
    wait "$driver" 2>/dev/null
    driver=
  fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  for f in "$dir"/*.out; do echo "--- $f"; cat "$f"; done
  exit 1
}
cat >"$dir/board.cfg" <<CFG
name board1
memory 0x20000000
flash $dir/flash.bin
CFG
start_board() {
  "$qzdriverd" --dir "$dir" --board-cmd "$emu $rkok9 --board $dir/board.cfg" >>"$dir/qzdriverd.out" 2>&1 &
  driver=$!
  for _ in $(seq 1 120); do
    "$qzchan" --dir "$dir" --timeout 1000 state 2>/dev/null | grep -q "'R'" && return 0
    sleep 0.5
  done
  fail "the board never became ready"
}
idrec_name() {
  "$qzmgr" --dir "$dir" --timeout 10000 idrec 5 | sed -n 's/^  name \([^,]*\),.*/\1/p'
}

start_board
# the information server answers on channel 241 with its 552 bytes, the key echoed
"$qzchan" --dir "$dir" --timeout 10000 talk 241 241 --hex \
  0000000100000001CAFEF00D000000000000000000000000000000000000000000000000 >"$dir/info.out" 2>&1 ||
  fail "no information server answer"
# qzchan counts the 8-byte host packet header in
grep -q "560 bytes" "$dir/info.out" || fail "the information answer is not 552 bytes"
grep -q "CA FE F0 0D" "$dir/info.out" || fail "the information answer lost the key"
"$qzmgr" --dir "$dir" --timeout 10000 toc >"$dir/toc.out" || fail "no table of contents"
grep -q "section 5:" "$dir/toc.out" || fail "section 5 not listed"
head -c 300000 /dev/urandom >"$dir/first.bin"
"$qzmgr" --dir "$dir" --timeout 60000 burn 5 "$dir/first.bin" firstimg >"$dir/burn1.out" 2>&1 ||
  fail "the burn failed"
grep -q "progress: erased" "$dir/burn1.out" || fail "no erase progress"
grep -q "progress: verifying" "$dir/burn1.out" || fail "no verify progress"
[ "$(idrec_name)" = firstimg ] || fail "the identity record does not read back"
[ "$(head -c $((0x400004)) "$dir/flash.bin" | tail -c 4)" = FTOC ] || fail "no table in the flash file"
cmp -n 300000 "$dir/first.bin" <(tail -c +$((0x800000 + 1)) "$dir/flash.bin") ||
  fail "the flash file does not hold the image"
"$qzmgr" --dir "$dir" --timeout 10000 read-image 5 "$dir/back.bin" 300000 >"$dir/read.out" ||
  fail "read-image failed"
cmp "$dir/first.bin" "$dir/back.bin" || fail "the image reads back different"

stop_board
start_board
[ "$(idrec_name)" = firstimg ] || fail "the record is gone after a restart"

# a burn cut short: the board is killed once the erase has begun
head -c 4000000 /dev/urandom >"$dir/second.bin"
"$qzmgr" --dir "$dir" --timeout 60000 burn 5 "$dir/second.bin" secondimg >"$dir/burn2.out" 2>&1 &
mgr=$!
for _ in $(seq 1 600); do
  grep -q "progress: erased" "$dir/burn2.out" && break
  sleep 0.02
done
kill -9 $(pgrep -P "$driver") 2>/dev/null
wait "$mgr" 2>/dev/null
grep -q "burn: done" "$dir/burn2.out" && fail "the burn ended before the board was killed"
stop_board
start_board
[ "$(idrec_name)" = firstimg ] || fail "the previous table of contents was not kept"
echo "PASS"
