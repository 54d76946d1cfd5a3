#!/usr/bin/env python3
"""Start-up time of the utilities: each runs 20 times on a small sample, in
turn with /bin/true, and the table gives the median wall time of each and
the median of the paired ratios (utility / true).

    bench/startup.py [utility...]

Builds the utilities in the Release benchmark build first (as bench/run.sh
does). Environment: BUILD_DIR (default build-bench), QZ_BENCH_RUNS (runs of
each, default 20), BENCH_CPUS (taskset CPU list for the runs, e.g. 7),
QZ_BENCH_PREBUILT (set: time the programs already in BUILD_DIR as they are).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build-bench"))
RUNS = int(os.environ.get("QZ_BENCH_RUNS", "20"))
GSF = os.path.join(ROOT, "testdata/gsf/gsf3_09_test_file.gsf")  # 432 bytes, 3 pings
SEGY = os.path.join(ROOT, "testdata/segy/small.sgy")

# name -> arguments; {nav} is the first 2 KB of a navigation sample, {gsf}
# and {segy} small multibeam and seismic samples, {tmp} a scratch folder.
UTILITIES = {
    "valuebins": ["-I", "{gsf}", "-F121"],
    "typeident": ["-I", "{gsf}"],
    "velprofdump": ["-I", "{gsf}", "-F121"],
    "filelistwalk": ["-I", "{gsf}", "-F121"],
    "flagsextract": ["-I", "{gsf}", "-F121", "-O", "{tmp}/out.esf"],
    "seismicstats": ["-I", "{segy}"],
    "seismicdump": ["-I", "{segy}", "-Ott"],
    "epochconvert": ["-M", "1000000000"],
    "attenuationcalc": [],
    "valuebins-nav": ["-I", "{nav}", "-F172"],
    "valuebins-help": ["-H"],
}


def build(names):
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DQZ_SANITIZE=OFF", "-DQZ_BUILD_BENCH=ON", "-DQZ_BUILD_TESTS=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", BUILD] + sorted(set(names)), check=True, stdout=subprocess.DEVNULL)


def run_once(argv, devnull):
    start = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)])
    _, status = os.waitpid(pid, 0)
    elapsed = (time.perf_counter_ns() - start) / 1e6
    return elapsed, os.waitstatus_to_exitcode(status)


def main():
    wanted = sys.argv[1:] or list(UTILITIES)
    if not os.environ.get("QZ_BENCH_PREBUILT"):
        build(name.split("-")[0] for name in wanted)
    runner = []
    if os.environ.get("BENCH_CPUS"):
        runner = [shutil.which("taskset"), "-c", os.environ["BENCH_CPUS"]]
    true = shutil.which("true") or "/bin/true"
    with tempfile.TemporaryDirectory() as tmp:
        nav = os.path.join(tmp, "nav.r2rnav")
        with open(os.path.join(ROOT, "testdata/r2rnav/navmanager_tmp.r2rnav")) as f, open(nav, "w") as out:
            size = 0
            for line in f:
                if size + len(line) > 2048:
                    break
                out.write(line)
                size += len(line)
        paths = {"nav": nav, "gsf": GSF, "segy": SEGY, "tmp": tmp}
        devnull = os.open(os.devnull, os.O_WRONLY)
        print(f"{'utility':<16} {'median-ms':>10} {'true-ms':>8} {'ratio':>6}")
        status = 0
        for name in wanted:
            program = os.path.join(BUILD, "bin", name.split("-")[0])
            argv = runner + [program] + [a.format(**paths) for a in UTILITIES[name]]
            base = runner + [true]
            run_once(argv, devnull)  # warm-up: files and libraries into the page cache
            run_once(base, devnull)
            times, bases, ratios, codes = [], [], [], set()
            for _ in range(RUNS):
                t, code = run_once(argv, devnull)
                b, _ = run_once(base, devnull)
                times.append(t)
                bases.append(b)
                ratios.append(t / b)
                codes.add(code)
            note = "" if codes == {0} else f"  exit {sorted(codes)}"
            if note:
                status = 1
            print(f"{name:<16} {statistics.median(times):>10.2f} {statistics.median(bases):>8.2f} "
                  f"{statistics.median(ratios):>6.2f}{note}")
        os.close(devnull)
    return status


if __name__ == "__main__":
    sys.exit(main())
