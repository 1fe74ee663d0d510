"""Desktop app start-up and memory beside the floor (a bare wxWebView window,
bench/floor/floor.cpp), in one interleaved run under a private Xvfb:
app, floor, app, floor, ... at 0, 1,000 and 10,000 memos.

  python3 bench/app_bench.py [--app build/wendle] [--floor build/bench/wendle_floor]
                             [--runs N] [--settle SECONDS] [--counts "0 1000 10000"]
                             [--out FILE]

First render: from just before exec until the program prints its first-render
line on standard error (the app with --print-startup-timing, after the page's
first board frame; the floor after its page's first frame). Memory: the sum of
Pss from /proc/PID/smaps_rollup over the program and every process below it
(WebKit's network and web processes), read two seconds after the first render.
Results are figures to read, not pass/fail checks."""

import argparse
import contextlib
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timedelta, timezone

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
from xdesk import Xvfb  # noqa: E402


def realistic_memos(count):
    titles = ["회의", "장보기", "여행", "독서", "운동", "프로젝트", "주간", "계획", "아이디어", "일정"]
    sentence = "오늘 오후 세 시에 팀 회의가 있습니다. 다음 주 월요일까지 보고서를 제출해야 합니다. "
    base = datetime(2026, 1, 1, tzinfo=timezone.utc)
    memos = []
    for i in range(count):
        content = (sentence * 4)[:100] + "\n" + (sentence * 4)[:99]
        stamp = (base + timedelta(minutes=i)).strftime("%Y-%m-%dT%H:%M:%SZ")
        memos.append({
            "id": f"00000000-0000-4000-8000-{i:012d}", "title": f"{titles[i % 10]} 메모 {i + 1}",
            # Completed, as every save through the app marks a memo: the copy
            # command refuses the others.
            "content": content, "color": "sky", "completed": True, "use_count": i % 7,
            "pinned": i % 50 == 0, "sort_order": i, "created_at": stamp, "updated_at": stamp,
        })
    return memos


