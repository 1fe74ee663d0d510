#!/usr/bin/env python3
"""What a repaint of the whole window costs the web process, in CPU time,
with each of several stylesheets on the look floor.

  python3 bench/repaint_cpu.py [--floor build/bench/wendle_floor_look]
                               [--frames 400] [--runs 3] A.css B.css ...

Wall-clock times through the X server (latency.sh) move by a few ms from
run to run on a shared machine, as much as a layer of the look costs. CPU
time moves much less. The floor's board is served with a script added that,
a second after the first frame, empties and refills the search field by
script on alternate frames for --frames frames: each emptying repaints the
whole window (see "Why a search key repaints the whole window"), each
refill the field's line. The web process's user and system time over that
stretch, divided by the number of emptyings, is the figure: one repaint of
the whole window, one of a line and the little script around them. Starts
are interleaved, the order reversed every other round; medians."""

import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
from app_bench import Xvfb, fresh_home, stop_tree  # noqa: E402
from web_memory import web_process  # noqa: E402

LOOP = """<script>
setTimeout(() => {
  const field = document.getElementById("memo-search");
  let left = FRAMES;
  const step = () => {
    field.value = left % 2 ? "" : "1";
    if (--left > 0) requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
}, 1000);
</script>
</body>"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def one(xvfb, floor, css, html, frames):
    home, env = fresh_home(xvfb, None, "wendle-repaint-cpu-")
    proc = subprocess.Popen([floor, f"--css={css}", f"--html={html}"], env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        for line in proc.stderr:
            if "floor: first render" in line:
                break
        time.sleep(0.8)
        web = web_process(proc.pid)
        before = cpu_seconds(web)
        time.sleep(0.2 + frames / 60 + 1.5)
        return (cpu_seconds(web) - before) / (frames / 2) * 1000
    finally:
        stop_tree(proc)
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("css", nargs="+")
    parser.add_argument("--floor", default=str(ROOT / "build" / "bench" / "wendle_floor_look"))
    parser.add_argument("--frames", type=int, default=400)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    page = (ROOT / "bench" / "floor" / "board.html").read_text(encoding="utf-8")
    work = pathlib.Path(tempfile.mkdtemp(prefix="wendle-repaint-cpu-"))
    html = work / "board.html"
    html.write_text(page.replace("</body>", LOOP.replace("FRAMES", str(args.frames)), 1), encoding="utf-8")
    results = {css: [] for css in args.css}
    xvfb = Xvfb()
    try:
        for r in range(args.runs):
            for css in (args.css if r % 2 == 0 else args.css[::-1]):
                results[css].append(one(xvfb, args.floor, css, html, args.frames))
    finally:
        xvfb.stop()
        shutil.rmtree(work, ignore_errors=True)
    print(f"load average {os.getloadavg()[0]:.2f}; web process CPU ms per emptying and refill, median of {args.runs}")
    for css, values in results.items():
        print(f"| {css} | {statistics.median(values):.2f} | {' '.join(f'{v:.2f}' for v in values)} |")


if __name__ == "__main__":
    main()
