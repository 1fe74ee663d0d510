#!/usr/bin/env python3
"""The look floor with two stylesheets at several window sizes, shot and
compared: does a change to the stylesheet look the same at every window
shape, not only at the 1200 by 860 of the look test?

  python3 bench/look_sizes.py --before OLD.css [--after page/src/app.css]
                              [--floor build/bench/wendle_floor_look]
                              [--sizes "1200x860 700x1000 1600x560"] [--out DIR]

  git show main:page/src/app.css > /tmp/before.css   # a "before", say

For each size, the floor is started with each stylesheet (--css), its window
resized with xdotool, and shot 2.5 s later (the overlay scrollbar may still
be fading then: a thin strip at the board's right edge can differ in both
directions). Prints the mean and the largest difference per channel in
levels (ImageMagick's MAE and PAE) and the box of the pixels more than 2 %
apart; the shots stay in DIR. Needs ImageMagick and xdotool."""

import argparse
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
sys.path.insert(0, str(ROOT / "tests" / "shell"))
from app_bench import fresh_home  # noqa: E402
import xdesk  # noqa: E402


def shoot(x, floor, css, size, path):
    home, env = fresh_home(x, None, "wendle-look-sizes-")
    proc = subprocess.Popen([floor, f"--css={css}"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = x.find_window("floor", 30)
        if window is None:
            raise RuntimeError("no floor window within 30 s")
        width, height = size.split("x")
        x.run("xdotool", "windowsize", "--sync", str(window), width, height, check=False)
        time.sleep(2.5)
        x.screenshot(str(path), window=window)
    finally:
        xdesk.end(proc)
        shutil.rmtree(home, ignore_errors=True)


def levels(metric, a, b):
    # compare prints "ABSOLUTE (NORMALISED)" on standard error and exits 1 on any difference.
    out = subprocess.run(["compare", "-metric", metric, str(a), str(b), "null:"], capture_output=True, text=True)
    return float(out.stderr.split("(")[1].split(")")[0]) * 255


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", default=str(ROOT / "page" / "src" / "app.css"))
    parser.add_argument("--floor", default=str(ROOT / "build" / "bench" / "wendle_floor_look"))
    parser.add_argument("--sizes", default="1200x860 700x1000 1600x560")
    parser.add_argument("--out")
    args = parser.parse_args()
    out = pathlib.Path(args.out or tempfile.mkdtemp(prefix="wendle-look-sizes-"))
    out.mkdir(parents=True, exist_ok=True)
    x = xdesk.Xvfb(1800, 1300)
    try:
        print("| window | mean difference (levels) | largest (levels) | pixels over 2 % apart (box) |")
        print("|---|---:|---:|---|")
        for size in args.sizes.split():
            before, after = out / f"before_{size}.png", out / f"after_{size}.png"
            shoot(x, args.floor, args.before, size, before)
            shoot(x, args.floor, args.after, size, after)
            box = subprocess.run(["convert", str(before), str(after), "-compose", "difference", "-composite",
                                  "-threshold", "2%", "-format", "%@", "info:"],
                                 capture_output=True, text=True).stdout.strip()
            box = "none" if not box or box.startswith("0x0") else box  # an empty box comes as 0x0+WIDTH+HEIGHT
            print(f"| {size} | {levels('MAE', before, after):.2f} | {levels('PAE', before, after):.0f} | {box} |")
    finally:
        x.stop()
    print(f"\nshots: {out}")


if __name__ == "__main__":
    main()
