#!/usr/bin/env python3
"""Plays the far end of a serial line for serial_wine_probe.exe under Wine.

    serial_wine_pty.py WINEPREFIX PORTINDEX WINE-RUN PROBE

A pseudo-terminal's slave becomes COM<PORTINDEX+1> of the Wine prefix (a link in its
dosdevices folder) for the time of the run.
"""
import os
import pty
import select
import subprocess
import sys
import time
import tty

prefix, port, wine, probe = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]


def read_exactly(fd, count, timeout):
    data = b''
    deadline = time.monotonic() + timeout
    while len(data) < count and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            data += os.read(fd, count - len(data))
    return data


master, slave = pty.openpty()
tty.setraw(slave)
link = os.path.join(prefix, 'dosdevices', 'com%d' % (port + 1))
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(slave), link)
failed = False
try:
    run = subprocess.Popen([wine, probe, str(port)], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
    values = bytes(range(256))
    got = read_exactly(master, 256, 60)
    if got != values:
        print('far end: expected the 256 byte values, got %r' % got)
        failed = True
    os.write(master, values[::-1] + b'junk')
    got = read_exactly(master, 4, 30)
    if got != b'done':
        print('far end: expected done, got %r' % got)
        failed = True
    try:
        output = run.communicate(timeout=60)[0]
    except subprocess.TimeoutExpired:
        run.kill()
        output = run.communicate()[0]
        print('far end: the probe did not end')
        failed = True
    sys.stdout.write(output.decode(errors='replace'))
    if run.returncode != 0:
        failed = True
finally:
    os.remove(link)
sys.exit(1 if failed else 0)
