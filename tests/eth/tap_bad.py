#!/usr/bin/env python3
"""Bad frames to a board's port through a TAP device (run in its namespace).

tap_bad.py DEV BOARD_MAC KIND [COUNT]
KIND: runt (30 octets; the port's padding turned off first by the test), giant (1600 octets),
wrongmac (to another unicast address), unknowntype (EtherType 0x88B7), flood (COUNT frames of
the test type as fast as a raw socket writes them).
"""
import socket
import sys

from scapy.all import Ether, Raw, conf, sendp

conf.verb = 0


def main():
    dev, board, kind = sys.argv[1], sys.argv[2], sys.argv[3]
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    if kind == "flood":
        s = socket.socket(socket.AF_PACKET, socket.SOCK_RAW)
        s.bind((dev, 0))
        frame = bytes(Ether(dst=board, type=0x88B5) / Raw(b"D\0" + b"\xff" * 44))
        for _ in range(count):
            try:
                s.send(frame)
            except OSError:
                pass
        return
    if kind == "runt":
        frames = [Ether(dst=board, type=0x88B5) / Raw(b"D" * 16)]
    elif kind == "giant":
        frames = [Ether(dst=board, type=0x88B5) / Raw(b"D" * 1586)]
    elif kind == "wrongmac":
        frames = [Ether(dst="02:51:5a:99:99:99", type=0x88B5) / Raw(b"D" * 46)]
    elif kind == "unknowntype":
        frames = [Ether(dst=board, type=0x88B7) / Raw(b"D" * 46)]
    else:
        sys.exit("unknown kind " + kind)
    sendp(frames * count, iface=dev, inter=0.01)


if __name__ == "__main__":
    main()
