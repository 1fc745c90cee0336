#!/usr/bin/env python3
"""openairconv on a whole OpenAir file against cat of the same file, side by side.

    bench/openairconv/vs_cat.py [--build DIR] [--rounds N] [FILE [HOME [CLIP]]]

Each round runs `cat FILE` and then `openairconv FILE HOME -C CLIP -O out.txt`, both
with standard output (for openairconv: the trace and the airspaces as read) going to
/dev/null, in a scratch folder whose out.txt is removed before each run, so that every
conversion writes a new file as a first conversion does. Shown are the median and best
elapsed and CPU (user + system) times of each, and openairconv's times as a multiple of
cat's. The default FILE is the whole-USA file of the project's real-world test data
(../shared/data/realworld/airspace/us_allusa_2015.txt beside the repository; it is not
part of the project), HOME a point in Kansas and CLIP 150 km, at which its map data fits.
The exit code is 0 when openairconv's median elapsed time is at most twice cat's, else 1.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEFAULT_FILE = os.path.join(ROOT, "..", "shared", "data", "realworld", "airspace",
                            "us_allusa_2015.txt")


def timed(cmd, cwd):
    """Runs cmd with output to /dev/null; returns (elapsed s, CPU s, exit code)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        rc = subprocess.call(cmd, cwd=cwd, stdout=null, stderr=null)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return elapsed, cpu, rc


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "native"))
    ap.add_argument("--rounds", type=int, default=40)
    ap.add_argument("file", nargs="?", default=DEFAULT_FILE)
    ap.add_argument("home", nargs="?", default="39:00.000 N 095:00.000 W")
    ap.add_argument("clip", nargs="?", default="150")
    a = ap.parse_args()
    prog = os.path.join(os.path.abspath(a.build), "bin", "openairconv")
    if not os.access(prog, os.X_OK):
        sys.exit(f"no {prog}: build it first (cmake --build {a.build} --target openairconv)")
    if not os.path.isfile(a.file):
        sys.exit(f"no {a.file}: give the OpenAir file to convert")
    cat = shutil.which("cat")
    work = tempfile.mkdtemp(prefix="openairconv-vs-cat.")
    try:
        conv = [prog, os.path.abspath(a.file), a.home, "-C", a.clip, "-O", "out.txt"]
        out = os.path.join(work, "out.txt")
        runs = {"cat": [], "openairconv": []}
        codes = set()
        for _ in range(a.rounds):
            runs["cat"].append(timed([cat, a.file], work))
            if os.path.exists(out):
                os.remove(out)
            r = timed(conv, work)
            codes.add(r[2])
            runs["openairconv"].append(r)
        size = os.path.getsize(a.file)
        print(f"{os.path.basename(a.file)}: {size} bytes, {a.rounds} rounds, "
              f"openairconv exit code(s) {sorted(codes)}")
        print(f"{'':12} {'elapsed ms':>22} {'CPU ms':>22}")
        print(f"{'':12} {'median':>10} {'best':>11} {'median':>10} {'best':>11}")
        stats = {}
        for name, rs in runs.items():
            el = [r[0] * 1000 for r in rs]
            cpu = [r[1] * 1000 for r in rs]
            stats[name] = (statistics.median(el), min(el), statistics.median(cpu), min(cpu))
            print(f"{name:12} {stats[name][0]:10.2f} {stats[name][1]:11.2f} "
                  f"{stats[name][2]:10.2f} {stats[name][3]:11.2f}")
        ratio = [o / c if c else float("inf")
                 for o, c in zip(stats["openairconv"], stats["cat"])]
        print(f"{'times cat':12} {ratio[0]:10.2f} {ratio[1]:11.2f} {ratio[2]:10.2f} "
              f"{ratio[3]:11.2f}")
        return 0 if ratio[0] <= 2 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
