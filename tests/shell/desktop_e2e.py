#!/usr/bin/env python3
"""The real desktop program end to end, on a private Xvfb with a fresh HOME.

  desktop_e2e.py board      --app build/wendle --artifacts DIR
  desktop_e2e.py activation --app build/wendle --artifacts DIR
  desktop_e2e.py containment --test-build build/tests/wendle-test-build --artifacts DIR
  desktop_e2e.py failures   --test-build build/tests/wendle-test-build
  desktop_e2e.py one-copy   --app build/wendle --artifacts DIR

board: the window "Wendle" maps at 1200 by 860; no storage file exists
before the page has loaded (nor after, until the first save); Ctrl+N,
typing and Ctrl+Enter create a memo in Documents/Wendle/memos.json; a click
on its card puts the content on the X clipboard; a screenshot is kept;
a size the user gives the window is restored on the next start, which
draws a list of 2,000 memos (a reply of over a megabyte) and copies its
first card on a click, and so does a start with 12,000 memos (a reply of
over 6 MiB); closing the window ends the process with status 0.

containment (test build): window.open, iframes and navigation to anything
but the embedded page are refused, and a frame of another origin cannot
reach the commands.

activation: under a window manager, a click on the inactive window only
activates it; the next click reaches the page.

one-copy: under a window manager, starting the program again while it runs
ends that start with status 0 and brings the running window to the front
with the focus, from behind another window and from minimised; no second
window opens and the memo folder is left as it was. After the running copy
is killed, the next start opens the board as usual.

startup-colour: from the moment the window maps until the board is drawn,
every frame the screen shows inside the window is either the page's
background colour alone or the finished board: no black, no white, no page
without its board.

failures: a start-up with a bad updater endpoint, a failing context build
and a missing display each exit 101 with their message on standard error.
"""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xdesk  # noqa: E402
from xdesk import fail, wait_for  # noqa: E402

BUTTON_DARK = "#0F172A"  # the header's "+ 새 메모" button
PAGE_BACKGROUND = (0xFF, 0xF7, 0xED)  # what the window shows until the board is drawn
AMBER_ACCENT = "#F59E0B"  # a new memo's accent strip
# Accent strips of three memos, one colour each.
CARD_ACCENTS = {"amber": (0xF5, 0x9E, 0x0B), "sky": (0x0E, 0xA5, 0xE9), "rose": (0xF4, 0x3F, 0x5E)}




def app_env(x, home, fresh=True):
    runtime = home / ".runtime"
    runtime.mkdir(mode=0o700, exist_ok=not fresh)
    # Only what a desktop session would give: no XDG overrides from the
    # calling environment, so the program finds ~/Documents on its own.
    return x.env(HOME=str(home), LANG="C.UTF-8", XDG_RUNTIME_DIR=str(runtime), NO_AT_BRIDGE="1",
                 GDK_BACKEND="x11")


def find_window_of(x, proc, missing="no viewable window titled Wendle within 30 s"):
    """The window of the program `proc` just started. A start whose window
    never shows is ended before the test fails with `missing`."""
    window = x.find_window("Wendle", timeout=30)
    if window is None:
        proc.kill()
        proc.wait()
        fail(missing)
    return window


def start_and_find_window(run, argv, env, missing="no viewable window titled Wendle within 30 s"):
    """Starts the program in the scenario `run` and waits for its window."""
    proc = run.spawn(argv, env)
    return proc, find_window_of(run.x, proc, missing)


def wait_until_drawn(x, window, shot, timeout=60):
    def page_drawn():
        x.screenshot(shot, window)
        return any(area > 1000 for *_, area in xdesk.colour_regions(shot, BUTTON_DARK))
    return wait_for(page_drawn, timeout=timeout, interval=0.3)


def find_card_strip(x, window, shot, timeout=10):
    """Screen coordinates of a point on the first amber card's accent strip."""
    def strip():
        x.screenshot(shot, window)
        # The strip is 10 px wide; field borders in the same colour are 1 px.
        strips = [r for r in xdesk.colour_regions(shot, AMBER_ACCENT) if r[3] > 40 and 6 <= r[2] <= 14]
        return max(strips, key=lambda r: r[4]) if strips else None
    found = wait_for(strip, timeout=timeout, interval=0.3)
    if not found:
        return None
    sx, sy, sw, sh, _ = found
    info = x.window_info(window)
    return info["x"] + sx + sw // 2, info["y"] + sy + sh // 2


