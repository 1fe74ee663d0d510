#!/usr/bin/env python3
"""The app's interactions beside both interaction floors, through latency.sh.

  bench/look_latency.py [--counts "1000"] [--samples 5] [--keys 10] [--rounds 1] [--out DIR]

latency.sh times the board interactions of the program it is given as
--app. This runs it, round after round, on the app and on both floors (each
floor as --app, with 0 memos: the floors draw their own 30 cards), so that
the three sit side by side under the same load, and splits every figure:

- look ÷ plain: what the look costs (wendle_floor_look, the board's markup
  with the page's stylesheet, against wendle_floor_plain, the same markup in
  flat colours);
- app ÷ look: what the app adds to the look (its script, bridge and board).

Medians over every sample of every round. Each latency.sh run keeps its
folder (raw.txt, table.md) under DIR. Needs the build (scripts/build.sh)
and ../shared/tools/latency/latency.sh.
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
LATENCY = ROOT.parent / "shared" / "tools" / "latency" / "latency.sh"
PROGRAMS = [("app", ROOT / "build" / "wendle"), ("look", ROOT / "build" / "bench" / "wendle_floor_look"),
            ("plain", ROOT / "build" / "bench" / "wendle_floor_plain")]
FLOOR = ROOT / "build" / "bench" / "wendle_floor"
ROWS = [("search.char", "search key"), ("search.backspace", "BackSpace in search"),
        ("editor.key", "key in the editor"), ("editor.open", "Ctrl+N (editor drawn)"),
        ("click.paint_end", "card click (after the copy)")]


def samples(raw, prog):
    found = {}
    for line in raw.read_text(encoding="utf-8").splitlines():
        head, _, body = line.partition(" | ")
        if f"prog={prog} " not in head + " " or not body.startswith("M "):
            continue
        name, value = body.split()[1:3]
        if value != "NA":
            found.setdefault(name, []).append(float(value))
    return found


def load(raw):
    loads = []
    for line in raw.read_text(encoding="utf-8").splitlines():
        for part in line.split(" | ", 1)[0].split():
            if part.startswith("load="):
                loads += [float(v) for v in part[5:].split("-") if v]
    return loads


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--counts", default="1000", help="memo counts for the app (the floors always draw 30)")
    parser.add_argument("--samples", type=int, default=5)
    parser.add_argument("--keys", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--out", default=None)
    opts = parser.parse_args()
    out = pathlib.Path(opts.out or tempfile.mkdtemp(prefix="wendle-look-latency-"))
    out.mkdir(parents=True, exist_ok=True)
    for _, path in PROGRAMS + [("floor", FLOOR)]:
        if not path.exists():
            sys.exit(f"look_latency: {path} is missing; run scripts/build.sh")
    counts = opts.counts.split()
    figures, loads = {}, []
    for r in range(1, opts.rounds + 1):
        for name, path in PROGRAMS:
            for count in (counts if name == "app" else ["0"]):
                run = out / f"round{r}-{name}-{count}"
                subprocess.run(["bash", str(LATENCY), "--app", str(path), "--floor", str(FLOOR), "--counts", count,
                                "--samples", str(opts.samples), "--starts", "1", "--keys", str(opts.keys),
                                "--out", str(run)], check=True, stdout=subprocess.DEVNULL)
                raw = run / "raw.txt"
                loads += load(raw)
                key = name if name != "app" else f"app {int(count):,}"
                for metric, values in samples(raw, "app").items():
                    figures.setdefault((key, metric), []).extend(values)
    columns = [f"app {int(c):,}" for c in counts] + ["look", "plain"]

    def med(key, metric):
        values = figures.get((key, metric))
        return statistics.median(values) if values else None

    lines = [f"Load average (1 min) during the runs: {min(loads):.2f} to {max(loads):.2f}. Medians, ms.", "",
             "| input → end of its paint | " + " | ".join(columns) + " | look ÷ plain | "
             + " | ".join(f"{c} ÷ look" for c in columns[:-2]) + " |",
             "|---|" + "---:|" * (len(columns) + 1 + len(columns) - 2)]
    for metric, label in ROWS:
        cells = [med(c, metric) for c in columns]
        if all(v is None for v in cells):
            continue
        look, plain = cells[-2], cells[-1]
        ratios = [f"{look / plain:.2f}" if look and plain else "—"]
        ratios += [f"{v / look:.2f}" if v and look else "—" for v in cells[:-2]]
        lines.append(f"| {label} | " + " | ".join(f"{v:.1f}" if v is not None else "—" for v in cells) + " | "
                     + " | ".join(ratios) + " |")
    table = "\n".join(lines)
    (out / "table.md").write_text(table + "\n", encoding="utf-8")
    print(table)
    print(f"\nRuns in {out}", file=sys.stderr)


if __name__ == "__main__":
    main()
