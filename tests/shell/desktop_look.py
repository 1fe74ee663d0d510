#!/usr/bin/env python3
"""The board's look in the real window, against reference screenshots.

  desktop_look.py --app build/wendle --artifacts DIR [--update]

On a private Xvfb with a fresh HOME, a fixed memo file (fixed dates, shown
in UTC) and the default 1200 by 860 window, four scenes are shot and each is
compared with its reference PNG in tests/shell/look/:

- board: the board as it first comes;
- menu: a card's menu open;
- editor: the editor of an existing memo, its content field focused;
- selection: selection mode with two cards selected (the selection bar and
  the rings).

A scene matches when the mean difference is at most 1 level per channel and
no 20 by 20 tile differs by more than TILE_LIMIT levels on average (a
missing border, shadow or blur shows up in its tiles long before it moves
the mean). On a mismatch the shot and a difference image are kept in DIR.

Nothing may move while a scene is shot: the caret does not blink (the GTK
setting), the pointer rests where it hovers nothing, the board is short
enough never to show its overlay scrollbar, and each shot is taken only
once the window has shown the same pixels for a second, which waits out the
transitions.

--update writes the shots as the new references: only for a look that is
meant to change.
"""

import argparse
import json
import pathlib
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xdesk  # noqa: E402
from desktop_e2e import app_env, close_and_expect_zero, start_and_find_window, wait_until_drawn  # noqa: E402
from xdesk import fail  # noqa: E402

REFERENCES = pathlib.Path(__file__).resolve().parent / "look"
TILE = 20  # 1200 x 860 is 60 x 43 whole tiles
MEAN_LIMIT = 1.0
TILE_LIMIT = 4.0

# Every palette colour but two, a pinned card (the darker strip and the
# badge) and a memo without content (the grey preview line): 8 cards, two
# rows, well inside the board's height.
COLOURS = ["amber", "sky", "emerald", "violet", "rose", "lime", "slate", "ink"]
MEMOS = [{
    "id": f"4c0c0000-0000-4000-8000-{i:012d}", "title": f"메모 {i + 1}",
    "content": "" if i == 5 else f"첫 줄 {i + 1}\n둘째 줄은 조금 더 길게 써서 카드의 폭을 넘기면 말줄임표로 잘립니다",
    "color": colour, "completed": True, "use_count": i, "pinned": i == 0, "sort_order": 0 if i == 0 else i - 1,
    "created_at": "2026-01-01T00:00:00Z", "updated_at": f"2026-03-{i + 1:02d}T05:06:00Z"}
    for i, colour in enumerate(COLOURS)]

# Window coordinates, from the board above at 1200 x 860.
REST = (6, 854)  # the shell's padding: hovers nothing
CARD_2 = (360, 330)  # second card, preview area
CARD_3 = (600, 330)
CARD_4 = (830, 330)
CARD_2_MENU_BUTTON = (438, 219)
SELECTION_MODE_BUTTON = (1120, 805)
EDITOR_CLOSE_BUTTON = (922, 150)


def settle(grabber, rect, quiet=1.0, timeout=20):
    """Waits until the window shows the same pixels for `quiet` seconds."""
    deadline = time.monotonic() + timeout
    last, since = None, time.monotonic()
    while time.monotonic() < deadline:
        frame = grabber.grab(rect)
        if frame != last:
            last, since = frame, time.monotonic()
        elif time.monotonic() - since >= quiet:
            return True
        time.sleep(0.05)
    return False


