"""Two builds of the app beside the floor, in one interleaved run under a
private Xvfb: (before, floor, after), then (after, floor, before), ... at
each memo count, with app_bench.py's measurement of each start.

  python3 bench/app_compare.py --before OLD_BINARY --after NEW_BINARY
                               [--floor build/bench/wendle_floor] [--runs N]
                               [--counts "0 1000 10000"] [--fast-below SECONDS]
                               [--out FILE]

Every start of the web view, the app's and the floor's, lands in one of two
modes on the project's machine: the web process comes up at once or about
half a second later, before the page is even requested. A median over a
handful of starts then says more about which mode the starts drew than
about the page, so first renders are also given per mode: a start under
--fast-below seconds (default 0.6) counts as fast. Figures to read, not
pass/fail checks."""

import argparse
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from app_bench import Xvfb, one_run, realistic_memos  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--floor", default="build/bench/wendle_floor")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--counts", default="0 1000 10000")
    parser.add_argument("--fast-below", type=float, default=0.6)
    parser.add_argument("--out", default="build/bench-results/app_compare.json")
    args = parser.parse_args()

    builds = {"before": args.before, "after": args.after}
    with open("/proc/loadavg") as f:
        print(f"load average at the start: {' '.join(f.read().split()[:3])}")
    xvfb = Xvfb()
    results = {}
    try:
        for count in (int(c) for c in args.counts.split()):
            memos = realistic_memos(count) if count else None
            rows = {"before": [], "after": [], "floor": []}
            for run in range(args.runs):
                order = ["before", "floor", "after"] if run % 2 == 0 else ["after", "floor", "before"]
                for name in order:
                    if name == "floor":
                        rows[name].append(one_run(xvfb, [args.floor], "floor: first render", None, args.settle))
                    else:
                        rows[name].append(one_run(xvfb, [builds[name], "--print-startup-timing"],
                                                  "wendle: first board render", memos, args.settle))
            results[count] = rows
    finally:
        xvfb.stop()
    with open("/proc/loadavg") as f:
        print(f"load average at the end: {' '.join(f.read().split()[:3])}")

    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    with open(args.out, "w") as f:
        json.dump(results, f, indent=2)

    med = statistics.median

    def by_process(row, prefix):
        return sum(v for name, v in row["pss_mib_by_process"].items() if name.startswith(prefix))

    def times(rows, fast):
        return [r["first_render_s"] for r in rows if (r["first_render_s"] < args.fast_below) == fast]

    def mode(rows, floor_rows, fast):
        own, floor = times(rows, fast), times(floor_rows, fast)
        if not own:
            return "0 | | "
        ratio = f"{med(own) / med(floor):.2f}" if floor else ""
        return f"{len(own)} | {med(own):.3f} | {ratio}"

    print("\n| memos | build | fast starts | first render, fast (s) | ÷ floor | slow starts | first render, slow (s) "
          "| ÷ floor | Pss − floor (MiB) | web process − floor | program − floor | anonymous Pss − floor |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for count, rows in results.items():
        floor = rows["floor"]
        for name in ("before", "after"):
            own = rows[name]
            pss = med(r["pss_mib"] for r in own) - med(r["pss_mib"] for r in floor)
            web = med(by_process(r, "WebKitWebProc") for r in own) - med(by_process(r, "WebKitWebProc") for r in floor)
            program = med(by_process(r, "wendle") for r in own) - med(by_process(r, "wendle") for r in floor)
            anon = med(r["pss_anon_mib"] for r in own) - med(r["pss_anon_mib"] for r in floor)
            print(f"| {count:,} | {name} | {mode(own, floor, True)} | {mode(own, floor, False)} "
                  f"| {pss:+.1f} | {web:+.1f} | {program:+.1f} | {anon:+.1f} |")
        fast, slow = times(floor, True), times(floor, False)
        fast_text = f"{med(fast):.3f}" if fast else ""
        slow_text = f"{med(slow):.3f}" if slow else ""
        print(f"| {count:,} | floor | {len(fast)} | {fast_text} | | {len(slow)} | {slow_text} | | | | | |")


if __name__ == "__main__":
    main()
