"""xfer32 on a terminal of its own, for the cases that press keys.

The program runs in a new session with a pseudo-terminal as its standard input, output
and error, so that it sees a keyboard as a pilot's console gives it. What it shows is
gathered in `screen`.
"""
import os
import pty
import select
import subprocess
import sys
import time


class Terminal:
    def __init__(self, argv, env=None):
        self._master, slave = pty.openpty()
        self.run = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, env=env,
                                    start_new_session=True)
        os.close(slave)
        self.screen = b''

    def read_for(self, seconds, until=None):
        """Gathers the screen for up to `seconds`; true once `until` shows."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until is not None and until in self.screen:
                return True
            ready, _, _ = select.select([self._master], [], [], 0.1)
            if ready:
                try:
                    self.screen += os.read(self._master, 4096)
                except OSError:
                    return False
        return until is not None and until in self.screen

    def press(self, keys):
        os.write(self._master, keys)

    def end_after_esc(self, seconds=30):
        """Presses Esc and returns the exit code, or fails the case when the program
        does not end in time or asks for another key."""
        self.press(b'\x1b')
        try:
            rc = self.run.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            fail('still running after Esc')
        self.read_for(0.5)
        sys.stdout.write(self.screen.decode(errors='replace').replace('\r\n', '\n'))
        if b'Press any key' in self.screen:
            fail('asked for a key after the stop')
        return rc

    def close(self):
        if self.run.poll() is None:
            self.run.kill()


def fail(text):
    print(text)
    sys.exit(1)
