"""Driving a real X display for the desktop tests: a private Xvfb, window
lookup, input through xdotool, screenshots and the clipboard through
ImageMagick and xclip. Standard library only."""

import ctypes
import os
import re
import select
import subprocess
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
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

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
        out = self.run("xclip", "-o", "-selection", "clipboard", check=False, timeout=5)
        return out.stdout if out.returncode == 0 else None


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
