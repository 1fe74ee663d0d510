"""Fills a tiny tmpfs with memos through the development server until a save
fails, then checks what a full disk must leave: the Io text, the old file
byte-identical, no temporary file, the cached list unchanged, and the next
command that fits succeeding."""
import http.client
import json
import os
import pathlib
import subprocess
import sys
import tempfile

SERVER = sys.argv[1]
SKIP = 77


def main():
    with tempfile.TemporaryDirectory() as tmp:
        mount = pathlib.Path(tmp) / "tiny"
        mount.mkdir()
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96k", "tmpfs", str(mount)],
                          stderr=subprocess.DEVNULL).returncode != 0:
            print("cannot mount a tmpfs here (needs root); skipped")
            return SKIP
        proc = None
        try:
            proc = subprocess.Popen([SERVER, "--documents-dir", str(mount), "--data-dir", str(pathlib.Path(tmp) / "data")],
                                    stdout=subprocess.PIPE, text=True)
            port = int(proc.stdout.readline().rsplit(":", 1)[1].strip("/\n"))

            def invoke(name, args):
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                conn.request("POST", "/invoke/" + name, json.dumps(args).encode())
                reply = json.loads(conn.getresponse().read())
                conn.close()
                return reply

            storage = mount / "Wendle" / "memos.json"
            last_ok = None
            for n in range(1000):
                reply = invoke("save_memo", {"payload": {"id": None, "title": "메모 %d" % n,
                                                         "content": "가득 " * 300, "color": "sky"}})
                if not reply["ok"]:
                    break
                last_ok = reply["value"]
            else:
                raise AssertionError("the disk never filled up")
            assert last_ok, "the very first save failed"
            before = storage.read_bytes()

            assert reply["error"].startswith("파일 작업 중 오류가 발생했습니다: "), reply
            assert "No space left on device" in reply["error"], reply
            assert storage.read_bytes() == before, "the old file changed"
            assert sorted(p.name for p in storage.parent.iterdir()) == ["memos.json"], "temporary file left behind"

            # The cache kept the last stored list: a pin toggle, which needs
            # no more room, works on exactly that list.
            pinned = invoke("toggle_pin", {"id": last_ok[-1]["id"]})
            assert pinned["ok"], pinned
            assert sorted(m["id"] for m in pinned["value"]) == sorted(m["id"] for m in last_ok)
            freed = invoke("delete_memos", {"ids": [m["id"] for m in last_ok[:2]]})
            assert freed["ok"], freed
            assert len(freed["value"]) == len(last_ok) - 2
            assert json.loads(storage.read_text(encoding="utf-8")) == freed["value"]
            print("disk full after %d memos; old file intact; next commands stored" % len(last_ok))
            return 0
        finally:
            if proc:
                proc.terminate()
                proc.wait()
                proc.stdout.close()
            subprocess.run(["umount", str(mount)])


if __name__ == "__main__":
    sys.exit(main())
