#!/usr/bin/env python3
"""The search scenario of session.sh with the Windows programs under Wine.

    wine_session.py WINEPREFIX WINE-RUN VK40SIM XFER32 LINKPROBE PTCHK32

vk40sim serves COM13 and xfer32 is given COM12 of the Wine prefix (-pCOM12); each is the
slave of a pseudo-terminal, and this script carries the bytes between the two masters,
as a null-modem cable would. The instrument asks for the PC's file, sends its database
back and stops the link; xfer32 must end with exit code 0 after both transfers, and
what arrived on either side must be what was sent.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

prefix, wine, sim, xfer, probe, ptchk = sys.argv[1:7]
PC_COM, SIM_COM = 12, 13


def run(args, cwd):
    done = subprocess.run([wine] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout.decode(errors='replace')


def fail(what, *logs):
    print('FAIL: ' + what)
    for log in logs:
        sys.stdout.write(log)
    sys.exit(1)


work = tempfile.mkdtemp(prefix='xfer32-wine.')
links = []
sim_run = None
try:
    rc, out = run([probe, 'prepare', '.', '60', '1500'], work)
    if rc != 0:
        fail('cannot make the databases', out)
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

    sim_log = open(os.path.join(work, 'sim.log'), 'wb')
    sim_run = subprocess.Popen(
        [wine, sim, '--com', str(SIM_COM), '--link', '--seconds', '150', '--software-rate',
         '19200', '--request', '0', '--send-ndb', 'INST.NDB', '--save-image', 'got.img',
         '--save-ndb', 'got.ndb', '--stop-link', '--trace'],
        cwd=work, stdout=sim_log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    time.sleep(1)
    xfer_run = subprocess.Popen([wine, xfer, '-pCOM%d' % PC_COM],
                                cwd=os.path.join(work, 'pc'), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + 150
    while xfer_run.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select(masters, [], [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            os.write(masters[1] if fd == masters[0] else masters[0], data)
    if xfer_run.poll() is None:
        xfer_run.kill()
    xfer_out = xfer_run.communicate()[0].decode(errors='replace')
    sim_run.terminate()
    sim_run.wait(timeout=30)
    sim_log.close()
    sim_text = open(os.path.join(work, 'sim.log'), errors='replace').read()
    logs = (xfer_out, '--- vk40sim:\n', sim_text)
    if xfer_run.returncode != 0:
        fail('xfer32 ended with %s' % xfer_run.returncode, *logs)
    if xfer_out.count('Database Transfer completed: code=2, text=(none)') != 2:
        fail('not two transfers completed', *logs)
    if 'VK40 PClink is active on COM12.' not in xfer_out:
        fail('the link did not come up on COM12', *logs)
    rc, out = run([probe, 'check', '.'], work)
    if rc != 0:
        fail('what arrived differs from what was sent', out, *logs)
    rc, out = run([ptchk, 'pc\\Update01.NDB'], work)
    if rc != 0:
        fail('ptchk32 gave %d for Update01.NDB' % rc, out)
    print('PASS')
finally:
    if sim_run is not None and sim_run.poll() is None:
        sim_run.kill()
    for link in links:
        os.remove(link)
    shutil.rmtree(work, ignore_errors=True)