def descendants(pid):
    """pid and every process below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def pss_kib(pids, field="Pss"):
    """Total of one smaps_rollup field (Pss unless told) in KiB and its value
    per process name, for the processes still there."""
    total = 0
    by_name = {}
    for p in pids:
        try:
            kib = 0
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith(field + ":"):
                        kib = int(line.split()[1])
                        break
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        total += kib
        by_name[name] = by_name.get(name, 0) + kib
    return total, by_name


def stop_tree(proc):
    pids = descendants(proc.pid)
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    # The web engine's helpers normally leave with their parent.
    for p in pids[1:]:
        try:
            os.kill(p, signal.SIGKILL)
        except ProcessLookupError:
            pass


def fresh_home(xvfb, memos, prefix, **extra_env):
    """A new home folder holding `memos` as the memo file (none when None),
    and the environment that starts a program in it on the Xvfb display.
    The caller removes the folder."""
    home = tempfile.mkdtemp(prefix=prefix)
    if memos is not None:
        folder = os.path.join(home, "Documents", "Wendle")
        os.makedirs(folder)
        with open(os.path.join(folder, "memos.json"), "w", encoding="utf-8") as f:
            json.dump(memos, f, ensure_ascii=False, indent=2)
    env = xvfb.env(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), LANG="C.UTF-8", **extra_env)
    # What the last run and the memo file just written left unflushed goes
    # to disk before the start: the engine's first flush of its own files
    # would otherwise wait for it.
    os.sync()
    return home, env


@contextlib.contextmanager
def rendered_start(xvfb, argv, marker, memos, prefix, on_line=None, **extra_env):
    """Starts `argv` in a fresh home holding `memos` (and `extra_env` in its
    environment) and waits until it prints `marker` on standard error:
    yields the process and the seconds from just before exec to that line.
    `on_line(line, started)`, if given, sees every line up to and including
    the marker's, with time.monotonic() just before exec. On the way out the
    program and its helpers are ended and the home folder removed."""
    home, env = fresh_home(xvfb, memos, prefix, **extra_env)
    try:
        started = time.monotonic()
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True, bufsize=1)
        try:
            rendered = None
            deadline = started + 120
            os.set_blocking(proc.stderr.fileno(), True)
            while time.monotonic() < deadline:
                line = proc.stderr.readline()
                if not line:
                    raise RuntimeError(f"{argv[0]} exited before its first render")
                if on_line:
                    on_line(line, started)
                if marker in line:
                    rendered = time.monotonic() - started
                    break
            if rendered is None:
                raise RuntimeError(f"{argv[0]} did not render within 120 s")
            yield proc, rendered
        finally:
            stop_tree(proc)
            proc.stderr.close()
    finally:
        shutil.rmtree(home, ignore_errors=True)


def one_run(xvfb, argv, marker, memos, settle_s):
    with rendered_start(xvfb, argv, marker, memos, "wendle-app-bench-") as (proc, rendered):
        time.sleep(settle_s)
        pids = descendants(proc.pid)
        kib, by_name = pss_kib(pids)
        anon_kib, _ = pss_kib(pids, "Pss_Anon")
        return {"first_render_s": rendered, "pss_mib": kib / 1024, "pss_anon_mib": anon_kib / 1024,
                "processes": list(by_name), "pss_mib_by_process": {n: k / 1024 for n, k in by_name.items()}}

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default="build/wendle")
    parser.add_argument("--floor", default="build/bench/wendle_floor")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--counts", default="0 1000 10000", help="memo counts, separated by spaces")
    parser.add_argument("--out", default="build/bench-results/app.json")
    args = parser.parse_args()

    xvfb = Xvfb()
    results = {}
    try:
        for count in (int(c) for c in args.counts.split()):
            memos = realistic_memos(count) if count else None
            rows = {"app": [], "floor": []}
            for _ in range(args.runs):
                rows["app"].append(one_run(xvfb, [args.app, "--print-startup-timing"],
                                           "wendle: first board render", memos, args.settle))
                rows["floor"].append(one_run(xvfb, [args.floor], "floor: first render", None, args.settle))
            results[count] = rows
    finally:
        xvfb.stop()

    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    with open(args.out, "w") as f:
        json.dump(results, f, indent=2, ensure_ascii=False)

    med = statistics.median
    print("| memos | app first render (s) | floor first render (s) | app ÷ floor | app PSS (MiB) | floor PSS (MiB) | app − floor (MiB) |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for count, rows in results.items():
        a_t = med(r["first_render_s"] for r in rows["app"])
        f_t = med(r["first_render_s"] for r in rows["floor"])
        a_m = med(r["pss_mib"] for r in rows["app"])
        f_m = med(r["pss_mib"] for r in rows["floor"])
        print(f"| {count:,} | {a_t:.3f} | {f_t:.3f} | {a_t / f_t:.2f} | {a_m:.1f} | {f_m:.1f} | {a_m - f_m:+.1f} |")
    # Where the difference lives: the program itself against WebKit's helpers.
    def part(row, name, program):
        by = row["pss_mib_by_process"]
        return by.get(program, 0.0) if name == "program" else by.get(name, 0.0)

    names = ["program"] + sorted({n for rows in results.values() for r in rows["app"]
                                  for n in r["pss_mib_by_process"] if n != "wendle"})
    print("\n| memos | process | app PSS (MiB) | floor PSS (MiB) | app − floor (MiB) |")
    print("|---:|---|---:|---:|---:|")
    for count, rows in results.items():
        for name in names:
            a = med(part(r, name, "wendle") for r in rows["app"])
            f = med(part(r, name, "wendle_floor") for r in rows["floor"])
            print(f"| {count:,} | {name} | {a:.1f} | {f:.1f} | {a - f:+.1f} |")
    # The libraries' pages count in Pss shared out among every process that
    # maps them, so other programs of the machine move the totals; the
    # anonymous part (heaps, the engines' own memory) is the program's alone.
    print("\n| memos | app anonymous Pss (MiB) | floor anonymous Pss (MiB) | app − floor (MiB) |")
    print("|---:|---:|---:|---:|")
    for count, rows in results.items():
        a = med(r["pss_anon_mib"] for r in rows["app"])
        f = med(r["pss_anon_mib"] for r in rows["floor"])
        print(f"| {count:,} | {a:.1f} | {f:.1f} | {a - f:+.1f} |")
    procs = sorted({n for rows in results.values() for n in rows["app"][0]["processes"]})
    print(f"\nMedians of {args.runs} interleaved runs each; processes summed: {', '.join(procs)}. "
          "Targets: first render within 1.2 times the floor's at 1,000 memos and 1.5 times at 10,000; "
          "memory within the floor's plus 30 MiB at 1,000 memos and plus 60 MiB at 10,000.")


if __name__ == "__main__":
    main()
