#!/usr/bin/env python3
"""A printer line that misbehaves without end, on a pseudo-terminal, for timing danovik-cmd.

usage: hostile_line.py silent|len255|stray|syn
  silent  never answers
  len255  answers every request with SOH, LEN 0xFF and a six-byte body, then nothing
  stray   sends one byte 0x00 every 90 ms, whatever comes in
  syn     sends SYN (0x16), a busy printer's sign of life, every 90 ms
Prints the device path, then serves until killed.
"""
import os
import select
import sys
import time
import tty

mode = sys.argv[1] if len(sys.argv) > 1 else ""
if mode not in ("silent", "len255", "stray", "syn"):
    sys.exit(__doc__)

master, slave = os.openpty()
tty.setraw(master)
tty.setraw(slave)
print(os.ttyname(slave), flush=True)

pace = 0.090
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
    if mode in ("stray", "syn") and time.monotonic() >= next_byte:
        os.write(master, b"\x00" if mode == "stray" else b"\x16")
        next_byte += pace
