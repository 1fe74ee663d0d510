"""Board keys in the real window, timed from outside through the X server:
from the press of a key (XTest) to the end of the paint burst it causes
(XDamage on the window), at 10,000 memos by default.

  python3 bench/keys_bench.py [--app build/wendle] [--count 10000] [--samples 10] [--out FILE]

Keys: Right (next card), Down (the card below), PageDown (a page of rows)
and Ctrl+End (the last card), each from the first card, which Ctrl+Home
brings back (untimed) before every sample. Before each press the window must
have been unpainted for 1.5 s; a burst ends after 300 ms without paint.
Paint rectangles at most 24 px wide or high (the caret, the overlay scroll
bar) are not counted. Results are figures to read, not pass/fail checks; the
load average at the start and at the end is printed beside them."""

import argparse
import ctypes
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "shell"))
import xdesk  # noqa: E402
from xdesk import Xvfb  # noqa: E402
from app_bench import realistic_memos  # noqa: E402

KEYS = [("Right", ["Right"]), ("Down", ["Down"]), ("PageDown", ["Next"]), ("Ctrl+End", ["Control_L", "End"])]
QUIET_S = 1.5
BURST_GAP_S = 0.3
SMALL_PX = 24


class XDamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", XDamageNotify), ("pad", ctypes.c_long * 24)]


class Probe:
    """Paints of one window and keys sent to the server, on a connection of
    its own."""

    def __init__(self, display, window):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        damage = ctypes.cdll.LoadLibrary("libXdamage.so.1")
        xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        damage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_int)]
        damage.XDamageCreate.restype = ctypes.c_ulong
        damage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.xtst = x11, xtst
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not damage.XDamageQueryExtension(self.dpy, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.notify = event_base.value
        damage.XDamageCreate(self.dpy, window, 0)  # raw rectangles
        x11.XSync(self.dpy, 0)
        self.fd = x11.XConnectionNumber(self.dpy)

    def paints(self, timeout):
        """Times of the counted paints that arrive within `timeout` s."""
        times = []
        end = time.monotonic() + timeout
        event = XEvent()
        while True:
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ctypes.byref(event))
                if event.type == self.notify:
                    d = event.damage
                    if d.width > SMALL_PX and d.height > SMALL_PX:
                        times.append(time.monotonic())
            left = end - time.monotonic()
            if left <= 0:
                return times
            select.select([self.fd], [], [], left)

    def wait_quiet(self, quiet=QUIET_S, limit=60):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if not self.paints(quiet):
                return True
        return False

    def keys(self, names):
        """Presses the keys in order and releases them in reverse; returns the
        time just before the last press was flushed."""
        codes = [self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(n.encode())) for n in names]
        for code in codes[:-1]:
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XFlush(self.dpy)
        t0 = time.monotonic()
        self.xtst.XTestFakeKeyEvent(self.dpy, codes[-1], 1, 0)
        self.x11.XFlush(self.dpy)
        time.sleep(0.04)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XFlush(self.dpy)
        return t0

    def burst_end(self, t0, limit=10):
        """The last paint of the burst after t0, or None without paint."""
        last = None
        deadline = t0 + limit
        while time.monotonic() < deadline:
            got = self.paints(BURST_GAP_S)
            if not got:
                if last is not None:
                    return last
                continue
            last = got[-1]
        return last

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def load():
    return os.getloadavg()[0]


def run(args):
    home = tempfile.mkdtemp(prefix="wendle-keys-bench-")
    storage = os.path.join(home, "Documents", "Wendle", "memos.json")
    os.makedirs(os.path.dirname(storage))
    with open(storage, "w", encoding="utf-8") as f:
        json.dump(realistic_memos(args.count), f, ensure_ascii=False)
    runtime = os.path.join(home, ".runtime")
    os.mkdir(runtime, 0o700)
    x = Xvfb()
    proc = probe = None
    results = {name: [] for name, _ in KEYS}
    load_before = load()
    try:
        env = x.env(HOME=home, LANG="C.UTF-8", XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        proc = subprocess.Popen([args.app, "--print-startup-timing"], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            line = proc.stderr.readline()
            if not line or "first board render" in line:
                break
        window = x.find_window("Wendle", timeout=30)
        if window is None:
            raise RuntimeError("no window titled Wendle")
        x.focus(window)
        probe = Probe(x.display, window)
        probe.wait_quiet()
        # Tab, Tab: "+ 새 메모", then the board's first card.
        probe.keys(["Tab"])
        probe.keys(["Tab"])
        for _ in range(args.samples):
            for name, keys in KEYS:
                probe.keys(["Control_L", "Home"])
                probe.wait_quiet()
                t0 = probe.keys(keys)
                end = probe.burst_end(t0)
                results[name].append(None if end is None else (end - t0) * 1000)
    finally:
        if probe:
            probe.close()
        if proc:
            xdesk.end(proc)
        x.stop()
        shutil.rmtree(home, ignore_errors=True)
    load_after = load()
    rows = []
    for name, _ in KEYS:
        times = [t for t in results[name] if t is not None]
        median = statistics.median(times) if times else None
        rows.append({"key": name, "median_ms": median, "samples": results[name]})
    report = {"memos": args.count, "load_before": load_before, "load_after": load_after, "rows": rows}
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            json.dump(report, f, indent=2)
    print(f"| key | memos | press to end of paint, median (ms) | samples without paint |  load {load_before:.2f} -> {load_after:.2f}")
    print("|---|---:|---:|---:|")
    for row in rows:
        missing = sum(1 for t in row["samples"] if t is None)
        median = "NA" if row["median_ms"] is None else f"{row['median_ms']:.1f}"
        print(f"| {row['key']} | {args.count:,} | {median} | {missing} |")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default="build/wendle")
    parser.add_argument("--count", type=int, default=10000)
    parser.add_argument("--samples", type=int, default=10)
    parser.add_argument("--out")
    run(parser.parse_args())


if __name__ == "__main__":
    main()
