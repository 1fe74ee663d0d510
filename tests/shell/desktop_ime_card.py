#!/usr/bin/env python3
"""Korean typed through an input method while a card has the focus.

  desktop_ime_card.py --app build/wendle --artifacts DIR

The same private Xvfb, session bus and ibus daemon with its Hangul engine as
desktop_ime.py. Hangul is switched on in the search field, Down moves the
focus to the first card, and g h l d m l is typed there: the first key
takes the focus to the search field, which must end up holding "회의" (its
last syllable still being composed), with the board showing the four 회의
memos. The Enter that ends that composition copies nothing (the clipboard
stays empty); the field then reads back as exactly "회의".

Exits 77 (skipped) only when ibus, its Hangul engine or its GTK 3 module
is not installed.
"""

import pathlib
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import xdesk  # noqa: E402
from desktop_e2e import close_and_expect_zero  # noqa: E402
from desktop_ime import MEMOS, STEPS, skip_without_input_method, start_with_hangul, \
    switch_and_type_first_key  # noqa: E402
from xdesk import fail, wait_for  # noqa: E402


def ime_card(args):
    skip_without_input_method()
    with xdesk.Scenario(args.artifacts, "desktop-e2e-ime-card.stderr.txt", "wendle-e2e-ime-card-") as run:
        x = run.x
        started = time.monotonic()
        proc, window, board = start_with_hangul(run, args.app)

        # Hangul on in the search field, which is then left empty.
        info = x.window_info(window)
        x.click(info["x"] + 200, info["y"] + info["height"] - 54)
        switch_and_type_first_key(x, board)
        x.key("BackSpace")
        board.expect(len(MEMOS), "the board after the switch to Hangul and BackSpace")

        x.key("Down")
        time.sleep(0.5)
        for key in "ghldml":
            x.key(key)
        expected = [cards for key, field, cards in STEPS if field == "회의"][0]
        board.expect(expected, "after g h l d m l typed with a card focused the field should hold '회의'")
        print(f"{time.monotonic() - started:5.1f} s  회의 typed on a card went to the search field", flush=True)

        x.key("Return")
        time.sleep(2)
        held = x.clipboard()
        if held:
            fail(f"the Enter that ended the composition copied {held!r}")
        board.expect(expected, "after the Enter that ends the composition")
        x.key("ctrl+a")
        x.key("ctrl+c")
        if not wait_for(lambda: x.clipboard() == "회의", timeout=30):
            fail(f"the search field reads back as {x.clipboard()!r}, expected '회의'")
        print("the Enter that ends the composition copies nothing; the field reads '회의'", flush=True)
        close_and_expect_zero(x, window, proc)
    print("desktop input method on a card: passed", flush=True)


if __name__ == "__main__":
    xdesk.run_scenario(ime_card)
