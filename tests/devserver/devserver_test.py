"""Drives build/wendle-devserver over HTTP: the interface the page's browser
tests and other tools rely on."""
import http.client
import json
import os
import pathlib
import signal
import subprocess
import sys
import tempfile
import unittest

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/wendle-devserver"

MEMOS = """[
  {"id": "b", "title": "둘", "content": "second", "color": "sky", "completed": true, "use_count": 0,
   "sort_order": 1, "created_at": "2025-01-01T09:00:00+09:00", "updated_at": "2025-01-01T00:00:00Z"},
  {"id": "a", "content": "\\n 첫 줄\\n", "completed": true, "use_count": 2,
   "created_at": "2025-01-01T00:00:00Z", "updated_at": "2025-01-01T00:00:00.25Z"}
]"""


class DevServer:
    def __init__(self, *extra):
        self.tmp = tempfile.TemporaryDirectory()
        root = pathlib.Path(self.tmp.name)
        self.documents = root / "Documents"
        self.args = [SERVER, "--data-dir", str(root / "data"), *extra]
        if "--no-documents-dir" not in extra:
            self.args += ["--documents-dir", str(self.documents)]

    def __enter__(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        assert line.startswith("Listening on http://127.0.0.1:"), line
        self.port = int(line.rsplit(":", 1)[1].strip("/\n"))
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=5)
        self.proc.stdout.close()
        self.tmp.cleanup()

    def request(self, method, path, body=None, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        if isinstance(body, str):
            body = body.encode("utf-8")
        conn.request(method, path, body=body, headers=headers or {})
        res = conn.getresponse()
        data = res.read().decode()
        conn.close()
        return res.status, data

    def invoke(self, name, args=""):
        status, data = self.request("POST", "/invoke/" + name, args)
        assert status == 200, (status, data)
        return json.loads(data)


class DevServerTest(unittest.TestCase):
    def test_load_memos_replies_in_board_order(self):
        with DevServer() as s:
            (s.documents / "Wendle").mkdir(parents=True)
            (s.documents / "Wendle" / "memos.json").write_text(MEMOS, encoding="utf-8")
            status, raw = s.request("POST", "/invoke/load_memos", "")
            self.assertEqual(status, 200)
            self.assertEqual(
                raw,
                '{"ok":true,"value":['
                '{"id":"a","title":"첫 줄","content":"\\n 첫 줄\\n","color":"amber","completed":true,"use_count":2,'
                '"pinned":false,"sort_order":0,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00.250Z"},'
                '{"id":"b","title":"둘","content":"second","color":"sky","completed":true,"use_count":0,'
                '"pinned":false,"sort_order":1,"created_at":"2025-01-01T00:00:00Z","updated_at":"2025-01-01T00:00:00Z"}]}')

    def test_rejections(self):
        with DevServer() as s:
            self.assertEqual(s.invoke("load_memo"), {"ok": False, "error": "Command load_memo not found"})
            self.assertEqual(
                s.invoke("toggle_pin", '{"id": 1}'),
                {"ok": False, "error": "invalid args `id` for command `toggle_pin`: invalid type: integer `1`, expected a string"})
            self.assertEqual(s.invoke("delete_memos", '{"ids": []}'), {"ok": False, "error": "선택된 메모가 없습니다."})
        with DevServer("--no-documents-dir") as s:
            self.assertEqual(s.invoke("load_memos"), {"ok": False, "error": "문서 폴더 경로를 찾을 수 없습니다."})

    def test_clipboard_stand_in(self):
        with DevServer() as s:
            self.assertEqual(json.loads(s.request("GET", "/_dev/clipboard")[1]), {"text": None, "writes": 0})
            memo = s.invoke("save_memo", json.dumps({"payload": {"id": None, "title": "t", "content": "복사", "color": "ink"}}))
            memo_id = memo["value"][0]["id"]
            s.invoke("copy_memo_to_clipboard", json.dumps({"id": memo_id}))
            self.assertEqual(json.loads(s.request("GET", "/_dev/clipboard")[1]), {"text": "복사", "writes": 1})
            s.request("POST", "/_dev/clipboard/fail", '"보드 없음"')
            self.assertEqual(
                s.invoke("copy_memo_to_clipboard", json.dumps({"id": memo_id})),
                {"ok": False, "error": "클립보드 작업 중 오류가 발생했습니다: 보드 없음"})
            s.request("POST", "/_dev/clipboard/ok", "")
            reply = s.invoke("copy_memo_to_clipboard", json.dumps({"id": memo_id}))
            self.assertEqual(reply["value"][0]["use_count"], 2)

    def test_foreign_hosts_and_origins_are_refused(self):
        with DevServer() as s:
            self.assertEqual(s.request("GET", "/_dev/clipboard", headers={"Host": "evil.example:%d" % s.port})[0], 403)
            self.assertEqual(s.request("POST", "/invoke/load_memos", "", {"Origin": "http://evil.example"})[0], 403)
            own = "http://127.0.0.1:%d" % s.port
            self.assertEqual(s.request("POST", "/invoke/load_memos", "", {"Origin": own})[0], 200)

    def test_sequence_header_restores_send_order(self):
        import threading
        import time
        with DevServer() as s:
            def save(n):
                body = json.dumps({"payload": {"title": "t%d" % n, "content": "c", "color": "sky"}})
                s.request("POST", "/invoke/save_memo", body, {"X-Wendle-Seq": "page-1/%d" % n})
            threads = []
            for n in (3, 2, 1):  # arrive in reverse order
                threads.append(threading.Thread(target=save, args=(n,)))
                threads[-1].start()
                time.sleep(0.05)
            for t in threads:
                t.join()
            titles = [m["title"] for m in s.invoke("load_memos")["value"]]
            self.assertEqual(titles, ["t1", "t2", "t3"])

    def test_bodies_over_the_bound_are_refused_unread(self):
        limit = 16 * 1024 * 1024
        with DevServer() as s:
            for headers, status in (({"Content-Length": str(limit + 1)}, 413),
                                    ({"Content-Length": "99999999999999999999999"}, 413),
                                    ({"Transfer-Encoding": "chunked"}, 411)):
                # Only the headers go out: the answer must come without the body.
                conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=10)
                conn.putrequest("POST", "/invoke/load_memos")
                for name, value in headers.items():
                    conn.putheader(name, value)
                conn.endheaders()
                self.assertEqual(conn.getresponse().status, status, headers)
                conn.close()
            # A body of exactly the bound is read and served.
            body = '{"pad":"%s"}' % ("x" * (limit - 10))
            self.assertEqual(len(body), limit)
            conn = http.client.HTTPConnection("127.0.0.1", s.port, timeout=120)  # 16 MiB on a loaded machine
            conn.request("POST", "/invoke/load_memos", body=body.encode())
            res = conn.getresponse()
            self.assertEqual((res.status, json.loads(res.read())), (200, {"ok": True, "value": []}))
            conn.close()

    def test_stops_cleanly_on_sigterm(self):
        with DevServer() as s:
            s.proc.send_signal(signal.SIGTERM)
            self.assertEqual(s.proc.wait(timeout=5), 0)


if __name__ == "__main__":
    unittest.main()
