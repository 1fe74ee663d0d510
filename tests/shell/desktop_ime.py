#!/usr/bin/env python3
"""Korean typed through an input method in the real window.

  desktop_ime.py --app build/wendle --artifacts DIR

On a private Xvfb with a fresh HOME, an ibus daemon of its own (its own
D-Bus session bus, socket, settings in memory and configuration under the
temporary HOME: the user's own input method is never touched) runs the
Hangul engine, and the program starts with GTK's ibus module. A click puts
the caret in the search field, Shift+Space switches the engine to Hangul,
and the keys g h l d m l t l f are typed one at a time.

After each key the board shows exactly the memos that match what the field
holds at that moment, composing syllable included: "ㅎ", "호", "회",
"회ㅇ", "회으", "회의", "회의ㅅ", "회의시" (its last syllable still being
composed), then "회의실". Ctrl+A and Ctrl+C then read the field back as
exactly "회의실", and a click on the one card left copies the 회의실 memo.
A search field that is replaced while a syllable is composed keeps each
step of the composition as text (after g h the field reads "ㅎ호호") and
shows no card.

Exits 77 (skipped) only when ibus, its Hangul engine or its GTK 3 module
is not installed.
"""

import glob
import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xdesk  # noqa: E402
from desktop_e2e import app_env, close_and_expect_zero, start_and_find_window  # noqa: E402
from xdesk import accent_strips, fail, wait_for  # noqa: E402

SKIPPED = 77
HANGUL_ENGINE = "/usr/libexec/ibus-engine-hangul"
MEMORY_CONFIG = "/usr/libexec/ibus-memconf"
AMBER_RGB = (0xF5, 0x9E, 0x0B)  # a card's accent strip

# Every memo is amber: the test counts the cards by their accent strips.
# Each step of the typing below leaves a different set of them shown.
MEMOS = [
    ("회의실 예약", "3층 회의실 오후 2시"),
    ("회의시간 변경", "다음 주 월요일로"),
    ("회의시작 알림", "10분 전"),
    ("회의록", "지난 회의 정리"),
    ("회식 장소", "금요일 저녁"),
    ("호수 공원 산책", "주말 아침"),
    ("점심 메뉴", "김치찌개"),
    ("git 명령어", "log --oneline"),  # a latin g typed instead of ㅎ shows this one
]
ROOM_CONTENT = "3층 회의실 오후 2시"

# Key, what the field then holds, and how many cards match it.
STEPS = [
    ("g", "ㅎ", 0),
    ("h", "호", 1),
    ("l", "회", 5),
    ("d", "회ㅇ", 0),
    ("m", "회으", 0),
    ("l", "회의", 4),
    ("t", "회의ㅅ", 0),
    ("l", "회의시", 2),
    ("f", "회의실", 1),
]


def missing_input_method():
    """What is missing for typing through ibus, or None."""
    for tool in ("ibus-daemon", "ibus"):
        if not shutil.which(tool):
            return tool
    for path in (HANGUL_ENGINE, MEMORY_CONFIG):
        if not os.access(path, os.X_OK):
            return path
    if not glob.glob("/usr/lib/*/gtk-3.0/3.0.0/immodules/im-ibus.so") and \
            not glob.glob("/usr/lib/gtk-3.0/3.0.0/immodules/im-ibus.so"):
        return "ibus's GTK 3 module (im-ibus.so)"
    if not shutil.which("dbus-daemon"):
        return "dbus-daemon"
    return None


