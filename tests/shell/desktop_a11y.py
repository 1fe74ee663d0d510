#!/usr/bin/env python3
"""The board in the real window as a screen reader reads it, through AT-SPI.

  desktop_a11y.py --app build/wendle --artifacts DIR

On a private Xvfb with a fresh HOME, a D-Bus session bus of its own and the
accessibility bus that at-spi-bus-launcher starts on it (accessibility
switched on there, as a screen reader does), the program starts with its
accessibility bridge (NO_AT_BRIDGE unset). Read through AT-SPI:

- the board is a list box named "메모 목록"; each card is one of its items,
  with its name ("{title}, {first line}"), its description ("{colour} 색[,
  고정됨], {date} 수정"), and its place and the set's size;
- the search field is named "메모 검색";
- Down from the search field gives a focus event for the first card, and
  Right then one for the second card;
- Enter on it adds the announcement as a new child of the polite live
  region, and the clipboard then holds the memo's content;
- Shift+F10 and the Menu key each open the card's menu ("'{title}' 메뉴")
  with its first item focused, and Escape closes it with the focus back on
  the card.

Exits 77 (skipped) only when the accessibility bus or Python's GObject
bindings for AT-SPI are not installed.
"""

import json
import os
import pathlib
import shutil
import subprocess
import sys
import time

SKIPPED = 77
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def gi_or_reexec():
    """The AT-SPI bindings; a Python without them (a private build earlier
    on PATH) hands over to the system's."""
    try:
        import gi  # noqa: F401
    except ImportError:
        system = "/usr/bin/python3"
        if os.path.realpath(sys.executable) != os.path.realpath(system) and os.access(system, os.X_OK):
            os.execv(system, [system, *sys.argv])
        return None
    import gi
    try:
        gi.require_version("Atspi", "2.0")
    except ValueError:
        return None
    return gi


sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xdesk  # noqa: E402
from desktop_e2e import app_env, close_and_expect_zero, start_and_find_window  # noqa: E402
from xdesk import fail, wait_for  # noqa: E402

# Board order: the pinned memo first.
MEMOS = [
    {"id": "a11y-1", "title": "회의실 예약", "content": "3층 회의실 오후 2시\n둘째 줄", "color": "sky", "pinned": False,
     "updated_at": "2026-03-04T05:06:00Z"},
    {"id": "a11y-2", "title": "긴 첫 줄", "content": "제목 없는 메모의 아주 긴 첫 줄이 마흔 글자를 넘어서 여기서 잘립니다 그렇죠", "color": "rose",
     "pinned": False, "updated_at": "2026-03-05T05:06:00Z"},
    {"id": "a11y-3", "title": "즐겨찾기", "content": "", "color": "ink", "pinned": True,
     "updated_at": "2026-03-06T05:06:00Z"},
]
LABELS = {"sky": "하늘", "rose": "로즈", "ink": "잉크"}


def seed(storage):
    storage.parent.mkdir(parents=True)
    storage.write_text(json.dumps([
        {"completed": True, "use_count": 0, "sort_order": i, "created_at": "2026-01-01T00:00:00Z", **memo}
        for i, memo in enumerate(MEMOS)], ensure_ascii=False), encoding="utf-8")


def expected_name(memo):
    lines = [line.strip() for line in memo["content"].split("\n") if line.strip()]
    excerpt = "내용 없음"
    if lines:
        excerpt = lines[0] if len(lines[0]) <= 40 else lines[0][:39] + "…"
    return f"{memo['title'] or '제목 없음'}, {excerpt}"


