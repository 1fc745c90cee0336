"""Two programs of a Windows build under Wine, joined by a null-modem cable.

The PC's program gets COM12 and vk40sim COM13 of the build's Wine prefix; each port is the
slave of a pseudo-terminal, and the relay here carries the bytes between the two masters.
Both ports are lent for the time of one session, so sessions in one prefix run one at a
time (the tests hold a CTest resource lock for that).
"""
import os
import pty
import select
import subprocess
import sys
import time
import tty

PC_COM, SIM_COM = 12, 13


def run(wine, args, cwd):
    """Runs a program to its end; returns its exit code and what it printed."""
    done = subprocess.run([wine] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout.decode(errors='replace')


def fail(what, *logs):
    print('FAIL: ' + what)
    for log in logs:
        sys.stdout.write(log)
    sys.exit(1)


def session(prefix, wine, work, sim_args, pc_args, pc_cwd, seconds=150):
    """Starts vk40sim (sim_args, on COM13, its output to work/sim.log), then the PC's
    program (pc_args, in pc_cwd), and relays between them until the PC's program ends or
    the time is up (then it is killed). Returns the PC program's exit code, its output
    and vk40sim's."""
    links = []
    sim_run = None
    try:
        masters = []
        for com in (PC_COM, SIM_COM):
            master, slave = pty.openpty()
            tty.setraw(slave)
            link = os.path.join(prefix, 'dosdevices', 'com%d' % com)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.ttyname(slave), link)
            links.append(link)
            masters.append(master)
        sim_log_name = os.path.join(work, 'sim.log')
        with open(sim_log_name, 'wb') as sim_log:
            sim_run = subprocess.Popen([wine] + sim_args, cwd=work, stdout=sim_log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            time.sleep(1)
            pc_run = subprocess.Popen([wine] + pc_args, cwd=pc_cwd, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            deadline = time.monotonic() + seconds
            while pc_run.poll() is None and time.monotonic() < deadline:
                ready, _, _ = select.select(masters, [], [], 0.05)
                for fd in ready:
                    try:
                        data = os.read(fd, 4096)
                    except OSError:
                        continue
                    os.write(masters[1] if fd == masters[0] else masters[0], data)
            if pc_run.poll() is None:
                pc_run.kill()
            pc_out = pc_run.communicate()[0].decode(errors='replace')
            sim_run.terminate()
            sim_run.wait(timeout=30)
        with open(sim_log_name, errors='replace') as f:
            sim_text = f.read()
        return pc_run.returncode, pc_out, sim_text
    finally:
        if sim_run is not None and sim_run.poll() is None:
            sim_run.kill()
        for link in links:
            os.remove(link)
