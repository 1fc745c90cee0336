#!/usr/bin/env python3
"""xfer32 on a terminal, searching over a port that opens and never answers; Esc ends it.

    esc_while_searching.py XFER32

Holds when xfer32, after showing "Searching", ends with exit code 0 within a few seconds
of the key, without asking for another key.
"""
import os
import pty
import sys
import time
import tty

from terminal import Terminal, fail

xfer = sys.argv[1]
# The silent device: a pseudo-terminal whose other end nobody reads or writes.
dev_master, dev_slave = pty.openpty()
tty.setraw(dev_slave)
env = dict(os.environ)
for n in range(1, 9):
    env['VK40_COM%d' % n] = os.ttyname(dev_slave)
term = Terminal([xfer], env)
try:
    if not term.read_for(60, b'=== Link State: Searching ==='):
        fail('no "Searching"')
    time.sleep(0.5)
    rc = term.end_after_esc()
    if rc != 0:
        fail('exit code %d' % rc)
finally:
    term.close()