class AccessibilityBus:
    """A session bus and the accessibility bus on it, inside `home`."""

    def __init__(self, x, home, log):
        self.env = x.env(HOME=str(home), LANG="C.UTF-8", XDG_RUNTIME_DIR=str(home / ".runtime"),
                         GSETTINGS_BACKEND="memory")
        self.launcher = None
        self.bus, self.env["DBUS_SESSION_BUS_ADDRESS"] = xdesk.start_session_bus(self.env, home, log)
        self.launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=self.env, stdout=log,
                                         stderr=log, start_new_session=True)

    def switch_on(self):
        """Accessibility on, as a screen reader sets it when it starts."""
        def set_enabled():
            done = subprocess.run(
                ["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus",
                 "--method", "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
            return done.returncode == 0
        if not wait_for(set_enabled, timeout=30, interval=0.3):
            fail("the accessibility bus did not come up within 30 s")

    def stop(self):
        xdesk.end_group(self.launcher)
        xdesk.end_group(self.bus)


class Reader:
    """The program's accessibility tree and its events, read as a screen
    reader reads them."""

    def __init__(self, Atspi, GLib, pid):
        self.Atspi, self.GLib, self.pid = Atspi, GLib, pid
        self.events = []
        self.listener = Atspi.EventListener.new(self._on_event)
        for kind in ("object:state-changed:focused", "object:children-changed:add"):
            self.listener.register(kind)

    def _on_event(self, event):
        try:
            # The page's objects live in WebKit's web process, not in the
            # program's; nothing else runs on this private bus.
            source = event.source
            if source is None:
                return
            self.events.append((event.type, event.detail1, source.get_role_name(), source.get_name(), source))
        except Exception:  # an object gone before it is read
            pass

    def pump(self, seconds=0.0):
        context = self.GLib.MainContext.default()
        end = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.pid:
                return app
        # The web process answers for the page under the program's
        # application object or as an application of its own.
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and self.find(app, lambda a: self.role(a) == "list box", limit=4000):
                return app
        return None

    def role(self, accessible):
        return accessible.get_role_name()

    def find_all(self, root, predicate, limit=20000):
        found, stack, seen = [], [root], 0
        while stack and seen < limit:
            node = stack.pop()
            seen += 1
            try:
                if predicate(node):
                    found.append(node)
                count = node.get_child_count()
            except Exception:
                continue
            for i in range(count - 1, -1, -1):
                try:
                    child = node.get_child_at_index(i)
                except Exception:
                    child = None
                if child is not None:
                    stack.append(child)
        return found

    def find(self, root, predicate, limit=20000):
        found = self.find_all(root, predicate, limit)
        return found[0] if found else None

    def attributes(self, accessible):
        try:
            return dict(accessible.get_attributes() or {})
        except Exception:
            return {}

    def text(self, accessible):
        try:
            Text = self.Atspi.Text
            return Text.get_text(accessible, 0, Text.get_character_count(accessible))
        except Exception:  # no text interface
            return accessible.get_name()

    def focus_events(self):
        return [(role, name) for kind, detail, role, name, _ in self.events
                if kind == "object:state-changed:focused" and detail == 1]


def a11y(args):
    gi = gi_or_reexec()
    if gi is None or not os.access(BUS_LAUNCHER, os.X_OK) or not shutil.which("dbus-daemon"):
        print("SKIP: reading the window through AT-SPI needs at-spi2-core, gir1.2-atspi-2.0 and python3-gi "
              "(scripts/install-deps.sh installs them)", flush=True)
        sys.exit(SKIPPED)
    with xdesk.Scenario(args.artifacts, "desktop-e2e-a11y.stderr.txt", "wendle-e2e-a11y-") as run:
        home, x = run.home, run.x
        seed(home / "Documents" / "Wendle" / "memos.json")
        env = app_env(x, home)
        bus = AccessibilityBus(x, home, run.log)
        run.later(bus.stop)
        bus.switch_on()
        # This process reads the same accessibility bus.
        os.environ["DISPLAY"] = x.display
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.env["DBUS_SESSION_BUS_ADDRESS"]
        from gi.repository import Atspi, GLib
        Atspi.init()

        env.pop("NO_AT_BRIDGE", None)
        env.update(DBUS_SESSION_BUS_ADDRESS=bus.env["DBUS_SESSION_BUS_ADDRESS"], GSETTINGS_BACKEND="memory")
        proc, window = start_and_find_window(run, [args.app], env)
        reader = Reader(Atspi, GLib, proc.pid)

        def listbox():
            reader.pump()
            app = reader.application()
            if app is None:
                return None
            box = reader.find(app, lambda a: reader.role(a) == "list box" and a.get_name() == "메모 목록")
            if box is None:
                return None
            items = reader.find_all(box, lambda a: reader.role(a) == "list item", limit=200)
            return (app, box, items) if len(items) == len(MEMOS) else None
        found = wait_for(listbox, timeout=90, interval=0.5)
        if not found:
            app = reader.application()
            roles = sorted({reader.role(a) for a in reader.find_all(app, lambda a: True, limit=3000)}) if app else []
            fail(f"no list box 메모 목록 with {len(MEMOS)} items in the program's accessibility tree; roles seen: {roles}")
        app, box, items = found
        print("the board is a list box with its three cards", flush=True)

        order = sorted(MEMOS, key=lambda m: not m["pinned"])
        for place, (item, memo) in enumerate(zip(items, order), start=1):
            name = item.get_name()
            if name != expected_name(memo):
                fail(f"card {place} is named {name!r}, expected {expected_name(memo)!r}")
            description = item.get_description()
            pinned = ", 고정됨" if memo["pinned"] else ""
            if not description.startswith(f"{LABELS[memo['color']]} 색{pinned}, ") or not description.endswith(" 수정"):
                fail(f"card {place} has the description {description!r}")
            attributes = reader.attributes(item)
            if attributes.get("posinset") != str(place) or attributes.get("setsize") != str(len(MEMOS)):
                fail(f"card {place}: posinset {attributes.get('posinset')!r}, setsize {attributes.get('setsize')!r}")
        print("names, descriptions, places and set size as the page gives them", flush=True)

        if reader.find(app, lambda a: reader.role(a) == "entry" and a.get_name() == "메모 검색") is None:
            fail("no entry named 메모 검색")

        # Into the page at the search field (it runs along the bottom bar),
        # then Down: the board's first card.
        info = x.window_info(window)
        x.click(info["x"] + 200, info["y"] + info["height"] - 54)
        reader.pump(0.5)
        x.key("Down")
        first = expected_name(order[0])
        if not wait_for(lambda: (reader.pump(), ("list item", first) in reader.focus_events())[1], timeout=20):
            focused = [(reader.role(a), a.get_name()) for a in reader.find_all(
                app, lambda a: a.get_state_set().contains(Atspi.StateType.FOCUSED), limit=3000)]
            fail(f"Down from the search field gave no focus event for {first!r}; focus events: "
                 f"{reader.focus_events()}; focused now: {focused}")
        reader.events.clear()
        x.key("Right")
        second = expected_name(order[1])
        if not wait_for(lambda: (reader.pump(), ("list item", second) in reader.focus_events())[1], timeout=20):
            fail(f"Right gave no focus event for {second!r}; focus events: {reader.focus_events()}")
        print("an arrow key moves the focus to the next card, with its focus event", flush=True)

        region = reader.find(app, lambda a: reader.attributes(a).get("container-live") == "polite"
                             and reader.attributes(a).get("id") == "memo-announcer")
        region = region or reader.find(app, lambda a: reader.attributes(a).get("container-live") == "polite")
        if region is None:
            fail("no polite live region in the tree")
        before = region.get_child_count()
        reader.events.clear()
        x.key("Return")
        announcement = f"'{order[1]['title'] or '제목 없음'}' 메모 내용을 클립보드에 복사했습니다."

        def announced():
            reader.pump()
            added = [e for e in reader.events if e[0] == "object:children-changed:add"]
            if region.get_child_count() <= before or not added:
                return None
            last = region.get_child_at_index(region.get_child_count() - 1)
            return reader.text(last)
        said = wait_for(announced, timeout=20)
        if said != announcement:
            fail(f"the live region got {said!r}, expected {announcement!r}")
        if not wait_for(lambda: x.clipboard() == order[1]["content"], timeout=20):
            fail(f"the clipboard holds {x.clipboard()!r}, expected {order[1]['content']!r}")
        print("Enter copies the memo and the live region announces it as a new child", flush=True)

        # The card menu from the keyboard: Shift+F10, then the Menu key;
        # Escape closes it and the focus goes back to the card.
        menu_name = f"'{order[1]['title']}' 메뉴"
        for keys in (["shift+F10"], ["Menu"]):
            reader.events.clear()
            x.key(*keys)
            def menu_focused():
                reader.pump()
                focused = [name for role, name in reader.focus_events() if role == "menu item"]
                menu = reader.find(app, lambda a: reader.role(a) == "menu" and a.get_name() == menu_name, limit=3000)
                return menu is not None and focused == ["상단 고정"]
            if not wait_for(menu_focused, timeout=20):
                fail(f"{keys[0]} opened no menu {menu_name!r} with its first item focused; focus events: "
                     f"{reader.focus_events()}")
            reader.events.clear()
            x.key("Escape")
            if not wait_for(lambda: (reader.pump(), ("list item", second) in reader.focus_events())[1], timeout=20):
                fail(f"Escape did not give the focus back to the card; focus events: {reader.focus_events()}")
            if reader.find(app, lambda a: reader.role(a) == "menu", limit=3000) is not None:
                fail("the card menu is still there after Escape")
        print("Shift+F10 and the Menu key open the card menu on its first item; Escape closes it", flush=True)
        close_and_expect_zero(x, window, proc)
    print("desktop accessibility: passed", flush=True)


if __name__ == "__main__":
    xdesk.run_scenario(a11y)