def close_and_expect_zero(x, window, proc):
    x.send_delete_window(window)
    try:
        status = proc.wait(20)
    except subprocess.TimeoutExpired:
        fail("the process did not end within 20 s of closing the window")
    if status != 0:
        fail(f"the process ended with status {status} after the window was closed")


def read_memos(path):
    try:
        return json.loads(path.read_text(encoding="utf-8"))
    except (FileNotFoundError, json.JSONDecodeError):
        return None


def board(args):
    with xdesk.Scenario(args.artifacts, "desktop-e2e.stderr.txt", "wendle-e2e-home-", "w+") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        started = time.monotonic()
        proc, window = start_and_find_window(run, [args.app], app_env(x, home))
        mapped_after = time.monotonic() - started
        info = x.window_info(window)
        print(f"window mapped after {mapped_after:.2f} s: {info}", flush=True)
        if (info.get("width"), info.get("height")) != (1200, 860):
            fail(f"window is {info.get('width')}x{info.get('height')}, expected 1200x860")
        if storage.exists() or storage.parent.exists():
            fail("the storage folder exists before the page has loaded")

        shot = str(artifacts / "desktop-e2e-board.png")
        if not wait_until_drawn(x, window, shot):
            fail("the board page was not drawn within 60 s")
        print(f"board drawn after {time.monotonic() - started:.2f} s", flush=True)
        time.sleep(0.5)  # the page's first load_memos has been answered by now
        if storage.exists():
            fail("loading the board created the storage file")

        # A new memo from the keyboard. The editor puts the focus in the
        # content field; the title field comes before the ten colour
        # swatches in tab order.
        title, content = "E2E title", "e2e content 123"
        x.focus(window)
        x.key("ctrl+n")
        time.sleep(0.5)
        x.type(content)
        for _ in range(11):
            x.key("shift+Tab")
        x.type(title)
        x.key("ctrl+Return")
        memos = wait_for(lambda: read_memos(storage), timeout=60)
        if not memos:
            x.screenshot(str(artifacts / "desktop-e2e-editor.png"), window)
            fail("no memo was stored after Ctrl+N, typing and Ctrl+Enter")
        if len(memos) != 1 or memos[0]["content"] != content or memos[0]["title"] != title:
            fail(f"stored memos are not the typed one: {memos}")
        print(f"memo stored: {memos[0]['id']}", flush=True)

        # A left click on the card copies its content.
        point = find_card_strip(x, window, shot)
        if not point:
            fail("no memo card was drawn after saving")
        x.click(*point)
        copied = wait_for(lambda: x.clipboard() == content, timeout=10)
        if not copied:
            fail(f"the clipboard holds {x.clipboard()!r}, expected {content!r}")
        stored = wait_for(lambda: (read_memos(storage) or [{}])[0].get("use_count") == 1, timeout=5)
        if not stored:
            fail(f"the copy was not counted: {read_memos(storage)}")
        print("card click copied the content to the clipboard", flush=True)
        time.sleep(0.5)
        x.screenshot(shot, window)
        print(f"screenshot: {shot}", flush=True)

        # The user resizes the window; the next start restores that size
        # (the page stores the shell's resize events and asks for the size
        # back at start-up).
        x.run("xdotool", "windowsize", str(window), "1000", "700")
        if not wait_for(lambda: x.window_info(window).get("width") == 1000, timeout=10):
            fail("the window did not take the size it was given")
        time.sleep(1)

        close_and_expect_zero(x, window, proc)
        print("closing the window ended the process with status 0", flush=True)

        # The next starts find long lists: the first reply is a whole list
        # of over a megabyte (answered as a string made in a script context
        # of its own), then one of over 6 MiB (a response of the page's own
        # scheme that the page fetches); free memory is given back after
        # each. Only the first memo is amber, so its card is the one to
        # click.
        for count in (2000, 12000):
            long_list = [{
                "id": f"7a2d4c10-0000-4000-8000-{i:012d}", "title": f"긴 목록 {i}",
                "content": f"긴 목록의 메모 {i}: " + "다음 주 월요일까지 보고서를 제출해야 합니다. " * 6,
                "color": "amber" if i == 0 else "sky", "completed": True, "use_count": 0, "pinned": False,
                "sort_order": i, "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z"}
                for i in range(count)]
            storage.write_text(json.dumps(long_list, ensure_ascii=False), encoding="utf-8")
            proc, window = start_and_find_window(run, [args.app], app_env(x, home, fresh=False),
                                                 f"no window on the start with {count:,} memos")
            restored = wait_for(lambda: (x.window_info(window).get("width"), x.window_info(window).get("height"))
                                == (1000, 700), timeout=30, interval=0.3)
            if not restored:
                info = x.window_info(window)
                fail(f"the start with {count:,} memos kept {info.get('width')}x{info.get('height')}, "
                     "expected the saved 1000x700")
            print(f"the start with {count:,} memos restored the saved window size 1000x700", flush=True)
            point = find_card_strip(x, window, shot, timeout=60)
            if not point:
                fail(f"no card of the {count:,}-memo list was drawn")
            x.click(*point)
            if not wait_for(lambda: x.clipboard() == long_list[0]["content"], timeout=10):
                fail(f"a click on the {count:,}-memo list's first card left {x.clipboard()!r} on the clipboard")
            print(f"the {count:,}-memo list was drawn and its first card copied", flush=True)
            close_and_expect_zero(x, window, proc)
    print("desktop board: passed", flush=True)


