"""Driving a real X display for the desktop tests: a private Xvfb, window
lookup, input through xdotool, screenshots and the clipboard through
ImageMagick and xclip. Standard library only."""

import argparse
import contextlib
import ctypes
import os
import pathlib
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time


class Xvfb:
    """An Xvfb server on a display number it picks itself."""

    def __init__(self, width=1600, height=1200):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([read_fd], [], [], max(left, 0))
            if not ready:
                self.stop()
                raise RuntimeError("Xvfb did not report its display")
            chunk = os.read(read_fd, 16)
            if not chunk:
                self.stop()
                raise RuntimeError("Xvfb exited before reporting its display")
            number += chunk
        os.close(read_fd)
        self.display = ":" + number.decode().strip()

    def env(self, **extra):
        env = {"DISPLAY": self.display, "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
        env.update(extra)
        return env

    def run(self, *args, check=True, timeout=20):
        return subprocess.run(list(args), env=self.env(), check=check, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def stop(self):
        end(self.proc)

    # Windows -----------------------------------------------------------

    def find_window(self, title, timeout):
        """The id of the first viewable window titled exactly `title`."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                             check=False)
            for line in found.stdout.split():
                info = self.window_info(int(line))
                if info.get("name") == title and info.get("map_state") == "IsViewable":
                    return int(line)
            time.sleep(0.05)
        return None

    def window_info(self, window):
        out = self.run("xwininfo", "-id", str(window), check=False).stdout
        info = {}
        name = re.search(r'xwininfo: Window id: \S+ "(.*)"', out)
        if name:
            info["name"] = name.group(1)
        for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                           ("width", "Width"), ("height", "Height")):
            match = re.search(rf"^\s*{label}:\s+(-?\d+)", out, re.M)
            if match:
                info[key] = int(match.group(1))
        state = re.search(r"Map State:\s+(\w+)", out)
        if state:
            info["map_state"] = state.group(1)
        return info

    def send_delete_window(self, window):
        """Asks `window` to close, as a window manager's close button does."""
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        dpy = x11.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open " + self.display)
        try:
            event = Event()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = window
            event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
            event.xclient.format = 32
            event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
            event.xclient.data[1] = 0  # CurrentTime
            x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
            x11.XFlush(dpy)
        finally:
            x11.XCloseDisplay(dpy)

    # Input and output --------------------------------------------------

    def focus(self, window):
        self.run("xdotool", "windowfocus", "--sync", str(window), check=False)

    def key(self, *keys):
        self.run("xdotool", "key", "--clearmodifiers", *keys)

    def type(self, text):
        self.run("xdotool", "type", "--delay", "25", text, timeout=60)

    def click(self, x, y):
        self.run("xdotool", "mousemove", "--sync", str(x), str(y))
        time.sleep(0.1)
        self.run("xdotool", "click", "1")

    def screenshot(self, path, window="root"):
        self.run("import", "-window", str(window), path, timeout=30)

    def clipboard(self):
        """The clipboard's text, or None while no owner answers (a busy
        owner may take longer than the 5 s given)."""
        try:
            out = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return out.stdout if out.returncode == 0 else None


class Scenario:
    """What one desktop scenario runs in: a private Xvfb (`x`), a fresh home
    folder (`home`) and the log its programs write to (`log`, a file in the
    artifacts folder, which is made if missing).

    Leaving the `with` block, however it is left (a failed check exits),
    kills every program handed to `keep` that still runs and runs every
    clean-up handed to `later`, the newest first; then the server stops, the
    log is closed and the home folder removed."""

    def __init__(self, artifacts, log_name, home_prefix, log_mode="w"):
        self.artifacts = pathlib.Path(artifacts)
        self._log_name = log_name
        self._home_prefix = home_prefix
        self._log_mode = log_mode
        self._stack = None

    def __enter__(self):
        stack = contextlib.ExitStack()
        try:
            self.artifacts.mkdir(parents=True, exist_ok=True)
            self.home = pathlib.Path(tempfile.mkdtemp(prefix=self._home_prefix))
            stack.callback(shutil.rmtree, self.home, ignore_errors=True)
            self.log = stack.enter_context(open(self.artifacts / self._log_name, self._log_mode, encoding="utf-8"))
            self.x = Xvfb()
            stack.callback(self.x.stop)
        except BaseException:
            stack.close()
            raise
        self._stack = stack
        return self

    def __exit__(self, *exc):
        self._stack.close()
        return False

    def later(self, cleanup, *args):
        """Runs cleanup(*args) when the scenario ends."""
        self._stack.callback(cleanup, *args)

    def keep(self, proc):
        """Kills `proc` when the scenario ends, if it still runs; returns it."""
        def end():
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self._stack.callback(end)
        return proc

    def spawn(self, argv, env=None, quiet=False):
        """Starts a program on the server, kept until the scenario ends. Its
        output goes to the log, or nowhere when `quiet`."""
        out = subprocess.DEVNULL if quiet else self.log
        return self.keep(subprocess.Popen(argv, env=env or self.x.env(), stdout=out, stderr=out))


def start_session_bus(env, home, log):
    """A private D-Bus session bus in a process group of its own, with its
    socket in `home`: the process and its address. A bus that reports no
    address within 30 s is ended and the test fails."""
    bus = subprocess.Popen(
        ["dbus-daemon", "--session", "--nofork", "--print-address=1", f"--address=unix:tmpdir={home}"],
        env=env, stdout=subprocess.PIPE, stderr=log, start_new_session=True)
    ready, _, _ = select.select([bus.stdout], [], [], 30)
    address = bus.stdout.readline().decode().strip() if ready else ""
    if not address:
        end_group(bus)
        fail("the private D-Bus session bus did not report its address within 30 s")
    return bus, address


def end(proc):
    """Asks a running program to end and waits 10 s for it; one that does
    not end by then is killed."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def end_group(proc):
    """Ends a program started in a process group of its own, and whatever
    it started there."""
    if proc is None:
        return
    end(proc)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def run_scenario(scenario):
    """The command line of a script that is one scenario: --app and
    --artifacts."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--artifacts", required=True)
    scenario(parser.parse_args())


def unique_colours(png):
    out = subprocess.run(["convert", png, "-format", "%k", "info:"], check=True, stdout=subprocess.PIPE,
                         text=True, timeout=30)
    return int(out.stdout.strip())


def colour_regions(png, colour):
    """Bounding boxes (x, y, w, h, area) of the areas painted exactly `colour`."""
    out = subprocess.run(
        ["convert", png, "-alpha", "off", "-fill", "black", "+opaque", colour, "-fill", "white", "-opaque", colour,
         "-define", "connected-components:verbose=true", "-connected-components", "8", "null:"],
        check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
    regions = []
    for line in out.stdout.splitlines():
        match = re.match(r"\s*\d+: (\d+)x(\d+)\+(\d+)\+(\d+) \S+ (\d+) (\S+)", line)
        if match and match.group(6) in ("srgb(255,255,255)", "gray(255)", "white"):
            w, h, x, y, area = map(int, match.groups()[:5])
            regions.append((x, y, w, h, area))
    return regions


class FrameGrabber:
    """Reads what the screen shows inside a window's rectangle, straight from
    the X server (XGetImage on the root window), as fast as the server
    answers: each grab is one frame as a user would have seen it."""

    def __init__(self, display):
        x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        self.root = x11.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def mapped_toplevels(self, min_width=200, min_height=200):
        """(x, y, width, height) of every viewable child of the root at least
        that big, without asking xdotool (a polling subprocess would miss
        the first frames after the map)."""
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x11.XQueryTree(self.dpy, self.root, ctypes.byref(root), ctypes.byref(parent),
                                   ctypes.byref(children), ctypes.byref(count)):
            return []
        found = []
        try:
            for i in range(count.value):
                attrs = _XWindowAttributes()
                if not self.x11.XGetWindowAttributes(self.dpy, children[i], ctypes.byref(attrs)):
                    continue
                if attrs.map_state == 2 and attrs.width >= min_width and attrs.height >= min_height:
                    found.append((attrs.x, attrs.y, attrs.width, attrs.height))
        finally:
            if children:
                self.x11.XFree(children)
        return found

    def grab(self, rect):
        """The pixels inside `rect` as (width, height, bytes of BGRX rows)."""
        x, y, w, h = rect
        image = self.x11.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError(f"unexpected {img.bits_per_pixel} bits per pixel")
            rows = ctypes.string_at(img.data, img.bytes_per_line * h)
            stride = img.bytes_per_line
        finally:
            destroy = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(image.contents.destroy_image)
            destroy(ctypes.cast(image, ctypes.c_void_p))
        if stride != w * 4:
            rows = b"".join(rows[r * stride:r * stride + w * 4] for r in range(h))
        return w, h, rows


def write_ppm(path, frame):
    """Saves a grabbed frame for a person to look at (convert it with ImageMagick)."""
    w, h, rows = frame
    rgb = bytearray(w * h * 3)
    rgb[0::3] = rows[2::4]
    rgb[1::3] = rows[1::4]
    rgb[2::3] = rows[0::4]
    with open(path, "wb") as out:
        out.write(f"P6 {w} {h} 255\n".encode() + bytes(rgb))


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p), ("destroy_image", ctypes.c_void_p),
                ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p), ("sub_image", ctypes.c_void_p),
                ("add_pixel", ctypes.c_void_p)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(predicate, timeout, interval=0.1):
    """The predicate's first true value within `timeout` seconds, or its
    value at the end."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def accent_strips(frame, rgb):
    """(x, y, height) of each card's accent strip in a grabbed frame: runs of
    exactly `rgb` 6 to 14 px wide (the strip is 10 px; field borders in the
    same colour are 1 px) that line up over at least 40 px."""
    width, height, rows = frame
    stride = width * 4
    pixel = bytes((rgb[2], rgb[1], rgb[0]))  # BGRX
    runs = {}  # left edge -> rows where a strip-wide run starts there
    for y in range(height):
        row = rows[y * stride:(y + 1) * stride]
        at = row.find(pixel)
        while at != -1:
            if at % 4:
                at = row.find(pixel, at + 1)
                continue
            end = at
            while row[end:end + 3] == pixel:
                end += 4
            if 6 <= (end - at) // 4 <= 14:
                runs.setdefault(at // 4, []).append(y)
            at = row.find(pixel, end)
    strips = []
    for x, ys in runs.items():
        top = previous = ys[0]
        for y in ys[1:] + [None]:
            if y is not None and y == previous + 1:
                previous = y
                continue
            if previous - top + 1 >= 40:
                strips.append((x, top, previous - top + 1))
            if y is not None:
                top = previous = y
    return sorted(strips, key=lambda s: (s[1], s[0]))

