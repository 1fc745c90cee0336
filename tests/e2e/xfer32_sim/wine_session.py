#!/usr/bin/env python3
"""The search scenario of session.sh with the Windows programs under Wine.

    wine_session.py WINEPREFIX WINE-RUN VK40SIM XFER32 LINKPROBE PTCHK32

vk40sim serves COM13 and xfer32 is given COM12 of the Wine prefix (-pCOM12), joined as by
a null-modem cable (tests/support/wine_null_modem.py). The instrument asks for the PC's
file, sends its database back and stops the link; xfer32 must end with exit code 0 after
both transfers, and what arrived on either side must be what was sent.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..',
                                'support'))
from wine_null_modem import PC_COM, SIM_COM, fail, run, session  # noqa: E402

prefix, wine, sim, xfer, probe, ptchk = sys.argv[1:7]

work = tempfile.mkdtemp(prefix='xfer32-wine.')
try:
    rc, out = run(wine, [probe, 'prepare', '.', '60', '1500'], work)
    if rc != 0:
        fail('cannot make the databases', out)
    sim_args = [sim, '--com', str(SIM_COM), '--link', '--seconds', '150', '--software-rate',
                '19200', '--request', '0', '--send-ndb', 'INST.NDB', '--save-image',
                'got.img', '--save-ndb', 'got.ndb', '--stop-link', '--trace']
    xfer_rc, xfer_out, sim_text = session(prefix, wine, work, sim_args,
                                          [xfer, '-pCOM%d' % PC_COM], os.path.join(work, 'pc'))
    logs = (xfer_out, '--- vk40sim:\n', sim_text)
    if xfer_rc != 0:
        fail('xfer32 ended with %s' % xfer_rc, *logs)
    if xfer_out.count('Database Transfer completed: code=2, text=(none)') != 2:
        fail('not two transfers completed', *logs)
    if 'Saved the database as .\\Update01.NDB (250 points; its 2,000 map bytes stay on the VK40)' \
            not in xfer_out:
        fail('the saved file was not named with its folder', *logs)
    if 'VK40 PClink is active on COM%d.' % PC_COM not in xfer_out:
        fail('the link did not come up on COM%d' % PC_COM, *logs)
    rc, out = run(wine, [probe, 'check', '.'], work)
    if rc != 0:
        fail('what arrived differs from what was sent', out, *logs)
    rc, out = run(wine, [ptchk, 'pc\\Update01.NDB'], work)
    if rc != 0:
        fail('ptchk32 gave %d for Update01.NDB' % rc, out)
    print('PASS')
finally:
    shutil.rmtree(work, ignore_errors=True)