def activation(args):
    with xdesk.Scenario(args.artifacts, "desktop-e2e-activation.stderr.txt", "wendle-e2e-activation-") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        storage.parent.mkdir(parents=True)
        memo = memo_record(1, "activation", "amber")
        content = memo["content"]
        storage.write_text(json.dumps([memo], indent=2), encoding="utf-8")
        run.spawn(["openbox"], quiet=True)
        time.sleep(1)
        proc, window = start_and_find_window(run, [args.app], app_env(x, home))
        shot = str(artifacts / "desktop-e2e-activation.png")
        if not wait_until_drawn(x, window, shot):
            fail("the board page was not drawn within 60 s")
        point = find_card_strip(x, window, shot)
        if not point:
            fail("the stored memo's card was not drawn")

        # Another window takes the focus.
        run.spawn(["xmessage", "-geometry", "300x80+1250+40", "another window"], quiet=True)
        time.sleep(1.5)
        x.click(1300, 70)
        if not wait_for(lambda: x.run("xdotool", "getactivewindow", check=False).stdout.strip()
                        not in ("", str(window)), timeout=5):
            fail("the other window did not become active")

        x.click(*point)
        if not wait_for(lambda: x.run("xdotool", "getactivewindow", check=False).stdout.strip() == str(window),
                        timeout=5):
            fail("a click on the inactive window did not activate it")
        time.sleep(1.5)
        if x.clipboard() == content or read_memos(storage)[0]["use_count"] != 0:
            fail("the click that activated the window reached the page")
        print("the activating click only activated the window", flush=True)

        x.click(*point)
        if not wait_for(lambda: x.clipboard() == content, timeout=10):
            fail("the next click on the active window did not copy the memo")
        print("the next click reached the page", flush=True)
        close_and_expect_zero(x, window, proc)
    print("desktop activation: passed", flush=True)


def memo_folder_state(folder):
    """Names, sizes, inodes and modification times in the memo folder, and
    the memo file's bytes: anything a write would change."""
    entries = sorted((p.name, p.stat().st_size, p.stat().st_ino, p.stat().st_mtime_ns) for p in folder.iterdir())
    return entries, (folder / "memos.json").read_bytes()


def memo_record(number, title, color):
    return {"id": f"6f1c2a9e-0000-4000-8000-00000000000{number}", "title": title, "content": f"{title} content",
            "color": color, "completed": True, "use_count": 0, "pinned": False, "sort_order": number,
            "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z"}


