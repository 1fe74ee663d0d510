"""Where the web process's memory is, by mapping: one start of the app (or of
several builds, side by side) at a memo count, read at moments after the
first board.

  python3 bench/web_memory.py [--app build/wendle ...] [--count N]
                              [--at "2"] [--env NAME=VALUE ...] [--runs N]
                              [--top N] [--stderr FILE]

For each build, the web process's /proc/PID/smaps summed per mapping: a
library by its file, anonymous memory by its permissions (the script
engine's JIT code is the executable part), the heap apart. Pss and anonymous
Pss in MiB, medians over --runs starts; --at reads the same start at several
seconds after its first board ("2 10" shows what a later collection gives
back). --env sets variables of the app's environment, which the web process
inherits (the script engine reads its JSC_ switches there), only to measure.
--stderr keeps the last start's standard error (the engine's GC log, say)."""

import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_bench import Xvfb, descendants, fresh_home, realistic_memos, stop_tree  # noqa: E402

import shutil  # noqa: E402
import subprocess  # noqa: E402
import threading  # noqa: E402


def web_process(pid):
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                if f.read().startswith("WebKitWebProc"):
                    return p
        except OSError:
            pass
    return None


def smaps_by_mapping(pid):
    """{mapping name: (pss KiB, anonymous pss KiB)}"""
    groups = {}
    name = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(maxsplit=1)[0]
            if "-" in first and not first.endswith(":"):
                parts = line.split()
                perms = parts[1]
                path = parts[5] if len(parts) > 5 else ""
                if path == "":
                    name = f"[anon {perms}]"
                elif path.startswith("/"):
                    name = os.path.basename(path)
                else:
                    name = path
                groups.setdefault(name, [0, 0])
            elif first == "Pss:":
                groups[name][0] += int(line.split()[1])
            elif first == "Anonymous:":
                groups[name][1] += int(line.split()[1])
    return groups


def one_start(xvfb, app, memos, moments, extra_env, stderr_path):
    home, env = fresh_home(xvfb, memos, "wendle-web-memory-", **extra_env)
    try:
        err = open(stderr_path or os.devnull, "w")
        reader = None
        proc = subprocess.Popen(app.split() + ["--print-startup-timing"], env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, bufsize=1)
        try:
            deadline = time.monotonic() + 120
            while True:
                line = proc.stderr.readline()
                if not line or time.monotonic() > deadline:
                    raise RuntimeError(f"{app} did not render")
                err.write(line)
                if "wendle: first board render" in line:
                    break
            rendered = time.monotonic()
            # The rest of standard error, each line with its time after the
            # first board (the engine's GC log says when it collected).
            def copy():
                for line in proc.stderr:
                    err.write(f"{time.monotonic() - rendered:8.3f} {line}")
            reader = threading.Thread(target=copy, daemon=True)
            reader.start()
            readings = []
            for at in moments:
                time.sleep(max(0.0, rendered + at - time.monotonic()))
                readings.append(smaps_by_mapping(web_process(proc.pid)))
            return readings
        finally:
            stop_tree(proc)
            if reader is not None:
                reader.join(5)
            err.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", action="append")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--at", default="2")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--stderr")
    args = parser.parse_args()
    apps = args.app or ["build/wendle"]
    moments = [float(a) for a in args.at.split()]
    extra_env = dict(item.split("=", 1) for item in args.env)
    memos = realistic_memos(args.count) if args.count else None

    xvfb = Xvfb()
    samples = {(app, at): [] for app in apps for at in moments}
    try:
        for run in range(args.runs):
            for app in (apps if run % 2 == 0 else list(reversed(apps))):
                for at, reading in zip(moments, one_start(xvfb, app, memos, moments, extra_env, args.stderr)):
                    samples[(app, at)].append(reading)
    finally:
        xvfb.stop()

    med = statistics.median
    columns = list(samples)
    names = set()
    for readings in samples.values():
        for reading in readings:
            names.update(reading)

    def value(column, name, index):
        return med(r.get(name, [0, 0])[index] for r in samples[column]) / 1024

    rows = sorted(names, key=lambda n: -max(value(c, n, 0) for c in columns))
    header = " | ".join(f"{a.split()[0].split('/')[-2:][0]}/{os.path.basename(a)} @{t:g}s"
                        for a, t in columns)
    print(f"count {args.count}, env {extra_env or '-'}, runs {args.runs}; Pss / anonymous Rss (MiB)")
    print(f"| mapping | {header} |")
    print("|---|" + "---:|" * len(columns))
    totals = []
    for column in columns:
        totals.append((sum(value(column, n, 0) for n in names), sum(value(column, n, 1) for n in names)))
    print("| **total** | " + " | ".join(f"{p:.1f} / {a:.1f}" for p, a in totals) + " |")
    for name in rows[: args.top]:
        print(f"| {name} | " + " | ".join(f"{value(c, name, 0):.2f} / {value(c, name, 1):.2f}" for c in columns) + " |")


if __name__ == "__main__":
    main()
