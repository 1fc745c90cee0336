#!/usr/bin/env python3
"""The session of upload_and_download.sh with the Windows programs under Wine.

    wine_session.py WINEPREFIX WINE-RUN VK40SIM LINKPROBE PTCHK32

vk40sim serves COM13 and linkProbe uses COM12 of the Wine prefix, joined as by a null-modem
cable (tests/support/wine_null_modem.py). The NMEA rate is 19200: a COM port does not show
vk40sim the PC's rate, so it cannot model a rate that does not match.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'support'))
from wine_null_modem import PC_COM, SIM_COM, fail, run, session  # noqa: E402

prefix, wine, sim, probe, ptchk = sys.argv[1:6]

work = tempfile.mkdtemp(prefix='linksim-wine.')
try:
    rc, out = run(wine, [probe, 'prepare', '.', '300', '6000'], work)
    if rc != 0:
        fail('cannot make the databases', out)
    sim_args = [sim, '--com', str(SIM_COM), '--link', '--seconds', '150', '--software-rate',
                '19200', '--request', '0', '--send-ndb', 'INST.NDB', '--save-image',
                'got.img', '--save-ndb', 'got.ndb', '--stop-link', '--trace']
    pc_args = [probe, 'run', str(PC_COM - 1), '19200', '2']
    probe_rc, probe_out, sim_text = session(prefix, wine, work, sim_args, pc_args,
                                            os.path.join(work, 'pc'))
    if probe_rc != 0:
        fail('the link did not complete both transfers', probe_out, '--- vk40sim:\n', sim_text)
    rc, out = run(wine, [probe, 'check', '.'], work)
    if rc != 0:
        fail('what arrived differs from what was sent', out, probe_out)
    rc, out = run(wine, [ptchk, 'pc\\Update01.NDB'], work)
    if rc != 0:
        fail('ptchk32 gave %d for Update01.NDB' % rc, out)
    print('PASS')
finally:
    shutil.rmtree(work, ignore_errors=True)
