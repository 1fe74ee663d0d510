"""Each start timed from its page's request: the time from the first page
file the web view asks the program for (index.html) to the program's
first-render line. The part of a start before that request (the window, the
web and network processes) is the same for every program that sets up its
web view as the app does, so this is the part a page and its stylesheet add.

  python3 bench/from_request.py RUNS NAME=PROGRAM[,ARG...][@MEMOS] ...

A program given --print-startup-timing is waited for at the app's line
("wendle: first board render"), any other at the floor's; @MEMOS starts it
with that many memos (app_bench.py's realistic ones). The programs start
interleaved, the order reversed every other round, each in a fresh home
under one private Xvfb, with bench/request_shim.c preloaded (compiled into
a temporary folder). Prints, per program, the median and range of request ->
first render, and the median of exec -> request. Figures to read, not
pass/fail checks."""

import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from app_bench import Xvfb, realistic_memos, rendered_start  # noqa: E402


def parse(spec):
    name, command = spec.split("=", 1)
    memos = None
    if "@" in command:
        command, count = command.rsplit("@", 1)
        memos = realistic_memos(int(count))
    argv = command.split(",")
    marker = "wendle: first board render" if "--print-startup-timing" in argv else "floor: first render"
    return name, argv, marker, memos


def one_start(xvfb, argv, marker, memos, shim):
    request = []

    def note_request(line, started):
        if line.startswith("request-shim ") and not request:
            request.append(float(line.split()[1]) - started * 1e3)

    with rendered_start(xvfb, argv, marker, memos, "from-request-", note_request, LD_PRELOAD=shim) as (_, rendered):
        first = rendered * 1e3
    return (request[0] if request else None), first


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    programs = [parse(spec) for spec in sys.argv[2:]]
    with tempfile.TemporaryDirectory() as folder:
        shim = os.path.join(folder, "request_shim.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim, os.path.join(HERE, "request_shim.c"), "-ldl"],
                       check=True)
        xvfb = Xvfb()
        results = {name: [] for name, *_ in programs}
        try:
            for run in range(runs):
                for name, argv, marker, memos in (programs if run % 2 == 0 else programs[::-1]):
                    results[name].append(one_start(xvfb, argv, marker, memos, shim))
        finally:
            xvfb.stop()
    print(f"load average at the end: {open('/proc/loadavg').read().split()[0]}")
    for name, starts in results.items():
        spans = [first - request for request, first in starts if request is not None and first is not None]
        requests = [request for request, _ in starts if request is not None]
        if not spans:
            print(f"{name:10s} no complete start")
            continue
        print(f"{name:10s} request -> first render {statistics.median(spans):6.1f} ms "
              f"({min(spans):.1f} to {max(spans):.1f}), exec -> request {statistics.median(requests):5.0f} ms, "
              f"{len(spans)} starts")


if __name__ == "__main__":
    main()
