#!/usr/bin/env python3
"""The session of upload_and_download.sh with the Windows programs under Wine.

    wine_session.py WINEPREFIX WINE-RUN VK40SIM LINKPROBE PTCHK32

vk40sim serves COM13 and linkProbe uses COM12 of the Wine prefix; each is the slave of a
pseudo-terminal, and this script carries the bytes between the two masters, as a
null-modem cable would. The NMEA rate is 19200: a COM port does not show vk40sim the PC's
rate, so it cannot model a rate that does not match.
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

prefix, wine, sim, probe, ptchk = sys.argv[1:6]
PC_COM, SIM_COM = 12, 13


def run(args, cwd):
    done = subprocess.run([wine] + args, cwd=cwd, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=120)
    return done.returncode, done.stdout.decode(errors='replace')


def fail(what, *logs):
    print('FAIL: ' + what)
    for log in logs:
        sys.stdout.write(log)
    sys.exit(1)


work = tempfile.mkdtemp(prefix='linksim-wine.')
links = []
sim_run = None
try:
    rc, out = run([probe, 'prepare', '.', '300', '6000'], work)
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
        cwd=work, stdout=sim_log, stderr=subprocess.STDOUT)
    time.sleep(1)
    probe_run = subprocess.Popen([wine, probe, 'run', str(PC_COM - 1), '19200', '2'],
                                 cwd=os.path.join(work, 'pc'), stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 150
    while probe_run.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select(masters, [], [], 0.05)
        for fd in ready:
            try:
                data = os.read(fd, 4096)
            except OSError:
                continue
            os.write(masters[1] if fd == masters[0] else masters[0], data)
    if probe_run.poll() is None:
        probe_run.kill()
    probe_out = probe_run.communicate()[0].decode(errors='replace')
    sim_run.terminate()
    sim_run.wait(timeout=30)
    sim_log.close()
    sim_text = open(os.path.join(work, 'sim.log'), errors='replace').read()
    if probe_run.returncode != 0:
        fail('the link did not complete both transfers', probe_out, '--- vk40sim:\n', sim_text)
    rc, out = run([probe, 'check', '.'], work)
    if rc != 0:
        fail('what arrived differs from what was sent', out, probe_out)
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
