"""Where a start's first board goes, millisecond by millisecond, for builds
made with bench/first-board-trace.patch applied (the app and the floors).

  git apply bench/first-board-trace.patch && scripts/build.sh
  cp build/wendle /tmp/traced/wendle    # and the floors; then revert the patch
  python3 bench/first_board_trace.py RUNS MEMOS PROGRAM...

The patched program prints "TRACE <wall-clock ms> ..." at its start, at every
request of a page file, at load_memos' arrival, its reply and the dispatch's
return; the patched page marks its steps with performance.now() and sends
them, with its navigation and paint entries, in the first-render report.
Each start's events are printed as milliseconds after the page's request,
then the medians of launch -> page request and page request -> report,
start-up modes apart (a start under 600 ms counts as fast). The programs
start interleaved, as in app_compare.py."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_bench import Xvfb, fresh_home, realistic_memos, stop_tree  # noqa: E402

MARKERS = ("wendle: first board render", "floor: first render")


def one_start(xvfb, program, memos):
    home, env = fresh_home(xvfb, memos, "wendle-trace-")
    launched = time.time() * 1000
    proc = subprocess.Popen([program, "--print-startup-timing"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
    events = []
    try:
        for line in proc.stderr:
            if line.startswith("TRACE "):
                _, stamp, what = line.rstrip("\n").split(" ", 2)
                events.append((float(stamp), what))
            if any(marker in line for marker in MARKERS):
                break
    finally:
        stop_tree(proc)
        proc.stderr.close()
        shutil.rmtree(home, ignore_errors=True)
    rows = [("launch", launched)]
    for stamp, what in events:
        if not what.startswith("report "):
            name = "req " + what.rsplit("/", 1)[-1] if what.startswith("req ") else what
            rows.append(("program " + name, stamp))
            continue
        report = json.loads(what[len("report "):])
        origin = report["o"]
        rows += [("page " + name, origin + t) for name, t in report["t"]]
        for kind, name, start, _req, _resp, end, interactive, loaded, _dur in report["n"]:
            if kind == "navigation":
                rows += [("navigation responseEnd", origin + end), ("domInteractive", origin + interactive),
                         ("DOMContentLoaded", origin + loaded)]
            elif kind == "paint":
                rows.append((name, origin + start))
        rows.append(("report at the program", stamp))
    return sorted(rows, key=lambda row: row[1])


def main():
    runs, count, programs = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3:]
    memos = realistic_memos(count) if count else None
    starts = {program: [] for program in programs}
    xvfb = Xvfb()
    try:
        for run in range(runs):
            for program in programs if run % 2 == 0 else programs[::-1]:
                starts[program].append(one_start(xvfb, program, memos))
    finally:
        xvfb.stop()
    for program, rows_of_starts in starts.items():
        print(f"== {program}")
        spans = {True: [], False: []}
        for rows in rows_of_starts:
            request = next(t for name, t in rows if name.startswith("program req") and "index.html" in name)
            print("  " + "  ".join(f"{name}={t - request:.1f}" for name, t in rows))
            at = dict(rows)
            total = at["report at the program"] - at["launch"]
            spans[total < 600].append((request - at["launch"], at["report at the program"] - request))
        for fast, pairs in spans.items():
            if pairs:
                print(f"  {'fast' if fast else 'slow'} starts {len(pairs)}: launch -> request "
                      f"{statistics.median(p[0] for p in pairs):.1f} ms, request -> report "
                      f"{statistics.median(p[1] for p in pairs):.1f} ms")


if __name__ == "__main__":
    main()
