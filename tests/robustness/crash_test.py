"""Kills the development server with SIGKILL at random moments of rapid
saves, again and again, and checks after each kill that the storage file
still decodes and holds every change whose reply had arrived."""
import http.client
import json
import os
import pathlib
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

SERVER = sys.argv[1]
ROUNDS = int(os.environ.get("WENDLE_CRASH_ROUNDS", "200"))
# A write in progress goes to a file of a unique name; one cut off by a kill
# stays until the next completed write clears it.
TEMP_NAME = re.compile(r"\.memos\.json\.[A-Za-z0-9]{8}\.tmp")


def start(root):
    proc = subprocess.Popen([SERVER, "--documents-dir", str(root / "Documents"), "--data-dir", str(root / "data")],
                            stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    assert line.startswith("Listening on"), line
    return proc, int(line.rsplit(":", 1)[1].strip("/\n"))


def save_loop(port, round_no, acknowledged, stop):
    """Saves new memos one after another; records the titles whose reply came back."""
    n = 0
    while not stop.is_set():
        title = "r%d-%d" % (round_no, n)
        body = json.dumps({"payload": {"id": None, "title": title, "content": "내용 " * 40, "color": "sky"}})
        try:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            conn.request("POST", "/invoke/save_memo", body.encode())
            reply = json.loads(conn.getresponse().read())
            conn.close()
        except (OSError, http.client.HTTPException, ValueError):
            return  # the server is gone
        if reply.get("ok"):
            acknowledged.append(title)
        n += 1


def main():
    rng = random.Random(int(os.environ.get("WENDLE_CRASH_SEED", "7")))
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        storage = root / "Documents" / "Wendle" / "memos.json"
        confirmed = set()
        deadline = time.monotonic() + 600
        for round_no in range(ROUNDS):
            proc, port = start(root)
            acknowledged, stop = [], threading.Event()
            worker = threading.Thread(target=save_loop, args=(port, round_no, acknowledged, stop))
            worker.start()
            time.sleep(rng.uniform(0.0, 0.06))
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            proc.stdout.close()
            stop.set()
            worker.join()
            confirmed.update(acknowledged)

            if storage.exists():
                memos = json.loads(storage.read_text(encoding="utf-8"))
                titles = {m["title"] for m in memos}
                missing = confirmed - titles
                assert not missing, "round %d lost acknowledged saves: %s" % (round_no, sorted(missing)[:5])
            else:
                assert not confirmed, "storage file vanished"
            leftovers = [p.name for p in storage.parent.iterdir()
                         if p.name != "memos.json" and not TEMP_NAME.fullmatch(p.name)] \
                if storage.parent.exists() else []
            assert not leftovers, "unexpected files: %s" % leftovers
            assert time.monotonic() < deadline, "crash loop took too long"

        # A fresh start reads the file and the next save leaves no temporary file.
        proc, port = start(root)
        try:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
            conn.request("POST", "/invoke/load_memos", b"{}")
            loaded = json.loads(conn.getresponse().read())
            assert loaded["ok"], loaded
            assert confirmed <= {m["title"] for m in loaded["value"]}
            conn.request("POST", "/invoke/save_memo",
                         json.dumps({"payload": {"title": "last", "content": "x", "color": "ink"}}).encode())
            assert json.loads(conn.getresponse().read())["ok"]
            conn.close()
        finally:
            proc.terminate()
            proc.wait()
            proc.stdout.close()
        left = sorted(p.name for p in storage.parent.iterdir())
        assert left == ["memos.json"], "temporary files left behind: %s" % left
        print("%d kills, %d acknowledged saves, all present" % (ROUNDS, len(confirmed)))


if __name__ == "__main__":
    main()
