"""Turns the Google Benchmark JSON of wendle_bench into the Markdown tables
of bench/README.md: each command beside its floor, and codec throughput."""
import json
import sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
times = {}
rates = {}
for r in runs:
    if r.get("run_type") == "aggregate":
        continue
    name, size = r["name"].split("/")[:2]
    times[(name, int(size))] = r["real_time"]
    if "bytes_per_second" in r:
        rates[(name, int(size))] = r["bytes_per_second"] / 1e6

sizes = sorted({s for _, s in times})
commands = ["BM_LoadMemos", "BM_SaveMemoUpdate", "BM_CopyMemo", "BM_ReorderMemos", "BM_BulkMoveMemos"]
print("| command | memos | time (ms) | floor (ms) | command ÷ floor |")
print("|---|---:|---:|---:|---:|")
for c in commands:
    for s in sizes:
        t, f = times.get((c, s)), times.get(("BM_Floor", s))
        if t is None or f is None:
            continue
        print(f"| `{c[3:]}` | {s:,} | {t:.3f} | {f:.3f} | {t / f:.2f} |")
print()
print("| codec | memos | MB/s |")
print("|---|---:|---:|")
for c in ["BM_Decode", "BM_Encode"]:
    for s in sizes:
        if (c, s) in rates:
            print(f"| {c[3:].lower()} | {s:,} | {rates[(c, s)]:.0f} |")