def external_change(args):
    """Another writer renames a new version of the memo file into place, as
    sync clients do: its new memo shows on the board within 2 s, and the
    program writes nothing for it."""
    with xdesk.Scenario(args.artifacts, "desktop-e2e-external.stderr.txt", "wendle-e2e-external-") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        storage.parent.mkdir(parents=True)
        first = memo_record(1, "here", "amber")
        storage.write_text(json.dumps([first], indent=2), encoding="utf-8")
        shot = str(artifacts / "desktop-e2e-external.png")
        sky = "#%02X%02X%02X" % CARD_ACCENTS["sky"]
        proc, window = start_and_find_window(run, [args.app], app_env(x, home))
        if not wait_until_drawn(x, window, shot):
            fail("the board page was not drawn within 60 s")
        if not find_card_strip(x, window, shot):
            fail("the stored memo's card was not drawn")
        time.sleep(1)

        temp = storage.with_name(".sync-tmp")
        temp.write_text(json.dumps([first, memo_record(2, "there", "sky")], indent=2), encoding="utf-8")
        os.rename(temp, storage)
        written = memo_folder_state(storage.parent)
        changed_at = time.monotonic()

        # Each look starts a screenshot; the first that shows the card bounds
        # when it was drawn from above.
        drawn_by = None
        while drawn_by is None and time.monotonic() - changed_at < 6:
            started = time.monotonic()
            x.screenshot(shot, window)
            if any(r[3] > 40 and 6 <= r[2] <= 14 for r in xdesk.colour_regions(shot, sky)):
                drawn_by = started - changed_at
        if drawn_by is None:
            fail("the memo another writer added was not drawn on the board")
        print(f"the other writer's memo was on the board {drawn_by:.2f} s after the rename", flush=True)
        if drawn_by > 2:
            fail(f"the memo another writer added took {drawn_by:.2f} s to reach the board (2 s allowed)")
        time.sleep(1.5)
        if memo_folder_state(storage.parent) != written:
            fail("the program wrote the memo folder after a change it only had to read")
        close_and_expect_zero(x, window, proc)
    print("desktop external change: passed", flush=True)


def one_copy(args):
    def active(x):
        return x.run("xdotool", "getactivewindow", check=False).stdout.strip()

    def start_again(x, home, window, situation):
        started = time.monotonic()
        second = subprocess.run([args.app], env=app_env(x, home, fresh=False), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, timeout=60)
        took = time.monotonic() - started
        if second.returncode != 0:
            fail(f"{situation}: the second start ended with status {second.returncode}: {second.stderr!r}")
        if second.stderr:
            fail(f"{situation}: the second start wrote to standard error: {second.stderr!r}")
        if not wait_for(lambda: active(x) == str(window), timeout=10):
            fail(f"{situation}: the running window was not brought to the front (active: {active(x)!r})")
        visible = x.run("xdotool", "search", "--onlyvisible", "--name", "^Wendle$", check=False).stdout.split()
        if visible != [str(window)]:
            fail(f"{situation}: windows titled Wendle after the second start: {visible}")
        print(f"{situation}: the second start ended with status 0 after {took:.2f} s "
              "and the running window came to the front", flush=True)

    with xdesk.Scenario(args.artifacts, "desktop-e2e-one-copy.stderr.txt", "wendle-e2e-one-copy-") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        storage.parent.mkdir(parents=True)
        storage.write_text(json.dumps([memo_record(2, "one copy", "amber")], indent=2), encoding="utf-8")
        run.spawn(["openbox"], quiet=True)
        time.sleep(1)
        first, window = start_and_find_window(run, [args.app], app_env(x, home))
        shot = str(artifacts / "desktop-e2e-one-copy.png")
        if not wait_until_drawn(x, window, shot) or not find_card_strip(x, window, shot):
            fail("the board with the stored memo was not drawn")
        before = memo_folder_state(storage.parent)

        run.spawn(["xmessage", "-geometry", "300x80+1250+40", "another window"], quiet=True)
        time.sleep(1.5)
        x.click(1300, 70)
        if not wait_for(lambda: active(x) not in ("", str(window)), timeout=5):
            fail("the other window did not become active")
        start_again(x, home, window, "behind another window")

        x.run("xdotool", "windowminimize", "--sync", str(window), timeout=20)
        start_again(x, home, window, "minimised")
        if x.window_info(window).get("map_state") != "IsViewable":
            fail("the minimised window was not shown again")

        if first.poll() is not None:
            fail(f"the running copy ended with status {first.returncode}")
        if memo_folder_state(storage.parent) != before:
            fail("the memo folder changed during the second starts")
        print("the memo folder was left as it was", flush=True)

        # A copy that crashed leaves its files behind; they must not block.
        first.kill()
        first.wait()
        after_crash, window = start_and_find_window(run, [args.app], app_env(x, home, fresh=False),
                                                    "no window on the start after the running copy was killed")
        if not wait_until_drawn(x, window, shot) or not find_card_strip(x, window, shot):
            fail("the board was not drawn on the start after the running copy was killed")
        print("after kill -9 of the running copy the next start opened the board", flush=True)
        close_and_expect_zero(x, window, after_crash)
    print("desktop one copy: passed", flush=True)

