#!/usr/bin/env python3
"""A printer line that misbehaves, or is only slow, on a pseudo-terminal, for timing danovik-cmd.

usage: hostile_line.py MODE
Hostile lines, without end:
  silent     never answers
  len255     answers every request with SOH, LEN 0xFF and a six-byte body, then nothing
  stray      sends one byte 0x00 every 90 ms, whatever comes in
  syn        sends SYN (0x16), a busy printer's sign of life, every 90 ms
  xoff       one XOFF (0x13) in place of the reply to the first request, and never an XON;
             every later request that arrives is answered
Slow lines, a correct reply in pieces, as a serial device server or a Bluetooth adapter brings it:
  pieces150  SOH, LEN and SEQ; 150 ms later nine bytes; 150 ms later the rest
  pieces250  the same, 250 ms apart
  pieces600  the same, 600 ms apart
  len1s      SOH, and the rest of the reply 1 s later
  sohonly    SOH after every request, and nothing more
  short2     every reply cut two bytes short
Prints the device path, then serves until killed.
"""
import os
import select
import sys
import time
import tty

HOSTILE = ("silent", "len255", "stray", "syn", "xoff")
SLOW = ("pieces150", "pieces250", "pieces600", "len1s", "sohonly", "short2")

mode = sys.argv[1] if len(sys.argv) > 1 else ""
if mode not in HOSTILE + SLOW:
    sys.exit(__doc__)


def reply_frame(seq, cmd, data=b"13-12-26 10:00:00"):
    """A good reply: SOH LEN SEQ CMD DATA 04 six status bytes 05 BCC ETX."""
    body = bytes([len(data) + 0x2B, seq, cmd]) + data + b"\x04" + b"\x80" * 6 + b"\x05"
    total = sum(body)
    bcc = bytes(0x30 + ((total >> shift) & 0xF) for shift in (12, 8, 4, 0))
    return b"\x01" + body + bcc + b"\x03"


def requests(data):
    """SEQ and CMD of every whole request frame in what came in."""
    found = []
    start = data.find(b"\x01")
    while start >= 0 and start + 3 < len(data):
        found.append((data[start + 2], data[start + 3]))
        start = data.find(b"\x01", start + 4)
    return found


def send_in_pieces(pieces):
    for delay, piece in pieces:
        time.sleep(delay)
        os.write(master, piece)


def answer_slowly(seq, cmd):
    reply = reply_frame(seq, cmd)
    if mode.startswith("pieces"):
        gap = int(mode[len("pieces"):]) / 1000
        send_in_pieces([(0, reply[:3]), (gap, reply[3:12]), (gap, reply[12:])])
    elif mode == "len1s":
        send_in_pieces([(0, reply[:1]), (1.0, reply[1:])])
    elif mode == "sohonly":
        os.write(master, reply[:1])
    elif mode == "short2":
        os.write(master, reply[:-2])


master, slave = os.openpty()
tty.setraw(master)
tty.setraw(slave)
print(os.ttyname(slave), flush=True)

pace = 0.090
xoff_sent = False
next_byte = time.monotonic() + pace
while True:
    timeout = max(0.0, next_byte - time.monotonic()) if mode in ("stray", "syn") else None
    readable, _, _ = select.select([master], [], [], timeout)
    if readable:
        data = os.read(master, 512)
        # A request ends with ETX; answer each one.
        if mode == "len255":
            for _ in range(data.count(b"\x03")):
                os.write(master, b"\x01\xff\x20\x3eabcdef")
        elif mode == "xoff":
            for seq, cmd in requests(data):
                if xoff_sent:
                    os.write(master, reply_frame(seq, cmd))
                else:
                    os.write(master, b"\x13")
                    xoff_sent = True
        elif mode in SLOW:
            for seq, cmd in requests(data):
                answer_slowly(seq, cmd)
    if mode in ("stray", "syn") and time.monotonic() >= next_byte:
        os.write(master, b"\x00" if mode == "stray" else b"\x16")
        next_byte += pace
