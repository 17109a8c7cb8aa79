#!/usr/bin/env python3
"""IPv4 frames carrying SCTP to a board's port through a TAP device (run in its namespace).

tap_sctp.py DEV BOARD_MAC
Sends an INIT chunk, then DATA chunks with TSNs 1 to 10, one frame each, to BOARD_MAC.
"""
import sys
import time

from scapy.all import IP, SCTP, Ether, SCTPChunkData, SCTPChunkInit, conf, sendp

conf.verb = 0


def main():
    dev, board = sys.argv[1], sys.argv[2]
    base = Ether(dst=board) / IP(src="10.77.0.1", dst="10.77.0.2") / SCTP(sport=2905, dport=2905)
    frames = [base / SCTPChunkInit(init_tag=1, a_rwnd=65535, n_out_streams=1, n_in_streams=1,
                                   init_tsn=1)]
    frames += [base / SCTPChunkData(tsn=t, stream_id=0, stream_seq=t, proto_id=3,
                                    data=b"x" * 20)
               for t in range(1, 11)]
    sendp(frames, iface=dev, inter=0.01)
    time.sleep(0.3)


if __name__ == "__main__":
    main()