def sample_frame(frame, step=8):
    """Every `step`-th pixel of every `step`-th row as one bytes object per
    channel (blue, green, red): cheap enough to take for every frame."""
    w, h, rows = frame
    blue, green, red = bytearray(), bytearray(), bytearray()
    for y in range(0, h, step):
        row = rows[y * w * 4:(y + 1) * w * 4]
        blue += row[0::4 * step]
        green += row[1::4 * step]
        red += row[2::4 * step]
    return bytes(red), bytes(green), bytes(blue)


def share_near(samples, colour, tolerance):
    red, green, blue = samples
    near = sum(1 for r, g, b in zip(red, green, blue)
               if abs(r - colour[0]) <= tolerance and abs(g - colour[1]) <= tolerance and abs(b - colour[2]) <= tolerance)
    return near / max(len(red), 1)


def share_like(samples, other, tolerance=10):
    pairs = zip(zip(*samples), zip(*other))
    same = sum(1 for a, b in pairs if all(abs(p - q) <= tolerance for p, q in zip(a, b)))
    return same / max(len(samples[0]), 1)


def startup_colour(args):
    with xdesk.Scenario(args.artifacts, "desktop-e2e-colour.stderr.txt", "wendle-e2e-colour-") as run:
        artifacts, home, x = run.artifacts, run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        storage.parent.mkdir(parents=True)
        storage.write_text(json.dumps([{
            "id": f"6f1c2a9e-0000-4000-8000-00000000000{i}", "title": f"메모 {i}", "content": "내용",
            "color": colour, "completed": True, "use_count": 0, "pinned": False, "sort_order": i,
            "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z"}
            for i, colour in enumerate(CARD_ACCENTS)]), encoding="utf-8")
        grabber = xdesk.FrameGrabber(x.display)
        run.later(grabber.close)
        proc = run.spawn([args.app], app_env(x, home))
        started = time.monotonic()
        rect = None
        while rect is None:
            if time.monotonic() - started > 30:
                fail("no window mapped within 30 s")
            tops = grabber.mapped_toplevels()
            rect = tops[0] if tops else None
        # Every frame that differs from the one before, until a second
        # after the board first shows.
        frames, last, board_at = [], None, None
        while board_at is None or time.monotonic() - board_at < 1.0:
            if time.monotonic() - started > 90:
                fail("the board was not drawn within 90 s")
            frame = grabber.grab(rect)
            if frame is None:
                continue
            samples = sample_frame(frame)
            if samples != last:
                frames.append((time.monotonic() - started, frame, samples))
                last = samples
            if board_at is None and share_near(samples, (0x0F, 0x17, 0x2A), 6) > 0.001:
                board_at = time.monotonic()
        board = frames[-1][2]
        print(f"window {rect} mapped; {len(frames)} distinct frames until the board settled", flush=True)
        wrong = []
        for n, (at, frame, samples) in enumerate(frames):
            if share_near(samples, PAGE_BACKGROUND, 3) > 0.999:
                kind = "background"
            elif share_like(samples, board) > 0.97:
                kind = "board"
            else:
                kind = "WRONG, kept as " + str(artifacts / f"desktop-e2e-colour-frame{n}.ppm")
                xdesk.write_ppm(str(artifacts / f"desktop-e2e-colour-frame{n}.ppm"), frame)
                wrong.append(n)
            print(f"  frame {n}: {at:6.2f} s  {kind}", flush=True)
        if wrong:
            fail(f"frames {wrong} are neither the page's background colour nor the board")
        # Each card in its own colour: the engine must not share one card's
        # colours with the others.
        final = frames[-1][1]
        for colour, rgb in CARD_ACCENTS.items():
            found = len(xdesk.accent_strips(final, rgb))
            if found != 1:
                xdesk.write_ppm(str(artifacts / "desktop-e2e-colour-board.ppm"), final)
                fail(f"{found} accent strips in {colour}, expected 1 (board kept as desktop-e2e-colour-board.ppm)")
        close_and_expect_zero(x, x.find_window("Wendle", timeout=5), proc)
    print("desktop start-up colour: passed", flush=True)


