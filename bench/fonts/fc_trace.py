#!/usr/bin/env python3
"""Counts and times the font calls (fontconfig, FreeType, HarfBuzz) each
process of a start makes before its first render, through the LD_PRELOAD
library fc_trace.c (built here into a temporary folder).

    fc_trace.py [--runs N] [--memos N] [--env NAME=VALUE] [--patterns] PROGRAM [ARG...]

The app is recognised by --print-startup-timing (its first-board line),
anything else is taken for a floor ("floor: first render"). Prints, per
process, each function's calls and total milliseconds up to that line
(medians over the runs), and with --patterns the lookups' patterns of the
first run."""
import argparse
import collections
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from app_bench import Xvfb, realistic_memos, rendered_start  # noqa: E402

FUNCTIONS = """FcConfigSubstitute FcDefaultSubstitute FcFontMatch FcFontSetMatch FcFontSort FcFontRenderPrepare
FcConfigCreate FcConfigDestroy FcPatternFilter FcPatternDuplicate FcPatternRemove FcCharSetSubtractCount
FcCharSetHasChar FcInitLoadConfigAndFonts FT_Open_Face FT_Done_Face FT_Set_Char_Size FT_Load_Glyph
FT_Render_Glyph FT_Get_Char_Index hb_shape hb_face_create hb_font_create request FcPatternGet
FcConfigGetFonts""".split()
RECORD = struct.Struct("<qiHH")
HERE = os.path.dirname(os.path.abspath(__file__))


def build_library(folder):
    out = os.path.join(folder, "fc_trace.so")
    flags = subprocess.run(["pkg-config", "--cflags", "fontconfig", "freetype2", "harfbuzz"],
                           check=True, capture_output=True, text=True).stdout.split()
    subprocess.run(["gcc", "-O2", "-shared", "-fPIC", "-o", out, os.path.join(HERE, "fc_trace.c"), *flags, "-ldl"],
                   check=True)
    return out


def read_process(folder, pid):
    with open(os.path.join(folder, f"{pid}.bin"), "rb") as f:
        data = f.read()
    used = min(struct.unpack_from("<I", data, 0)[0], (len(data) - 64) // RECORD.size)
    records = [RECORD.unpack_from(data, 64 + i * RECORD.size) for i in range(used)]
    notes = []
    try:
        with open(os.path.join(folder, f"{pid}.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                start, tid, what, *rest = line.rstrip("\n").split(" ", 3)
                notes.append((int(start), int(tid), what, rest[0] if rest else ""))
    except FileNotFoundError:
        pass
    exe = next((n[3] for n in notes if n[2] == "exe"), "?")
    return exe, records, notes


def one_start(xvfb, library, argv, memos, extra_env):
    marker = "first board render" if "--print-startup-timing" in argv else "floor: first render"
    folder = tempfile.mkdtemp(prefix="fc-trace-")
    try:
        # The records carry the same monotonic clock; the body runs as soon
        # as the marker's line is read.
        with rendered_start(xvfb, argv, marker, memos, "fc-trace-home-",
                            LD_PRELOAD=library, FC_TRACE_DIR=folder, **extra_env):
            first_ns = time.monotonic_ns()
        processes = {}
        for name in os.listdir(folder):
            if name.endswith(".bin"):
                pid = int(name[:-4])
                processes[pid] = read_process(folder, pid)
        return first_ns, processes
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def summary(first_ns, records):
    """Calls and milliseconds per function up to first_ns, and the time of
    the page's request when the process saw one."""
    calls = collections.Counter()
    ms = collections.Counter()
    for start, duration, fn, _ in records:
        if start <= first_ns:
            calls[fn] += 1
            ms[fn] += duration / 1e6
    return calls, ms


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--memos", type=int)
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("--patterns", action="store_true")
    parser.add_argument("argv", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    extra_env = dict(e.split("=", 1) for e in args.env)
    memos = realistic_memos(args.memos) if args.memos is not None else None
    tmp = tempfile.mkdtemp(prefix="fc-trace-lib-")
    xvfb = Xvfb()
    per_exe = collections.defaultdict(list)
    first_notes = None
    try:
        library = build_library(tmp)
        for _ in range(args.runs):
            first_ns, processes = one_start(xvfb, library, args.argv, memos, extra_env)
            if first_ns is None:
                print("no first render", file=sys.stderr)
                continue
            request = min((r[0] for _, recs, _ in processes.values() for r in recs if r[2] == FUNCTIONS.index("request")),
                          default=None)
            for pid, (exe, records, notes) in processes.items():
                if not records:
                    continue
                calls, ms = summary(first_ns, records)
                fc_first = min((r[0] for r in records if r[2] < FUNCTIONS.index("FT_Open_Face")), default=first_ns)
                per_exe[exe].append((calls, ms, (first_ns - request) / 1e6 if request else None,
                                     (first_ns - fc_first) / 1e6))
                if first_notes is None and "Web" in exe:
                    first_notes = [n for n in notes if n[0] <= first_ns]
    finally:
        xvfb.stop()
        shutil.rmtree(tmp, ignore_errors=True)
    for exe, runs in per_exe.items():
        req = [r[2] for r in runs if r[2] is not None]
        print(f"\n{exe}: {len(runs)} runs; request -> first render median "
              f"{statistics.median(req):.1f} ms" if req else f"\n{exe}: {len(runs)} runs", end="")
        print(f"; first font call -> first render {statistics.median(r[3] for r in runs):.1f} ms")
        print(f"  {'function':28s} {'calls':>8s} {'ms':>8s}")
        total = 0.0
        for fn, name in enumerate(FUNCTIONS):
            calls = statistics.median(r[0][fn] for r in runs)
            ms = statistics.median(r[1][fn] for r in runs)
            if calls:
                print(f"  {name:28s} {calls:8.0f} {ms:8.2f}")
                if name != "request":
                    total += ms
        print(f"  {'(sum of medians, nested calls counted apart)':28s} {total:8.2f}")
    if args.patterns and first_notes:
        print("\nweb process, first run: lookups before the first render")
        counts = collections.Counter()
        for _, _, what, text in first_notes:
            if what == "substituted":
                families = text.split(":")[0].split(",")
                rest = ":".join(p for p in text.split(":")[1:] if not p.startswith(("charset=", "lang=")))
                counts[(what, families[0], len(families), rest[:160])] += 1
            elif what == "asked":
                counts[(what, text, 0, "")] += 1
            elif what in ("sorted",):
                counts[(what, text[:300], 0, "")] += 1
            elif what in ("matched", "open"):
                counts[(what, text, 0, "")] += 1
        for (what, head, n, rest), c in sorted(counts.items(), key=lambda kv: (kv[0][0], -kv[1])):
            print(f"  {c:5d} {what:11s} {head} ({n} families) {rest}" if what == "substituted"
                  else f"  {c:5d} {what:11s} {head}")


if __name__ == "__main__":
    main()
