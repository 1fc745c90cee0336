#!/usr/bin/env python3
"""xfer32 on a terminal, searching over a port that opens and never answers; Esc ends it.

    esc_while_searching.py XFER32

Holds when xfer32, after showing "Searching", ends with exit code 0 within a few seconds
of the key, without asking for another key.
"""
import os
import pty
import select
import subprocess
import sys
import time
import tty

xfer = sys.argv[1]
# The silent device: a pseudo-terminal whose other end nobody reads or writes.
dev_master, dev_slave = pty.openpty()
tty.setraw(dev_slave)
env = dict(os.environ)
for n in range(1, 9):
    env['VK40_COM%d' % n] = os.ttyname(dev_slave)
term_master, term_slave = pty.openpty()
run = subprocess.Popen([xfer], stdin=term_slave, stdout=term_slave, stderr=term_slave,
                       env=env, start_new_session=True)
os.close(term_slave)
screen = b''


def read_for(seconds, until=None):
    global screen
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if until is not None and until in screen:
            return True
        ready, _, _ = select.select([term_master], [], [], 0.1)
        if ready:
            try:
                screen += os.read(term_master, 4096)
            except OSError:
                return False
    return until is not None and until in screen


try:
    if not read_for(60, b'=== Link State: Searching ==='):
        print('no "Searching"')
        sys.exit(1)
    time.sleep(0.5)
    os.write(term_master, b'\x1b')
    try:
        rc = run.wait(timeout=30)
    except subprocess.TimeoutExpired:
        print('still running after Esc')
        sys.exit(1)
    read_for(0.5)
    sys.stdout.write(screen.decode(errors='replace'))
    if rc != 0:
        print('exit code %d' % rc)
        sys.exit(1)
    if b'Press any key' in screen:
        print('asked for a key after the stop')
        sys.exit(1)
finally:
    if run.poll() is None:
        run.kill()