# Runs in the test build at the start of every document. In the page it
# tries every way out, then reports through save_memo, which lands in the
# storage file where the test reads it.
ESCAPE_SCRIPT = r"""
if (location.href.startsWith('app://main/')) {
  let nextId = 1000000;
  const save = (title, content) => window.webkit.messageHandlers.wendle.postMessage(JSON.stringify(
      {id: nextId++, cmd: 'save_memo', args: {payload: {id: null, title, content, color: 'sky'}}}));
  setTimeout(() => {
    let opened;
    try { opened = window.open('https://example.com/'); } catch (e) { opened = 'threw ' + e; }
    const frame = document.createElement('iframe');
    frame.src = 'data:text/html,<script>window.webkit.messageHandlers.wendle.postMessage(JSON.stringify(' +
        '{id:7,cmd:"save_memo",args:{payload:{id:null,title:"from a frame",content:"x",color:"rose"}}}))</script>';
    document.body.appendChild(frame);
    const remote = document.createElement('iframe');
    remote.src = 'https://example.com/';
    document.body.appendChild(remote);
    setTimeout(() => {
      save('report', JSON.stringify({opened: String(opened), href: location.href}));
      location.href = 'https://example.com/';
      setTimeout(() => save('after navigation', location.href), 2000);
    }, 2000);
  }, 3000);
}
"""


def containment(args):
    with xdesk.Scenario(args.artifacts, "desktop-e2e-containment.stderr.txt", "wendle-e2e-containment-") as run:
        home, x = run.home, run.x
        storage = home / "Documents" / "Wendle" / "memos.json"
        env = app_env(x, home)
        env["WENDLE_TEST_PAGE_SCRIPT"] = ESCAPE_SCRIPT
        proc, window = start_and_find_window(run, [args.test_build], env)

        def titles():
            return {m["title"]: m["content"] for m in read_memos(storage) or []}

        if not wait_for(lambda: "after navigation" in titles(), timeout=60, interval=0.5):
            fail(f"the page's reports did not arrive: {titles()}")
        time.sleep(1)
        found = titles()
        report = json.loads(found["report"])
        if report["opened"] != "null":
            fail(f"window.open gave {report['opened']}, expected null")
        if report["href"] != "app://main/index.html" or found["after navigation"] != "app://main/index.html":
            fail(f"the page navigated away: {found}")
        if "from a frame" in found:
            fail("a frame of another origin reached the commands")
        if proc.poll() is not None:
            fail(f"the program ended with status {proc.returncode}")
        print("window.open, foreign frames and navigation away were refused", flush=True)
        close_and_expect_zero(x, window, proc)
    print("desktop containment: passed", flush=True)


def failures(args):
    home = pathlib.Path(tempfile.mkdtemp(prefix="wendle-e2e-fail-"))
    cases = [
        ("bad updater endpoint",
         {"WENDLE_TEST_UPDATER_ENDPOINT": "http://updates.wendle.invalid/{{target}}/{{current_version}}"},
         "wxWidgets 애플리케이션 실행 실패: The configured updater endpoint must use a secure protocol like `https`."),
        ("context build failure", {"WENDLE_TEST_FAIL_CONTEXT": "1"},
         "failed to create the generated application context"),
    ]
    if args.no_display_case:
        cases.append(("no display", {}, "wxWidgets 애플리케이션 실행 실패: "))
    try:
        for name, extra, expected in cases:
            env = {"HOME": str(home), "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}
            env.update(extra)
            run = subprocess.run([args.test_build], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=60)
            stderr = run.stderr.decode("utf-8", "replace")
            if run.returncode != 101:
                fail(f"{name}: exit status {run.returncode}, expected 101; stderr: {stderr!r}")
            if expected not in stderr:
                fail(f"{name}: stderr lacks {expected!r}: {stderr!r}")
            if (home / "Documents").exists():
                fail(f"{name}: the Documents folder was touched")
            print(f"{name}: exit 101 with {expected!r}", flush=True)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    print("start-up failures: passed", flush=True)


def main():
    # Each mode: its scenario and the program it starts.
    modes = {"board": (board, "--app"), "activation": (activation, "--app"),
             "containment": (containment, "--test-build"), "startup-colour": (startup_colour, "--app"),
             "one-copy": (one_copy, "--app"), "external-change": (external_change, "--app"),
             "failures": (failures, "--test-build")}
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="mode", required=True)
    for mode, (_, program) in modes.items():
        mode_parser = sub.add_parser(mode)
        mode_parser.add_argument(program, required=True)
        if mode == "failures":
            mode_parser.add_argument("--no-display-case", action="store_true",
                                     help="also start without a display (X11 only)")
        else:
            mode_parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    modes[args.mode][0](args)


if __name__ == "__main__":
    main()
