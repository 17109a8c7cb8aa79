#!/usr/bin/env python3
"""Frames to the Ethernet test module through a TAP device, run inside the device's namespace.

tap_echo.py DEV BOARD_MAC COUNT [FIRST_SEQ]
Sends COUNT 'P' frames (EtherType 0x88B5, the module's layout) to BOARD_MAC and prints the
sequence numbers of the 'E' frames that come back, in the order they came, as
"echoed N: S S S ...". Frames that are not byte-exact echoes print as "bad S".
"""
import sys
import time

from scapy.all import AsyncSniffer, Ether, Raw, conf, sendp  # noqa: E402

conf.verb = 0


def frame_len(seq):
    return 60 + (seq * 97) % 1455


def payload(kind, seq):
    n = frame_len(seq)
    body = bytearray(n - 14)
    body[0] = ord(kind)
    body[2:6] = seq.to_bytes(4, "big")
    for i in range(20, n):
        body[i - 14] = (seq + i) & 0xFF
    return bytes(body)


def main():
    dev, board, count = sys.argv[1], sys.argv[2].lower(), int(sys.argv[3])
    first = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    sniffer = AsyncSniffer(iface=dev, store=True,
                           lfilter=lambda p: p.haslayer(Ether) and p[Ether].type == 0x88B5
                           and p[Ether].src.lower() == board)
    sniffer.start()
    time.sleep(0.5)
    frames = [Ether(dst=board, type=0x88B5) / Raw(payload("P", s))
              for s in range(first, first + count)]
    sendp(frames, iface=dev, inter=0.01)
    time.sleep(1.5)
    got = sniffer.stop()
    seqs, bad = [], []
    for p in got:
        data = bytes(p[Ether].payload)
        if len(data) < 6 or data[0] != ord("E"):
            continue
        seq = int.from_bytes(data[2:6], "big")
        if data != payload("E", seq):
            bad.append(seq)
        seqs.append(seq)
    print("echoed %d: %s" % (len(seqs), " ".join(str(s) for s in seqs)))
    for s in bad:
        print("bad %d" % s)


if __name__ == "__main__":
    main()
