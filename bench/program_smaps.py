"""Where the program process's own memory lives, mapping by mapping: starts
each program once per memo count under a private Xvfb (as app_bench.py
does), waits --settle seconds after its first-render line and groups the
program process's /proc/PID/smaps (not WebKit's helpers) into library
files, the main heap, thread arenas, thread stacks and other anonymous
mappings. Prints Pss, Rss and anonymous memory per group, the programs side by
side, and the libraries that differ most.

  python3 bench/program_smaps.py NAME=PROGRAM[,ARG...] ... [--counts "0 1000 10000"]
                                 [--settle SECONDS] [--runs N] [--top N]

A program whose name contains "floor" is started without memos and waits
for "floor: first render"; any other gets --print-startup-timing and waits
for "wendle: first board render". With --runs above 1 each figure is the
median of the runs, which are interleaved."""

import argparse
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_bench import Xvfb, realistic_memos, rendered_start  # noqa: E402

HEADER = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
ARENA_SIZE = 64 << 20
# Pss moves with what other processes on the machine map; Rss and the
# anonymous part are this process's alone.
KEYS = ("Pss", "Rss", "Anonymous")  # glibc's HEAP_MAX_SIZE on 64-bit systems


def read_smaps(pid):
    maps = []
    with open(f"/proc/{pid}/smaps") as f:
        cur = None
        for line in f:
            m = HEADER.match(line)
            if m:
                cur = {"start": int(m.group(1), 16), "end": int(m.group(2), 16), "perms": m.group(3),
                       "path": m.group(4).strip(), "Pss": 0, "Rss": 0, "Anonymous": 0}
                maps.append(cur)
                continue
            key, _, rest = line.partition(":")
            if cur is not None and key in ("Pss", "Rss", "Anonymous"):
                cur[key] = int(rest.split()[0])
    return maps


def classify(maps):
    """Group name for each mapping."""
    groups = []
    for i, m in enumerate(maps):
        path, size = m["path"], m["end"] - m["start"]
        if path == "[heap]":
            g = "heap (main arena)"
        elif path.startswith("[stack"):
            g = "main thread stack"
        elif path.startswith("["):
            g = path
        elif path:
            g = "lib " + os.path.basename(path.split(" (deleted)")[0])
        else:
            g = None
            # A thread arena: 64 MiB aligned, its used part read-write and
            # the rest reserved without access.
            if m["start"] % ARENA_SIZE == 0 and "rw" in m["perms"]:
                nxt = maps[i + 1] if i + 1 < len(maps) else None
                total = size + (nxt["end"] - nxt["start"] if nxt and not nxt["path"] and nxt["perms"].startswith("---")
                                and nxt["start"] == m["end"] else 0)
                if total == ARENA_SIZE or size == ARENA_SIZE:
                    g = "thread arenas"
            if g is None and "rw" in m["perms"]:
                prev = maps[i - 1] if i else None
                # A thread stack: a guard page right below it.
                if prev and not prev["path"] and prev["perms"].startswith("---") and prev["end"] == m["start"] \
                        and prev["end"] - prev["start"] <= 64 << 10 and size >= 128 << 10:
                    g = "thread stacks"
            if g is None:
                g = "other anonymous"
        groups.append(g)
    return groups


def breakdown(pid):
    maps = read_smaps(pid)
    out = {}
    for m, g in zip(maps, classify(maps)):
        d = out.setdefault(g, {"Pss": 0, "Rss": 0, "Anonymous": 0, "n": 0})
        d["Pss"] += m["Pss"]
        d["Rss"] += m["Rss"]
        d["Anonymous"] += m["Anonymous"]
        d["n"] += 1
    with open(f"/proc/{pid}/status") as f:
        threads = next(int(l.split()[1]) for l in f if l.startswith("Threads:"))
    return out, threads


def one(xvfb, argv, floor, memos, settle):
    argv = argv if floor else argv + ["--print-startup-timing"]
    marker = "floor: first render" if floor else "wendle: first board render"
    with rendered_start(xvfb, argv, marker, None if floor else memos, "wendle-smaps-") as (proc, _):
        time.sleep(settle)
        return breakdown(proc.pid)

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM[,ARG...]")
    parser.add_argument("--counts", default="0 1000 10000")
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--top", type=int, default=12)
    args = parser.parse_args()
    progs = []
    for spec in args.programs:
        name, _, cmd = spec.partition("=")
        progs.append((name, cmd.split(",")))
    xvfb = Xvfb()
    try:
        for count in (int(c) for c in args.counts.split()):
            memos = realistic_memos(count) if count else None
            runs = {name: [] for name, _ in progs}
            for r in range(args.runs):
                order = progs if r % 2 == 0 else list(reversed(progs))
                for name, argv in order:
                    runs[name].append(one(xvfb, argv, "floor" in name, memos, args.settle))
            print(f"\n## {count:,} memos: program process, KiB (Pss / Rss / anonymous), medians of {args.runs}")
            groups = sorted({g for rs in runs.values() for bd, _ in rs for g in bd})

            def val(name, g, key):
                return statistics.median(bd.get(g, {}).get(key, 0) for bd, _ in runs[name])

            def is_lib(g):
                return g.startswith("lib ")

            names = [n for n, _ in progs]
            print("| group | " + " | ".join(names) + " |")
            print("|---|" + "---:|" * len(names))
            cells = [" / ".join(f"{sum(val(n, g, k) for g in groups if is_lib(g)):,.0f}" for k in KEYS) for n in names]
            print("| libraries (all files) | " + " | ".join(cells) + " |")
            for g in [g for g in groups if not is_lib(g)]:
                cells = [" / ".join(f"{val(n, g, k):,.0f}" for k in KEYS) for n in names]
                print(f"| {g} | " + " | ".join(cells) + " |")
            total = [" / ".join(f"{sum(val(n, g, k) for g in groups):,.0f}" for k in KEYS) for n in names]
            print("| total | " + " | ".join(total) + " |")
            print("| threads | " + " | ".join(str(statistics.median(t for _, t in runs[n])) for n in names) + " |")
            # The libraries where the programs differ most (against the first).
            libs = [g for g in groups if is_lib(g)]
            spread = sorted(libs, key=lambda g: -max(abs(val(n, g, "Rss") - val(names[0], g, "Rss")) for n in names))
            print(f"\n| library (top {args.top} by difference from {names[0]}) | " + " | ".join(names) + " |")
            print("|---|" + "---:|" * len(names))
            for g in spread[:args.top]:
                cells = [" / ".join(f"{val(n, g, k):,.0f}" for k in KEYS) for n in names]
                print(f"| {g[4:]} | " + " | ".join(cells) + " |")
    finally:
        xvfb.stop()


if __name__ == "__main__":
    main()
