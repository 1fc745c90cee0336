#!/usr/bin/env python3
"""xfer32 on a terminal, receiving the instrument's database; Esc in the middle of it.

    esc_mid_download.py XFER32 PORT

Run in the folder the database goes to. Holds when xfer32, once the download has
started (a progress line shown, its temporary file there), ends on Esc within a few
seconds with exit code 3, without asking for another key. The screen goes to standard
output.
"""
import os
import sys

from terminal import Terminal, fail

xfer, port = sys.argv[1], sys.argv[2]
term = Terminal([xfer, '-p' + port])
try:
    if not term.read_for(90, b'Database Transfer %'):
        sys.stdout.write(term.screen.decode(errors='replace'))
        fail('the download did not start')
    if not any(name.endswith('.part') for name in os.listdir('.')):
        fail('no temporary file while receiving')
    rc = term.end_after_esc()
    if rc != 3:
        fail('exit code %d' % rc)
finally:
    term.close()
