#!/usr/bin/env python3
"""xfer32 on a terminal, receiving the instrument's database; Esc in the middle of it.

    esc_mid_download.py XFER32 PORT

Run in the folder the database goes to. Holds when xfer32, once the download has
started (a progress line shown, its temporary file there), ends on Esc within a few
seconds with exit code 3, without asking for another key. The screen goes to standard
output.
"""
import os
import pty
import select
import subprocess
import sys
import time

xfer, port = sys.argv[1], sys.argv[2]
term_master, term_slave = pty.openpty()
run = subprocess.Popen([xfer, '-p' + port], stdin=term_slave, stdout=term_slave,
                       stderr=term_slave, start_new_session=True)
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
    if not read_for(90, b'Database Transfer %'):
        sys.stdout.write(screen.decode(errors='replace'))
        print('the download did not start')
        sys.exit(1)
    if not any(name.endswith('.part') for name in os.listdir('.')):
        print('no temporary file while receiving')
        sys.exit(1)
    os.write(term_master, b'\x1b')
    try:
        rc = run.wait(timeout=30)
    except subprocess.TimeoutExpired:
        print('still running after Esc')
        sys.exit(1)
    read_for(0.5)
    sys.stdout.write(screen.decode(errors='replace').replace('\r\n', '\n'))
    if rc != 3:
        print('exit code %d' % rc)
        sys.exit(1)
    if b'Press any key' in screen:
        print('asked for a key after the stop')
        sys.exit(1)
finally:
    if run.poll() is None:
        run.kill()