def compare(shot, reference, diff_out):
    """(mean, worst tile mean, worst tile's x, y) of the difference, in levels."""
    out = subprocess.run(
        ["convert", shot, reference, "-alpha", "off", "-compose", "difference", "-composite",
         "-write", diff_out, "-filter", "box", "-scale", f"{100 / TILE:g}%", "-depth", "8", "rgb:-"],
        check=True, stdout=subprocess.PIPE, timeout=60).stdout
    tiles = [sum(out[i:i + 3]) / 3 for i in range(0, len(out), 3)]
    if not tiles:
        raise RuntimeError("no difference image")
    worst = max(range(len(tiles)), key=tiles.__getitem__)
    columns = int(subprocess.run(["identify", "-format", "%w", shot], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout) // TILE
    return sum(tiles) / len(tiles), tiles[worst], (worst % columns) * TILE, (worst // columns) * TILE


def look(args):
    failures = []
    with xdesk.Scenario(pathlib.Path(args.artifacts) / "look", "desktop-look.stderr.txt", "wendle-look-home-") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        storage.parent.mkdir(parents=True)
        storage.write_text(json.dumps(MEMOS, ensure_ascii=False, indent=2), encoding="utf-8")
        gtk = home / ".config" / "gtk-3.0"
        gtk.mkdir(parents=True)
        (gtk / "settings.ini").write_text("[Settings]\ngtk-cursor-blink = false\n", encoding="utf-8")
        grabber = xdesk.FrameGrabber(x.display)
        run.later(grabber.close)
        env = app_env(x, home)
        env["TZ"] = "UTC"
        proc, window = start_and_find_window(run, [args.app], env)
        info = x.window_info(window)
        if (info.get("width"), info.get("height")) != (1200, 860):
            fail(f"window is {info.get('width')}x{info.get('height')}, expected 1200x860")
        rect = (info["x"], info["y"], info["width"], info["height"])
        if not wait_until_drawn(x, window, str(artifacts / "first.png")):
            fail("the board page was not drawn within 60 s")
        x.focus(window)

        def at(point):
            return str(info["x"] + point[0]), str(info["y"] + point[1])

        def click(point, button="1"):
            x.run("xdotool", "mousemove", "--sync", *at(point))
            time.sleep(0.2)
            x.run("xdotool", "click", button)
            time.sleep(0.2)
            x.run("xdotool", "mousemove", "--sync", *at(REST))

        def scene(name):
            if not settle(grabber, rect):
                fail(f"{name}: the window did not stay still for a second within 20 s")
            shot = str(artifacts / f"{name}.png")
            x.screenshot(shot, window)
            reference = REFERENCES / f"{name}.png"
            if args.update:
                REFERENCES.mkdir(exist_ok=True)
                subprocess.run(["convert", shot, "-strip", f"png24:{reference}"], check=True, timeout=60)
                print(f"{name}: reference written", flush=True)
                return
            if not reference.exists():
                failures.append(f"{name}: no reference {reference}")
                return
            mean, worst, tx, ty = compare(shot, str(reference), str(artifacts / f"{name}-diff.png"))
            verdict = "ok" if mean <= MEAN_LIMIT and worst <= TILE_LIMIT else "DIFFERS"
            print(f"{name}: mean {mean:.3f}, worst tile {worst:.2f} at {tx},{ty}: {verdict}", flush=True)
            if verdict != "ok":
                failures.append(f"{name}: mean {mean:.3f} (limit {MEAN_LIMIT}), worst {TILE}px tile {worst:.2f} "
                                f"at {tx},{ty} (limit {TILE_LIMIT}); see {shot}")

        x.run("xdotool", "mousemove", "--sync", *at(REST))
        scene("board")

        click(CARD_2_MENU_BUTTON)
        scene("menu")
        x.key("Escape")

        click(CARD_3, button="3")
        scene("editor")
        click(EDITOR_CLOSE_BUTTON)

        click(SELECTION_MODE_BUTTON)
        click(CARD_2)
        click(CARD_4)
        scene("selection")

        close_and_expect_zero(x, window, proc)
    if failures:
        fail("; ".join(failures))
    print("desktop look: passed", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--update", action="store_true", help="write the shots as the references")
    look(parser.parse_args())


if __name__ == "__main__":
    main()
