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
    def __init__(self, *extra, root=None):
        # Two servers on one root are two machines on one synced folder.
        self.tmp = None if root else tempfile.TemporaryDirectory()
        root = pathlib.Path(root or self.tmp.name)
        self.documents = root / "Documents"
        self.data = root / "data"
        self.memo_file = self.documents / "Wendle" / "memos.json"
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
        if self.tmp:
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

    def test_restore_puts_deleted_memos_back_byte_for_byte(self):
        with DevServer() as s:
            for n in range(3):
                s.invoke("save_memo", json.dumps({"payload": {"title": "t%d" % n, "content": "c", "color": "sky"}}))
            stored = s.documents / "Wendle" / "memos.json"
            before = stored.read_bytes()
            memos = s.invoke("load_memos")["value"]
            s.invoke("delete_memos", json.dumps({"ids": [memos[0]["id"], memos[2]["id"]]}))
            reply = s.invoke("restore_memos", json.dumps({"memos": [memos[2], memos[0]]}))
            self.assertEqual(reply, {"ok": True, "value": memos})
            self.assertEqual(stored.read_bytes(), before)
            self.assertEqual(s.invoke("restore_memos", json.dumps({"memos": [memos[1]]})),
                             {"ok": False, "error": "같은 ID의 메모가 이미 있습니다."})
            self.assertEqual(
                s.invoke("restore_memos", '{"memos": {}}'),
                {"ok": False, "error": "invalid args `memos` for command `restore_memos`: invalid type: map, expected a sequence"})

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


def memo(memo_id, content, updated="2025-01-01T00:00:00Z"):
    return {"id": memo_id, "title": memo_id, "content": content, "color": "sky", "completed": True,
            "use_count": 0, "pinned": False, "sort_order": 0, "created_at": "2025-01-01T00:00:00Z",
            "updated_at": updated}


class SyncedFolderTest(unittest.TestCase):
    """Another writer changes the memo file under the running server, as sync
    clients and a second machine do: no save may drop what it put there."""

    EVICTED = "메모 파일을 아직 iCloud에서 내려받지 않았습니다. 잠시 후 다시 시도하세요."

    def save(self, s, content, memo_id=None):
        reply = s.invoke("save_memo", json.dumps(
            {"payload": {"id": memo_id, "title": content, "content": content, "color": "sky"}}))
        self.assertTrue(reply["ok"], reply)
        return reply

    def on_disk(self, s):
        return sorted(m["content"] for m in json.loads(s.memo_file.read_text(encoding="utf-8")))

    def start_with(self, s, memos):
        s.memo_file.parent.mkdir(parents=True, exist_ok=True)
        s.memo_file.write_text(json.dumps(memos, ensure_ascii=False), encoding="utf-8")
        self.assertTrue(s.invoke("load_memos")["ok"])

    def test_a_renamed_in_memo_and_an_in_place_edit_survive_the_next_save(self):
        with DevServer() as s:
            self.start_with(s, [memo("a", "A"), memo("b", "B")])
            temp = s.memo_file.with_name(".sync-tmp")
            temp.write_text(json.dumps([memo("a", "A"), memo("b", "B"), memo("x", "X")]), encoding="utf-8")
            os.rename(temp, s.memo_file)
            reply = self.save(s, "mine")
            self.assertEqual(reply["notice"], "다른 기기의 변경과 합쳐 저장했습니다.")
            with open(s.memo_file, "r+", encoding="utf-8") as f:
                memos = json.load(f)
                for m in memos:
                    if m["id"] == "b":
                        m["content"], m["updated_at"] = "B edited", "2025-06-01T00:00:00Z"
                f.seek(0)
                f.truncate()
                json.dump(memos, f)
            self.save(s, "mine again")
            self.assertEqual(self.on_disk(s), ["A", "B edited", "X", "mine", "mine again"])

    def test_a_deleted_file_is_written_anew_with_every_memo(self):
        with DevServer() as s:
            self.start_with(s, [memo("a", "A"), memo("b", "B")])
            s.memo_file.unlink()
            self.assertEqual(sorted(m["content"] for m in s.invoke("load_memos")["value"]), ["A", "B"])
            self.assertFalse(s.memo_file.exists())
            self.save(s, "mine")
            self.assertEqual(self.on_disk(s), ["A", "B", "mine"])

    def test_an_evicted_file_refuses_load_and_save(self):
        with DevServer() as s:
            s.memo_file.parent.mkdir(parents=True)
            s.memo_file.with_name(".memos.json.icloud").write_bytes(b"bplist00")
            self.assertEqual(s.invoke("load_memos"), {"ok": False, "error": self.EVICTED})
            reply = s.invoke("save_memo", json.dumps({"payload": {"id": None, "title": "t", "content": "c", "color": "sky"}}))
            self.assertEqual(reply, {"ok": False, "error": self.EVICTED})
            self.assertFalse(s.memo_file.exists())

    def test_conflict_copies_are_merged_and_kept(self):
        names = ["memos (Jin's conflicted copy 2026-12-16).json", "memos 2.json",
                 "memos.sync-conflict-20261216-101530-ABCDEF7.json"]
        with DevServer() as s:
            self.start_with(s, [memo("a", "A")])
            for i, name in enumerate(names):
                (s.memo_file.parent / name).write_text(json.dumps([memo("c%d" % i, "copy %d" % i)]), encoding="utf-8")
            reply = self.save(s, "mine")
            self.assertEqual(reply["notice"], "동기화 충돌 사본 3개를 합쳤습니다.")
            self.assertEqual(self.on_disk(s), ["A", "copy 0", "copy 1", "copy 2", "mine"])
            self.assertEqual(sorted(os.listdir(s.data / "sync-conflicts")), sorted(names))
            self.assertEqual(os.listdir(s.memo_file.parent), ["memos.json"])

    def test_two_servers_on_one_folder_keep_each_others_memos_and_deletes(self):
        with tempfile.TemporaryDirectory() as root:
            with DevServer(root=root) as here, DevServer(root=root) as there:
                self.start_with(here, [memo("a", "A"), memo("b", "B")])
                self.assertTrue(there.invoke("load_memos")["ok"])
                self.save(here, "here 1")
                self.save(there, "there 1")
                self.assertTrue(here.invoke("delete_memos", json.dumps({"ids": ["b"]}))["ok"])
                self.save(there, "there 2")
                self.save(here, "here 2")
                self.assertEqual(self.on_disk(here), ["A", "here 1", "here 2", "there 1", "there 2"])

    def test_a_truncated_file_is_kept_and_the_whole_list_saved(self):
        with DevServer() as s:
            self.start_with(s, [memo("a", "A"), memo("b", "B")])
            bad = s.memo_file.read_bytes()[:40]
            s.memo_file.write_bytes(bad)
            reply = self.save(s, "mine")
            self.assertEqual(reply["notice"],
                             "메모 파일을 읽을 수 없어 이 기기의 목록으로 저장했습니다. 원래 파일은 백업했습니다.")
            self.assertEqual(self.on_disk(s), ["A", "B", "mine"])
            kept = list((s.data / "unreadable").iterdir())
            self.assertEqual(len(kept), 1)
            self.assertEqual(kept[0].read_bytes(), bad)


if __name__ == "__main__":
    unittest.main()