class InputMethod:
    """A D-Bus session bus and an ibus daemon for one test, all inside
    `home`. The daemon is told its socket, so neither it nor the program
    looks for the user's own one."""

    def __init__(self, x, home, log):
        self.env = x.env(HOME=str(home), LANG="C.UTF-8", XDG_CONFIG_HOME=str(home / ".config"),
                         XDG_CACHE_HOME=str(home / ".cache"), XDG_RUNTIME_DIR=str(home / ".runtime"),
                         GSETTINGS_BACKEND="memory", IBUS_ADDRESS=f"unix:path={home}/ibus-socket")
        self.daemon = None
        self.bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = xdesk.start_session_bus(self.env, home, log)
        # Its own process group, so that the engine and configuration
        # processes it starts end with it.
        self.daemon = subprocess.Popen(
            ["ibus-daemon", "--panel=disable", "--emoji-extension=disable", f"--config={MEMORY_CONFIG}",
             "--cache=none", "--address", self.env["IBUS_ADDRESS"], "--verbose"],
            env=self.env, stdout=log, stderr=log, start_new_session=True)

    def ibus(self, *args):
        return subprocess.run(["ibus", *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=30)

    def use_hangul(self, timeout=60):
        """Makes Hangul the engine once the daemon answers."""
        def chosen():
            if self.daemon.poll() is not None:
                fail(f"ibus-daemon ended with status {self.daemon.returncode}")
            return self.ibus("engine", "hangul").returncode == 0 and self.ibus("engine").stdout.strip() == "hangul"
        if not wait_for(chosen, timeout=timeout, interval=0.3):
            fail(f"ibus did not take the Hangul engine within {timeout} s: {self.ibus('engine')}")

    def stop(self):
        # Asked to exit, the daemon ends the engine and configuration
        # processes it started; whatever is left of its group is killed.
        if self.daemon and self.daemon.poll() is None:
            try:
                self.ibus("exit")
                self.daemon.wait(10)
            except subprocess.TimeoutExpired:
                pass
        xdesk.end_group(self.daemon)
        xdesk.end_group(self.bus)


def seed(storage):
    storage.parent.mkdir(parents=True)
    storage.write_text(json.dumps([{
        "id": f"6f1c2a9e-0000-4000-8000-0000000000{i:02d}", "title": title, "content": content,
        "color": "amber", "completed": True, "use_count": 0, "pinned": False, "sort_order": i,
        "created_at": "2026-01-01T00:00:00Z", "updated_at": "2026-01-01T00:00:00Z"}
        for i, (title, content) in enumerate(MEMOS)], ensure_ascii=False), encoding="utf-8")


class Board:
    """Reads the cards off the window's pixels, straight from the X server
    (a screenshot through ImageMagick takes seconds on a loaded machine)."""

    def __init__(self, x, window, artifacts):
        self.x, self.window, self.artifacts = x, window, artifacts
        self.grabber = xdesk.FrameGrabber(x.display)
        self.frame = None

    def close(self):
        self.grabber.close()

    def strips(self):
        info = self.x.window_info(self.window)
        self.frame = self.grabber.grab((info["x"], info["y"], info["width"], info["height"]))
        return accent_strips(self.frame, AMBER_RGB) if self.frame else []

    def expect(self, expected, what, timeout=30):
        if wait_for(lambda: len(self.strips()) == expected, timeout=timeout, interval=0.1):
            return
        seen = len(self.strips())
        shot = str(self.artifacts / "desktop-e2e-ime.ppm")
        if self.frame:
            xdesk.write_ppm(shot, self.frame)
        self.x.key("ctrl+a")
        self.x.key("ctrl+c")
        held = wait_for(self.x.clipboard, timeout=5)
        fail(f"{what}: {seen} cards shown, expected {expected}; the field reads {held!r}; screenshot {shot}")


def switch_and_type_first_key(x, board, attempts=3):
    """Shift+Space, then the first key. On a loaded machine the field can
    take the focus before ibus has heard of it: Shift+Space then reaches the
    page as a space and the key stays latin, which the seeded memo with a
    latin "g" shows as one card. The field is then cleared and the switch
    made again."""
    key, field, cards = STEPS[0]
    latin_cards = 1
    for _ in range(attempts):
        x.key("shift+space")
        x.key(key)
        def settled():
            shown = len(board.strips())
            return shown + 1 if shown in (cards, latin_cards) else None
        if wait_for(settled, timeout=30) == cards + 1:
            return
        x.key("ctrl+a")
        x.key("BackSpace")
        board.expect(len(MEMOS), "the board after clearing the search field")
    board.expect(cards, f"after Shift+Space and {key!r} the field should hold {field!r}", timeout=1)


def skip_without_input_method():
    missing = missing_input_method()
    if missing:
        print(f"SKIP: typing through an input method needs {missing}, which is not installed "
              "(scripts/install-deps.sh installs it)", flush=True)
        sys.exit(SKIPPED)


def start_with_hangul(run, app):
    """ibus with its Hangul engine on the scenario's server, then the
    program typing through it, its board of MEMOS drawn: (program, its
    window, the Board)."""
    seed(run.home / "Documents" / "Wendle" / "memos.json")
    started = time.monotonic()
    im = InputMethod(run.x, run.home, run.log)
    run.later(im.stop)
    im.use_hangul()
    print(f"ibus runs the Hangul engine after {time.monotonic() - started:.1f} s", flush=True)
    env = app_env(run.x, run.home)
    env.update(GTK_IM_MODULE="ibus", IBUS_ADDRESS=im.env["IBUS_ADDRESS"], GSETTINGS_BACKEND="memory")
    proc, window = start_and_find_window(run, [app], env)
    board = Board(run.x, window, run.artifacts)
    run.later(board.close)
    board.expect(len(MEMOS), "the seeded board", timeout=90)
    print(f"board drawn after {time.monotonic() - started:.1f} s", flush=True)
    return proc, window, board


def ime(args):
    skip_without_input_method()
    with xdesk.Scenario(args.artifacts, "desktop-e2e-ime.stderr.txt", "wendle-e2e-ime-") as run:
        x = run.x
        started = time.monotonic()
        proc, window, board = start_with_hangul(run, args.app)

        # The search field runs along the bottom bar, left of the font size
        # and the selection mode button.
        info = x.window_info(window)
        x.click(info["x"] + 200, info["y"] + info["height"] - 54)
        switch_and_type_first_key(x, board)
        print(f"{time.monotonic() - started:5.1f} s  {STEPS[0][0]}: {STEPS[0][1]!r} shows {STEPS[0][2]} card(s)",
              flush=True)
        for key, field, cards in STEPS[1:]:
            x.key(key)
            board.expect(cards, f"after {key!r} the field should hold {field!r}")
            print(f"{time.monotonic() - started:5.1f} s  {key}: {field!r} shows {cards} card(s)", flush=True)

        x.key("ctrl+a")
        x.key("ctrl+c")
        if not wait_for(lambda: x.clipboard() == "회의실", timeout=30):
            fail(f"Ctrl+A, Ctrl+C in the search field copied {x.clipboard()!r}, expected '회의실'")
        print("the field reads back as '회의실'", flush=True)

        left = board.strips()
        if len(left) != 1:
            fail(f"{len(left)} cards shown after reading the field back, expected 1")
        sx, sy, sh = left[0]
        info = x.window_info(window)
        x.click(info["x"] + sx + 5, info["y"] + sy + sh // 2)
        if not wait_for(lambda: x.clipboard() == ROOM_CONTENT, timeout=30):
            fail(f"a click on the card left copied {x.clipboard()!r}, expected {ROOM_CONTENT!r}")
        print("the card left is the 회의실 memo", flush=True)
        close_and_expect_zero(x, window, proc)
    print("desktop input method: passed", flush=True)


if __name__ == "__main__":
    xdesk.run_scenario(ime)
